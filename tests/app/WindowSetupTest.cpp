#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "HoverButtonCtl.h"
#include "MacProgressCtrl.h"
#include "MainWindowFixture.h"
#include "TestFiles.h"

namespace {

class WindowSetupTest : public MainWindowFixture {};

// Sets an environment variable for one scope and puts the old value back.
class CScopedEnvironment {
public:
    CScopedEnvironment(const char* name, const std::string& value)
        : m_strName(name)
    {
        if (const char* old = std::getenv(name))
            m_strOld = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~CScopedEnvironment()
    {
        if (m_strOld)
            ::setenv(m_strName.c_str(), m_strOld->c_str(), 1);
        else
            ::unsetenv(m_strName.c_str());
    }
    CScopedEnvironment(const CScopedEnvironment&) = delete;
    CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

private:
    std::string m_strName;
    std::optional<std::string> m_strOld;
};

// The folder the options dialog proposes comes from the user's own folders: the desktop, else
// the downloads, else home.
TEST_F(WindowSetupTest, ProposesTheDesktopElseTheDownloadsElseHome)
{
    struct Case {
        bool desktop, downloads;
        const char* expected;  // below the home folder
    };
    const Case cases[] = {
        {true, true, "/Desktop"},
        {false, true, "/Downloads"},
        {false, false, ""},
    };
    CZQ3InstallDownloaderDlg::SetupChoice idle;
    idle.nResult = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string home = MakeTempFolder("app-home");
        ASSERT_FALSE(home.empty());
        // No user-dirs.dirs in this configuration folder: the standard names below home count.
        const CScopedEnvironment homeVariable("HOME", home);
        const CScopedEnvironment config("XDG_CONFIG_HOME", home + "/.config");
        if (c.desktop)
            std::filesystem::create_directories(home + "/Desktop");
        if (c.downloads)
            std::filesystem::create_directories(home + "/Downloads");

        CreateWindow(idle);
        EXPECT_EQ(proposedFolder, home + c.expected);
        EXPECT_EQ(window->DownloadFolder(), proposedFolder);
        window.reset();
        std::filesystem::remove_all(home);
    }
}

TEST_F(WindowSetupTest, DialogResultDecidesBetweenDownloadQuitAndIdle)
{
    struct Case {
        int result;
        bool share;
        bool expectJob;
        int expectQuits;
    };
    const Case cases[] = {
        {CZQ3InstallDownloaderDlg::kIdOk, false, true, 0},
        {CZQ3InstallDownloaderDlg::kIdOk, true, true, 0},
        {CZQ3InstallDownloaderDlg::kIdCancel, true, false, 1},
        {-1, false, false, 0},  // the dialog could not run: idle until the close button
        {0, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        madeJobs.clear();
        quitPosts = 0;
        CZQ3InstallDownloaderDlg::SetupChoice choice =
            Accepted("/chosen/folder", InstallType::Full, PackageLanguage::Thailand);
        choice.nResult = c.result;
        choice.bShareWithNetwork = c.share;
        CreateWindow(choice, RunUntilStopped);
        EXPECT_FALSE(proposedFolder.empty());  // Desktop, Downloads or home: one exists
        EXPECT_EQ(window->HasDownloadJob(), c.expectJob);
        EXPECT_EQ(window->IsWorkerRunning(), c.expectJob);
        EXPECT_EQ(quitPosts, c.expectQuits);
        if (c.expectJob) {
            ASSERT_EQ(madeJobs.size(), 1u);
            EXPECT_EQ(madeJobs[0].strFolder, "/chosen/folder");
            EXPECT_EQ(madeJobs[0].installType, InstallType::Full);
            EXPECT_EQ(madeJobs[0].language, PackageLanguage::Thailand);
            EXPECT_EQ(madeJobs[0].bShareWithNetwork, c.share);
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
    ASSERT_FALSE(window->Background().isNull());
    EXPECT_EQ(window->size(), window->Background().deviceIndependentSize().toSize());
    EXPECT_EQ(window->windowTitle(), "ZQ3InstallDownloader");
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    // Centred on the screen: the margins on either side differ by the dropped half pixel at most.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = window->geometry();
    EXPECT_LE(std::abs((frame.left() - screen.left()) - (screen.right() - frame.right())), 1) << frame.left();
    EXPECT_LE(std::abs((frame.top() - screen.top()) - (screen.bottom() - frame.bottom())), 1) << frame.top();

    // The close button shows the whole of its picture, in the window's top right corner.
    const QRect inside = window->rect();
    const QRect close = window->CloseButton()->geometry();
    EXPECT_EQ(close.size(), window->CloseButton()->sizeHint());
    EXPECT_TRUE(inside.contains(close)) << close.x() << "," << close.y();
    EXPECT_GT(close.left(), inside.width() * 3 / 4);
    EXPECT_LT(close.bottom(), inside.height() / 4);

    // The bar's visible strip: inside the window, centred across it, below the status lines.
    CMacProgressCtrl* bar = window->ProgressBar();
    const QRect strip = bar->mask().boundingRect().translated(bar->pos());
    ASSERT_FALSE(strip.isEmpty());
    EXPECT_TRUE(inside.contains(strip));
    EXPECT_LE(std::abs(strip.left() - (inside.right() - strip.right())), 1) << strip.left();
    EXPECT_GT(strip.width(), inside.width() / 2);
    int lower = -1, upper = -1;
    bar->GetRange(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 100);  // per cent

    // Each status line holds a line of its font inside the window, above the bar, clear of the
    // close button and of the other lines.
    const int lineHeight = QFontMetrics(window->StatusFont()).height();
    int previousBottom = -1;
    for (StatusLine line : {StatusLine::Info, StatusLine::File, StatusLine::Speed}) {
        SCOPED_TRACE(static_cast<int>(line));
        const QRect rect = window->StatusRect(line);
        const QRect text(rect.left(), rect.top(), rect.width(), lineHeight);
        EXPECT_TRUE(inside.contains(text));
        EXPECT_LT(text.bottom(), strip.top());
        EXPECT_FALSE(text.intersects(close));
        EXPECT_GT(text.top(), previousBottom);
        previousBottom = text.bottom();
    }
}

TEST_F(WindowSetupTest, LeftPressDragsTheWindowExceptOnControls)
{
    enum class Place { Picture, StatusLine, BarOutsideItsStrip, BarStrip, CloseButton };
    struct Case {
        Place place;
        bool drags;
    };
    const Case cases[] = {
        {Place::Picture, true},
        {Place::StatusLine, true},
        {Place::BarOutsideItsStrip, true},  // the bar's widget is wider than what it shows
        {Place::BarStrip, false},
        {Place::CloseButton, false},
    };
    CZQ3InstallDownloaderDlg::SetupChoice idle;
    idle.nResult = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.place));
        CreateWindow(idle);
        const CMacProgressCtrl* bar = window->ProgressBar();
        const QRect mask = bar->mask().boundingRect();
        QPoint press;
        switch (c.place) {
        case Place::Picture:
            press = QPoint(window->width() / 2, window->height() / 3);
            break;
        case Place::StatusLine:
            press = window->StatusRect(StatusLine::File).topLeft() + QPoint(40, 4);
            break;
        case Place::BarOutsideItsStrip:
            ASSERT_GT(mask.left(), 1);
            press = bar->pos() + QPoint(mask.left() / 2, mask.center().y());
            break;
        case Place::BarStrip:
            press = bar->pos() + mask.center();
            break;
        case Place::CloseButton:
            press = window->CloseButton()->geometry().center();
            break;
        }
        QWindow* handle = window->windowHandle();
        ASSERT_NE(handle, nullptr);
        const QPoint before = window->pos();
        QTest::mousePress(handle, Qt::LeftButton, {}, press);
        const QPoint target = handle->mapToGlobal(press + QPoint(30, 20));
        QTest::mouseMove(handle, press + QPoint(30, 20));
        // Released where the pointer is, wherever the window has got to by then.
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(target));
        ASSERT_TRUE(PumpPosted());
        EXPECT_EQ(window->pos(), c.drags ? before + QPoint(30, 20) : before);
        EXPECT_EQ(quitPosts, 0);
    }
}

}  // namespace
