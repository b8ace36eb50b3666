/*
 * Turns the argument list into a CommandLine and builds the texts that answer it. ParseCommandLine
 * scans from left to right and hands option values to TakeOptionValue, which fills the limits; it
 * stops at the first argument it cannot accept and records why. UsageErrorText turns that record
 * into one line, while HelpText joins the usage, the limits' help, the package addresses and the
 * verification notice. Nothing here prints or exits; the functions only return values.
 */
#include "CommandLine.h"

#include <cstdint>
#include <optional>

#include "PackageHosts.h"

namespace {

const char kProgramName[] = "ZQ3InstallDownloader";

// Where the engine fetches a package of `installType` from, so the help never drifts from it.
std::string PackageAddresses(const std::string& hosts, InstallType installType)
{
    std::string addresses;
    // The separator is empty for the first address only, so two URLs a and b come out as "a/, b/".
    for (const std::string& url : PackageBaseUrls(hosts, installType))
        addresses += (addresses.empty() ? "" : ", ") + url + "/";
    return addresses.empty() ? "(none: the host list is not valid)" : addresses;
}

// What a value of `option` must look like, for the usage error.
std::string ExpectedValue(const std::string& option)
{
    if (option == "--connections")
        return "a whole number from 1 to " + std::to_string(TransferLimits::kMaxConnectionsLimit);
    return "bytes per second, such as 500K or 2M";
}

// Takes the value of an option into `limits`; false when it is not one.
bool TakeOptionValue(const std::string& option, const std::string& value, TransferLimits& limits)
{
    // Any name other than --connections is read as a rate, so callers must pass only the two
    // options that take a value. On failure the limits keep what they held.
    if (option == "--connections") {
        const std::optional<int> count = ParseConnectionCount(value);
        if (count)
            limits.nMaxConnectionsPerHost = *count;
        return count.has_value();
    }
    const std::optional<std::int64_t> rate = ParseRate(value);
    if (rate)
        limits.llMaxBytesPerSecond = *rate;
    return rate.has_value();
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine result;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Without "=" find gives npos and substr takes the whole argument; "--connections=4" gives
        // "--connections". The flags below compare the whole argument, so "--verbose=1" counts as
        // unknown.
        const std::string name = argument.substr(0, argument.find('='));
        if (name == "--connections" || name == "--limit-rate") {
            // "--connections=" is joined with an empty value, which goes to the parser rather than
            // counting as missing.
            const bool joined = name.size() < argument.size();
            const bool missing = !joined && i + 1 == arguments.size();
            // The separate form consumes the next argument whatever it looks like: in
            // "--connections --help" the value is "--help". Testing for a missing value first
            // keeps the index inside the list.
            const std::string value =
                joined ? argument.substr(name.size() + 1) : (missing ? "" : arguments[++i]);
            if (missing || !TakeOptionValue(name, value, result.limits)) {
                result.action = CommandLine::Action::Usage;
                result.badOption = name;
                result.badValue = value;
                result.valueMissing = missing;
                break;
            }
        } else if (argument == "--verbose") {
            result.verbose = true;
        } else if (argument == "--help" || argument == "-h") {
            // Only Run is replaced, so the first of --help and --version wins; the scan goes on,
            // and a bad argument further along still turns the result into Usage.
            if (result.action == CommandLine::Action::Run)
                result.action = CommandLine::Action::Help;
        } else if (argument == "--version") {
            if (result.action == CommandLine::Action::Run)
                result.action = CommandLine::Action::Version;
        } else {
            // badOption stays empty here, which is how UsageErrorText tells an unknown argument
            // from a bad value.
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
           " [--verbose] [--connections N] [--limit-rate RATE]\n"
           "       " +
           kProgramName + " --help | --version\n";
}

std::string UsageErrorText(const CommandLine& commandLine)
{
    const std::string prefix = std::string(kProgramName) + ": ";
    if (commandLine.badOption.empty())
        return prefix + "unknown argument '" + commandLine.unknownArgument + "'\n";
    if (commandLine.valueMissing)
        return prefix + "missing value for " + commandLine.badOption + " (" +
               ExpectedValue(commandLine.badOption) + ")\n";
    return prefix + "invalid value '" + commandLine.badValue + "' for " + commandLine.badOption + " (" +
           ExpectedValue(commandLine.badOption) + ")\n";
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
           "Options:\n" +
           TransferLimitsHelp() +
           "  --verbose          write the transfer trace of every request to stderr\n"
           "  -h, --help         show this help and exit\n"
           "  --version          show the version and exit\n"
           "\n"
           "Package hosts (tried in this order):\n"
           "  Full Install  " +
           PackageAddresses(host, InstallType::Full) +
           "\n"
           "  Lite Install  " +
           PackageAddresses(host, InstallType::Lite) + "\n" + verification +
           "\n"
           "Exit status: 0 the installer was started, 1 the run failed, 2 cancelled or\n"
           "stopped, 64 an unknown argument or a bad value.\n";
}

std::string VersionText()
{
    // PROGRAM_VERSION must be a string literal, because it is joined with its neighbours at
    // compile time.
    return std::string(kProgramName) + " " PROGRAM_VERSION "\n";
}
