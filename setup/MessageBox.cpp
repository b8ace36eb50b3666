/*
 * Builds message boxes in which a dismissal can be told from an answer. CreateMessageBox sets up
 * the box and attaches a CDismissFilter, which ends it on Escape or a bare close without any
 * button being clicked; afterwards ClickedButton turns the recorded click into a standard button,
 * or NoButton if there was none.
 */
#include "MessageBox.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>

namespace {

// Closes the box it watches on Escape and on its close with no button clicked.
class CDismissFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool escape =
            event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        if (!escape && event->type() != QEvent::Close)
            return false;
        auto* box = static_cast<QMessageBox*>(watched);
        // A close that follows a button click belongs to that answer, so it is left to Qt.
        if (box->clickedButton() || !box->isVisible())
            return false;
        box->done(QDialog::Rejected);
        return true;
    }
};

}  // namespace

QMessageBox* CreateMessageBox(QWidget* owner, const QString& caption, const QString& text,
                              QMessageBox::StandardButtons buttons, Qt::WindowModality modality)
{
    auto* box = new QMessageBox(owner);
    box->setWindowTitle(caption);
    box->setText(text);
    box->setIcon(QMessageBox::NoIcon);
    // OK is added whatever the caller passes: Cancel alone yields OK and Cancel, so the default
    // button and the relabelling below have an OK to work on.
    box->setStandardButtons(buttons | QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    // The program's own words, so a box reads alike with or without Qt's translations.
    box->button(QMessageBox::Ok)->setText(QCoreApplication::translate("MessageBox", "확인"));
    if (QAbstractButton* cancel = box->button(QMessageBox::Cancel))
        cancel->setText(QCoreApplication::translate("MessageBox", "취소"));
    box->setWindowModality(modality);
    box->installEventFilter(new CDismissFilter(box));
    return box;
}

QMessageBox::StandardButton ClickedButton(const QMessageBox& box)
{
    QAbstractButton* clicked = box.clickedButton();
    return clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
}
