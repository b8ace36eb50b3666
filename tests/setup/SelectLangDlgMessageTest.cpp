/*
 * Checks what the user is told when the folder check says no. The first test lets the real message
 * box open and reads it from inside its event loop, through an action armed before the blocking
 * call. The second uses the real disk probes with a recording dialog, so a question or refusal is
 * collected without blocking.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMessageBox>

#include "GiB.h"
#include "ModalDriver.h"
#include "RecordingDlg.h"
#include "SelectLangDlg.h"
#include "StringTable.h"

namespace {

struct RefusalCase {
    unsigned driveType;
    bool freeQueryWorks;
    const char* expected;
};

TEST(SelectLangDlgMessageTest, RefusalsShowAnErrorBoxWithOkOnly)
{
    // The third row has an accepted drive type and fails only through the free-space query.
    const RefusalCase cases[] = {
        {4, true, LoadResString(IDS_NOT_DOWNLOADABLE_DRIVE)},
        {7, true, "DiskCheck_UNKNOW"},
        {3, false, "DiskCheck_UNKNOW"},
    };
    for (const RefusalCase& c : cases) {
        CSelectLangDlg dlg;
        dlg.SetDiskProbes(DiskProbes{[&c](const std::string&) { return c.driveType; },
                                     [&c](const std::string&, std::uint64_t& bytes) {
                                         // Plenty of room is reported even when the query fails,
                                         // so that refusal must come from the return value.
                                         bytes = 100 * GiB;
                                         return c.freeQueryWorks;
                                     }});
        dlg.SetFolder("/somewhere");
        dlg.show();
        QString title, text;
        int buttons = 0;
        // Starts as the dialog, so the null expected below proves that the action read the box's
        // parent.
        QWidget* owner = &dlg;
        auto acted = ActOnModal<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            buttons = box->standardButtons();
            owner = box->parentWidget();
            box->accept();
        });
        EXPECT_FALSE(dlg.CheckDownloadFolder());
        EXPECT_TRUE(*acted);
        EXPECT_EQ(title, CSelectLangDlg::tr("오류"));  // "Error" in English
        EXPECT_EQ(text, QString::fromUtf8(c.expected));
        EXPECT_EQ(buttons, int(QMessageBox::Ok));
        EXPECT_EQ(owner, nullptr);
        EXPECT_TRUE(dlg.isVisible());
    }
}

// A folder that does not exist yet is offered to be made, by its nearest existing parent's drive.
TEST(SelectLangDlgMessageTest, MissingFolderOnTheRealDiskIsOfferedToBeMade)
{
    RecordingDlg dlg;
    const std::string folder = std::string(PROJECT_SOURCE_FOLDER) + "/no-such-download-folder/below";
    // A type such as 4 is refused for the drive itself, which is neither outcome expected below.
    const unsigned type = DiskProbes::System().driveType(PROJECT_SOURCE_FOLDER);
    if (type != 2 && type != 3)
        GTEST_SKIP() << "the project does not lie on a local disk here";
    dlg.SetFolder(folder);
    dlg.show();
    dlg.SetInstallType(false, true, true);
    dlg.makeFolder = false;  // nothing is made in the source tree
    EXPECT_FALSE(dlg.CheckDownloadFolder());
    // Too little room on the drive would be said instead; either way no bare "unknown".
    ASSERT_EQ(dlg.questions.size() + dlg.errors.size(), 1u);
    if (!dlg.errors.empty())
        EXPECT_EQ(dlg.errors[0], QString::fromUtf8(LoadResString(IDS_NOT_ENOUGH_SPACE)));
    else
        EXPECT_TRUE(dlg.questions[0].endsWith(QString::fromStdString(folder)));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder)));
}

}  // namespace
