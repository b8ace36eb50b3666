#pragma once
// What assistive technology reads of the painted progress bar: a progress bar whose value text
// is the caption (or the position) and whose description is the caption. It has no value
// interface: for any object with one Qt's bridge offers Increase and Decrease actions, which a
// bar the download moves has no use for.
#include <QAccessibleWidget>

class CMacProgressCtrl;

class CMacProgressAccessible : public QAccessibleWidget {
public:
    explicit CMacProgressAccessible(CMacProgressCtrl* bar);

    // Makes Qt use this interface for every progress bar of ours; repeated calls do nothing.
    static void Install();

    QString text(QAccessible::Text t) const override;

private:
    const CMacProgressCtrl* Bar() const;
};
