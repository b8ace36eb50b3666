#pragma once
// Who starts the downloaded Windows installer on this desktop: the application the desktop has
// registered for the installer's type, else wine, else nobody (the user is told what to do).
#include <QProcessEnvironment>
#include <QString>

#include "HandOverProcess.h"

enum class InstallerRunner { DesktopHandler, Wine, Nobody };

// Asks the desktop (xdg-mime) for the installer's type and the application registered for it;
// without one, looks for wine on the PATH of `environment`, which the queries also run in.
InstallerRunner
ChooseInstallerRunner(const QString& installerPath,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// How long a program given the installer is watched for an early failure: long enough for Wine
// to set up its folder on first use. What still runs after that has taken the installer.
constexpr int kHandOverWatchMs = 60000;

// The desktop's own "open" (xdg-open) of a file or folder, with the path as its one argument (no
// shell in between), in the file's folder; `done` says whether it failed within `watchMs`.
void OpenWithDesktop(const QString& path, int watchMs, HandOverDone done,
                     const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Starts wine with the installer's absolute path as its one argument and the installer's folder
// as working folder; no shell in between. NotStarted when wine is missing or could not start.
void StartWithWine(const QString& installerPath, int watchMs, HandOverDone done,
                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Wine's own words when the 32-bit loader a 32-bit installer needs is not installed.
bool IsWine32Missing(const QString& wineOutput);
