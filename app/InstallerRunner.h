#pragma once
// Who starts the downloaded Windows installer on this desktop: the application the desktop has
// registered for the installer's type, else wine, else nobody (the user is told what to do).
#include <QProcessEnvironment>
#include <QString>

enum class InstallerRunner { DesktopHandler, Wine, Nobody };

// Asks the desktop (xdg-mime) for the installer's type and the application registered for it;
// without one, looks for wine on the PATH of `environment`, which the queries also run in.
InstallerRunner
ChooseInstallerRunner(const QString& installerPath,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Starts wine with the installer's absolute path as its one argument and the installer's folder
// as working folder; no shell in between. False when wine is missing or could not start.
bool StartWithWine(const QString& installerPath,
                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
