#include "PackageServe.h"

#include <chrono>
#include <string>

#include "PackageFolderCheck.h"
#include "PeerDescription.h"
#include "PeerSession.h"
#include "SizeText.h"

namespace {
std::string SentLine(const PeerFigures& figures)
{
    return "sent " + FormatSize(figures.llSent) + " to " + std::to_string(figures.nPcsSentTo) +
           (figures.nPcsSentTo == 1 ? " PC" : " PCs");
}
}  // namespace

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
    std::shared_ptr<const libtorrent::torrent_info> torrent;
    if (CheckPeerDescription(bytes, description, torrent, problem) != PeerDescriptionCheck::Ok) {
        std::fprintf(stream, "fetch-package: %s is not the one the signed description names: %s\n",
                     kPeerDescriptionName, problem.c_str());
        return 1;
    }

    PeerSettings settings;
    settings.bShare = true;
    settings.llUploadBytesPerSecond = options.llUploadBytesPerSecond;
    CPeerSession session(settings);
    session.Share(torrent, options.strFolder);
    std::int64_t packageBytes = 0;
    for (const auto& [name, size] : description.sizes)
        packageBytes += size;
    if (!options.bQuiet)
        std::fprintf(
            stream,
            "sharing package %s (%s in %zu files) with PCs on this network on TCP port %d until stopped\n",
            job.GetVersionString().c_str(), FormatSize(packageBytes).c_str(), description.FileNames().size(),
            session.ListenPort());

    // A line when the figures changed, at most every two seconds.
    constexpr auto kLineInterval = std::chrono::seconds(2);
    PeerFigures figures, shown;
    auto lastLine = std::chrono::steady_clock::now();
    while (control.State() != RunState::Stopped) {
        figures = session.Update(std::chrono::milliseconds(250));
        if (!figures.strError.empty()) {
            std::fprintf(stream, "fetch-package: sharing failed: %s\n", figures.strError.c_str());
            return 1;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!options.bQuiet && now - lastLine >= kLineInterval &&
            (figures.llSent != shown.llSent || figures.nPcsSentTo != shown.nPcsSentTo)) {
            std::fprintf(stream, "%s\n", SentLine(figures).c_str());
            shown = figures;
            lastLine = now;
        }
    }
    figures = session.Update(std::chrono::milliseconds(0));
    if (!options.bQuiet)
        std::fprintf(stream, "shared: %s\n", SentLine(figures).c_str());
    return 0;
}
