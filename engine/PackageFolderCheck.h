#pragma once
// Whether a version folder already holds the signed package: every file present as a regular
// file (not a link) of its signed length and SHA-256.
#include <string>

#include "PackageDescription.h"

// True when it does; otherwise `problem` names the first file that differs and how.
bool HoldsSignedPackage(const std::string& versionFolder, const PackageDescription& description,
                        std::string& problem);
