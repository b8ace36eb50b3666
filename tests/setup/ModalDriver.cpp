/*
 * Polls for the modal dialog with chained single-shot timers. The caller is blocked inside the
 * dialog's nested event loop, and timers still fire there.
 */
#include "ModalDriver.h"

#include <QApplication>
#include <QTimer>
#include <memory>

namespace {

const int kPollIntervalMs = 10;
const int kMaxPolls = 500;

QWidget* FindVisibleTopLevel(const std::function<bool(QWidget*)>& matches)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && matches(w))
            return w;
    return nullptr;
}

void Poll(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> action,
          std::shared_ptr<bool> done, int pollsLeft)
{
    if (QWidget* w = FindVisibleTopLevel(matches)) {
        *done = true;
        // The flag is already set here, so it reads true even if the action closes the dialog.
        action(w);
        return;
    }
    if (pollsLeft <= 0) {
        // Unblock the caller; the test sees that the action never ran.
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            modal->reject();
        return;
    }
    // Captures by value, because this call has returned before the next poll runs.
    QTimer::singleShot(kPollIntervalMs, [=] { Poll(matches, action, done, pollsLeft - 1); });
}

}  // namespace

std::shared_ptr<bool> ActOnModal(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> action)
{
    auto done = std::make_shared<bool>(false);
    // Nothing runs until the caller enters an event loop, so the call that opens the dialog can
    // follow.
    QTimer::singleShot(0, [=] { Poll(matches, action, done, kMaxPolls); });
    return done;
}
