#include "MacProgressAccessible.h"

#include "MacProgressCtrl.h"

namespace {

QAccessibleInterface* MakeInterface(const QString&, QObject* object)
{
    // Our bar has no meta-object of its own, so it is recognised by its type.
    if (auto* bar = dynamic_cast<CMacProgressCtrl*>(object))
        return new CMacProgressAccessible(bar);
    // Null tells Qt that this factory does not handle the object.
    return nullptr;
}

}  // namespace

CMacProgressAccessible::CMacProgressAccessible(CMacProgressCtrl* bar)
    : QAccessibleWidget(bar, QAccessible::ProgressBar)
{}

void CMacProgressAccessible::Install()
{
    static const bool installed = [] {
        QAccessible::installFactory(MakeInterface);
        return true;
    }();
    (void)installed;
}

const CMacProgressCtrl* CMacProgressAccessible::Bar() const
{
    return static_cast<const CMacProgressCtrl*>(widget());
}

QString CMacProgressAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value || t == QAccessible::Description) {
        if (!Bar()->Caption().isEmpty())
            return Bar()->Caption();
        // Without a caption the value text is the position, such as "40", while a description is
        // left to the base class.
        if (t == QAccessible::Value)
            return QString::number(Bar()->GetPos());
    }
    return QAccessibleWidget::text(t);
}
