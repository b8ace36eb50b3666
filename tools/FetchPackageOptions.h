#pragma once
// The arguments of fetch-package and the texts it answers them with.
#include <cstdint>
#include <string>
#include <vector>

#include "TransferLimits.h"

struct FetchPackageOptions {
    enum class Action { Fetch, Help, Version, Usage };
    Action action = Action::Fetch;
    std::string strError;  // for Usage: one line saying what is wrong

    std::string strFolder;  // the download folder; the version folder is made below it
    std::string strHosts;   // host list as in the build setting
    bool bLite = false;
    TransferLimits limits;
    std::string strPublicKey;  // minisign key lines separated by commas; empty: unchecked
    bool bPublicKeyGiven = false;
    bool bUnsigned = false;
    std::string strStateFile;  // where the signing times are kept; empty: the program's default
    bool bStartOver = false;
    bool bContinue = false;  // the default; said only to refuse it together with --start-over
    bool bVerbose = false;
    bool bQuiet = false;
    // --serve: share the package already in FOLDER with PCs on this network until stopped.
    bool bServe = false;
    std::int64_t llUploadBytesPerSecond = 0;  // --upload-limit; 0: no cap
    // --no-peers: nothing is taken from PCs nearby (no peer traffic at all).
    bool bNoPeers = false;
    // --share[=SECONDS]: give pieces to PCs nearby while fetching, and once complete for that
    // many seconds (0: until stopped).
    bool bShare = false;
    long long llShareSeconds = 0;
};

// `arguments` without the program's name. The first fault makes it Usage; options with a value
// take it as the next argument or after "=" (a short one also joined: -x4). `allowUnsigned`: the build may
// take packages unchecked, so --unsigned is accepted.
FetchPackageOptions ParseFetchPackageOptions(const std::vector<std::string>& arguments, bool allowUnsigned);

std::string FetchPackageUsage();
std::string FetchPackageHelp();
