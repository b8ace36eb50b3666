/*
 * Names a version's hidden staging folder and deletes it depth first, through directory
 * descriptors instead of paths.
 */
#include "NetworkSource.h"

#include <fcntl.h>
#include <unistd.h>

#include "FileSystem.h"

namespace {
// Removes the folder `name` in `dirFd` with all it holds, entering real folders only.
void RemoveFolderAt(int dirFd, const std::string& name)
{
    // O_NOFOLLOW makes the open fail on a link, so nothing behind it is touched; a missing folder
    // ends here too.
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // The entries go first: AT_REMOVEDIR removes only an empty folder.
    for (const platform::DirEntry& entry : platform::ListDirectoryAt(fd)) {
        if (entry.type == platform::EntryType::Directory)
            RemoveFolderAt(fd, entry.name);
        else
            platform::DeleteFileAt(fd, entry.name);
    }
    ::close(fd);
    ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
}
}  // namespace

std::string NetworkStagingName(const std::string& version)
{
    return "." + version + ".network";
}

void RemoveNetworkStaging(int downloadFd, const std::string& version)
{
    RemoveFolderAt(downloadFd, NetworkStagingName(version));
}
