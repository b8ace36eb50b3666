/*
 * Turns the argument list into a FetchPackageOptions, or into a refusal with a one-line reason
 * from the string table. One pass over the arguments stores options and collects operands; after
 * it come the checks for options that exclude each other, then the folder and host list, and last
 * the default key. Conflicts are checked after the pass so that the order of the options does not
 * matter. A refusal is built as a fresh object, so half-filled options never reach the caller.
 */
#include "FetchPackageOptions.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "InstallDownloader.h"
#include "PackageHosts.h"
#include "StringTable.h"

namespace {

// A text of the string table in the user's language, its printf directives filled in.
template <typename... Args>
std::string Said(int id, Args... args)
{
    // The first call only measures: for 12 characters the buffer gets 13, for the terminating
    // null, and is cut back to 12. A negative result, snprintf's error, gives an empty text. The
    // arguments pass through C varargs, so strings must come as c_str() and types must match the
    // directives of the table's text.
    const int length = std::snprintf(nullptr, 0, LoadResString(id), args...);
    std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), LoadResString(id), args...);
    text.resize(text.size() - 1);
    return text;
}

// One minisign public key line: "RW" and base64, as the build setting takes it.
bool IsKeyLine(const std::string& line)
{
    if (line.size() < 3 || !line.starts_with("RW"))
        return false;
    // The "=" of base64 padding is not accepted. The cast is needed because isalnum is undefined
    // for negative char values.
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
        // An all-blank piece becomes empty here: find_last_not_of then gives npos, and npos + 1 is
        // 0. IsKeyLine refuses it, so "RWab, RWcd" passes but "RWab," does not.
        line.erase(0, line.find_first_not_of(" \t"));
        line.erase(line.find_last_not_of(" \t") + 1);
        if (!IsKeyLine(line))
            return false;
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// Must name the same options as TakeValue, whose last branch tests no name: an option added only
// here would have its value stored as the state file.
bool TakesValue(const std::string& name)
{
    return name == "--connections" || name == "-x" || name == "--limit-rate" || name == "--public-key" ||
           name == "--state" || name == "--upload-limit";
}

// Stores the value of option `name`; false with the reason when it is not one.
bool TakeValue(const std::string& name, const std::string& value, FetchPackageOptions& options,
               std::string& expected)
{
    // `expected` is filled before parsing, because the caller quotes it when the value is refused.
    if (name == "--connections" || name == "-x") {
        expected = Said(IDS_FP_WHOLE_NUMBER, TransferLimits::kMaxConnectionsLimit);
        const std::optional<int> count = ParseConnectionCount(value);
        options.limits.nMaxConnectionsPerHost = count.value_or(options.limits.nMaxConnectionsPerHost);
        return count.has_value();
    }
    if (name == "--limit-rate") {
        expected = LoadResString(IDS_FP_RATE);
        const std::optional<std::int64_t> rate = ParseRate(value);
        options.limits.llMaxBytesPerSecond = rate.value_or(options.limits.llMaxBytesPerSecond);
        return rate.has_value();
    }
    if (name == "--upload-limit") {
        expected = LoadResString(IDS_FP_RATE);
        const std::optional<std::int64_t> rate = ParseRate(value);
        options.llUploadBytesPerSecond = rate.value_or(0);
        return rate.has_value();
    }
    if (name == "--public-key") {
        expected = LoadResString(IDS_FP_KEYS);
        options.strPublicKey = value;
        options.bPublicKeyGiven = true;
        return IsKeyList(value);
    }
    // Reached for "--state", the one name left from TakesValue.
    expected = LoadResString(IDS_FP_FILE_NAME);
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
        // A lone "-" counts as an operand, as does anything after "--", so a folder whose name
        // starts with "-" can still be given.
        if (optionsEnded || !argument.starts_with("-") || argument == "-") {
            operands.push_back(argument);
            continue;
        }
        // "-x4" is split into "-x" and "4", while "-x=4" is cut at the "=" like a long option.
        // Flags cannot be bundled: "-vq" yields the name "-v", which takes no value, and the whole
        // argument then matches no flag and is refused.
        const bool shortForm = argument.size() > 2 && argument[1] != '-' && argument[2] != '=';
        const std::string name = shortForm ? argument.substr(0, 2) : argument.substr(0, argument.find('='));
        if (TakesValue(name)) {
            const bool joined = name.size() < argument.size();
            if (!joined && i + 1 == arguments.size())
                return Refused(Said(IDS_FP_MISSING_VALUE, name.c_str()));
            const std::size_t skip = shortForm ? 0 : 1;  // "-x4" has no "="
            // The next argument is consumed whatever it looks like: "--state --lite" makes
            // "--lite" the file name. "--limit-rate=" counts as joined and passes on an empty
            // value.
            const std::string value = joined ? argument.substr(name.size() + skip) : arguments[++i];
            std::string expected;
            if (!TakeValue(name, value, options, expected))
                return Refused(Said(IDS_FP_BAD_VALUE, value.c_str(), name.c_str(), expected.c_str()));
        } else if (argument == "--lite") {
            options.bLite = true;
        } else if (argument == "--serve") {
            options.bServe = true;
        } else if (argument == "--no-peers") {
            options.bNoPeers = true;
        } else if (argument == "--share" || argument.starts_with("--share=")) {
            // The seconds are accepted only after "="; in "--share 60" the 60 becomes an operand.
            // "--share=" is refused as empty, and at most 9 digits keep the number far inside what
            // stoll can convert without throwing.
            options.bShare = true;
            const std::string value = argument == "--share" ? "0" : argument.substr(8);
            const bool digits =
                !value.empty() && value.size() <= 9 &&
                std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (!digits)
                return Refused(
                    Said(IDS_FP_BAD_VALUE, value.c_str(), "--share", LoadResString(IDS_FP_SECONDS)));
            options.llShareSeconds = std::stoll(value);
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
            // The pass goes on, so a faulty option after --help is still refused, and the later of
            // --help and --version wins.
            options.action = FetchPackageOptions::Action::Help;
        } else if (argument == "--version" || argument == "-V") {
            options.action = FetchPackageOptions::Action::Version;
        } else if (argument == "--") {
            optionsEnded = true;
        } else {
            return Refused(Said(IDS_FP_UNKNOWN_OPTION, argument.c_str()));
        }
    }
    // Help and version need no operands and skip the conflict checks below.
    if (options.action != FetchPackageOptions::Action::Fetch)
        return options;
    if (options.bContinue && options.bStartOver)
        return Refused(LoadResString(IDS_FP_CONTINUE_START_OVER));
    if (options.bQuiet && options.bVerbose)
        return Refused(LoadResString(IDS_FP_QUIET_VERBOSE));
    if (options.bUnsigned && !allowUnsigned)
        return Refused(LoadResString(IDS_FP_UNSIGNED_REFUSED));
    if (options.bUnsigned && options.bPublicKeyGiven)
        return Refused(LoadResString(IDS_FP_UNSIGNED_KEY));
    if (options.bServe && options.bUnsigned)
        return Refused(LoadResString(IDS_FP_SERVE_SIGNED));
    if (options.bServe && options.bStartOver)
        return Refused(LoadResString(IDS_FP_SERVE_START_OVER));
    // The test is on the value, not on the option's presence, so a cap of 0, meaning none, passes
    // without --serve or --share.
    if (!options.bServe && !options.bShare && options.llUploadBytesPerSecond > 0)
        return Refused(LoadResString(IDS_FP_UPLOAD_NEEDS_SERVE));
    if (options.bShare && (options.bNoPeers || options.bServe))
        return Refused(LoadResString(IDS_FP_SHARE_ALONE));
    // With too many operands the message names the third, the first one that has no place.
    if (operands.size() != 2)
        return Refused(operands.size() < 2 ? std::string(LoadResString(IDS_FP_OPERANDS_MISSING))
                                           : Said(IDS_FP_UNEXPECTED, operands[2].c_str()));
    options.strFolder = operands[0];
    options.strHosts = operands[1];
    if (options.strFolder.empty())
        return Refused(LoadResString(IDS_FP_FOLDER_EMPTY));
    // The list is tested by building the addresses from it; Full is used even with --lite, as only
    // whether any result is checked here.
    if (PackageBaseUrls(options.strHosts, InstallType::Full).empty())
        return Refused(Said(IDS_FP_BAD_HOSTS, options.strHosts.c_str()));
    // With --unsigned the key stays empty, which stands for unchecked.
    if (!options.bPublicKeyGiven && !options.bUnsigned)
        options.strPublicKey = DefaultPackagePublicKey();
    return options;
}

std::string FetchPackageUsage()
{
    return LoadResString(IDS_FP_USAGE);
}

std::string FetchPackageHelp()
{
    // The inner text is a temporary that lives until the whole expression ends, so its c_str()
    // stays valid while the outer call formats it.
    return FetchPackageUsage() +
           Said(IDS_FP_HELP, Said(IDS_FP_LIMITS_HELP, TransferLimits::kMaxConnectionsLimit,
                                  TransferLimits::DefaultMaxConnections())
                                 .c_str());
}
