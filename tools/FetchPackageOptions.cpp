#include "FetchPackageOptions.h"

#include <cctype>
#include <cstdint>
#include <optional>

#include "InstallDownloader.h"
#include "PackageHosts.h"

namespace {

// One minisign public key line: "RW" and base64, as the build setting takes it.
bool IsKeyLine(const std::string& line)
{
    if (line.size() < 3 || !line.starts_with("RW"))
        return false;
    for (const char c : line)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/')
            return false;
    return true;
}

// Key lines separated by commas, blanks around each allowed; never empty.
bool IsKeyList(const std::string& text)
{
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        std::string line = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        line.erase(0, line.find_first_not_of(" \t"));
        line.erase(line.find_last_not_of(" \t") + 1);
        if (!IsKeyLine(line))
            return false;
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

bool TakesValue(const std::string& name)
{
    return name == "--connections" || name == "-x" || name == "--limit-rate" || name == "--public-key" ||
           name == "--state" || name == "--upload-limit";
}

// Stores the value of option `name`; false with the reason when it is not one.
bool TakeValue(const std::string& name, const std::string& value, FetchPackageOptions& options,
               std::string& expected)
{
    if (name == "--connections" || name == "-x") {
        expected = "a whole number from 1 to " + std::to_string(TransferLimits::kMaxConnectionsLimit);
        const std::optional<int> count = ParseConnectionCount(value);
        options.limits.nMaxConnectionsPerHost = count.value_or(options.limits.nMaxConnectionsPerHost);
        return count.has_value();
    }
    if (name == "--limit-rate") {
        expected = "bytes per second, such as 500K or 2M";
        const std::optional<std::int64_t> rate = ParseRate(value);
        options.limits.llMaxBytesPerSecond = rate.value_or(options.limits.llMaxBytesPerSecond);
        return rate.has_value();
    }
    if (name == "--upload-limit") {
        expected = "bytes per second, such as 500K or 2M";
        const std::optional<std::int64_t> rate = ParseRate(value);
        options.llUploadBytesPerSecond = rate.value_or(0);
        return rate.has_value();
    }
    if (name == "--public-key") {
        expected = "minisign public key lines (RW...), separated by commas";
        options.strPublicKey = value;
        options.bPublicKeyGiven = true;
        return IsKeyList(value);
    }
    expected = "a file name";
    options.strStateFile = value;
    return !value.empty();
}

FetchPackageOptions Refused(std::string error)
{
    FetchPackageOptions refused;
    refused.action = FetchPackageOptions::Action::Usage;
    refused.strError = std::move(error);
    return refused;
}

}  // namespace

FetchPackageOptions ParseFetchPackageOptions(const std::vector<std::string>& arguments, bool allowUnsigned)
{
    FetchPackageOptions options;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || !argument.starts_with("-") || argument == "-") {
            operands.push_back(argument);
            continue;
        }
        const bool shortForm = argument.size() > 2 && argument[1] != '-' && argument[2] != '=';
        const std::string name = shortForm ? argument.substr(0, 2) : argument.substr(0, argument.find('='));
        if (TakesValue(name)) {
            const bool joined = name.size() < argument.size();
            if (!joined && i + 1 == arguments.size())
                return Refused("missing value for " + name);
            const std::size_t skip = shortForm ? 0 : 1;  // "-x4" has no "="
            const std::string value = joined ? argument.substr(name.size() + skip) : arguments[++i];
            std::string expected;
            if (!TakeValue(name, value, options, expected))
                return Refused("invalid value '" + value + "' for " + name + " (" + expected + ")");
        } else if (argument == "--lite") {
            options.bLite = true;
        } else if (argument == "--serve") {
            options.bServe = true;
        } else if (argument == "--unsigned") {
            options.bUnsigned = true;
        } else if (argument == "--start-over") {
            options.bStartOver = true;
        } else if (argument == "--continue" || argument == "-c") {
            options.bContinue = true;
        } else if (argument == "--verbose" || argument == "-v") {
            options.bVerbose = true;
        } else if (argument == "--quiet" || argument == "-q") {
            options.bQuiet = true;
        } else if (argument == "--help" || argument == "-h") {
            options.action = FetchPackageOptions::Action::Help;
        } else if (argument == "--version" || argument == "-V") {
            options.action = FetchPackageOptions::Action::Version;
        } else if (argument == "--") {
            optionsEnded = true;
        } else {
            return Refused("unknown option '" + argument + "'");
        }
    }
    if (options.action != FetchPackageOptions::Action::Fetch)
        return options;
    if (options.bContinue && options.bStartOver)
        return Refused("--continue and --start-over exclude each other");
    if (options.bQuiet && options.bVerbose)
        return Refused("--quiet and --verbose exclude each other");
    if (options.bUnsigned && !allowUnsigned)
        return Refused("--unsigned is refused: this build verifies every package");
    if (options.bUnsigned && options.bPublicKeyGiven)
        return Refused("--unsigned and --public-key exclude each other");
    if (options.bServe && options.bUnsigned)
        return Refused("--serve shares only a signed package");
    if (options.bServe && options.bStartOver)
        return Refused("--serve and --start-over exclude each other");
    if (!options.bServe && options.llUploadBytesPerSecond > 0)
        return Refused("--upload-limit needs --serve");
    if (operands.size() != 2)
        return Refused(operands.size() < 2 ? "FOLDER and HOST are required"
                                           : "unexpected argument '" + operands[2] + "'");
    options.strFolder = operands[0];
    options.strHosts = operands[1];
    if (options.strFolder.empty())
        return Refused("the download folder is empty");
    if (PackageBaseUrls(options.strHosts, 0).empty())
        return Refused("invalid host list '" + options.strHosts +
                       "' (host[:port], http://... or https://..., separated by commas)");
    if (!options.bPublicKeyGiven && !options.bUnsigned)
        options.strPublicKey = DefaultPackagePublicKey();
    return options;
}

std::string FetchPackageUsage()
{
    return "Usage: fetch-package [--lite] [-x|--connections N] [--limit-rate RATE]\n"
           "                     [--public-key KEY | --unsigned] [--state FILE]\n"
           "                     [-c|--continue | --start-over] [-q|--quiet | -v|--verbose]\n"
           "                     FOLDER HOST[,HOST...]\n"
           "       fetch-package --serve [--upload-limit RATE] [--lite] [--public-key KEY]\n"
           "                     [--state FILE] [-q|--quiet | -v|--verbose] FOLDER HOST[,HOST...]\n"
           "       fetch-package --help | --version\n";
}

std::string FetchPackageHelp()
{
    return FetchPackageUsage() +
           "\n"
           "Fetches a whole package with the program's own engine: the signed description file,\n"
           "the installer and every archive part into FOLDER/<version>, continuing what an\n"
           "earlier run left and checking every file against its published SHA-256. No installer\n"
           "is started.\n"
           "\n"
           "  FOLDER             an existing download folder\n"
           "  HOST               host[:port] (plain HTTP), http://host[:port] or https://host[:port];\n"
           "                     several separated by commas, tried in this order\n"
           "\n"
           "Options:\n"
           "  --lite             the Lite Install package (below "
           "/ZQ3InstallDownload/)\n" +
           TransferLimitsHelp() +
           "  -x N               the same as --connections N\n"
           "  --public-key KEY   verify the description with these minisign public key lines\n"
           "                     (separated by commas) instead of the build's\n"
           "  --unsigned         take the package unchecked (only in a build that allows it)\n"
           "  --state FILE       keep the newest accepted signing times in FILE instead of the\n"
           "                     program's own state file\n"
           "  --serve            fetch only the signed description, check the package already in\n"
           "                     FOLDER/<version> against it and share it with PCs on this network\n"
           "                     (private, link-local and loopback addresses only) until stopped\n"
           "  --upload-limit RATE  with --serve: send at most RATE bytes per second in all\n"
           "  -c, --continue     continue what an earlier run left (the default)\n"
           "  --start-over       delete what an earlier run left in the version folder\n"
           "  -q, --quiet        write nothing to stderr but the message that ends a failed run\n"
           "  -v, --verbose      write the transfer trace of every request to stderr\n"
           "  -h, --help         show this help and exit\n"
           "  -V, --version      show the version and exit\n"
           "\n"
           "Messages and progress go to stderr, in Korean on a Korean system (LANGUAGE, LC_ALL,\n"
           "LC_MESSAGES, LANG) and in English otherwise; on a terminal one line shows the time\n"
           "left, the bar, the speed and the files, elsewhere one line per wait before a retry\n"
           "and the same figures every 30 seconds. A complete run ends with \"complete: SIZE\n"
           "fetched in TIME, RATE\" (what this run fetched; \"; SIZE were already there\" after\n"
           "it for what an earlier run left) on stderr and the version folder's path on stdout.\n"
           "SIGINT or SIGTERM stops the run and keeps what arrived.\n"
           "With --serve, stderr says what was sent to how many PCs, and SIGINT or SIGTERM ends\n"
           "the sharing (exit status 0).\n"
           "\n"
           "Exit status: 0 every file complete and verified, 1 the run failed, 2 stopped,\n"
           "64 a usage error (an unknown option, a bad value, a missing FOLDER).\n";
}
