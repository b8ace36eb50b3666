// fetch-package: a whole package with the program's own engine, from the command line; see
// FetchPackageHelp() for the arguments. For publishers checking their hosts, scripts and the
// benchmarks.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "ConsoleSurface.h"
#include "FetchPackageOptions.h"
#include "FileTransfer.h"
#include "HttpSession.h"
#include "InstallDownloader.h"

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

}  // namespace

int main(int argc, char** argv)
{
    const FetchPackageOptions options =
        ParseFetchPackageOptions({argv + 1, argv + argc}, ALLOW_UNSIGNED_PACKAGES);
    switch (options.action) {
    case FetchPackageOptions::Action::Help:
        std::fputs(FetchPackageHelp().c_str(), stdout);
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
    if (options.strPublicKey.empty())
        std::fputs("fetch-package: packages are NOT verified (no public key)\n", stderr);

    CConsoleSurface surface(stderr, ::isatty(STDERR_FILENO) == 1, g_bStopRequested,
                            options.bStartOver ? MessageAnswer::Cancel : MessageAnswer::Ok);
    CInstallDownloader job(options.strFolder, options.bLite ? 1 : 0, 0, surface, options.strHosts,
                           options.strPublicKey);
    job.SetTransferLimits(options.limits);
    if (!options.strStateFile.empty())
        job.SetSigningTimeFile(options.strStateFile);

    const auto start = std::chrono::steady_clock::now();
    const bool complete = job.Run() && job.VerifyInstaller();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (complete) {
        char line[96];
        std::snprintf(line, sizeof line, "fetch-package: complete in %.1f s", took.count());
        surface.Finish(line);
        std::printf("%s\n", VersionFolder(options.strFolder, job.GetVersionString()).c_str());
        return kExitComplete;
    }
    if (surface.IsStopRequested()) {
        surface.Finish("fetch-package: stopped; what arrived is kept, run again to continue");
        return kExitStopped;
    }
    surface.Finish("fetch-package: failed");
    return kExitFailed;
}
