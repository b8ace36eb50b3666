/*
 * Carries one question at a time from a waiting worker to a box on the UI thread and brings the
 * answer back. Ask stores the question, has ShowPending called through the caller's post, and
 * sleeps on the condition variable; the box's finished signal runs Answer, which wakes it. The
 * mutex guards the pending question and the abort flag. Abort sets that flag for good, so it wakes
 * the present waiter and turns later questions away.
 */
#include "WorkerMessageBox.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>

#include "MessageBox.h"

MessageAnswer CWorkerMessageBox::DismissalAnswer(MessageButtons buttons)
{
    return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Dismissed;
}

MessageAnswer CWorkerMessageBox::AnswerOf(const QMessageBox& box, MessageButtons buttons)
{
    switch (ClickedButton(box)) {
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    case QMessageBox::Cancel:
        return MessageAnswer::Cancel;
    default:
        return DismissalAnswer(buttons);
    }
}

QMessageBox* CWorkerMessageBox::CreateBox(QWidget* owner, const std::string& text, const std::string& caption,
                                          MessageButtons buttons, Qt::WindowModality modality)
{
    QMessageBox* box = CreateMessageBox(
        owner, QString::fromStdString(caption), QString::fromStdString(text),
        buttons == MessageButtons::Ok ? QMessageBox::NoButton : QMessageBox::Cancel, modality);
    if (buttons == MessageButtons::ContinueOrStartOver) {
        // Buttons that say what they do: only "start over" deletes the earlier download.
        box->button(QMessageBox::Ok)->setText(QCoreApplication::translate("WorkerMessageBox", "계속 받기"));
        box->button(QMessageBox::Cancel)
            ->setText(QCoreApplication::translate("WorkerMessageBox", "처음부터 받기"));
    }
    return box;
}

MessageAnswer CWorkerMessageBox::Ask(const std::string& text, const std::string& caption,
                                     MessageButtons buttons, bool owned,
                                     const std::function<void()>& postShow)
{
    auto question = std::make_shared<Question>();
    question->text = text;
    question->caption = caption;
    question->buttons = buttons;
    question->owned = owned;
    {
        // Checking the flag and storing the question under one lock leaves no gap for Abort: it
        // either comes first and is seen here, or comes later and ends the wait below.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bAborted)
            return DismissalAnswer(buttons);
        m_pending = question;
    }
    // Called without the lock, because ShowPending takes the same mutex.
    postShow();

    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition also covers an answer or an abort that came before the wait began.
    m_answered.wait(lock, [&] { return question->answered || m_bAborted; });
    if (m_pending == question)
        m_pending.reset();
    // An answer already given wins over an abort that arrives before the worker wakes.
    return question->answered ? question->answer : DismissalAnswer(buttons);
}

void CWorkerMessageBox::ShowPending(QWidget* owner)
{
    std::shared_ptr<Question> question;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A posted call can come late, after the question was answered or aborted; the shown flag
        // keeps a second call from opening a second box.
        if (!m_pending || m_pending->shown || m_pending->answered || m_bAborted)
            return;
        question = m_pending;
        question->shown = true;
    }

    // An owned box blocks its owner, as a box owned by the main window always did.
    QWidget* boxOwner = question->owned ? owner : nullptr;
    QMessageBox* box = CreateBox(boxOwner, question->text, question->caption, question->buttons,
                                 boxOwner ? Qt::WindowModal : Qt::NonModal);
    // The handler shares ownership of the question, so it can still be written after Ask has
    // returned.
    QObject::connect(box, &QMessageBox::finished, box, [this, box, question] {
        Answer(question, AnswerOf(*box, question->buttons));
        if (m_pBox == box)
            m_pBox.clear();
        // The box is still emitting its signal here, so its deletion waits for the event loop.
        box->deleteLater();
    });
    m_pBox = box;
    box->show();
}

void CWorkerMessageBox::Abort()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bAborted = true;
    }
    m_answered.notify_all();
    if (QMessageBox* box = m_pBox.data()) {
        m_pBox.clear();
        // Cut off first, so that closing the box cannot run the handler on a question already
        // dismissed.
        QObject::disconnect(box, &QMessageBox::finished, nullptr, nullptr);
        delete box;
    }
}

void CWorkerMessageBox::Answer(const std::shared_ptr<Question>& question, MessageAnswer answer)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The first answer stands.
        if (question->answered)
            return;
        question->answered = true;
        question->answer = answer;
    }
    m_answered.notify_all();
}
