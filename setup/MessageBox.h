#pragma once
// The program's message boxes, built in one place so they look and answer alike: a caption,
// a text, no icon, OK (the default) and optionally Cancel, named in the user's language.
// Escape and the box's own close end it with no button clicked: Qt would turn both into a
// click on Cancel, and a box that was only dismissed must not be taken for that answer.
#include <QMessageBox>

class QWidget;

// A new box owned by `owner` (none when null) with the given modality; the caller shows or
// runs it and deletes it.
QMessageBox* CreateMessageBox(QWidget* owner, const QString& caption, const QString& text,
                              QMessageBox::StandardButtons buttons, Qt::WindowModality modality);

// The standard button that ended `box`, or NoButton when it was dismissed or is still open.
QMessageBox::StandardButton ClickedButton(const QMessageBox& box);
