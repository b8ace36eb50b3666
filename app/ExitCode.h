#pragma once
// What the program tells the launcher or script that started it.
enum ExitCode : int {
    kExitInstallerStarted = 0,  // handed to a desktop application or to wine
    kExitFailed = 1,            // an error box, no way to start the installer, no display
    kExitCancelled = 2,         // the options dialog was cancelled, or the download stopped
    kExitUsage = 64,            // an unknown argument or a bad option value
};
