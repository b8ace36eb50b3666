#pragma once
// What assistive technology reads of a status line that the main window paints itself: a label
// holding the line's text that draws nothing and lets the mouse through to the window.
#include <QLabel>

class CStatusLineLabel : public QLabel {
public:
    explicit CStatusLineLabel(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override {}
};
