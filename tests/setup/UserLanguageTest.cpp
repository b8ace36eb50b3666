// The language the program speaks: which one a list of preferred languages gives, and what
// the installed translation changes (the dialog, the boxes and the string table the engine
// reads). The per-environment check of the real start-up is in tests/app.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MessageBox.h"
#include "SelectLangDlg.h"
#include "StringTable.h"
#include "UserLanguage.h"

namespace {

// The ids are below this; the loops find the table's entries by their non-empty text.
constexpr int kLastPossibleId = 1000;

// Works on single UTF-16 units, which is enough because the three ranges (syllables, Jamo,
// compatibility Jamo) lie below U+10000. "확인" is found at its first unit, U+D655, and "OK" has
// none. An empty text gives false, so a caller that needs a text must test for emptiness as well.
bool HasHangul(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0xAC00 && u <= 0xD7A3) || (u >= 0x1100 && u <= 0x11FF) || (u >= 0x3130 && u <= 0x318F))
            return true;
    }
    return false;
}

// Reads the source table, not the translated one, so the ids come out the same whichever language
// is installed. An id without an entry has to give an empty string, never null, because the result
// is dereferenced.
std::vector<int> TableIds()
{
    std::vector<int> ids;
    for (int id = 0; id < kLastPossibleId; ++id)
        if (*LoadSourceResString(id))
            ids.push_back(id);
    return ids;
}

// What the options dialog shows, with the tips it adds once shown.
struct DialogTexts {
    QString ok, cancel, languageLabel, folderLabel, fullTip;
};

// Builds a new dialog on each call, so its texts are those of the language installed at that
// moment. The texts are copied out before the dialog goes.
DialogTexts ShownDialogTexts()
{
    CSelectLangDlg dlg;
    dlg.SetFolder("/tmp");
    dlg.show();
    // An EXPECT, because GoogleTest's ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    DialogTexts texts;
    // The buttons are told apart by their role, not by their text, which is what the tests check:
    // the default one is OK, "...." is passed over, and the one left is Cancel. A further push
    // button in the dialog could take the place of Cancel here.
    for (QPushButton* button : dlg.findChildren<QPushButton*>()) {
        if (button->isDefault())
            texts.ok = button->text();
        else if (button->text() != QStringLiteral("...."))
            texts.cancel = button->text();
    }
    // These look-ups go by object name and are dereferenced at once, so the names must match the
    // ones the dialog gives its children.
    texts.languageLabel = dlg.findChild<QLabel*>(QStringLiteral("languageLabel"))->text();
    texts.folderLabel = dlg.findChild<QLabel*>(QStringLiteral("folderLabel"))->text();
    texts.fullTip = dlg.findChild<QRadioButton*>(QStringLiteral("fullInstall"))->toolTip();
    return texts;
}

TEST(UserLanguageTest, KoreanOnlyWhenKoreanComesBeforeEnglishAmongThePreferences)
{
    struct Case {
        QStringList languages;
        UiLanguage expected;
    };
    // The Korean forms cover a bare code, a region, a POSIX locale with its encoding, capitals and
    // a script part. "C", an empty list and an empty entry name no language and fall back to
    // English.
    const Case cases[] = {
        {{"ko"}, UiLanguage::Korean},
        {{"ko-KR"}, UiLanguage::Korean},
        {{"ko_KR.UTF-8"}, UiLanguage::Korean},
        {{"KO-kr"}, UiLanguage::Korean},
        {{"ko-Kore-KR"}, UiLanguage::Korean},
        {{"en-US"}, UiLanguage::English},
        {{"de-DE"}, UiLanguage::English},
        {{"C"}, UiLanguage::English},
        {{}, UiLanguage::English},
        {{""}, UiLanguage::English},
        // Other languages only: Korean is not guessed from a neighbour.
        {{"ja-JP", "zh-CN"}, UiLanguage::English},
        // Konkani and Kongo share the first letters, not the language.
        {{"kok-IN"}, UiLanguage::English},
        {{"kg"}, UiLanguage::English},
        // LANGUAGE=de:ko: the first language the program speaks wins.
        {{"de-DE", "ko"}, UiLanguage::Korean},
        {{"en-GB", "ko-KR"}, UiLanguage::English},
        {{"fr", "en", "ko"}, UiLanguage::English},
    };
    for (const Case& c : cases) {
        // All cases share one expectation, so the trace names the list that failed, for example
        // "de-DE:ko".
        SCOPED_TRACE(c.languages.join(QLatin1Char(':')).toStdString());
        EXPECT_EQ(CUserLanguage::Choose(c.languages), c.expected);
    }
}

TEST(UserLanguageTest, EnglishTranslatesTheDialogTheBoxesAndEveryTableText)
{
    {
        // The translation lasts as long as this object. The inner block ends it, so that the
        // checks after the block see the source texts.
        const CUserLanguage english(UiLanguage::English);
        const DialogTexts dialog = ShownDialogTexts();
        EXPECT_EQ(dialog.ok, QStringLiteral("OK"));
        EXPECT_EQ(dialog.cancel, QStringLiteral("Cancel"));
        EXPECT_EQ(dialog.languageLabel, QStringLiteral("Select the language to install."));
        EXPECT_EQ(dialog.folderLabel, QStringLiteral("Download folder:"));
        EXPECT_EQ(dialog.fullTip, QString::fromUtf8(LoadResString(IDS_TIP_FULL_INSTALL)));
        EXPECT_TRUE(dialog.fullTip.startsWith(QStringLiteral("Downloads the complete installation")));

        // Only Cancel is asked for, yet the box must have an OK button too: button() gives null
        // for one it lacks, and both are dereferenced below.
        const std::unique_ptr<QMessageBox> box(CreateMessageBox(
            nullptr, QStringLiteral("Error"), QStringLiteral("t"), QMessageBox::Cancel, Qt::NonModal));
        EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
        EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), QStringLiteral("Cancel"));

        // Every text of the table, also one added later, has its English: none stays Korean.
        const std::vector<int> ids = TableIds();
        // Keeps the loop from passing on an empty or shortened list. It is a lower bound, so the
        // table may grow without a change here.
        EXPECT_GE(ids.size(), 27u);
        for (int id : ids) {
            SCOPED_TRACE(id);
            const QString text = QString::fromUtf8(LoadResString(id));
            EXPECT_FALSE(text.isEmpty());
            EXPECT_FALSE(HasHangul(text)) << text.toStdString();
        }
        EXPECT_STREQ(LoadResString(IDS_FILE_DOWNLOAD_ERROR), "File Download Error");
        // An id without an entry gives an empty string under a translation too. A null pointer
        // would fail this comparison.
        EXPECT_STREQ(LoadResString(0), "");
    }
    // Taken back: the source texts again.
    for (int id : TableIds())
        EXPECT_STREQ(LoadResString(id), LoadSourceResString(id));
    // The dialog is built after the translation has gone, so its Korean source text shows through.
    EXPECT_EQ(ShownDialogTexts().ok, QString::fromUtf8("확인"));
}

TEST(UserLanguageTest, KoreanKeepsTheWrittenTextsAndAddsQtsOwn)
{
    const CUserLanguage korean(UiLanguage::Korean);
    const DialogTexts dialog = ShownDialogTexts();
    EXPECT_EQ(dialog.ok, QString::fromUtf8("확인"));
    EXPECT_EQ(dialog.cancel, QString::fromUtf8("취소"));
    EXPECT_EQ(dialog.languageLabel, QString::fromUtf8("설치하려는 언어를 선택 하십시오."));
    EXPECT_EQ(dialog.folderLabel, QString::fromUtf8("다운로드 경로 :"));
    EXPECT_EQ(dialog.fullTip, QString::fromUtf8(LoadSourceResString(IDS_TIP_FULL_INSTALL)));
    // Korean is the language the table is written in, so each text must come back unchanged.
    for (int id : TableIds())
        EXPECT_STREQ(LoadResString(id), LoadSourceResString(id));

    const std::unique_ptr<QMessageBox> box(CreateMessageBox(
        nullptr, QStringLiteral("Error"), QStringLiteral("t"), QMessageBox::Cancel, Qt::NonModal));
    EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QString::fromUtf8("확인"));
    EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), QString::fromUtf8("취소"));

    // Qt's standard dialogs speak Korean where Qt's translations are installed.
    const bool installed =
        QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ko.qm"));
    // Compared with what the machine has, so the test passes with or without Qt's translation
    // files.
    EXPECT_EQ(korean.HasQtTranslation(), installed);
    if (installed) {
        // translate() returns the source text "Cancel" when no translator knows it, so the Korean
        // word shows that one answered.
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("취소"));
    }
}

TEST(UserLanguageTest, TableTextsStayValidAfterTheTranslatorChanges)
{
    // Outlives the language object it is read under. The test holds only if the text's storage
    // does not belong to that object.
    const char* english = nullptr;
    {
        const CUserLanguage language(UiLanguage::English);
        english = LoadResString(IDS_NOT_ENOUGH_SPACE);
    }
    {
        const CUserLanguage language(UiLanguage::Korean);
        // Loads the same id under the other language in between, which would spoil the first text
        // if both shared one buffer.
        EXPECT_STREQ(LoadResString(IDS_NOT_ENOUGH_SPACE), LoadSourceResString(IDS_NOT_ENOUGH_SPACE));
    }
    // The engine may still hold a text it was given before the change.
    EXPECT_STREQ(english, "There is not enough free space in the selected folder.");
}

TEST(UserLanguageTest, WorkerThreadsReadTheTranslatedTable)
{
    // Declared before the threads and destroyed after they are joined, so the translation does not
    // change while they read.
    const CUserLanguage english(UiLanguage::English);
    const std::vector<int> ids = TableIds();
    // Worked out on the main thread straight from the translator, as a reference that does not
    // pass through LoadResString().
    std::vector<std::string> expected;
    for (int id : ids)
        expected.emplace_back(
            QCoreApplication::translate(kStringTableContext, LoadSourceResString(id)).toStdString());

    // One counter for each thread, so the threads need no lock. The vector must not be resized
    // while they run.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> readers;
    // The index is captured by value because the loop goes on changing it; the rest is captured by
    // reference and lives until the joins.
    for (std::size_t t = 0; t < mismatches.size(); ++t)
        readers.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round)
                for (std::size_t i = 0; i < ids.size(); ++i)
                    if (expected[i] != LoadResString(ids[i]))
                        ++mismatches[t];
        });
    // The counters are read only after the joins, and the expectation runs on the main thread, not
    // in the workers.
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(mismatches, std::vector<int>(mismatches.size(), 0));
}

TEST(UserLanguageTest, DesktopEntriesNameTheProgramInKoreanAndTheTranslationDomain)
{
    // A file that cannot be opened fails here and gives an empty text, so the searches below fail
    // as well instead of passing unnoticed.
    const auto read = [](const char* name) {
        QFile file(QStringLiteral(PROJECT_SOURCE_FOLDER "/res/") + QString::fromLatin1(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return QString::fromUtf8(file.readAll());
    };
    const QString desktop = read("org.zq3.InstallDownloader.desktop");
    const QString metainfo = read("org.zq3.InstallDownloader.metainfo.xml.in");
    // MultilineOption lets ^ match at the start of each line, not just of the file. The \S asks
    // for a value after the sign, so an empty entry does not count.
    for (const char* key : {"^Name\\[ko\\]=\\S", "^Comment\\[ko\\]=\\S"})
        EXPECT_TRUE(desktop.contains(
            QRegularExpression(QString::fromLatin1(key), QRegularExpression::MultilineOption)))
            << key;
    for (const char* element : {"<name xml:lang=\"ko\">\\S", "<summary xml:lang=\"ko\">\\S"})
        EXPECT_TRUE(metainfo.contains(QRegularExpression(QString::fromLatin1(element)))) << element;

    // The domain the metainfo names is the one the program loads its translation from.
    const QRegularExpressionMatch domain =
        QRegularExpression(QStringLiteral("<translation type=\"qt\">([^<]+)</translation>")).match(metainfo);
    // An ASSERT, because the captured domain is used next: without a match the path below would be
    // built from nothing.
    ASSERT_TRUE(domain.hasMatch());
    const CUserLanguage english(UiLanguage::English);
    // The ":/" path is a Qt resource built into the program. A domain "abc" would need
    // ":/i18n/abc_en.qm" there.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/i18n/%1_en.qm").arg(domain.captured(1))));
}

}  // namespace
