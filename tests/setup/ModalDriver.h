#pragma once
// Acts on a modal dialog that the code under test opens and runs itself.
#include <QDialog>
#include <functional>
#include <memory>

// Once a visible top-level dialog of `Dialog` type appears (polled every
// 10 ms for at most 5 s), runs `action` on it inside its event loop. Returns
// a flag that tells whether the action ran; when it never could, every modal
// dialog is rejected so the blocked call returns.
std::shared_ptr<bool> ActOnModal(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> action);

template <typename Dialog>
std::shared_ptr<bool> ActOnModal(std::function<void(Dialog*)> action)
{
    return ActOnModal([](QWidget* w) { return qobject_cast<Dialog*>(w) != nullptr; },
                      [action](QWidget* w) { action(qobject_cast<Dialog*>(w)); });
}
