#pragma once
// The program's arguments and the texts it answers them with; all of it works without a
// display.
#include <string>
#include <vector>

#include "TransferLimits.h"

struct CommandLine {
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Run;
    bool verbose = false;         // libcurl's transfer trace on stderr
    TransferLimits limits;        // --connections and --limit-rate, else the build's defaults
    std::string unknownArgument;  // the first one, for Usage
    // For Usage when an option's value is missing or bad: the option and the value as given.
    std::string badOption;
    std::string badValue;
    bool valueMissing = false;  // the option was the last argument
};

// `arguments` without the program's name. An unknown argument or a bad value anywhere wins over
// the rest. Options with a value take it as the next argument or after "=".
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();
// The one line that says why the arguments are refused (Usage only).
std::string UsageErrorText(const CommandLine& commandLine);
// The usage, the package server's addresses and whether packages are verified.
std::string HelpText(const std::string& host, const std::string& publicKey);
std::string VersionText();
