#pragma once
// fetch-package --serve: shares a package already in the download folder with PCs on this
// network, after checking it against the signed description; fetches nothing else.
#include <cstdio>

#include "FetchPackageOptions.h"
#include "InstallDownloader.h"
#include "RunControl.h"

// Runs until `control` stops; 0 when the sharing ran and was stopped, 1 when the package
// cannot be shared (what is wrong goes to `stream`, or to the job's surface).
int ServePackage(CInstallDownloader& job, const FetchPackageOptions& options, CRunControl& control,
                 std::FILE* stream);
