#include <QAbstractButton>
#include <QMessageBox>

#include "HoverButtonCtl.h"
#include "MainWindowFixture.h"
#include "StringTable.h"

namespace {

class InstallerLaunchTest : public MainWindowFixture {
protected:
    static QAbstractButton* OpenFolderButton(QMessageBox* box)
    {
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QString::fromUtf8(LoadResString(IDS_OPEN_FOLDER)))
                return button;
        return nullptr;
    }
};

TEST_F(InstallerLaunchTest, TheChosenRunnerStartsTheInstallerOrABoxSaysWhyNot)
{
    enum class Box { None, OpenFailed, NeedsWine };
    struct Case {
        InstallerRunner runner;
        bool startWorks;
        bool viaDesktop;
        bool viaWine;
        Box box;
    };
    const Case cases[] = {
        {InstallerRunner::DesktopHandler, true, true, false, Box::None},
        {InstallerRunner::DesktopHandler, false, true, false, Box::OpenFailed},
        {InstallerRunner::Wine, true, false, true, Box::None},
        {InstallerRunner::Wine, false, false, true, Box::OpenFailed},
        {InstallerRunner::Nobody, true, false, false, Box::NeedsWine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "runner " << int(c.runner) << ", starts " << c.startWorks);
        runner = c.runner;
        openResult = c.startWorks;
        openedFiles.clear();
        wineStarts.clear();
        quitPosts = 0;
        CreateWindow(
            Accepted("/home/u/My Games"), [](CStatusSurface&) { return true; }, "3", "Setup.exe");
        ASSERT_TRUE(PumpUntil([&] { return !window->IsWorkerRunning(); }));
        PumpFor(50);
        const QString installer = "/home/u/My Games/3/Setup.exe";
        EXPECT_EQ(openedFiles, c.viaDesktop ? std::vector<QString>{installer} : std::vector<QString>{});
        EXPECT_EQ(wineStarts, c.viaWine ? std::vector<QString>{installer} : std::vector<QString>{});
        EXPECT_EQ(window->IsFinished(), c.box == Box::None);

        QMessageBox* box = window->LaunchFailureBox();
        ASSERT_EQ(box != nullptr, c.box != Box::None);
        if (!box)
            continue;
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->parentWidget(), window.get());
        EXPECT_TRUE(box->text().endsWith("\n" + installer));
        EXPECT_EQ(box->text().contains("Wine"), c.box == Box::NeedsWine);
        EXPECT_EQ(OpenFolderButton(box) != nullptr, c.box == Box::NeedsWine);
        box->button(QMessageBox::Ok)->click();
        // The window stays until its close button.
        PumpFor(50);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(quitPosts, 0);
        window->CloseButton()->click();
        EXPECT_EQ(quitPosts, 1);
    }
}

TEST_F(InstallerLaunchTest, WithoutAnyRunnerTheBoxOpensTheVersionFolder)
{
    runner = InstallerRunner::Nobody;
    CreateWindow(
        Accepted("/data"), [](CStatusSurface&) { return true; }, "5", "Setup.exe");
    ASSERT_TRUE(PumpUntil([&] { return window->LaunchFailureBox() != nullptr; }));
    QAbstractButton* openFolder = OpenFolderButton(window->LaunchFailureBox());
    ASSERT_NE(openFolder, nullptr);
    openFolder->click();
    EXPECT_EQ(openedFiles, std::vector<QString>{"/data/5"});
    EXPECT_TRUE(PumpUntil([&] { return window->LaunchFailureBox() == nullptr; }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->IsFinished());
    EXPECT_EQ(quitPosts, 0);
}

}  // namespace
