#pragma once
// What assistive technology reads of the painted progress bar: a progress bar whose value is
// the position and whose description (and value text) is the caption.
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

class CMacProgressCtrl;

class CMacProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit CMacProgressAccessible(CMacProgressCtrl* bar);

    // Makes Qt use this interface for every progress bar of ours; repeated calls do nothing.
    static void Install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant&) override {}  // the download sets it, never the user
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override { return 1; }

private:
    const CMacProgressCtrl* Bar() const;
};
