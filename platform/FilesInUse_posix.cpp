/*
 * Walks /proc and gathers the identity of what each of the user's processes holds. Working folders
 * and descriptors are resolved by stat, while mappings are read from the text of the maps file.
 * The result is a snapshot: processes may start, end or open files during the walk.
 */
#include "FilesInUse.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <string>

namespace platform {
namespace {

void AddTarget(std::set<FileIdentity>& found, const std::string& path)
{
    struct stat status {};
    // stat follows the /proc link to the held file itself, so this works even after the file's
    // name has been deleted.
    if (::stat(path.c_str(), &status) == 0)
        found.emplace(status.st_dev, status.st_ino);
}

// "start-end perms offset major:minor inode path" per line; inode 0 is anonymous memory.
void AddMappings(std::set<FileIdentity>& found, const std::string& mapsPath)
{
    std::FILE* maps = std::fopen(mapsPath.c_str(), "re");
    if (!maps)
        return;
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned major = 0, minor = 0;
        std::uintmax_t inode = 0;
        // Skipped fields do not count, hence 3. The device is in hex and the inode in decimal:
        // `08:12 77` gives major 8, minor 18, inode 77.
        if (std::sscanf(line, "%*s %*s %*s %x:%x %ju", &major, &minor, &inode) == 3 && inode != 0)
            found.emplace(makedev(major, minor), static_cast<ino_t>(inode));
    }
    std::fclose(maps);
}

}  // namespace

std::set<FileIdentity> FilesInUse()
{
    std::set<FileIdentity> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
            continue;
        const std::string process = std::string("/proc/") + entry->d_name;
        struct stat owner {};
        // The owner of the /proc entry stands for the process's user; entries that vanished since
        // readdir are skipped too.
        if (::stat(process.c_str(), &owner) != 0 || owner.st_uid != user)
            continue;
        AddTarget(found, process + "/cwd");
        AddMappings(found, process + "/maps");
        DIR* fds = ::opendir((process + "/fd").c_str());
        if (!fds)
            continue;  // gone meanwhile, or not ours to look at
        while (const dirent* fd = ::readdir(fds))
            if (std::isdigit(static_cast<unsigned char>(fd->d_name[0])))
                AddTarget(found, process + "/fd/" + fd->d_name);
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

}  // namespace platform
