// The word on the desktop, against a notification service of the test's own on a private session
// bus (a dbus-daemon this test starts and stops by its PID).
#include <signal.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "DesktopNotice.h"
#include "EventPump.h"

namespace {

// Answers Notify as a notification service does and records what it was given.
class CFakeNotificationService : public QDBusVirtualObject {
public:
    // The parts of a Notify call the test checks. The id of a notice to replace (argument 1) and
    // the list of actions (argument 5) are not kept.
    struct Notice {
        QString appName, icon, summary, body;
        QString desktopEntry;
        int timeout = 0;
    };

    // Runs when Qt delivers a call to the registered path. Returning false tells Qt the message
    // was not handled here, so other members and calls of another shape are not recorded.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // The size check comes before the indexing below, which reaches args[7].
        if (message.member() != QStringLiteral("Notify") || message.arguments().size() != 8)
            return false;
        const QList<QVariant> args = message.arguments();
        Notice notice{args[0].toString(), args[2].toString(), args[3].toString(), args[4].toString(), {},
                      args[7].toInt()};
        // A map inside a D-Bus message arrives as a QDBusArgument still to be unpacked. A plain
        // toMap() would give an empty map and lose the hint.
        const QVariantMap hints = qdbus_cast<QVariantMap>(args[6]);
        notice.desktopEntry = hints.value(QStringLiteral("desktop-entry")).toString();
        {
            // The lock covers just the push and is released before the reply goes out.
            std::lock_guard lock(m_mutex);
            m_notices.push_back(notice);
        }
        // Notify returns the notice's id as an unsigned 32-bit number, hence 1u and not 1: a
        // signed value would give the reply another D-Bus type.
        connection.send(message.createReply(QVariant::fromValue(1u)));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    // Returns a copy made under the lock, so a caller can walk the list while further notices are
    // added.
    std::vector<Notice> Notices()
    {
        std::lock_guard lock(m_mutex);
        return m_notices;
    }

private:
    std::mutex m_mutex;
    std::vector<Notice> m_notices;
};

class DesktopNoticeTest : public ::testing::Test {
protected:
    // Writes the bus configuration, starts the daemon on it and reads back the address it listens
    // on. Connect() depends on that address, so a failed step ends the test here.
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        const QString config = m_temp.filePath(QStringLiteral("session.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The socket is created inside the temporary folder, apart from the user's own session
        // bus. The policy lets any client own any name, which the fake service needs to claim the
        // notification name.
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                       "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><keep_umask/><listen>unix:dir=%1</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                       "<allow own=\"*\"/></policy></busconfig>\n")
                       .arg(m_temp.path())
                       .toUtf8());
        file.close();
        m_bus.setProgram(QStringLiteral("dbus-daemon"));
        // Without --nofork the daemon would move to another process, and the PID that TearDown()
        // signals would be the wrong one. --print-address=1 writes the address to standard output,
        // where m_bus reads it.
        m_bus.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                            QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        m_bus.start();
        ASSERT_TRUE(m_bus.waitForStarted(10000)) << "dbus-daemon did not start";
        // Waits up to 100 times 100 ms, about 10 s. Data may arrive in pieces, so the loop asks
        // for a whole line and not just for some bytes.
        for (int i = 0; i < 100 && !m_bus.canReadLine(); ++i)
            m_bus.waitForReadyRead(100);
        m_strAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
        ASSERT_FALSE(m_strAddress.isEmpty()) << "dbus-daemon printed no address";
    }
    // googletest calls this even when SetUp() failed, so it has to cope with a daemon that did not
    // start.
    void TearDown() override
    {
        for (const QString& name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        // processId() is 0 when nothing runs, and kill(0, ...) would signal the test's whole
        // process group.
        if (m_bus.processId() > 0)
            ::kill(static_cast<pid_t>(m_bus.processId()), SIGTERM);
        // SIGTERM gets 10 s to work, then the daemon is killed. The last wait reaps it before
        // m_bus is destroyed.
        if (!m_bus.waitForFinished(10000))
            m_bus.kill();
        m_bus.waitForFinished(10000);
    }
    // Notes the name for TearDown(), since Qt keeps a named connection open after the returned
    // object is gone. A name already in use would return the existing connection, so the two sides
    // of a test take different names.
    QDBusConnection Connect(const QString& name)
    {
        m_connections << name;
        return QDBusConnection::connectToBus(m_strAddress, name);
    }

    QTemporaryDir m_temp;
    QProcess m_bus;
    QString m_strAddress;
    QStringList m_connections;
};

TEST_F(DesktopNoticeTest, TheServiceGetsTheNoticeWithTheProgramsName)
{
    QDBusConnection service = Connect(QStringLiteral("service"));
    ASSERT_TRUE(service.isConnected());
    CFakeNotificationService fake;
    // The object is registered before the name is claimed, so whoever finds the name also finds
    // something to answer.
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &fake));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

    QDBusConnection program = Connect(QStringLiteral("program"));
    ASSERT_TRUE(program.isConnected());
    EXPECT_TRUE(SendDesktopNotice(program, QStringLiteral("ZQ3InstallDownloader"), QStringLiteral("done")));
    ASSERT_TRUE(PumpUntil([&fake] { return !fake.Notices().empty(); }));  // delivered on this thread
    const auto notices = fake.Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].appName, "ZQ3InstallDownloader");
    EXPECT_EQ(notices[0].summary, "ZQ3InstallDownloader");
    EXPECT_EQ(notices[0].body, "done");
    EXPECT_EQ(notices[0].icon, APP_ID);
    EXPECT_EQ(notices[0].desktopEntry, APP_ID);
    EXPECT_EQ(notices[0].timeout, -1);  // the service's own time
    // The connection outlives this body, until TearDown(), but fake does not. Unregistering here
    // keeps Qt from holding a pointer to a destroyed object.
    service.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

// No service on the bus, or no bus at all: nothing shows and nothing waits.
TEST_F(DesktopNoticeTest, WithoutAServiceNothingWaits)
{
    QDBusConnection program = Connect(QStringLiteral("program"));
    ASSERT_TRUE(program.isConnected());
    // True although nobody owns the notification name: the result tells that the message was sent,
    // not that it was shown.
    EXPECT_TRUE(SendDesktopNotice(program, QStringLiteral("s"), QStringLiteral("b")));
    // A QDBusConnection made from an unknown name is not connected, which is the case that yields
    // false.
    EXPECT_FALSE(SendDesktopNotice(QDBusConnection(QStringLiteral("no such bus")), QStringLiteral("s"),
                                   QStringLiteral("b")));
}

}  // namespace
