/*
 * Drives the main window through the end of a download and checks who is given the installer and
 * what the user then sees. A test first sets the fixture's scripted answers (runner, openOutcome,
 * wineOutcome, folderOpens), then creates a window whose run succeeds at once, and pumps events
 * until the launch has ended or a box is up. The starts and quit requests that the fixture
 * recorded are compared with the expected ones, along with the status line, the box and the exit
 * code. The records carry over from one window to the next within a test, so loops clear those
 * they compare before creating another.
 */
#include <QAbstractButton>
#include <QMessageBox>

#include "HoverButtonCtl.h"
#include "MainWindowFixture.h"
#include "StringTable.h"

namespace {

class InstallerLaunchTest : public MainWindowFixture {
protected:
    // Finds the button by its text in the current language. Returns null when the box does not
    // offer it, which the table below expects for one kind of failure; the box keeps ownership.
    static QAbstractButton* OpenFolderButton(QMessageBox* box)
    {
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QString::fromUtf8(LoadResString(IDS_OPEN_FOLDER)))
                return button;
        return nullptr;
    }

    // Builds the report of one start attempt. The exit code stays -1 for states that have none,
    // such as NotStarted and StillRunning.
    static HandOverResult Outcome(HandOverResult::State state, int exitCode = -1, QString output = {})
    {
        HandOverResult result;
        result.state = state;
        result.nExitCode = exitCode;
        result.strOutput = std::move(output);
        return result;
    }
};

// Who gets the installer, and what the user is told, for every way the desktop's handler and
// wine can be there, be missing, or fail.
TEST_F(InstallerLaunchTest, TheInstallerGoesToTheHandlerElseToWineElseABoxSaysWhy)
{
    enum class Handler { Present, Absent, Failing };
    enum class Wine { Present, StillRunning, Absent, Failing, Unstartable };
    enum class Box { None, NeedsWine, OpenFailed, WineFailed };
    // One combination and its expected result. viaDesktop and viaWine say whether a start is
    // attempted that way, not whether it works, so both are true when a failed handler is followed
    // by wine.
    struct Case {
        Handler handler;
        Wine wine;
        bool viaDesktop;
        bool viaWine;
        Box box;
        int exitCode;
    };
    // For example, a failing handler with wine absent: the handler exits with 3, wine is tried and
    // reports NotStarted, and the box asks for wine. With no handler either, the runner is Nobody,
    // so neither list gets an entry, yet the box is the same.
    const Case cases[] = {
        {Handler::Present, Wine::Present, true, false, Box::None, kExitInstallerStarted},
        {Handler::Present, Wine::Absent, true, false, Box::None, kExitInstallerStarted},
        {Handler::Present, Wine::Failing, true, false, Box::None, kExitInstallerStarted},
        {Handler::Absent, Wine::Present, false, true, Box::None, kExitInstallerStarted},
        {Handler::Absent, Wine::StillRunning, false, true, Box::None, kExitInstallerStarted},
        {Handler::Absent, Wine::Absent, false, false, Box::NeedsWine, kExitFailed},
        {Handler::Absent, Wine::Failing, false, true, Box::WineFailed, kExitFailed},
        {Handler::Absent, Wine::Unstartable, false, true, Box::OpenFailed, kExitFailed},
        {Handler::Failing, Wine::Present, true, true, Box::None, kExitInstallerStarted},
        {Handler::Failing, Wine::Absent, true, true, Box::NeedsWine, kExitFailed},
        {Handler::Failing, Wine::Failing, true, true, Box::WineFailed, kExitFailed},
    };
    const QString wineSays = "it looks like wine32 is missing, you should install it.\nShellExecuteEx failed";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "handler " << int(c.handler) << ", wine " << int(c.wine));
        const bool wineOnPath = c.wine != Wine::Absent;
        // A failing handler still counts as present here, since its failure shows after it has
        // been tried. Wine is the first choice when there is no handler but wine is on the path.
        runner = c.handler != Handler::Absent ? InstallerRunner::DesktopHandler
                 : wineOnPath                 ? InstallerRunner::Wine
                                              : InstallerRunner::Nobody;
        // An absent handler gets the successful outcome too. That does not matter, as openedFiles
        // must stay empty in those cases.
        openOutcome = c.handler == Handler::Failing
                          ? Outcome(HandOverResult::State::Ended, 3, "Permission denied")
                          : Outcome(HandOverResult::State::Ended, 0);
        switch (c.wine) {
        case Wine::Present:
            wineOutcome = Outcome(HandOverResult::State::Ended, 0);
            break;
        case Wine::StillRunning:
            wineOutcome = Outcome(HandOverResult::State::StillRunning);
            break;
        // Both report NotStarted; what sets them apart is the runner chosen above. With no
        // handler, Absent gives Nobody and asks for wine, while Unstartable gives Wine and says
        // the start failed.
        case Wine::Absent:
        case Wine::Unstartable:
            wineOutcome = Outcome(HandOverResult::State::NotStarted);
            break;
        case Wine::Failing:
            wineOutcome = Outcome(HandOverResult::State::Ended, 1, wineSays);
            break;
        }
        // Left uncleared, the previous case's entries would break the exact comparisons below.
        openedFiles.clear();
        wineStarts.clear();
        quitPosts = 0;
        // The folder, "3" and the file name make up /home/u/My Games/3/Setup.exe. The space checks
        // that the path is handed over in one piece.
        CreateWindow(
            Accepted("/home/u/My Games"), [](CStatusSurface&) { return true; }, "3", "Setup.exe");
        // Either ending stops the wait, so a wrong one fails in the checks below and not by
        // running out of time. The posted events are then worked off before anything is compared.
        ASSERT_TRUE(PumpUntil([&] { return window->IsFinished() || window->LaunchFailureBox() != nullptr; }));
        ASSERT_TRUE(PumpPosted());
        const QString installer = "/home/u/My Games/3/Setup.exe";
        EXPECT_EQ(openedFiles, c.viaDesktop ? std::vector<QString>{installer} : std::vector<QString>{});
        EXPECT_EQ(wineStarts, c.viaWine ? std::vector<QString>{installer} : std::vector<QString>{});
        EXPECT_EQ(window->IsFinished(), c.box == Box::None);
        EXPECT_EQ(window->ExitCode(), c.exitCode);
        // The status line says how it ended, and without a way to run it what the user is to do.
        EXPECT_EQ(window->StatusText(StatusLine::Speed),
                  c.box == Box::None        ? "The installer has started"
                  : c.box == Box::NeedsWine ? "Install Wine to run the installer in /home/u/My Games/3"
                                            : "The installer did not start");

        QMessageBox* box = window->LaunchFailureBox();
        // Fatal on a mismatch, because the checks after it use the box. Cases that expect none end
        // at the continue.
        ASSERT_EQ(box != nullptr, c.box != Box::None);
        if (!box)
            continue;
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->parentWidget(), window.get());
        EXPECT_TRUE(box->text().endsWith("\n" + installer)) << box->text().toStdString();
        const int textId = c.box == Box::NeedsWine    ? IDS_INSTALLER_NEEDS_WINE
                           : c.box == Box::OpenFailed ? IDS_INSTALLER_OPEN_FAILED
                                                      : IDS_WINE_FAILED;
        EXPECT_TRUE(box->text().startsWith(QString::fromUtf8(LoadResString(textId))));
        // Wine's last words, and the packages a 32-bit installer needs.
        EXPECT_EQ(box->text().contains(wineSays), c.box == Box::WineFailed);
        EXPECT_EQ(
            box->text().contains("sudo dpkg --add-architecture i386 && sudo apt update && sudo apt install "
                                 "wine32"),
            c.box == Box::WineFailed);
        // The folder is offered when wine is needed or has failed, but not when the start itself
        // failed.
        EXPECT_EQ(OpenFolderButton(box) != nullptr, c.box != Box::OpenFailed);
        box->button(QMessageBox::Ok)->click();
        // The window stays until its close button, and the exit code says the run failed.
        ASSERT_TRUE(PumpPosted());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(quitPosts, 0);
        // Exactly one quit request: dismissing the box posted none, and the close button posts the
        // one.
        window->CloseButton()->click();
        EXPECT_EQ(quitPosts, 1);
        EXPECT_EQ(window->ExitCode(), kExitFailed);
    }
}

// Holds back the handler's report to keep the window in the state between handing over and knowing
// the result.
TEST_F(InstallerLaunchTest, WhileTheStartIsWatchedTheWindowSaysSoAndAnEarlyCloseLeavesItRunning)
{
    // Makes the fixture store the report callback in heldOpenReport, so the test decides when the
    // answer comes.
    holdOpenReport = true;
    CreateWindow(
        Accepted("/d"), [](CStatusSurface&) { return true; }, "2", "Setup.exe");
    ASSERT_TRUE(PumpUntil([&] { return bool(heldOpenReport); }));
    ASSERT_TRUE(PumpPosted());
    EXPECT_EQ(window->StatusText(StatusLine::Speed), "Starting the installer ...");
    EXPECT_FALSE(window->IsFinished());
    EXPECT_EQ(window->LaunchFailureBox(), nullptr);
    // Closed now, the program ends as handed over: the program that has the installer goes on.
    window->CloseButton()->click();
    EXPECT_EQ(quitPosts, 1);
    EXPECT_EQ(window->ExitCode(), kExitInstallerStarted);
    // The report arrives after the close. It must still be accepted, and it leaves the exit code
    // as it was.
    heldOpenReport(Outcome(HandOverResult::State::StillRunning));
    EXPECT_TRUE(window->IsFinished());
    EXPECT_EQ(window->ExitCode(), kExitInstallerStarted);
}

// Runs once with a folder that opens and once with one that does not; a second box is expected
// just in the latter.
TEST_F(InstallerLaunchTest, OpenFolderOpensTheInstallersFolderOrSaysItCouldNot)
{
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "folder opens" : "nothing opens it");
        // With nobody to run the installer, the box with the folder button comes without a start
        // attempt.
        runner = InstallerRunner::Nobody;
        folderOpens = opens;
        openedFolders.clear();
        CreateWindow(
            Accepted("/data"), [](CStatusSurface&) { return true; }, "5", "Setup.exe");
        ASSERT_TRUE(PumpUntil([&] { return window->LaunchFailureBox() != nullptr; }));
        QAbstractButton* openFolder = OpenFolderButton(window->LaunchFailureBox());
        ASSERT_NE(openFolder, nullptr);
        openFolder->click();
        EXPECT_EQ(openedFolders, std::vector<QString>{"/data/5"});
        // Lets the click's posted work finish, so that the box read next is the follow-up one or
        // null.
        ASSERT_TRUE(PumpPosted());
        QMessageBox* second = window->LaunchFailureBox();
        ASSERT_EQ(second != nullptr, !opens);
        if (second) {
            EXPECT_TRUE(second->text().startsWith(QString::fromUtf8(LoadResString(IDS_OPEN_FOLDER_FAILED))));
            EXPECT_TRUE(second->text().contains("\n/data/5\n"));
            EXPECT_TRUE(second->text().endsWith("\n/data/5/Setup.exe"));  // still in view
        }
        EXPECT_TRUE(window->isVisible());
        // Opening the folder does not count as starting the installer: the run stays unfinished
        // and failed in both passes.
        EXPECT_FALSE(window->IsFinished());
        EXPECT_EQ(window->ExitCode(), kExitFailed);
        // Destroys this pass's window and its box before the answers for the next pass are set.
        window.reset();
    }
}

}  // namespace
