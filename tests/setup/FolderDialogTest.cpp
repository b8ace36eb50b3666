/*
 * Drives the folder picker through its real modal loop and checks the result code and path it
 * hands back. Each modal test prepares an action with ActOnModal, calls DoModal, then confirms
 * through the returned flag that the action ran before reading GetFolderPath. The final test needs
 * no dialog: it passes selections straight to ResultForSelection, including ones that are awkward
 * to produce by hand.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include "FolderDialog.h"
#include "ModalDriver.h"

namespace {

class FolderDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        ASSERT_TRUE(QDir(m_temp.path()).mkpath(QStringLiteral("start")));
        ASSERT_TRUE(QDir(m_temp.path()).mkpath(QString::fromUtf8("picked 폴더")));
    }
    std::string Path(const char* name) const
    {
        // Yields UTF-8 text, the form that GetFolderPath results are compared in.
        return QDir(m_temp.path()).filePath(QString::fromUtf8(name)).toStdString();
    }

    // Each test gets a new fixture, and this folder is deleted with its contents when that fixture
    // is destroyed.
    QTemporaryDir m_temp;
};

TEST_F(FolderDialogTest, OpensAsALocalFolderPickerAtTheInitialFolder)
{
    CFolderDialog picker(QStringLiteral("Select the Download folder :"), Path("start"));
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Select the Download folder :"));
    EXPECT_EQ(picker.fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(picker.testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(picker.supportedSchemes(), QStringList{QStringLiteral("file")});
    EXPECT_EQ(picker.directory().absolutePath().toStdString(), Path("start"));
    // Before DoModal has run there is no path, even though the picker already shows the initial
    // folder.
    EXPECT_EQ(picker.GetFolderPath(), "");
}

TEST_F(FolderDialogTest, PickingAFolderGivesOneAndItsPath)
{
    CFolderDialog picker(QStringLiteral("t"), Path("start"));
    const std::string target = Path("picked 폴더");
    // Has to be set up before DoModal, which does not return until the dialog is closed.
    auto acted = ActOnModal<CFolderDialog>([&](CFolderDialog* d) {
        d->setDirectory(QString::fromStdString(target));
        // QFileDialog makes accept protected while QDialog has it public. The cast gets access,
        // and the virtual call still reaches the override.
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(picker.DoModal(), CFolderDialog::IDOK);
    EXPECT_TRUE(*acted);
    EXPECT_EQ(picker.GetFolderPath(), target);
}

TEST_F(FolderDialogTest, AcceptingAtOnceGivesTheInitialFolder)
{
    CFolderDialog picker(QStringLiteral("t"), Path("start"));
    auto acted = ActOnModal<CFolderDialog>([](CFolderDialog* d) { static_cast<QDialog*>(d)->accept(); });
    EXPECT_EQ(picker.DoModal(), CFolderDialog::IDOK);
    EXPECT_TRUE(*acted);
    EXPECT_EQ(picker.GetFolderPath(), Path("start"));
}

TEST_F(FolderDialogTest, CancellingGivesTwoAndNoPath)
{
    CFolderDialog picker(QStringLiteral("t"), Path("start"));
    auto acted = ActOnModal<CFolderDialog>([](CFolderDialog* d) { d->reject(); });
    EXPECT_EQ(picker.DoModal(), CFolderDialog::IDCANCEL);
    EXPECT_TRUE(*acted);
    // The initial folder must not leak out as a result after a cancel.
    EXPECT_EQ(picker.GetFolderPath(), "");
}

TEST_F(FolderDialogTest, LongInitialFolderIsKeptWhole)
{
    QString longPath = m_temp.path();
    // Each round adds 48 characters, so the loop ends just past 400. Single names stay at 47
    // characters, well under the usual 255-byte limit for one name, so only the whole path is
    // long.
    while (longPath.size() <= 400)
        longPath += QStringLiteral("/a-rather-long-folder-name-to-pass-the-old-limit");
    ASSERT_TRUE(QDir().mkpath(longPath));

    CFolderDialog picker(QStringLiteral("t"), longPath.toStdString());
    EXPECT_EQ(picker.InitialFolder(), longPath);
    EXPECT_EQ(picker.directory().absolutePath(), longPath);
    auto acted = ActOnModal<CFolderDialog>([](CFolderDialog* d) { static_cast<QDialog*>(d)->accept(); });
    EXPECT_EQ(picker.DoModal(), CFolderDialog::IDOK);
    EXPECT_TRUE(*acted);
    EXPECT_EQ(picker.GetFolderPath(), longPath.toStdString());
}

TEST_F(FolderDialogTest, EmptyInitialFolderSelectsNothing)
{
    CFolderDialog picker(QStringLiteral("t"), "");
    EXPECT_TRUE(picker.InitialFolder().isEmpty());
}

struct SelectionCase {
    bool accepted;
    QList<QUrl> picked;
    int expected;
    // Read only when IDOK is expected; the other rows leave it empty.
    QString expectedPath;
};

TEST(FolderDialogResultTest, MapsTheSelectionToTheResult)
{
    // Not accepting wins over any selection. A trailing slash is dropped from "/tmp/x/" but the
    // root stays "/". Accepting with no pick, two picks or a URL that is not a local file gives
    // NO_LOCAL_PATH.
    const SelectionCase cases[] = {
        {false, {}, CFolderDialog::IDCANCEL, {}},
        {false, {QUrl::fromLocalFile("/tmp")}, CFolderDialog::IDCANCEL, {}},
        {true, {QUrl::fromLocalFile("/tmp")}, CFolderDialog::IDOK, "/tmp"},
        {true, {QUrl::fromLocalFile("/tmp/x/")}, CFolderDialog::IDOK, "/tmp/x"},
        {true, {QUrl::fromLocalFile("/")}, CFolderDialog::IDOK, "/"},
        {true, {QUrl("http://127.0.0.1/share")}, CFolderDialog::NO_LOCAL_PATH, {}},
        {true, {QUrl("smb://host/share")}, CFolderDialog::NO_LOCAL_PATH, {}},
        {true, {}, CFolderDialog::NO_LOCAL_PATH, {}},
        {true, {QUrl::fromLocalFile("/a"), QUrl::fromLocalFile("/b")}, CFolderDialog::NO_LOCAL_PATH, {}},
    };
    for (const SelectionCase& c : cases) {
        // A marker value: results other than IDOK must leave the caller's path as it was.
        QString path = QStringLiteral("unchanged");
        EXPECT_EQ(CFolderDialog::ResultForSelection(c.accepted, c.picked, path), c.expected);
        EXPECT_EQ(path, c.expected == CFolderDialog::IDOK ? c.expectedPath : QStringLiteral("unchanged"));
    }
}

}  // namespace
