/*
 * Checks questions that a worker thread asks through the window's ShowMessage while the test body
 * plays the UI thread. A question starts on its own thread, the test pumps events until WorkerBox
 * gives the box, acts on the box or closes the window, then pumps again until the future holds the
 * answer. Box and answer both depend on that pumping, so a plain wait is used only once the window
 * has been stopped. The asking threads share the fixture's window through a raw pointer.
 */
#include <chrono>
#include <future>
#include <vector>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "MainWindowFixture.h"

namespace {

using namespace std::chrono_literals;

class WorkerMessageBoxTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        CZQ3InstallDownloaderDlg::SetupChoice idle;
        idle.nResult = 0;
        CreateWindow(idle);
    }

    std::shared_future<MessageAnswer> AskFromWorker(const std::string& text, const std::string& caption,
                                                    MessageButtons buttons, bool owned)
    {
        // The lambda copies the strings and flags, since this method returns before the thread is
        // done with them, but takes the window as a raw pointer, so the window must outlive the
        // call. share() lets the list and the caller both hold the result; the last holder of a
        // std::async result blocks until its thread ends.
        asked.push_back(std::async(std::launch::async, [=, w = window.get()] {
                            return w->ShowMessage(text, caption, buttons, owned);
                        }).share());
        return asked.back();
    }

    static bool Ready(const std::shared_future<MessageAnswer>& answer)
    {
        // A zero wait only polls, so PumpUntil can call this between events without blocking the
        // thread the worker depends on.
        return answer.wait_for(0ms) == std::future_status::ready;
    }

    // Every question's thread, kept until the window is gone: its end answers a question still
    // waiting, so a failed check ends the test instead of blocking it on the question's thread.
    std::vector<std::shared_future<MessageAnswer>> asked;
};

TEST_F(WorkerMessageBoxTest, UiThreadShowsTheBoxAndHandsTheAnswerBack)
{
    enum class Action { ClickOk, ClickCancel, Escape, Close };
    struct Case {
        MessageButtons buttons;
        bool owned;
        Action action;
        MessageAnswer expected;
    };
    // Escape and close give Dismissed where the box has a Cancel button, but Ok where OK is the
    // only button, as in the last row.
    const Case cases[] = {
        {MessageButtons::OkCancel, true, Action::ClickOk, MessageAnswer::Ok},
        {MessageButtons::OkCancel, true, Action::ClickCancel, MessageAnswer::Cancel},
        {MessageButtons::OkCancel, true, Action::Escape, MessageAnswer::Dismissed},
        {MessageButtons::OkCancel, false, Action::Close, MessageAnswer::Dismissed},
        // The continue question: only a click on "start over" is Cancel; Escape and close continue.
        {MessageButtons::ContinueOrStartOver, true, Action::ClickOk, MessageAnswer::Ok},
        {MessageButtons::ContinueOrStartOver, true, Action::ClickCancel, MessageAnswer::Cancel},
        {MessageButtons::ContinueOrStartOver, true, Action::Escape, MessageAnswer::Dismissed},
        {MessageButtons::ContinueOrStartOver, false, Action::Close, MessageAnswer::Dismissed},
        {MessageButtons::Ok, true, Action::ClickOk, MessageAnswer::Ok},
        {MessageButtons::Ok, false, Action::Escape, MessageAnswer::Ok},
    };
    const std::string text = "같은 파일이 존재 합니다. 이어서 계속 다운로드 하시겠습니까?";
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        const std::shared_future<MessageAnswer> answer = AskFromWorker(text, "Confirm", c.buttons, c.owned);
        // The box appears in answer to the worker's call, so events must run before it exists.
        // Waiting until it is visible as well lets the key and close actions reach a shown box.
        ASSERT_TRUE(PumpUntil([&] { return window->WorkerBox() && window->WorkerBox()->isVisible(); }));
        QMessageBox* box = window->WorkerBox();
        EXPECT_EQ(box->text(), QString::fromUtf8(text.c_str()));
        EXPECT_EQ(box->windowTitle(), "Confirm");
        EXPECT_EQ(box->button(QMessageBox::Cancel) != nullptr, c.buttons != MessageButtons::Ok);
        if (c.buttons == MessageButtons::ContinueOrStartOver) {
            // Buttons that say what they do, in the user's language; continuing is the default.
            EXPECT_EQ(box->button(QMessageBox::Ok)->text(),
                      QCoreApplication::translate("WorkerMessageBox", "계속 받기"));
            EXPECT_EQ(box->button(QMessageBox::Cancel)->text(),
                      QCoreApplication::translate("WorkerMessageBox", "처음부터 받기"));
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Ok));
        }
        // An owned box is a child of the window and blocks only that window; an unowned one has no
        // parent and blocks nothing.
        EXPECT_EQ(box->parentWidget(), c.owned ? window.get() : nullptr);
        EXPECT_EQ(box->windowModality(), c.owned ? Qt::WindowModal : Qt::NonModal);
        EXPECT_FALSE(Ready(answer));  // the worker waits for the user

        switch (c.action) {
        case Action::ClickOk:
            box->button(QMessageBox::Ok)->click();
            break;
        case Action::ClickCancel:
            box->button(QMessageBox::Cancel)->click();
            break;
        case Action::Escape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case Action::Close:
            box->close();
            break;
        }
        // get() would block this thread if the answer were not there yet, so readiness is asserted
        // first.
        ASSERT_TRUE(PumpUntil([&] { return Ready(answer); }));
        EXPECT_EQ(answer.get(), c.expected);
        // The worker can have its answer before the box is gone. Waiting for the removal keeps the
        // next case from finding the old box.
        EXPECT_TRUE(PumpUntil([&] { return window->WorkerBox() == nullptr; }));
    }
}

TEST_F(WorkerMessageBoxTest, StopWhileTheWorkerWaitsClosesTheBoxAndAnswersDismissal)
{
    struct Case {
        MessageButtons buttons;
        MessageAnswer expected;
    };
    const Case cases[] = {{MessageButtons::OkCancel, MessageAnswer::Dismissed},
                          {MessageButtons::ContinueOrStartOver, MessageAnswer::Dismissed},
                          {MessageButtons::Ok, MessageAnswer::Ok}};
    for (const Case& c : cases) {
        // After a stop no box is shown any more, so each case starts with a new window instead of
        // the one the previous case stopped.
        CreateWindow([] {
            CZQ3InstallDownloaderDlg::SetupChoice idle;
            idle.nResult = 0;
            return idle;
        }());
        const std::shared_future<MessageAnswer> answer =
            AskFromWorker("question", "Confirm", c.buttons, true);
        ASSERT_TRUE(PumpUntil([&] { return window->WorkerBox() != nullptr; }));

        window->OnCloseButton();  // the UI thread never waits: it returns with the box closed
        EXPECT_EQ(window->WorkerBox(), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return Ready(answer); }));
        EXPECT_EQ(answer.get(), c.expected);
    }
}

TEST_F(WorkerMessageBoxTest, QuestionsAfterAStopAreAnsweredWithoutABox)
{
    window->OnCloseButton();
    const std::shared_future<MessageAnswer> answer =
        AskFromWorker("question", "Confirm", MessageButtons::OkCancel, true);
    // This wait pumps no events: the answer must come without the UI thread's help, and the limit
    // turns a hang into a failed check.
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(answer.get(), MessageAnswer::Dismissed);
    // Runs whatever the question may have posted, so that a box created late would be seen by the
    // next check.
    ASSERT_TRUE(PumpPosted());
    EXPECT_EQ(window->WorkerBox(), nullptr);
}

}  // namespace
