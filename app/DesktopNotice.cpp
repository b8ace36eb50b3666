#include "DesktopNotice.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

bool SendDesktopNotice(QDBusConnection bus, const QString& summary, const QString& body)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The application's desktop id names the icon and lets the desktop group its notices.
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral(APP_ID));
    notify << QStringLiteral("ZQ3InstallDownloader") << 0u << QStringLiteral(APP_ID) << summary << body
           << QStringList() << hints << -1;
    // Fire and forget: an answer, or an error when no service runs, is not waited for.
    notify.setAutoStartService(true);
    return bus.send(notify);
}
