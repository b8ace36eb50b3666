// fetch-package: a whole package with the program's own engine, from the command line; see
// FetchPackageHelp() for the arguments. For publishers checking their hosts, scripts and the
// benchmarks.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include "ConsoleSurface.h"
#include "FetchPackageOptions.h"
#include "FileTransfer.h"
#include "HttpSession.h"
#include "InstallDownloader.h"
#include "StringTable.h"
#include "UiLanguage.h"

namespace {

// As the program's exit codes.
enum FetchExit : int { kExitComplete = 0, kExitFailed = 1, kExitStopped = 2, kExitUsage = 64 };

std::atomic<bool> g_bStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnStopSignal(int)
{
    g_bStopRequested.store(true);
}

void CatchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// FOLDER/<version> as an absolute path, for scripts that go on from there.
std::string VersionFolder(const std::string& folder, const std::string& version)
{
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, ignored);
    return (absolute / version).lexically_normal().string();
}

// The package's bytes: every file the run left in its version folder.
std::int64_t FolderBytes(const std::string& folder)
{
    std::int64_t bytes = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error))
            bytes += static_cast<std::int64_t>(entry.file_size(error));
    return bytes;
}

// "complete: 192.0 MiB in 8.1 s, 23.7 MiB/s": the package, the run's time and the rate of what
// this run received (an earlier run's bytes are not counted in it).
std::string Summary(std::int64_t packageBytes, std::optional<double> firstMiB, double seconds)
{
    const double packageMiB = static_cast<double>(packageBytes) / 1048576.0;
    const double alreadyMiB = firstMiB.value_or(packageMiB);  // no report: nothing was missing
    const double rate = seconds > 0 ? std::max(packageMiB - alreadyMiB, 0.0) / seconds : 0.0;
    char line[96];
    std::snprintf(line, sizeof line, "complete: %.1f MiB in %.1f s, %.1f MiB/s", packageMiB, seconds, rate);
    return line;
}

}  // namespace

int main(int argc, char** argv)
{
    // The window's rule, so a user reads the boxes' texts in the same language everywhere.
    if (EnvironmentUiLanguage() == UiLanguage::English)
        SetStringTranslator(&EnglishTableText);
    FetchPackageOptions options = ParseFetchPackageOptions({argv + 1, argv + argc}, ALLOW_UNSIGNED_PACKAGES);
    std::error_code ignored;
    if (options.action == FetchPackageOptions::Action::Fetch &&
        !std::filesystem::is_directory(options.strFolder, ignored)) {
        options.action = FetchPackageOptions::Action::Usage;
        options.strError = "the download folder '" + options.strFolder + "' does not exist";
    }
    switch (options.action) {
    case FetchPackageOptions::Action::Help:
        std::fputs(FetchPackageHelp().c_str(), stdout);
        return kExitComplete;
    case FetchPackageOptions::Action::Version:
        std::printf("fetch-package %s\n", PROGRAM_VERSION);
        return kExitComplete;
    case FetchPackageOptions::Action::Usage:
        std::fprintf(stderr, "fetch-package: %s\n%s", options.strError.c_str(), FetchPackageUsage().c_str());
        return kExitUsage;
    case FetchPackageOptions::Action::Fetch:
        break;
    }

    const CTransferLibrary library;
    if (!library.IsReady()) {
        std::fputs("fetch-package: libcurl could not be set up\n", stderr);
        return kExitFailed;
    }
    SetTransferTrace(options.bVerbose);
    CatchStopSignals();
    if (options.strPublicKey.empty() && !options.bQuiet)
        std::fputs("fetch-package: packages are NOT verified (no public key)\n", stderr);

    CConsoleSurface surface(stderr, ::isatty(STDERR_FILENO) == 1, g_bStopRequested,
                            options.bStartOver ? MessageAnswer::Cancel : MessageAnswer::Ok, options.bQuiet);
    CInstallDownloader job(options.strFolder, options.bLite ? 1 : 0, 0, surface, options.strHosts,
                           options.strPublicKey);
    job.SetTransferLimits(options.limits);
    if (!options.strStateFile.empty())
        job.SetSigningTimeFile(options.strStateFile);

    const auto start = std::chrono::steady_clock::now();
    const bool complete = job.Run() && job.VerifyInstaller();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (complete) {
        const std::string versionFolder = VersionFolder(options.strFolder, job.GetVersionString());
        surface.Finish(options.bQuiet
                           ? ""
                           : Summary(FolderBytes(versionFolder), surface.FirstReceivedMiB(), took.count()));
        std::printf("%s\n", versionFolder.c_str());
        return kExitComplete;
    }
    if (surface.IsStopRequested()) {
        surface.Finish("fetch-package: stopped; what arrived is kept, run again to continue");
        return kExitStopped;
    }
    surface.Finish("fetch-package: failed");
    return kExitFailed;
}
