#include "WorkerMessageBox.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace {
// Qt turns Escape and the window's close into a click on Cancel; these close
// the box with no button clicked instead, which is no answer to act on.
class CDismissFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool escape = event->type() == QEvent::KeyPress &&
                            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        if (!escape && event->type() != QEvent::Close)
            return false;
        auto* box = static_cast<QMessageBox*>(watched);
        if (box->clickedButton() || !box->isVisible())
            return false;
        box->done(QDialog::Rejected);
        return true;
    }
};
}  // namespace

void DismissWithoutAnswer(QMessageBox* box)
{
    box->installEventFilter(new CDismissFilter(box));
}

MessageAnswer CWorkerMessageBox::DismissalAnswer(MessageButtons buttons)
{
    return buttons == MessageButtons::OkCancel ? MessageAnswer::Dismissed : MessageAnswer::Ok;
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
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bAborted)
            return DismissalAnswer(buttons);
        m_pending = question;
    }
    postShow();

    std::unique_lock<std::mutex> lock(m_mutex);
    m_answered.wait(lock, [&] { return question->answered || m_bAborted; });
    if (m_pending == question)
        m_pending.reset();
    return question->answered ? question->answer : DismissalAnswer(buttons);
}

void CWorkerMessageBox::ShowPending(QWidget* owner)
{
    std::shared_ptr<Question> question;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_pending || m_pending->shown || m_pending->answered || m_bAborted)
            return;
        question = m_pending;
        question->shown = true;
    }

    auto* box = new QMessageBox(question->owned ? owner : nullptr);
    box->setWindowTitle(QString::fromStdString(question->caption));
    box->setText(QString::fromStdString(question->text));
    box->setIcon(QMessageBox::NoIcon);
    const bool withCancel = question->buttons == MessageButtons::OkCancel;
    box->setStandardButtons(withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(withCancel ? QMessageBox::Cancel : QMessageBox::Ok);
    DismissWithoutAnswer(box);
    // An owned box blocks its owner, as a box owned by the main window always did.
    box->setWindowModality(question->owned && owner ? Qt::WindowModal : Qt::NonModal);
    QObject::connect(box, &QMessageBox::finished, box, [this, box, question] {
        QAbstractButton* clicked = box->clickedButton();
        const MessageAnswer answer = clicked && clicked == box->button(QMessageBox::Ok)       ? MessageAnswer::Ok
                                     : clicked && clicked == box->button(QMessageBox::Cancel) ? MessageAnswer::Cancel
                                                                                   : DismissalAnswer(question->buttons);
        Answer(question, answer);
        if (m_pBox == box)
            m_pBox.clear();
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
        QObject::disconnect(box, &QMessageBox::finished, nullptr, nullptr);
        delete box;
    }
}

void CWorkerMessageBox::Answer(const std::shared_ptr<Question>& question, MessageAnswer answer)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (question->answered)
            return;
        question->answered = true;
        question->answer = answer;
    }
    m_answered.notify_all();
}
