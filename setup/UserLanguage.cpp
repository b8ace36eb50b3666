#include "UserLanguage.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QRawFont>
#include <QtDebug>

#include "StringTable.h"

namespace {

std::string TranslateTableText(const char* context, const char* sourceText)
{
    return QCoreApplication::translate(context, sourceText).toStdString();
}

}  // namespace

UiLanguage CUserLanguage::Choose(const QStringList& uiLanguages)
{
    std::vector<std::string> preferences;
    for (const QString& entry : uiLanguages)
        preferences.push_back(entry.toStdString());
    return ChooseUiLanguage(preferences);
}

UiLanguage CUserLanguage::OfSystem()
{
    return EnvironmentUiLanguage();
}

bool CUserLanguage::HasHangulFont()
{
    // A family may claim Korean without the syllables; the one the texts need decides.
    for (const QString& family : QFontDatabase::families(QFontDatabase::Korean)) {
        const QRawFont font = QRawFont::fromFont(QFont(family), QFontDatabase::Korean);
        if (font.isValid() && font.supportsCharacter(QChar(0xD55C)))
            return true;
    }
    return false;
}

UiLanguage CUserLanguage::Displayable(UiLanguage language)
{
    if (language != UiLanguage::Korean || HasHangulFont())
        return language;
    qWarning("Korean is the system's language, but no installed font has Hangul; "
             "showing English (install fonts-nanum for Korean)");
    return UiLanguage::English;
}

CUserLanguage::CUserLanguage(UiLanguage language)
    : m_language(language)
{
    // The translation is compiled into this library's archive; naming it keeps the linker from
    // leaving it out of a program that references nothing else in it.
    Q_INIT_RESOURCE(translations_translations);
    if (language == UiLanguage::English) {
        m_bProgramTranslation =
            m_programTranslator.load(QStringLiteral(":/i18n/zq3-installdownloader_en.qm"));
        if (m_bProgramTranslation)
            QCoreApplication::installTranslator(&m_programTranslator);
    } else {
        // Qt's own texts (file dialog, standard buttons) in Korean; without the package they
        // stay English, and the program's boxes name their buttons themselves.
        m_bQtTranslation = m_qtTranslator.load(QStringLiteral("qtbase_ko"),
                                               QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        if (m_bQtTranslation)
            QCoreApplication::installTranslator(&m_qtTranslator);
    }
    // Installed after the translators, so the table's first texts are already translated.
    SetStringTranslator(&TranslateTableText);
}

CUserLanguage::~CUserLanguage()
{
    SetStringTranslator(nullptr);
    if (m_bProgramTranslation)
        QCoreApplication::removeTranslator(&m_programTranslator);
    if (m_bQtTranslation)
        QCoreApplication::removeTranslator(&m_qtTranslator);
}
