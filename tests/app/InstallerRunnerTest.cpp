// The launch choice against the real desktop query (xdg-mime) in private XDG folders, with a
// fake wine on PATH; the user's own settings are never read.
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include "EventPump.h"
#include "InstallerRunner.h"

namespace {

// The child processes keep these folders on their path to find the shell and xdg-mime. A wine
// installed in one of them stays visible even when a test asks for none, so SystemHasWine searches
// the same list.
const QStringList kSystemPath = {"/usr/local/bin", "/usr/bin", "/bin"};

// A failed ASSERT here leaves only this function; the caller goes on. The file is closed before it
// is made executable, because Linux refuses to run a program that is still open for writing.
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
        // Spaces, a command substitution and single quotes in one name: a shell that evaluated it
        // would split the path or run the command.
        installer = root() + "/My Games/1/Setup $(touch pwned) 'x'.exe";
        // The length of 8 is given because the literal contains zero bytes, and a conversion from
        // a plain C string would stop at the first.
        WriteFile(installer, QByteArray("MZ\x90\x00\x03\x00\x00\x00", 8) + "installer stand-in\n");
        wineReport = root() + "/wine-report";
        // The fake wine writes its working folder, the number of its arguments and the first
        // argument, one per line. It writes to a second name and renames that at the end, so the
        // report is either complete or not there. The paths stand in single quotes within the
        // script, so the root folder's name must not contain one.
        WriteFile(root() + "/bin/wine",
                  "#!/bin/sh\n{ pwd; echo \"$#\"; printf '%s\\n' \"$1\"; } > '" + wineReport.toUtf8() +
                      ".part'\nmv '" + wineReport.toUtf8() + ".part' '" + wineReport.toUtf8() + "'\n",
                  true);
    }

    QString root() const { return m_dir.path(); }

    // Only these variables: no desktop session, so the generic lookup of the XDG folders runs.
    QProcessEnvironment Environment(bool wineOnPath) const
    {
        // A default QProcessEnvironment is empty and takes nothing from the test's own
        // environment.
        QProcessEnvironment env;
        env.insert("HOME", root() + "/home");
        env.insert("XDG_DATA_HOME", root() + "/data");
        env.insert("XDG_CONFIG_HOME", root() + "/config");
        env.insert("XDG_DATA_DIRS", root() + "/system");
        env.insert("XDG_CONFIG_DIRS", root() + "/system-config");
        QStringList path = kSystemPath;
        // In front of the system folders, so that the fake is found before an installed wine.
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
        // Cuts off parameters after a semicolon, so "text/plain; charset=utf-8" would become
        // "text/plain", and drops the line feed. A query that fails to start or gives no answer
        // leaves an empty string, which the caller has to check.
        return QString::fromUtf8(query.readAllStandardOutput()).section(';', 0, 0).trimmed();
    }

    // An application for `type`, unless it was `uninstalled`; with `asDefault` also named in
    // mimeapps.list.
    void RegisterHandler(const QString& type, bool asDefault, bool uninstalled = false)
    {
        const QString program = root() + "/handler/run-installer";
        // An uninstalled application has neither program nor desktop file. With asDefault,
        // mimeapps.list then names an entry that cannot be found.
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
    // Deletes the whole tree with the object, so a desktop made inside a loop leaves nothing to
    // the next row.
    QTemporaryDir m_dir;
};

bool SystemHasWine()
{
    // Given a list of folders, findExecutable searches only those and not the PATH of the test.
    return !QStandardPaths::findExecutable("wine", kSystemPath).isEmpty();
}

TEST(InstallerRunnerTest, DesktopHandlerFirstThenWineThenNobody)
{
    // DesktopFileOnly has an application that names the type but no default entry;
    // DefaultUninstalled is the reverse, a default entry without the application.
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
        // An installed wine cannot be hidden from these rows, since its folder also holds the
        // tools they need. They are counted and reported at the end instead of failing.
        if (!c.wineOnPath && SystemHasWine()) {
            ++rowsNotMade;
            continue;
        }
        PrivateDesktop desktop;
        const QString type = desktop.InstallerType();
        // Without a type the handler would be registered for nothing, and the rows that expect one
        // would fail for a misleading reason.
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
    // The skip comes after the loop, so the rows that could be made have been checked by then.
    if (rowsNotMade)
        GTEST_SKIP() << rowsNotMade << " rows without wine not run: wine is installed system-wide";
}

// Waits (bounded) for the one report of a watched start, and for the watch to end: it deletes
// itself after its report, and no other report can come once it is gone.
std::optional<HandOverResult> AwaitHandOver(const std::function<void(HandOverDone)>& start)
{
    std::optional<HandOverResult> result;
    int reports = 0;
    QObject* application = QCoreApplication::instance();
    // A copy of the list, not a reference: a reference would grow with the new children, and none
    // of them would look new below.
    const QObjectList before = application->children();
    start([&](const HandOverResult& r) {
        result = r;
        ++reports;
    });
    // A QPointer turns null when its object is destroyed, which is how the end of a watch is seen.
    // If the start adds no child to the application, the list stays empty and the wait for it ends
    // at once.
    std::vector<QPointer<QObject>> watches;
    for (QObject* child : application->children())
        if (!before.contains(child))
            watches.emplace_back(child);
    // Longer than the 10 seconds the longest watch here may take. The callback writes to local
    // variables of this function, so the wait for the watches must also be over before it returns.
    PumpUntil([&] { return reports > 0; }, 20000);
    EXPECT_TRUE(PumpUntil([&] {
        return std::all_of(watches.begin(), watches.end(), [](const auto& watch) { return watch.isNull(); });
    }));
    EXPECT_TRUE(PumpPosted());  // a report posted at the end
    // No report at all passes here, but leaves the result empty, and the callers assert on that.
    EXPECT_LE(reports, 1);
    return result;
}

TEST(InstallerRunnerTest, WineGetsTheInstallerAsItsOneArgumentInTheVersionFolder)
{
    PrivateDesktop desktop;
    const std::optional<HandOverResult> result = AwaitHandOver(
        [&](HandOverDone done) { StartWithWine(desktop.installer, 10000, done, desktop.Environment(true)); });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->state, HandOverResult::State::Ended);
    EXPECT_EQ(result->nExitCode, 0);
    // The report can be read without a further wait: the state is Ended, and the rename was the
    // script's last command.
    QFile report(desktop.wineReport);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly)) << "wine was not started";
    const QStringList lines = QString::fromUtf8(report.readAll()).split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], desktop.root() + "/My Games/1");
    // A path split at its spaces would give a higher count.
    EXPECT_EQ(lines[1], "1");
    EXPECT_EQ(lines[2], desktop.installer);  // unchanged: no shell read it

    // An installed wine would be found and really started here, so this part runs only where there
    // is none.
    if (!SystemHasWine()) {
        const std::optional<HandOverResult> missing = AwaitHandOver([&](HandOverDone done) {
            StartWithWine(desktop.installer, 10000, done, desktop.Environment(false));
        });
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->state, HandOverResult::State::NotStarted);
    }
}

// The watch of a real process: what ends early is reported with its last words; what is still
// at work when the watch ends has taken the installer and keeps running.
TEST(InstallerRunnerTest, AWatchedStartReportsAnEarlyEndWithItsOutputAndLetsARunningOneGo)
{
    struct Case {
        const char* name;
        QByteArray script;  // the stand-in for wine
        int watchMs;
        HandOverResult::State state;
        int exitCode;
        QStringList outputHas;
        QStringList outputLacks;
        bool succeeded;
    };
    QByteArray manyLines = "i=0; while [ $i -lt 500 ]; do echo \"line $i\"; i=$((i+1)); done\n";
    const Case cases[] = {
        {"32-bit loader missing",
         "echo 'it looks like wine32 is missing, you should install it.' >&2\n"
         "echo 'wine: could not load kernel32.dll, status c0000135' >&2\nexit 1\n",
         10000,
         HandOverResult::State::Ended,
         1,
         {"wine32 is missing", "kernel32.dll"},
         {},
         false},
        {"much output, the last lines kept",
         manyLines + "exit 2\n",
         10000,
         HandOverResult::State::Ended,
         2,
         {"line 499", "line 492"},
         {"line 491", "line 0\n"},
         false},
        {"ends well at once", "exit 0\n", 10000, HandOverResult::State::Ended, 0, {}, {}, true},
        {"killed by a signal", "kill -9 $$\n", 10000, HandOverResult::State::Ended, -1, {}, {}, false},
        {"still at work after the watch",
         "echo started\nexec sleep 30\n",
         300,
         HandOverResult::State::StillRunning,
         -1,
         {},
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateDesktop desktop;
        // Replaces the reporting wine that the constructor wrote.
        WriteFile(desktop.root() + "/bin/wine", "#!/bin/sh\n" + c.script, true);
        const std::optional<HandOverResult> result = AwaitHandOver([&](HandOverDone done) {
            StartWithWine(desktop.installer, c.watchMs, done, desktop.Environment(true));
        });
        ASSERT_TRUE(result);
        EXPECT_EQ(result->state, c.state);
        EXPECT_EQ(result->Succeeded(), c.succeeded);
        // An exit code means something only for a process that has ended.
        if (c.state == HandOverResult::State::Ended) {
            EXPECT_EQ(result->nExitCode, c.exitCode);
        }
        for (const QString& text : c.outputHas)
            EXPECT_TRUE(result->strOutput.contains(text)) << result->strOutput.toStdString();
        for (const QString& text : c.outputLacks)
            EXPECT_FALSE((result->strOutput + "\n").contains(text)) << result->strOutput.toStdString();
        // Lines joined without a final line feed hold one line feed fewer than there are lines:
        // eight lines have seven.
        EXPECT_LE(result->strOutput.count('\n'), CHandOverProcess::kMaxOutputLines - 1);
        // This contains compares whole list entries and does not search inside them, so a row must
        // list exactly "wine32 is missing" to expect a yes.
        EXPECT_EQ(IsWine32Missing(result->strOutput), c.outputHas.contains("wine32 is missing"));
        if (c.state == HandOverResult::State::StillRunning) {
            // Left running on purpose; stopped here by its own PID.
            ASSERT_GT(result->llPid, 0);
            EXPECT_EQ(::kill(static_cast<pid_t>(result->llPid), SIGKILL), 0);
            ::waitpid(static_cast<pid_t>(result->llPid), nullptr, 0);
        }
    }
}

// The desktop's "open" is judged by its result: a registered handler whose program is gone
// fails it, which the window treats as no handler at all.
TEST(InstallerRunnerTest, TheDesktopsOpenReportsAHandlerThatCannotRun)
{
    struct Case {
        const char* name;
        bool handlerInstalled;
        bool succeeded;
    };
    const Case cases[] = {{"handler runs", true, true}, {"handler's program missing", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateDesktop desktop;
        desktop.RegisterHandler(desktop.InstallerType(), true);
        // Only the program goes; the desktop file and the default entry stay. The lookup therefore
        // still finds a handler, and the failure comes when it is run.
        if (!c.handlerInstalled)
            QFile::remove(desktop.root() + "/handler/run-installer");
        QProcessEnvironment env = desktop.Environment(false);
        env.insert("DISPLAY", ":none");  // the opener looks for a display; the handler needs none
        const std::optional<HandOverResult> result =
            AwaitHandOver([&](HandOverDone done) { OpenWithDesktop(desktop.installer, 10000, done, env); });
        ASSERT_TRUE(result);
        // Only success or failure is compared, since the exit code and the words of a failure are
        // the opener's own.
        EXPECT_EQ(result->Succeeded(), c.succeeded) << result->strOutput.toStdString();
    }
}

}  // namespace
