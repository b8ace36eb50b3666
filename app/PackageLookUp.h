#pragma once
// The options dialog's look at both packages before OK: the engine's description fetch for one
// install type, off the UI thread, with no box and no status line.
#include "KnownPackage.h"
#include "ZQ3InstallDownloaderDlg.h"

// Looks the package of an install type up at `source`; nothing when packages are not signed (no
// size is published then) or when the description cannot be had.
PackageProbe MakePackageProbe(const PackageSource& source, PackageLanguage language);
