#include "PackageRoom.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "FileSystem.h"
#include "FileTransfer.h"
#include "FolderHandle.h"

std::int64_t BytesStillNeeded(int versionFd, const std::vector<PackageFile>& files, bool countHeld,
                              bool copies)
{
    // Blocks a stopped run set aside for a file or its side pieces are room the package already
    // has. A side file's length counts from where the file ends (a side piece being appended
    // gives back its blocks as the file takes its bytes) and no further than the file's end.
    // Where a file and its side pieces together hold more than the file's size (each piece set
    // aside its range), the run gives the rest back: it is room for the other files.
    const auto held = [versionFd](const std::string& name, std::int64_t from, std::int64_t most) {
        const std::int64_t length = platform::FileSizeAt(versionFd, name).value_or(0);
        return std::max(std::clamp<std::int64_t>(length - from, 0, most),
                        platform::AllocatedBytesAt(versionFd, name).value_or(0));
    };
    const bool look = countHeld && versionFd >= 0;
    const std::map<std::string, std::vector<std::int64_t>> sidePieces =
        look ? SidePiecesIn(versionFd) : std::map<std::string, std::vector<std::int64_t>>{};
    std::int64_t needed = 0;
    for (const PackageFile& file : files) {
        if (file.size < 0)
            continue;
        const std::int64_t length = look ? platform::FileSizeAt(versionFd, file.localName).value_or(0) : 0;
        std::int64_t local = look ? held(file.localName, 0, INT64_MAX) : 0;
        if (const auto found = sidePieces.find(file.localName); found != sidePieces.end())
            for (const std::int64_t origin : found->second)
                local +=
                    held(SidePieceName(file.localName, origin), std::max<std::int64_t>(length - origin, 0),
                         std::max<std::int64_t>(file.size - origin, 0));
        needed += file.size - local + (copies ? file.size : 0);
    }
    return needed;
}

std::int64_t BytesStillNeededIn(const std::string& downloadFolder, const PackageDescription& description)
{
    std::vector<PackageFile> files;
    for (const std::string& name : description.FileNames()) {
        PackageFile file;
        file.name = file.localName = name;
        const auto size = description.sizes.find(name);
        file.size = size == description.sizes.end() ? -1 : size->second;
        files.push_back(std::move(file));
    }
    // The nearest folder that exists tells whether the drive takes hard links.
    std::string existing = downloadFolder;
    platform::CFolderHandle folder;
    while (!folder.Open(existing) && existing.size() > 1) {
        const std::size_t slash = existing.find_last_of('/');
        if (slash == std::string::npos)
            break;
        existing = slash == 0 ? "/" : existing.substr(0, slash);
    }
    const bool copies = folder.IsOpen() && !platform::CanHardLinkAt(folder.Fd());
    platform::CFolderHandle version;
    const bool there = existing == downloadFolder && folder.IsOpen() &&
                       version.OpenAt(folder.Fd(), std::to_string(description.nVersion));
    return BytesStillNeeded(there ? version.Fd() : -1, files, true, copies);
}
