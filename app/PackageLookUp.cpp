/*
 * Builds a callable that fetches the description for one install type and turns it into a total
 * size plus a function giving the space a folder still needs. Source and language are captured by
 * value, so the callable can outlive the call that made it. A missing key, a failed look-up and a
 * stop all come back as an empty optional.
 */
#include "PackageLookUp.h"

#include "InstallDownloader.h"
#include "PackageRoom.h"

namespace {

// A surface that shows nothing and answers no box: the look-up only learns or gives up, and the
// dialog's stop is its stop.
class CQuietSurface : public CStatusSurface {
public:
    explicit CQuietSurface(const std::atomic<bool>& stop)
        : m_bStop(stop)
    {}
    bool IsStopRequested() const override { return m_bStop; }
    void ReportTransfers(const TransferSnapshot&) override {}
    void SetStatusLine(StatusLine, const std::string&) override {}
    MessageAnswer ShowMessage(const std::string&, const std::string&, MessageButtons, bool) override
    {
        return MessageAnswer::Dismissed;
    }

private:
    // A reference, so a stop set during the look-up is seen; the flag has to outlive the surface.
    const std::atomic<bool>& m_bStop;
};

}  // namespace

PackageProbe MakePackageProbe(const PackageSource& source, PackageLanguage language)
{
    return [source, language](bool lite, const std::atomic<bool>& stop) -> std::optional<KnownPackage> {
        if (source.publicKey.empty())
            return std::nullopt;
        CQuietSurface surface(stop);
        CInstallDownloader job("", lite ? InstallType::Lite : InstallType::Full, language, surface,
                               source.host, source.publicKey);
        if (!job.LookUpDescription() || stop)
            return std::nullopt;
        const PackageDescription description = job.Description();
        KnownPackage known;
        for (const std::string& name : description.FileNames())
            if (const auto size = description.sizes.find(name); size != description.sizes.end())
                known.llSize += size->second;
        // The closure keeps its own copy, since the job and the local description end with this
        // call.
        known.neededIn = [description](const std::string& folder) {
            return BytesStillNeededIn(folder, description) + CInstallDownloader::kFreeSpaceMargin;
        };
        return known;
    };
}
