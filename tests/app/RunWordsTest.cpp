// What the window does for the user beside the download: the speed limit below the bar, applied
// at once and kept; a word on the desktop and the urgency hint when the run ends or waits while
// the window is not in front; Escape once nothing runs.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include "Latch.h"
#include "MainWindowFixture.h"
#include "StringTable.h"

namespace {

class RunWordsTest : public MainWindowFixture {};

TEST_F(RunWordsTest, TheChosenLimitCapsTheRunAndAnEditedOneIsAppliedAndKept)
{
    CZQ3InstallDownloaderDlg::SetupChoice choice = Accepted();
    choice.llRateLimit = 4 * 1024 * 1024;
    CreateWindow(choice, RunUntilStopped);
    ASSERT_NE(window->RateLimitBox(), nullptr);
    EXPECT_EQ(window->RunControl()->RateLimit(), std::optional<std::int64_t>(4 * 1024 * 1024));
    EXPECT_DOUBLE_EQ(window->RateLimitBox()->value(), 4.0);

    struct Step {
        const char* typed;  // then Enter
        std::int64_t applied;
    };
    const Step steps[] = {{"1.5", 1572864}, {"0", 0}, {"12", 12 * 1024 * 1024}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.typed);
        QLineEdit* edit = window->RateLimitBox()->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        window->RateLimitBox()->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(step.typed));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(window->RunControl()->RateLimit(), std::optional<std::int64_t>(step.applied));
        ASSERT_FALSE(rememberedLimits.empty());
        EXPECT_EQ(rememberedLimits.back(), step.applied);
    }
    // Only a finished figure is a limit: nothing was applied while it was being typed.
    EXPECT_EQ(rememberedLimits.size(), std::size(steps));
    window->OnCloseButton();
    ASSERT_TRUE(AwaitWorkerEnd());
}

TEST_F(RunWordsTest, WithoutAChosenLimitTheRunKeepsItsOwn)
{
    CreateWindow(Accepted(), RunUntilStopped);
    EXPECT_FALSE(window->RunControl()->RateLimit().has_value());  // the command line's, in the job
    window->OnCloseButton();
    ASSERT_TRUE(AwaitWorkerEnd());
}

// The window in front sees for itself; behind another one, a notice and the urgency hint.
TEST_F(RunWordsTest, ARunThatEndsOrWaitsBehindAnotherWindowSaysSoOnTheDesktop)
{
    enum class End { Complete, Box };
    struct Case {
        End end;
        bool inFront;
        std::size_t notices;
    };
    const Case cases[] = {
        {End::Complete, false, 1},
        {End::Complete, true, 0},
        {End::Box, false, 1},
        {End::Box, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.end) << " in front " << c.inFront);
        notices.clear();
        QWidget other;
        const auto script = [&c](CStatusSurface& surface) {
            if (c.end == End::Box)
                surface.ShowMessage("the box", "Caption", MessageButtons::Ok);
            return c.end == End::Complete;
        };
        holdOpenReport = true;  // the installer stays "being handed over"
        CreateWindow(Accepted(), script);
        other.show();
        QApplication::setActiveWindow(c.inFront ? static_cast<QWidget*>(window.get()) : &other);
        if (c.end == End::Box) {
            ASSERT_TRUE(PumpUntil([&] { return window->WorkerBox() != nullptr; }));
            EXPECT_EQ(notices.size(), c.notices);
            if (!notices.empty()) {
                EXPECT_EQ(notices[0].first, "Caption");
                EXPECT_EQ(notices[0].second, "the box");
            }
            window->WorkerBox()->button(QMessageBox::Ok)->click();
        }
        ASSERT_TRUE(AwaitWorkerEnd());
        if (c.end == End::Complete) {
            EXPECT_EQ(notices.size(), c.notices);
            if (!notices.empty()) {
                EXPECT_EQ(notices[0].second, QString::fromUtf8(LoadResString(IDS_NOTICE_COMPLETE)));
            }
        }
        if (heldOpenReport) {
            HandOverResult ended;
            ended.state = HandOverResult::State::Ended;
            heldOpenReport(ended);
            heldOpenReport = nullptr;
        }
        window.reset();
    }
}

TEST_F(RunWordsTest, EscapeClosesTheWindowOnceTheRunHasEnded)
{
    CLatch release;
    CreateWindow(Accepted(), [&release](CStatusSurface&) {
        release.WaitFor(std::chrono::seconds(30));
        return false;
    });
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    PumpPosted();
    EXPECT_TRUE(window->IsWorkerRunning());  // nothing stopped by a stray key
    EXPECT_EQ(quitPosts, 0);
    release.Open();
    ASSERT_TRUE(AwaitWorkerEnd());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(quitPosts, 1);
}

}  // namespace
