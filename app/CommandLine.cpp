#include "CommandLine.h"

#include "PackageHosts.h"

namespace {

const char kProgramName[] = "ZQ3InstallDownloader";

// Where the engine fetches a package of `installType` from, so the help never drifts from it.
std::string PackageAddresses(const std::string& hosts, int installType)
{
    std::string addresses;
    for (const std::string& url : PackageBaseUrls(hosts, installType))
        addresses += (addresses.empty() ? "" : ", ") + url + "/";
    return addresses.empty() ? "(none: the host list is not valid)" : addresses;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine result;
    for (const std::string& argument : arguments) {
        if (argument == "--verbose") {
            result.verbose = true;
        } else if (argument == "--help" || argument == "-h") {
            if (result.action == CommandLine::Action::Run)
                result.action = CommandLine::Action::Help;
        } else if (argument == "--version") {
            if (result.action == CommandLine::Action::Run)
                result.action = CommandLine::Action::Version;
        } else {
            result.action = CommandLine::Action::Usage;
            result.unknownArgument = argument;
            break;
        }
    }
    return result;
}

std::string UsageText()
{
    return std::string("Usage: ") + kProgramName +
           " [--verbose]\n"
           "       " +
           kProgramName + " --help | --version\n";
}

std::string HelpText(const std::string& host, const std::string& publicKey)
{
    const std::string verification =
        publicKey.empty()
            ? "Packages are NOT verified: this build has no publisher key, so the description\n"
              "file and every file are taken unchecked.\n"
            : "Packages are verified: the description file must carry the publisher's minisign\n"
              "signature, and every file must match its published SHA-256.\n";
    return UsageText() +
           "\n"
           "Downloads the ZQ3 installation package into a folder you choose and starts its\n"
           "installer: with the application the desktop has registered for it, else with wine.\n"
           "\n"
           "Options:\n"
           "  --verbose   write the transfer trace of every request to stderr\n"
           "  -h, --help  show this help and exit\n"
           "  --version   show the version and exit\n"
           "\n"
           "Package hosts (tried in this order):\n"
           "  Full Install  " +
           PackageAddresses(host, 0) +
           "\n"
           "  Lite Install  " +
           PackageAddresses(host, 1) + "\n" + verification +
           "\n"
           "Exit status: 0 the installer was started, 1 the run failed, 2 cancelled or\n"
           "stopped, 64 an unknown argument.\n";
}

std::string VersionText()
{
    return std::string(kProgramName) + " " PROGRAM_VERSION "\n";
}
