/*
 * Judges whether a folder can take a download, first by its drive type and then by its free space,
 * so a refused drive is never measured. The resulting verdict can be turned into a message for the
 * user. A separate helper climbs a path that may not exist yet to a folder that does. No state is
 * kept between calls.
 */
#include "DownloadFolderCheck.h"

#include <sys/stat.h>

#include <algorithm>

#include "DriveInfo.h"
#include "StringTable.h"

DiskProbes DiskProbes::System()
{
    return DiskProbes{&platform::GetDriveType, &platform::GetDiskFreeBytes};
}

FolderVerdict EvaluateDownloadFolder(const std::string& folder, bool fullInstall, bool liteInstall,
                                     const DiskProbes& probes, std::optional<std::int64_t> neededBytes,
                                     std::uint64_t* freeBytes)
{
    const DiskProbes system = DiskProbes::System();
    // Each probe falls back on its own, so a caller may replace just one. These are references, so
    // `system` must outlive them.
    const auto& driveType = probes.driveType ? probes.driveType : system.driveType;
    const auto& freeSpace = probes.freeBytes ? probes.freeBytes : system.freeBytes;

    switch (driveType(folder)) {
    case platform::DRIVE_REMOVABLE:
    case platform::DRIVE_FIXED:
        break;
    case platform::DRIVE_UNKNOWN:
    case platform::DRIVE_NO_ROOT_DIR:
    case platform::DRIVE_REMOTE:
    case platform::DRIVE_CDROM:
    case platform::DRIVE_RAMDISK:
        return FolderVerdict::NotDownloadableDrive;
    default:
        return FolderVerdict::Unknown;
    }

    std::uint64_t totalFree = 0;
    if (!freeSpace(folder, totalFree))
        return FolderVerdict::Unknown;
    if (freeBytes)
        *freeBytes = totalFree;
    // A negative need counts as 0; cast directly to unsigned it would become a huge number that no
    // disk satisfies. Without an install type the known size is ignored and the last return
    // refuses.
    if (neededBytes && (fullInstall || liteInstall))
        return totalFree >= static_cast<std::uint64_t>(std::max<std::int64_t>(*neededBytes, 0))
                   ? FolderVerdict::Accepted
                   : FolderVerdict::NotEnoughSpace;
    // Whole GiB, rounded down; kept 64-bit so a huge disk cannot wrap to "empty".
    const std::uint64_t freeGiB = totalFree >> 30;
    // One byte short of 13 GiB shifts down to 12 and is refused.
    if (fullInstall)
        return freeGiB >= kFullInstallMinGiB ? FolderVerdict::Accepted : FolderVerdict::NotEnoughSpace;
    if (liteInstall)
        return freeGiB >= kLiteInstallMinGiB ? FolderVerdict::Accepted : FolderVerdict::NotEnoughSpace;
    return FolderVerdict::NotEnoughSpace;
}

std::string RefusalText(FolderVerdict verdict)
{
    switch (verdict) {
    case FolderVerdict::Accepted:
        return "";
    case FolderVerdict::NotDownloadableDrive:
        return LoadResString(IDS_NOT_DOWNLOADABLE_DRIVE);
    case FolderVerdict::NotEnoughSpace:
        return LoadResString(IDS_NOT_ENOUGH_SPACE);
    case FolderVerdict::Unknown:
        break;
    }
    return "DiskCheck_UNKNOW";
}

std::string NearestExistingFolder(const std::string& folder)
{
    std::string at = folder;
    while (!at.empty()) {
        struct stat info {};
        // An existing non-folder ends the search with "" instead of passing to its parent.
        if (::stat(at.c_str(), &info) == 0)
            return S_ISDIR(info.st_mode) ? at : std::string();
        // Starting at the second-last character skips a trailing slash: "/a/b/" gives "/a", not
        // "/a/b".
        const std::size_t slash = at.find_last_of('/', at.size() > 1 ? at.size() - 2 : 0);
        if (slash == std::string::npos)
            return "";
        at = slash == 0 ? "/" : at.substr(0, slash);
    }
    return "";
}
