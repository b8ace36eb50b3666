// The language a user meets, by the environment the program starts in: the real start-up runs
// in its own process per environment (Qt reads the locale once) and reports the texts shown.
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "StringTable.h"

namespace {

// The probe's `key=value` lines, or an empty map when it did not finish within 30 s; `log`
// gets what it wrote to stderr.
QMap<QString, QString> ProbeIn(const QStringList& variables, QString* log = nullptr)
{
    // Starts from the test's own environment, so paths and the like still work, but takes out the
    // four variables that choose a language. Otherwise the locale of the machine running the test
    // would decide the result.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        environment.remove(QString::fromLatin1(name));
    // Splits at the first equals sign only, so a value may contain more of them.
    // "LANG=ko_KR.UTF-8" becomes LANG with the value ko_KR.UTF-8.
    for (const QString& variable : variables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    // Lets the probe build its widgets without a display. It is set last, so it also wins over a
    // platform inherited from the caller.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(LANGUAGE_PROBE_PATH), {});
    QMap<QString, QString> shown;
    // Also false when the probe could not be started. Either way the caller gets an empty map, and
    // log is left untouched.
    if (!probe.waitForFinished(30000)) {
        probe.kill();
        probe.waitForFinished(5000);
        return shown;
    }
    const QString errors = QString::fromUtf8(probe.readAllStandardError());
    // An EXPECT, as googletest's ASSERT macros cannot be used in a function that returns a value.
    // The texts are still collected after a bad exit code.
    EXPECT_EQ(probe.exitCode(), 0) << errors.toStdString();
    if (log)
        *log = errors;
    // Lines without an equals sign are skipped. The probe writes a line break inside a text as a
    // backslash and an n to keep one text per line; here it becomes a real line break again.
    for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.contains(QLatin1Char('=')))
            shown.insert(
                line.section(QLatin1Char('='), 0, 0),
                line.section(QLatin1Char('='), 1).replace(QStringLiteral("\\n"), QStringLiteral("\n")));
    return shown;
}

// Starts a fresh probe for each case, with just that case's language variables set. The Korean
// cases need an installed font with Hangul, as the program otherwise falls back to English.
TEST(LanguageEnvironmentTest, KoreanSystemsReadKoreanAndEveryOtherEnglish)
{
    struct Case {
        QStringList environment;
        bool korean;
    };
    // LANGUAGE=de:ko gives Korean: German is not on offer, so the next entry is taken and not
    // English straight away. With fr:en the list ends in English and overrules a Korean LANG.
    // LANGUAGE=ko works even without LANG, where gettext would ignore it in the C locale.
    const Case cases[] = {
        {{"LANGUAGE=ko"}, true},
        {{"LANG=ko_KR.UTF-8"}, true},
        {{"LANG=en_US.UTF-8"}, false},
        {{"LANG=de_DE.UTF-8"}, false},
        {{"LANG=C"}, false},
        {{}, false},
        // LC_ALL, then LC_MESSAGES, overrule LANG; LANGUAGE lists preferences in order.
        {{"LANG=en_US.UTF-8", "LC_ALL=ko_KR.UTF-8"}, true},
        {{"LANG=ko_KR.UTF-8", "LC_MESSAGES=en_GB.UTF-8"}, false},
        {{"LANG=en_US.UTF-8", "LANGUAGE=de:ko"}, true},
        {{"LANG=ko_KR.UTF-8", "LANGUAGE=fr:en"}, false},
    };
    // The text of Qt's own Cancel button comes from Qt's translation file, which may not be
    // installed. The expected text follows whether that file is there.
    const bool qtKorean =
        QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ko.qm"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment.join(QLatin1Char(' ')).toStdString());
        const QMap<QString, QString> shown = ProbeIn(c.environment);
        // Stops at once, since with an empty map each comparison below would fail and hide the
        // real cause.
        ASSERT_FALSE(shown.isEmpty()) << "the probe did not finish";
        // A key the probe did not report reads as an empty string, so a text that was not printed
        // fails its comparison too.
        EXPECT_EQ(shown.value("language"), c.korean ? "ko" : "en");
        if (c.korean) {
            EXPECT_EQ(shown.value("ok"), QString::fromUtf8("확인"));
            EXPECT_EQ(shown.value("label"), QString::fromUtf8("설치하려는 언어를 선택 하십시오."));
            // The two long texts are compared with the string table and not with a second copy
            // here.
            EXPECT_EQ(shown.value("tip"), QString::fromUtf8(LoadSourceResString(IDS_TIP_FULL_INSTALL)));
            EXPECT_EQ(shown.value("question"), QString::fromUtf8(LoadSourceResString(IDS_CONTINUE_DOWNLOAD)));
            // Korean has the same word for the OK button and this title. The English branch, with
            // OK and Confirm, is what tells the two texts apart.
            EXPECT_EQ(shown.value("confirmtitle"), QString::fromUtf8("확인"));
            EXPECT_EQ(shown.value("downloaderror"), QString::fromUtf8("파일다운로드 오류"));
            EXPECT_EQ(shown.value("errortitle"), QString::fromUtf8("오류"));
            EXPECT_EQ(shown.value("continue"), QString::fromUtf8("계속 받기"));
            EXPECT_EQ(shown.value("startover"), QString::fromUtf8("처음부터 받기"));
            EXPECT_EQ(shown.value("qtcancel"),
                      qtKorean ? QString::fromUtf8("취소") : QStringLiteral("Cancel"));
            EXPECT_EQ(shown.value("pause"), QString::fromUtf8("일시 정지"));
            EXPECT_EQ(shown.value("resume"), QString::fromUtf8("재개"));
            EXPECT_EQ(shown.value("title"), QString::fromUtf8("설치 언어 선택"));
            EXPECT_EQ(shown.value("languagename"), QString::fromUtf8("한국어"));
            EXPECT_EQ(shown.value("full"), QString::fromUtf8("전체 설치"));
            EXPECT_EQ(shown.value("lite"), QString::fromUtf8("라이트 설치"));
            EXPECT_EQ(shown.value("limitlabel"), QString::fromUtf8("속도 제한 :"));
            EXPECT_EQ(shown.value("limitoff"), QString::fromUtf8("없음"));
            EXPECT_EQ(shown.value("close"), QString::fromUtf8("닫기"));
            EXPECT_EQ(shown.value("progress"), QString::fromUtf8("다운로드 진행률"));
        } else {
            EXPECT_EQ(shown.value("ok"), "OK");
            EXPECT_EQ(shown.value("label"), "Select the language to install.");
            // Just the beginning is fixed, so the rest of the tip can be reworded without touching
            // this test; the full text is printed on failure.
            EXPECT_TRUE(shown.value("tip").startsWith("Downloads the complete installation"))
                << shown.value("tip").toStdString();
            // Matches across two lines because ProbeIn() has turned the escaped line break back
            // into a real one.
            EXPECT_EQ(shown.value("question"), "Files from an earlier download are already in this folder.\n"
                                               "Continue that download, or start over and delete them?");
            EXPECT_EQ(shown.value("confirmtitle"), "Confirm");
            EXPECT_EQ(shown.value("downloaderror"), "File Download Error");
            EXPECT_EQ(shown.value("errortitle"), "Error");
            EXPECT_EQ(shown.value("continue"), "Continue");
            EXPECT_EQ(shown.value("startover"), "Start over");
            EXPECT_EQ(shown.value("qtcancel"), "Cancel");
            EXPECT_EQ(shown.value("pause"), "Pause");
            EXPECT_EQ(shown.value("resume"), "Resume");
            // The English texts stay those the English mode always showed.
            EXPECT_EQ(shown.value("title"), "Select Setup Language");
            EXPECT_EQ(shown.value("languagename"), "Korean");
            EXPECT_EQ(shown.value("full"), "Full Install");
            EXPECT_EQ(shown.value("lite"), "Lite Install");
            EXPECT_EQ(shown.value("limitlabel"), "Speed limit:");
            EXPECT_EQ(shown.value("limitoff"), "off");
            EXPECT_EQ(shown.value("close"), "Close");
            EXPECT_EQ(shown.value("progress"), "Download progress");
        }
    }
}

// A Korean system whose fonts have no Hangul would show boxes of empty squares: English instead,
// and the log says why. The probe's fontconfig sees one empty font folder.
TEST(LanguageEnvironmentTest, KoreanWithoutAHangulFontIsShownInEnglishAndTheLogSaysWhy)
{
    // Holds the configuration, the empty font folder and the cache, and is removed with everything
    // in it at the end of the test.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("fonts")));
    QFile config(folder.filePath(QStringLiteral("fonts.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The configuration names one font folder and includes no other file, so the system's fonts
    // stay out of sight. A cache folder of its own keeps the user's font cache out of it as well.
    config.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                "<fontconfig><dir>%1</dir><cachedir>%2</cachedir></fontconfig>\n")
                     .arg(folder.filePath(QStringLiteral("fonts")), folder.filePath(QStringLiteral("cache")))
                     .toUtf8());
    // Closing flushes the text to disk, which must happen before the probe reads the file.
    config.close();

    QString log;
    // FONTCONFIG_FILE makes fontconfig read this file in place of the system's configuration.
    const QMap<QString, QString> shown = ProbeIn(
        {QStringLiteral("LANG=ko_KR.UTF-8"), QStringLiteral("FONTCONFIG_FILE=") + config.fileName()}, &log);
    ASSERT_FALSE(shown.isEmpty()) << "the probe did not finish";
    // The same LANG gives Korean in the test above, so the lack of a font is what changes the
    // result here.
    EXPECT_EQ(shown.value("language"), "en");
    EXPECT_EQ(shown.value("ok"), "OK");
    EXPECT_EQ(shown.value("confirmtitle"), "Confirm");
    // The reason is looked for in what the probe wrote to stderr, which ProbeIn() stored in log.
    EXPECT_TRUE(log.contains(QStringLiteral("no installed font has Hangul"))) << log.toStdString();
}

}  // namespace
