/*
 * Fills a version's folder with files that sibling version folders already hold. The constructor
 * lists those folders once, highest number first; Provide picks the files still absent, and Copy
 * takes each from the first folder that has a match. A file is counted only once its copy is
 * complete and synced.
 */
#include "EarlierVersionSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "FileDescriptor.h"
#include "FileSystem.h"
#include "FileTransfer.h"
#include "FolderHandle.h"

namespace {

// Version folders are named by their number.
bool IsVersionName(const std::string& name)
{
    // Nine digits at most keep the std::stol in the sort within range: 999999999 fits even 32
    // bits.
    return !name.empty() && name.size() <= 9 &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

CEarlierVersionSource::CEarlierVersionSource(int downloadFd, const std::string& version)
    : m_nDownloadFd(downloadFd)
{
    for (const platform::DirEntry& entry : platform::ListDirectoryAt(downloadFd))
        if (entry.type == platform::EntryType::Directory && IsVersionName(entry.name) &&
            entry.name != version)
            m_folders.push_back(entry.name);
    // Compared as numbers, because as text "9" would come before "10".
    std::sort(m_folders.begin(), m_folders.end(),
              [](const std::string& a, const std::string& b) { return std::stol(a) > std::stol(b); });
}

void CEarlierVersionSource::Provide(const std::vector<PackageFile>& files, int dirFd,
                                    const std::function<bool()>& stopped)
{
    if (m_folders.empty())
        return;
    const std::map<std::string, std::vector<std::int64_t>> sidePieces = SidePiecesIn(dirFd);
    for (const PackageFile& file : files) {
        if (stopped())
            return;
        // A file with side pieces is left alone, so its begun download can go on. A name listed
        // twice is skipped the second time, as its path then exists.
        if (!file.sha256.empty() && file.size > 0 && !sidePieces.contains(file.localName) &&
            !platform::PathExistsAt(dirFd, file.localName) && Copy(file, dirFd, stopped)) {
            ++m_nTaken;
            m_llTakenBytes += file.size;
        }
    }
}

bool CEarlierVersionSource::Copy(const PackageFile& file, int dirFd, const std::function<bool()>& stopped)
{
    for (const std::string& folder : m_folders) {
        platform::CFolderHandle earlier;
        if (!earlier.OpenAt(m_nDownloadFd, folder))
            continue;
        const platform::CFileDescriptor from(
            platform::OpenRegularFileAt(earlier.Fd(), file.localName, O_RDONLY | O_CLOEXEC));
        // Asked of the open descriptor, not the name, so the size belongs to the very file that is
        // copied.
        struct stat status {};
        if (from.fd < 0 || ::fstat(from.fd, &status) != 0 || status.st_size != file.size)
            continue;
        // Created only once a source is found, so a miss leaves no empty file. O_EXCL refuses a
        // name that has appeared since Provide looked.
        const platform::CFileDescriptor to(platform::OpenRegularFileAt(
            dirFd, file.localName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (to.fd < 0)
            return false;
        // What is kept is committed, as for any download.
        if (platform::CloneOrCopyFile(from.fd, to.fd, file.size, stopped) && ::fdatasync(to.fd) == 0)
            return true;
        // A partial file would pass for a download to be continued, so it goes, and older folders
        // are not tried.
        platform::DeleteFileAt(dirFd, file.localName);
        return false;
    }
    return false;
}
