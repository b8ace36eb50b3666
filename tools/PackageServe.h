#pragma once
// fetch-package's sharing with PCs on this network: --serve shares a package already in the
// download folder, after checking it against the signed description, and fetches nothing else;
// --share goes on sharing what a run completed.
#include <chrono>
#include <cstdio>
#include <optional>

#include "FetchPackageOptions.h"
#include "InstallDownloader.h"
#include "PeerSource.h"
#include "RunControl.h"

// Runs until `control` stops; 0 when the sharing ran and was stopped, 1 when the package
// cannot be shared (what is wrong goes to `stream`, or to the job's surface).
int ServePackage(CInstallDownloader& job, const FetchPackageOptions& options, CRunControl& control,
                 std::FILE* stream);

// While `source` shares, until `control` stops or `duration` (none: no end) has passed: a line
// "sent SIZE to N PCs" when the figures changed, at most every two seconds, and
// "shared: sent SIZE to N PCs" at the end. 0 when it ended so, 1 on a sharing error.
int ShareUntilDone(CPeerSource& source, std::optional<std::chrono::seconds> duration, CRunControl& control,
                   bool quiet, std::FILE* stream);
