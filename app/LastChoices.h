#pragma once
// The options of the last run that the next run's dialog proposes: language, install type,
// folder, sharing with the network and speed limit. Kept beside the signing times in the program's state
// folder, one "key=value" line each; a missing or damaged record proposes what a first run does.
#include <cstdint>
#include <optional>
#include <string>

#include "PackageChoice.h"

struct LastChoices {
    // Stored as their numbers: "language=1" (PackageLanguage's index), "install-type=0" (Full) or 1.
    std::optional<PackageLanguage> language;
    std::optional<InstallType> installType;
    std::optional<std::string> strFolder;
    std::optional<std::int64_t> llRateLimit;  // bytes a second, 0: none
    std::optional<bool> bShareWithNetwork;

    // <state folder>/last-choices, beside the signing times; "" when there is no state folder.
    static std::string DefaultPath();
    // What `path` holds; every value that is missing or not understood stays unset.
    static LastChoices Read(const std::string& path);
    // Replaces the record as a whole (written aside, then renamed over it); false when it cannot.
    bool Write(const std::string& path) const;
};
