#pragma once
// The free space a package still needs in a folder, by one rule for the run's check and for the
// options dialog's before it.
#include <cstdint>
#include <string>
#include <vector>

#include "PackageDescription.h"
#include "PackageFile.h"

// The bytes `files` still need in the version folder held by `versionFd` (-1: none yet). With
// `countHeld` what an earlier run left there, side pieces included, is room the package has;
// where the launch copies instead of linking (`copies`) every file counts once more. May be
// below zero where what is held frees room for the other files.
std::int64_t BytesStillNeeded(int versionFd, const std::vector<PackageFile>& files, bool countHeld,
                              bool copies);

// The same for the package `description` tells of, in `downloadFolder` (which may not exist yet)
// before a run, counting what is there as held; without the run's margin.
std::int64_t BytesStillNeededIn(const std::string& downloadFolder, const PackageDescription& description);
