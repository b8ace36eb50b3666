// The launch choice against the real desktop query (xdg-mime) in private XDG folders, with a
// fake wine on PATH; the user's own settings are never read.
#include <chrono>
#include <thread>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "InstallerRunner.h"

namespace {

const QStringList kSystemPath = {"/usr/local/bin", "/usr/bin", "/bin"};

void WriteFile(const QString& path, const QByteArray& content, bool executable = false)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner);
}

// A desktop of its own: XDG folders, a bin folder with a fake wine, and a downloaded installer
// whose path a shell would misread.
class PrivateDesktop {
public:
    PrivateDesktop()
    {
        for (const char* dir : {"data/applications", "config", "system", "system-config", "home", "bin",
                                "handler", "My Games/1"})
            QDir(root()).mkpath(dir);
        installer = root() + "/My Games/1/Setup $(touch pwned) 'x'.exe";
        WriteFile(installer, QByteArray("MZ\x90\x00\x03\x00\x00\x00", 8) + "installer stand-in\n");
        wineReport = root() + "/wine-report";
        WriteFile(root() + "/bin/wine",
                  "#!/bin/sh\n{ pwd; echo \"$#\"; printf '%s\\n' \"$1\"; } > '" + wineReport.toUtf8() +
                      ".part'\nmv '" + wineReport.toUtf8() + ".part' '" + wineReport.toUtf8() + "'\n",
                  true);
    }

    QString root() const { return m_dir.path(); }

    // Only these variables: no desktop session, so the generic lookup of the XDG folders runs.
    QProcessEnvironment Environment(bool wineOnPath) const
    {
        QProcessEnvironment env;
        env.insert("HOME", root() + "/home");
        env.insert("XDG_DATA_HOME", root() + "/data");
        env.insert("XDG_CONFIG_HOME", root() + "/config");
        env.insert("XDG_DATA_DIRS", root() + "/system");
        env.insert("XDG_CONFIG_DIRS", root() + "/system-config");
        QStringList path = kSystemPath;
        if (wineOnPath)
            path.prepend(root() + "/bin");
        env.insert("PATH", path.join(':'));
        return env;
    }

    // What the desktop calls the installer's type.
    QString InstallerType() const
    {
        QProcess query;
        query.setProcessEnvironment(Environment(false));
        query.start("xdg-mime", {"query", "filetype", installer});
        query.waitForFinished(10000);
        return QString::fromUtf8(query.readAllStandardOutput()).section(';', 0, 0).trimmed();
    }

    // An application for `type`, unless it was `uninstalled`; with `asDefault` also named in
    // mimeapps.list.
    void RegisterHandler(const QString& type, bool asDefault, bool uninstalled = false)
    {
        const QString program = root() + "/handler/run-installer";
        if (!uninstalled) {
            WriteFile(program, "#!/bin/sh\nexit 0\n", true);
            WriteFile(root() + "/data/applications/test-installer.desktop",
                      "[Desktop Entry]\nType=Application\nName=Test installer\nExec=" + program.toUtf8() +
                          " %f\nMimeType=" + type.toUtf8() + ";\n");
        }
        if (asDefault)
            WriteFile(root() + "/config/mimeapps.list",
                      "[Default Applications]\n" + type.toUtf8() + "=test-installer.desktop\n");
    }

    QString installer;
    QString wineReport;

private:
    QTemporaryDir m_dir;
};

bool SystemHasWine()
{
    return !QStandardPaths::findExecutable("wine", kSystemPath).isEmpty();
}

TEST(InstallerRunnerTest, DesktopHandlerFirstThenWineThenNobody)
{
    enum class Handler { None, Default, DesktopFileOnly, DefaultUninstalled, OtherType };
    struct Case {
        const char* name;
        Handler handler;
        bool wineOnPath;
        InstallerRunner expected;
    };
    const Case cases[] = {
        {"registered default, wine too", Handler::Default, true, InstallerRunner::DesktopHandler},
        {"application naming the type", Handler::DesktopFileOnly, false, InstallerRunner::DesktopHandler},
        {"default naming an uninstalled application", Handler::DefaultUninstalled, true,
         InstallerRunner::Wine},
        {"application for another type", Handler::OtherType, true, InstallerRunner::Wine},
        {"nothing registered", Handler::None, true, InstallerRunner::Wine},
        {"nothing registered, no wine", Handler::None, false, InstallerRunner::Nobody},
        {"other type, no wine", Handler::OtherType, false, InstallerRunner::Nobody},
    };
    int rowsNotMade = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.wineOnPath && SystemHasWine()) {
            ++rowsNotMade;
            continue;
        }
        PrivateDesktop desktop;
        const QString type = desktop.InstallerType();
        ASSERT_FALSE(type.isEmpty()) << "xdg-mime cannot tell the installer's type";
        switch (c.handler) {
        case Handler::None:
            break;
        case Handler::Default:
            desktop.RegisterHandler(type, true);
            break;
        case Handler::DesktopFileOnly:
            desktop.RegisterHandler(type, false);
            break;
        case Handler::DefaultUninstalled:
            desktop.RegisterHandler(type, true, true);
            break;
        case Handler::OtherType:
            desktop.RegisterHandler("text/x-test-other", true);
            break;
        }
        EXPECT_EQ(ChooseInstallerRunner(desktop.installer, desktop.Environment(c.wineOnPath)), c.expected);
    }
    if (rowsNotMade)
        GTEST_SKIP() << rowsNotMade << " rows without wine not run: wine is installed system-wide";
}

TEST(InstallerRunnerTest, WineGetsTheInstallerAsItsOneArgumentInTheVersionFolder)
{
    PrivateDesktop desktop;
    ASSERT_TRUE(StartWithWine(desktop.installer, desktop.Environment(true)));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!QFile::exists(desktop.wineReport) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QFile report(desktop.wineReport);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly)) << "wine was not started";
    const QStringList lines = QString::fromUtf8(report.readAll()).split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], desktop.root() + "/My Games/1");
    EXPECT_EQ(lines[1], "1");
    EXPECT_EQ(lines[2], desktop.installer);  // unchanged: no shell read it

    if (!SystemHasWine()) {
        EXPECT_FALSE(StartWithWine(desktop.installer, desktop.Environment(false)));
    }
}

}  // namespace
