#include <cstdlib>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "HoverButtonCtl.h"
#include "MacProgressCtrl.h"
#include "MainWindowFixture.h"

namespace {

class WindowSetupTest : public MainWindowFixture {};

TEST_F(WindowSetupTest, DialogResultDecidesBetweenDownloadQuitAndIdle)
{
    struct Case {
        int result;
        bool expectJob;
        int expectQuits;
    };
    const Case cases[] = {
        {CZQ3InstallDownloaderDlg::kIdOk, true, 0},
        {CZQ3InstallDownloaderDlg::kIdCancel, false, 1},
        {-1, false, 0},  // the dialog could not run: idle until the close button
        {0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        madeJobs.clear();
        quitPosts = 0;
        CZQ3InstallDownloaderDlg::SetupChoice choice = Accepted("/chosen/folder", 0, 3);
        choice.nResult = c.result;
        CreateWindow(choice, RunUntilStopped);
        EXPECT_FALSE(proposedFolder.empty());  // Desktop, Downloads or home: one exists
        EXPECT_EQ(window->HasDownloadJob(), c.expectJob);
        EXPECT_EQ(window->IsWorkerRunning(), c.expectJob);
        EXPECT_EQ(quitPosts, c.expectQuits);
        if (c.expectJob) {
            ASSERT_EQ(madeJobs.size(), 1u);
            EXPECT_EQ(madeJobs[0].folder, "/chosen/folder");
            EXPECT_EQ(madeJobs[0].installType, 0);
            EXPECT_EQ(madeJobs[0].language, 3);
            EXPECT_EQ(window->DownloadFolder(), "/chosen/folder");
        } else {
            EXPECT_TRUE(madeJobs.empty());
            EXPECT_EQ(window->DownloadFolder(), proposedFolder);
        }
        window.reset();
    }
}

TEST_F(WindowSetupTest, WindowIsTheCentredBackgroundWithItsControlsInPlace)
{
    CreateWindow(Accepted(), RunUntilStopped);
    EXPECT_EQ(window->size(), QSize(545, 350));
    EXPECT_EQ(window->Background().size(), QSize(545, 350));
    EXPECT_EQ(window->windowTitle(), "ZQ3InstallDownloader");
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    // Centred on the screen: the margins on either side differ by the dropped half pixel at most.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = window->geometry();
    EXPECT_LE(std::abs((frame.left() - screen.left()) - (screen.right() - frame.right())), 1) << frame.left();
    EXPECT_LE(std::abs((frame.top() - screen.top()) - (screen.bottom() - frame.bottom())), 1) << frame.top();

    CMacProgressCtrl* bar = window->ProgressBar();
    EXPECT_EQ(bar->geometry(), QRect(0, 306, 545, 10));
    EXPECT_EQ(bar->mask().boundingRect(), QRect(8, 1, 528, 8));
    int lower = -1, upper = -1;
    bar->GetRange(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 100);
    EXPECT_EQ(window->CloseButton()->geometry(), QRect(512, 11, 21, 22));
    EXPECT_EQ(window->StatusRect(StatusLine::Info), QRect(QPoint(12, 259), QPoint(319, 380)));
    EXPECT_EQ(window->StatusRect(StatusLine::File), QRect(QPoint(12, 275), QPoint(319, 386)));
    EXPECT_EQ(window->StatusRect(StatusLine::Speed), QRect(QPoint(12, 291), QPoint(319, 392)));
}

TEST_F(WindowSetupTest, LeftPressDragsTheWindowExceptOnControls)
{
    struct Case {
        QPoint press;
        bool drags;
    };
    const Case cases[] = {
        {{100, 100}, true},   // the picture
        {{300, 270}, true},   // over a status line
        {{3, 307}, true},     // the bar outside its visible strip
        {{100, 310}, false},  // the bar's strip
        {{522, 22}, false},   // the close button
    };
    CZQ3InstallDownloaderDlg::SetupChoice idle;
    idle.nResult = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.press.x()) + "," + std::to_string(c.press.y()));
        CreateWindow(idle);
        QWindow* handle = window->windowHandle();
        ASSERT_NE(handle, nullptr);
        const QPoint before = window->pos();
        QTest::mousePress(handle, Qt::LeftButton, {}, c.press);
        const QPoint target = handle->mapToGlobal(c.press + QPoint(30, 20));
        QTest::mouseMove(handle, c.press + QPoint(30, 20));
        // Released where the pointer is, wherever the window has got to by then.
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(target));
        PumpFor(20);
        EXPECT_EQ(window->pos(), c.drags ? before + QPoint(30, 20) : before);
        EXPECT_EQ(quitPosts, 0);
    }
}

}  // namespace
