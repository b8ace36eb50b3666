#pragma once
// The package hosts of a build: one or more entries separated by commas, each
// "host[:port]" (plain HTTP), "http://host[:port]" or "https://host[:port]".
#include <string>
#include <vector>

#include "PackageChoice.h"

// The package's base URL on every host, in the order given: scheme, host and, for Lite Install,
// the Lite folder. Empty when any entry is not of the forms above.
std::vector<std::string> PackageBaseUrls(const std::string& hosts, InstallType installType);
