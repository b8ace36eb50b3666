// The last run's choices, kept in the state folder and proposed by the next run's dialog.
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "LastChoices.h"
#include "ModalDriver.h"
#include "SelectLangDlg.h"
#include "ZQ3InstallDownloaderDlg.h"

namespace {

// Each test gets a fresh fixture and so its own temporary folder, and works on the one state file
// in it. Two tests drive LastChoices directly, by Write and Read; the third reaches the same file
// through the setup dialog. Within a test the cases share that file, so each case has to put its
// own text there before anything reads it.
class RememberedChoicesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_temp.isValid()); }
    std::string StatePath() const
    {
        // The "state" subfolder does not exist at first: the first test calls Write without making
        // it, so Write has to create it.
        return m_temp.filePath(QStringLiteral("state/last-choices")).toStdString();
    }
    void WriteState(const QByteArray& text) const
    {
        // A failed ASSERT here leaves only this helper; the calling test runs on with whatever the
        // file held before.
        ASSERT_TRUE(QDir().mkpath(m_temp.filePath(QStringLiteral("state"))));
        QFile file(QString::fromStdString(StatePath()));
        // WriteOnly truncates, so a shorter record leaves no tail of the previous case. The file
        // is closed when the helper returns, before the test reads it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QTemporaryDir m_temp;
};

TEST_F(RememberedChoicesTest, WhatIsKeptIsReadBackAndWhatIsDamagedIsLeftUnset)
{
    LastChoices kept;
    kept.language = PackageLanguage::Korean;
    kept.installType = InstallType::Full;
    // The space checks that a value runs to the end of its line.
    kept.strFolder = "/home/user/Games dir";
    kept.llRateLimit = 4194304;
    kept.bShareWithNetwork = true;
    ASSERT_TRUE(kept.Write(StatePath()));
    const LastChoices read = LastChoices::Read(StatePath());
    EXPECT_EQ(read.language, kept.language);
    EXPECT_EQ(read.installType, kept.installType);
    EXPECT_EQ(read.strFolder, kept.strFolder);
    EXPECT_EQ(read.llRateLimit, kept.llRateLimit);
    EXPECT_EQ(read.bShareWithNetwork, kept.bShareWithNetwork);
    // The state folder is the user's alone.
    EXPECT_EQ(QFile::permissions(m_temp.filePath(QStringLiteral("state"))) & 0x0077, 0);

    // The first four flags say only whether a field was read at all. Sharing carries the expected
    // value, because a kept "no" must stay distinct from nothing kept.
    struct Case {
        const char* text;
        bool language, type, folder, limit;
        std::optional<bool> share;
    };
    // One bad line costs only its own field: in the third record the unknown key and "yes" are
    // dropped, while type 1 and limit 0 are still read. Zero is a valid limit, -5 is not. The
    // fourth has a second '=' inside the folder and its keys in another order; the last has no
    // final newline.
    const Case cases[] = {
        {"", false, false, false, false, {}},
        {"language=x\ninstall-type=2\nfolder=relative\nrate-limit=-5\nshare-with-network=2\n",
         false,
         false,
         false,
         false,
         {}},
        {"install-type=1\nunknown=3\nrate-limit=0\nshare-with-network=yes", false, true, false, true, {}},
        {"folder=/a=b\nlanguage=4\nshare-with-network=0\n", true, false, true, false, false},
        {"share-with-network=1", false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteState(c.text);
        const LastChoices damaged = LastChoices::Read(StatePath());
        EXPECT_EQ(damaged.language.has_value(), c.language);
        EXPECT_EQ(damaged.installType.has_value(), c.type);
        EXPECT_EQ(damaged.strFolder.has_value(), c.folder);
        EXPECT_EQ(damaged.llRateLimit.has_value(), c.limit);
        // Compares the optionals themselves: share=0 must give false, and an unset result would
        // fail.
        EXPECT_EQ(damaged.bShareWithNetwork, c.share);
    }
    // A file that does not exist reads as a record with nothing set.
    EXPECT_FALSE(LastChoices::Read(m_temp.filePath(QStringLiteral("none")).toStdString()).installType);
}

// The record keeps the numbers earlier versions wrote and read: a language by its index 0..4, the
// install type as 0 (Full) or 1 (Lite), so a record moves between versions both ways.
TEST_F(RememberedChoicesTest, TheRecordKeepsTheNumbersOfEarlierVersions)
{
    struct Case {
        PackageLanguage language;
        InstallType type;
        const char* text;
    };
    const Case cases[] = {
        {PackageLanguage::English, InstallType::Full, "language=0\ninstall-type=0\n"},
        {PackageLanguage::Korean, InstallType::Lite, "language=1\ninstall-type=1\n"},
        {PackageLanguage::Chinese, InstallType::Full, "language=2\ninstall-type=0\n"},
        {PackageLanguage::Thailand, InstallType::Lite, "language=3\ninstall-type=1\n"},
        {PackageLanguage::Turkey, InstallType::Full, "language=4\ninstall-type=0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LastChoices kept;
        kept.language = c.language;
        kept.installType = c.type;
        ASSERT_TRUE(kept.Write(StatePath()));
        QFile file(QString::fromStdString(StatePath()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The comparison is byte for byte, so it also shows that unset fields write no line: only
        // the two that were set appear.
        EXPECT_EQ(file.readAll().toStdString(), c.text);
        // The text is put back by hand, so reading is checked against the fixed form and not
        // against what Write produced.
        WriteState(c.text);
        const LastChoices read = LastChoices::Read(StatePath());
        EXPECT_EQ(read.language, std::optional<PackageLanguage>(c.language));
        EXPECT_EQ(read.installType, std::optional<InstallType>(c.type));
    }
    // A language this version does not know is not proposed.
    WriteState("language=5\ninstall-type=1\n");
    EXPECT_FALSE(LastChoices::Read(StatePath()).language);
}

// The dialog proposes what was kept; a kept folder that is gone gives way to today's proposal, and
// the command line's limit to the kept one. OK keeps the new choices.
TEST_F(RememberedChoicesTest, TheDialogProposesTheLastRunsChoicesAndOkKeepsTheNewOnes)
{
    const QString kept = m_temp.filePath(QStringLiteral("games"));
    ASSERT_TRUE(QDir().mkpath(kept));
    // The state and the command line's limit go in; the fields from folder on are what the dialog
    // must show when it opens.
    struct Case {
        const char* what;
        QByteArray state;
        std::int64_t commandLineLimit;
        std::string folder;  // proposed
        bool lite;
        double limit;
        bool share;
    };
    // Never created, so the record is well formed but its folder is missing from the disk.
    const std::string gone = m_temp.filePath(QStringLiteral("gone")).toStdString();
    // Limits are kept in bytes per second and shown in MiB/s: 3145728 / 1048576 = 3.0. In the last
    // case the command line's 1048576 wins, giving 1.0; a 0 there lets the kept limit through.
    // With no install type kept, Lite is proposed.
    const Case cases[] = {
        {"first run", "", 0, "/proposed", true, 0.0, false},
        {"kept", "install-type=0\nfolder=" + kept.toUtf8() + "\nrate-limit=3145728\nshare-with-network=1\n",
         0, kept.toStdString(), false, 3.0, true},
        {"kept folder gone", QByteArray("install-type=1\nfolder=") + gone.c_str() + "\n", 0, "/proposed",
         true, 0.0, false},
        {"command line's limit", "rate-limit=3145728\nshare-with-network=0\n", 1048576, "/proposed", true,
         1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteState(c.state);
        PackageSource source{"127.0.0.1:9", ""};
        source.limits.llMaxBytesPerSecond = c.commandLineLimit;
        std::string shownFolder;
        bool shownLite = false;
        double shownLimit = -1;
        // Starts as the opposite of the expected value, so the check passes only if the dialog was
        // really read.
        bool shownShare = !c.share;
        // Set up before RunSetupDialog, because the modal dialog has to be answered while that
        // call is still running. What is shown is read first, before the clicks below change it.
        auto acted = ActOnModal<CSelectLangDlg>([&](CSelectLangDlg* dlg) {
            // Direct children only, since the spin box has a line edit of its own that a recursive
            // search could find instead.
            shownFolder =
                dlg->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly)->text().toStdString();
            shownLite = dlg->findChild<QRadioButton*>(QStringLiteral("liteInstall"))->isChecked();
            shownLimit = dlg->findChild<QDoubleSpinBox*>()->value();
            QCheckBox* share = dlg->findChild<QCheckBox*>(QStringLiteral("shareWithNetwork"));
            shownShare = share->isChecked();
            // The answer to keep: Full, into the kept folder, 2.5 MiB/s, sharing turned round.
            share->click();
            dlg->findChild<QRadioButton*>(QStringLiteral("fullInstall"))->click();
            dlg->SetFolder(kept.toStdString());
            // 2.5 * 1048576 = 2621440.
            dlg->SetRateLimit(2621440);
            // Fixed answers replace the real disk, so accepting does not depend on the free space
            // of the machine running the test.
            dlg->SetDiskProbes(DiskProbes{[](const std::string&) { return 3u; },
                                          [](const std::string&, std::uint64_t& bytes) {
                                              // Widened before the shift: 100 << 30, about 107
                                              // billion, does not fit a 32-bit int.
                                              bytes = std::uint64_t(100) << 30;
                                              return true;
                                          }});
            dlg->accept();
        });
        const CZQ3InstallDownloaderDlg::SetupChoice choice =
            CZQ3InstallDownloaderDlg::RunSetupDialog("/proposed", source, StatePath(), {});
        // Without this the checks below would compare initial values with the expected ones.
        ASSERT_TRUE(*acted);
        EXPECT_EQ(shownFolder, c.folder);
        EXPECT_EQ(shownLite, c.lite);
        EXPECT_DOUBLE_EQ(shownLimit, c.limit);
        EXPECT_EQ(shownShare, c.share);
        ASSERT_EQ(choice.nResult, CZQ3InstallDownloaderDlg::kIdOk);
        EXPECT_EQ(choice.llRateLimit, std::optional<std::int64_t>(2621440));
        EXPECT_EQ(choice.bShareWithNetwork, !c.share);
        // Read again from the file, which shows that OK wrote the new choices over this case's
        // record.
        const LastChoices read = LastChoices::Read(StatePath());
        EXPECT_EQ(read.installType, std::optional<InstallType>(InstallType::Full));
        EXPECT_EQ(read.strFolder, std::optional<std::string>(kept.toStdString()));
        EXPECT_EQ(read.llRateLimit, std::optional<std::int64_t>(2621440));
        // No case keeps a language and the answer does not pick one, so the file is compared with
        // the language the dialog returned.
        EXPECT_EQ(read.language, std::optional<PackageLanguage>(choice.language));
        EXPECT_EQ(read.bShareWithNetwork, std::optional<bool>(!c.share));
    }
}

}  // namespace
