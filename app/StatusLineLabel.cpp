/*
 * Sets up a label that shows its text literally and ignores the mouse.
 */
#include "StatusLineLabel.h"

CStatusLineLabel::CStatusLineLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
