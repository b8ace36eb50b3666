#include "UserLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>

#include "StringTable.h"

namespace {

std::string TranslateTableText(const char* context, const char* sourceText)
{
    return QCoreApplication::translate(context, sourceText).toStdString();
}

}  // namespace

UiLanguage CUserLanguage::Choose(const QStringList& uiLanguages)
{
    for (const QString& entry : uiLanguages) {
        // "ko", "ko-KR", "ko_KR.UTF-8", "en-US": the language is the part before the first separator.
        const QString language = entry.section(QRegularExpression(QStringLiteral("[-_.@]")), 0, 0).toLower();
        if (language == QLatin1String("ko"))
            return UiLanguage::Korean;
        if (language == QLatin1String("en"))
            return UiLanguage::English;
    }
    return UiLanguage::English;
}

UiLanguage CUserLanguage::OfSystem()
{
    return Choose(QLocale::system().uiLanguages());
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
