// fetch-package: a whole package with the program's own engine, from the command line; see
// FetchPackageHelp() for the arguments. For publishers checking their hosts, scripts and the
// benchmarks.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include "ConsoleSurface.h"
#include "FetchPackageOptions.h"
#include "HttpSession.h"
#include "InstallDownloader.h"
#include "PackageServe.h"
#include "PeerSource.h"
#include "RunControl.h"
#include "SignalWatcher.h"
#include "StatusText.h"
#include "StringTable.h"
#include "UiLanguage.h"

namespace {

// As the program's exit codes.
enum FetchExit : int { kExitComplete = 0, kExitFailed = 1, kExitStopped = 2, kExitUsage = 64 };

std::atomic<bool> g_bStopRequested{false};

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

// "complete: 1143.0 MiB fetched in 78.6 s, 14.5 MiB/s; 137.0 MiB were already there": what this
// run received from the hosts (through the PCs' session too) and its rate, and what an earlier run
// had left; then what PCs nearby gave and what this PC gave them. No report: nothing was missing.
std::string Summary(std::int64_t packageBytes, const std::optional<TransferSnapshot>& transfers,
                    const NetworkFigures& network, double seconds)
{
    constexpr double kMebibyte = 1048576.0;
    const std::int64_t fromNetwork = transfers ? transfers->llFromNetwork : 0;
    const double fetched =
        static_cast<double>((transfers ? transfers->llReceived : 0) + network.llFromHosts) / kMebibyte;
    // What the PCs' session placed is on disk before the hosts' transfers start, but was not there before.
    const double already =
        static_cast<double>(transfers ? std::max<std::int64_t>(transfers->llBefore - network.llFilled, 0)
                                      : packageBytes) /
        kMebibyte;
    char line[160];
    if (fetched <= 0.0 && fromNetwork <= 0) {
        std::snprintf(line, sizeof line, "complete: nothing to fetch; %.1f MiB were already there", already);
        return line;
    }
    std::snprintf(line, sizeof line, "complete: %.1f MiB fetched in %.1f s, %.1f MiB/s", fetched, seconds,
                  seconds > 0 ? fetched / seconds : 0.0);
    std::string summary = line;
    if (already > 0.0) {
        std::snprintf(line, sizeof line, "; %.1f MiB were already there", already);
        summary += line;
    }
    if (fromNetwork > 0)
        summary += "; " + FormatFromNetwork(fromNetwork, packageBytes);
    if (transfers && transfers->llSentToNetwork > 0)
        summary += "; " + FormatSentToNetwork(transfers->llSentToNetwork, transfers->nPcsSentTo);
    return summary;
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
        char text[4096];
        std::snprintf(text, sizeof text, LoadResString(IDS_FP_NO_FOLDER), options.strFolder.c_str());
        options.strError = text;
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
        std::fprintf(stderr, "fetch-package: %s\n", LoadResString(IDS_FP_NO_CURL));
        return kExitFailed;
    }
    SetTransferTrace(options.bVerbose);
    CRunControl control;
    const CSignalWatcher watcher(control, g_bStopRequested);
    if (options.strPublicKey.empty() && !options.bQuiet)
        std::fprintf(stderr, "fetch-package: %s\n", LoadResString(IDS_FP_UNVERIFIED));

    CConsoleSurface surface(stderr, ::isatty(STDERR_FILENO) == 1, g_bStopRequested,
                            options.bStartOver ? MessageAnswer::Cancel : MessageAnswer::Ok, options.bQuiet);
    surface.SetRunControl(&control);
    CInstallDownloader job(options.strFolder, options.bLite ? InstallType::Lite : InstallType::Full,
                           PackageLanguage::English, surface, options.strHosts, options.strPublicKey);
    job.SetTransferLimits(options.limits);
    if (!options.strStateFile.empty())
        job.SetSigningTimeFile(options.strStateFile);
    // PCs nearby are asked first unless told not to; they are given pieces only with --share.
    std::optional<CPeerSource> peers;
    if (!options.bNoPeers && !options.bServe) {
        PeerSettings settings;
        settings.bShare = options.bShare;
        settings.llUploadBytesPerSecond = options.llUploadBytesPerSecond;
        peers.emplace(settings);
        job.SetNetworkSource(&*peers);
    }

    if (options.bServe) {
        const int served = ServePackage(job, options, control, stderr);
        surface.Finish("");
        // A stop before the sharing began is a stop like any other.
        return served == 0 ? kExitComplete : surface.IsStopRequested() ? kExitStopped : kExitFailed;
    }

    const auto start = std::chrono::steady_clock::now();
    const bool complete = job.Run() && job.VerifyInstaller();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (complete) {
        const std::string versionFolder = VersionFolder(options.strFolder, job.GetVersionString());
        surface.Finish(options.bQuiet ? ""
                                      : Summary(FolderBytes(versionFolder), surface.LastTransfers(),
                                                peers ? peers->Figures() : NetworkFigures(), took.count()));
        std::printf("%s\n", versionFolder.c_str());
        std::fflush(stdout);
        if (peers && options.bShare && peers->SharingPort() == 0 && !options.bQuiet)
            std::fprintf(stderr, "fetch-package: not sharing: %s\n",
                         peers->SharingError().empty()
                             ? "the package names no peer description the hosts serve"
                             : peers->SharingError().c_str());
        if (peers && peers->SharingPort() > 0) {
            if (!options.bQuiet)
                std::fprintf(stderr, "sharing package %s with PCs on this network on TCP port %d %s\n",
                             job.GetVersionString().c_str(), peers->SharingPort(),
                             options.llShareSeconds > 0
                                 ? ("for " + std::to_string(options.llShareSeconds) + " s").c_str()
                                 : "until stopped");
            const std::optional<std::chrono::seconds> duration =
                options.llShareSeconds > 0 ? std::optional(std::chrono::seconds(options.llShareSeconds))
                                           : std::nullopt;
            return ShareUntilDone(*peers, duration, control, options.bQuiet, stderr) == 0 ? kExitComplete
                                                                                          : kExitFailed;
        }
        return kExitComplete;
    }
    if (surface.IsStopRequested()) {
        surface.Finish(std::string("fetch-package: ") + LoadResString(IDS_FP_STOPPED));
        return kExitStopped;
    }
    surface.Finish(std::string("fetch-package: ") + LoadResString(IDS_FP_FAILED));
    return kExitFailed;
}
