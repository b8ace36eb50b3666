#pragma once
// A word on the desktop: a notification through the freedesktop notification service on the
// session bus. Nothing is shown, and nothing waits, when no service runs.
#include <QDBusConnection>
#include <QString>

// Sends the notification without waiting for the service's answer; false when there is no bus.
bool SendDesktopNotice(QDBusConnection bus, const QString& summary, const QString& body);
