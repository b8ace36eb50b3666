/*
 * Checks a package that is already on disk, then keeps a peer source sharing it while a loop
 * prints progress. ServePackage goes from the signed description to the version folder and then to
 * the peer description, and the signed description is what both are judged by. Each refusal
 * returns 1 before ShareComplete is reached. ShareUntilDone makes none of these checks, so it also
 * takes a source that a download run has already set sharing.
 */
#include "PackageServe.h"

#include <string>
#include <thread>

#include "PackageFolderCheck.h"
#include "PeerDescription.h"
#include "SizeText.h"
#include "StatusText.h"

int ServePackage(CInstallDownloader& job, const FetchPackageOptions& options, CRunControl& control,
                 std::FILE* stream)
{
    if (!job.TakeDescription())
        return 1;
    const PackageDescription& description = job.Description();
    if (description.strPeersInfoHash.empty()) {
        std::fputs("fetch-package: the signed description names no peer description ([PEERS] BTV2): "
                   "this package cannot be shared\n",
                   stream);
        return 1;
    }
    const std::string versionFolder = options.strFolder + "/" + job.GetVersionString();
    std::string problem;
    if (!HoldsSignedPackage(versionFolder, description, problem)) {
        std::fprintf(stream, "fetch-package: the package in %s is not the signed one: %s\n",
                     versionFolder.c_str(), problem.c_str());
        return 1;
    }
    std::string bytes;
    if (!job.FetchBesideDescription(kPeerDescriptionName, kMaxPeerDescriptionSize, bytes))
        return 1;
    PeerSettings settings;
    settings.bShare = true;
    settings.llUploadBytesPerSecond = options.llUploadBytesPerSecond;
    CPeerSource source(settings);
    // These bytes were just fetched, so they count only once Accept has matched them to the signed
    // description; sharing must not start before that.
    if (!source.Accept(bytes, description, problem)) {
        std::fprintf(stream, "fetch-package: %s is not the one the signed description names: %s\n",
                     kPeerDescriptionName, problem.c_str());
        return 1;
    }
    // Takes the parent folder, not the versionFolder that was checked above.
    source.ShareComplete(options.strFolder);
    std::int64_t packageBytes = 0;
    for (const auto& [name, size] : description.sizes)
        packageBytes += size;
    if (!options.bQuiet)
        std::fprintf(
            stream,
            "sharing package %s (%s in %zu files) with PCs on this network on TCP port %d until stopped\n",
            job.GetVersionString().c_str(), FormatSize(packageBytes).c_str(), description.FileNames().size(),
            source.SharingPort());
    return ShareUntilDone(source, std::nullopt, control, options.bQuiet, stream);
}

int ShareUntilDone(CPeerSource& source, std::optional<std::chrono::seconds> duration, CRunControl& control,
                   bool quiet, std::FILE* stream)
{
    constexpr auto kLineInterval = std::chrono::seconds(2);
    // The sharing runs on the source's thread; this only paces the lines and the end.
    constexpr auto kLook = std::chrono::milliseconds(250);
    const auto start = std::chrono::steady_clock::now();
    // The baseline for the first comparison: a source that sends nothing prints no progress line.
    NetworkFigures shown = source.Figures();
    auto lastLine = start;
    // Only Stopped ends the loop, so a paused control keeps it going round.
    while (control.State() != RunState::Stopped) {
        const auto now = std::chrono::steady_clock::now();
        // Tested once per look, so a 10 s limit ends at the first look at or after 10 s, roughly
        // 250 ms late at most.
        if (duration && now - start >= *duration)
            break;
        if (const std::string error = source.SharingError(); !error.empty()) {
            std::fprintf(stream, "fetch-package: sharing failed: %s\n", error.c_str());
            return 1;
        }
        const NetworkFigures figures = source.Figures();
        // `shown` moves only when a line is printed, so a change seen 0.5 s after the last line is
        // not lost: it still differs once the 2 s are up.
        if (!quiet && now - lastLine >= kLineInterval &&
            (figures.llSent != shown.llSent || figures.nPcsSentTo != shown.nPcsSentTo)) {
            std::fprintf(stream, "%s\n", FormatSentToNetwork(figures.llSent, figures.nPcsSentTo).c_str());
            shown = figures;
            lastLine = now;
        }
        std::this_thread::sleep_for(kLook);
    }
    source.StopSharing();
    // Read again after the stop, so the closing line includes what was sent since the last look.
    const NetworkFigures figures = source.Figures();
    if (!quiet)
        std::fprintf(stream, "shared: %s\n", FormatSentToNetwork(figures.llSent, figures.nPcsSentTo).c_str());
    return 0;
}
