#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "FileSystem.h"
#include "InstallDownloader.h"

void EmptyFolderTree(int dirFd)
{
    // Only real folders are entered, through descriptors; a link is removed as an entry of its own.
    for (const platform::DirEntry& entry : platform::ListDirectoryAt(dirFd)) {
        if (entry.type != platform::EntryType::Directory) {
            platform::DeleteFileAt(dirFd, entry.name);
            continue;
        }
        const int child =
            ::openat(dirFd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0)
            continue;
        EmptyFolderTree(child);
        ::close(child);
    }
}
