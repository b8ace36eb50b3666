#pragma once
// The program's arguments and the texts it answers them with; all of it works without a
// display.
#include <string>
#include <vector>

struct CommandLine {
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Run;
    bool verbose = false;         // libcurl's transfer trace on stderr
    std::string unknownArgument;  // the first one, for Usage
};

// `arguments` without the program's name. An unknown argument anywhere wins over the rest.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();
// The usage, the package server's addresses and whether packages are verified.
std::string HelpText(const std::string& host, const std::string& publicKey);
std::string VersionText();
