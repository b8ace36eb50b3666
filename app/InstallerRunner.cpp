/*
 * Decides who gets the installer and starts that program. ChooseInstallerRunner queries xdg-mime
 * synchronously and falls back to looking for wine. OpenWithDesktop and StartWithWine find their
 * program again on the PATH of the given environment and leave the start, the watching and the
 * callback to CHandOverProcess.
 */
#include "InstallerRunner.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The desktop answers within moments; a hung query must not keep the window frozen.
constexpr int kQueryTimeoutMs = 10000;

// The first line `xdg-mime arguments` prints, or "" when it fails.
QString XdgMime(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("xdg-mime"), arguments);
    // Also false when xdg-mime could not be started. The kill and second wait clear up a hung
    // query before the QProcess is destroyed.
    if (!process.waitForFinished(kQueryTimeoutMs)) {
        process.kill();
        process.waitForFinished(kQueryTimeoutMs);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
}

// The program's absolute path on the PATH of `environment`, or "".
QString FindProgram(const QString& name, const QProcessEnvironment& environment)
{
    const QStringList path = environment.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts);
    // findExecutable given an empty list would search this process's own PATH, so an empty PATH in
    // `environment` is answered here.
    return path.isEmpty() ? QString() : QStandardPaths::findExecutable(name, path);
}

}  // namespace

InstallerRunner ChooseInstallerRunner(const QString& installerPath, const QProcessEnvironment& environment)
{
    // The type as the desktop's "open" determines it, without parameters such as a charset.
    const QString type =
        XdgMime({QStringLiteral("query"), QStringLiteral("filetype"), installerPath}, environment)
            .section(u';', 0, 0)
            .trimmed();
    // Without a type the second query is skipped. A type with no registered application gives an
    // empty answer too, and both cases go on to wine.
    if (!type.isEmpty() &&
        !XdgMime({QStringLiteral("query"), QStringLiteral("default"), type}, environment).isEmpty())
        return InstallerRunner::DesktopHandler;
    return FindProgram(QStringLiteral("wine"), environment).isEmpty() ? InstallerRunner::Nobody
                                                                      : InstallerRunner::Wine;
}

void OpenWithDesktop(const QString& path, int watchMs, HandOverDone done,
                     const QProcessEnvironment& environment)
{
    // An empty result is passed on as it is: Start then reports NotStarted through `done`.
    const QString opener = FindProgram(QStringLiteral("xdg-open"), environment);
    const QFileInfo target(path);
    // A folder is opened from within itself, a file from the folder that holds it.
    CHandOverProcess::Start(opener, {target.absoluteFilePath()},
                            target.isDir() ? target.absoluteFilePath() : target.absolutePath(), environment,
                            watchMs, std::move(done));
}

void StartWithWine(const QString& installerPath, int watchMs, HandOverDone done,
                   const QProcessEnvironment& environment)
{
    const QString wine = FindProgram(QStringLiteral("wine"), environment);
    const QFileInfo installer(installerPath);
    // The absolute path keeps its meaning although the program starts in another working folder.
    CHandOverProcess::Start(wine, {installer.absoluteFilePath()}, installer.absolutePath(), environment,
                            watchMs, std::move(done));
}

bool IsWine32Missing(const QString& wineOutput)
{
    // Depends on this wording appearing in the captured last lines of output; other wording gives
    // false.
    return wineOutput.contains(QStringLiteral("wine32 is missing"), Qt::CaseInsensitive);
}
