#pragma once
// Message boxes that the worker thread asks for. The UI thread shows them and hands the
// answer back; the worker waits for it, the UI thread never waits for the worker. Once
// aborted (the user asked to stop) every waiting and later question gets its dismissal
// answer at once, so a stopping worker cannot hang on a box.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <QPointer>

#include "StatusSurface.h"

class QMessageBox;
class QWidget;

class CWorkerMessageBox {
public:
    // The answer of a box closed without a button: Dismissed where Cancel is offered.
    static MessageAnswer DismissalAnswer(MessageButtons buttons);
    // The answer of a finished box built for `buttons`.
    static MessageAnswer AnswerOf(const QMessageBox& box, MessageButtons buttons);
    // A new box for a question, built as every message box of the program.
    static QMessageBox* CreateBox(QWidget* owner, const std::string& text, const std::string& caption,
                                  MessageButtons buttons, Qt::WindowModality modality);

    // Worker thread. `postShow` must make the UI thread call ShowPending soon.
    MessageAnswer Ask(const std::string& text, const std::string& caption, MessageButtons buttons, bool owned,
                      const std::function<void()>& postShow);

    // UI thread: shows the box of the waiting question, if any, owned by `owner` when the
    // question asks for an owner.
    void ShowPending(QWidget* owner);

    // UI thread: answers the waiting question with its dismissal and closes its box.
    void Abort();

    QMessageBox* OpenBox() const { return m_pBox.data(); }

private:
    struct Question {
        std::string text;
        std::string caption;
        MessageButtons buttons = MessageButtons::Ok;
        bool owned = true;
        bool shown = false;
        bool answered = false;
        MessageAnswer answer = MessageAnswer::Ok;
    };

    void Answer(const std::shared_ptr<Question>& question, MessageAnswer answer);

    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::shared_ptr<Question> m_pending;
    bool m_bAborted = false;
    QPointer<QMessageBox> m_pBox;  // UI thread only
};
