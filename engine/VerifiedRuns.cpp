#include "VerifiedRuns.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "FileDescriptor.h"
#include "FileSystem.h"
#include "FileTransfer.h"

std::map<std::int64_t, std::int64_t> HeldRuns(int dirFd, const std::string& localName, std::int64_t size)
{
    std::map<std::int64_t, std::int64_t> held;
    const std::int64_t prefix =
        std::clamp<std::int64_t>(platform::FileSizeAt(dirFd, localName).value_or(0), 0, size);
    held[0] = prefix;
    const auto sides = SidePiecesIn(dirFd);
    const auto found = sides.find(localName);
    if (found == sides.end())
        return held;
    std::vector<std::int64_t> origins = found->second;
    std::sort(origins.begin(), origins.end());
    // The transfers' own rule for what an earlier run left: a side piece the pieces before cover
    // is dropped, as is one that starts inside a kept one.
    std::int64_t covered = prefix;
    bool kept = false;
    for (const std::int64_t origin : origins) {
        const std::string name = SidePieceName(localName, origin);
        if (origin >= size || platform::NotRegularFileAt(dirFd, name) != 0)
            continue;
        const std::int64_t length = std::min(platform::FileSizeAt(dirFd, name).value_or(0), size - origin);
        if (origin + length <= covered || (kept && origin < covered))
            continue;
        held[origin] = length;
        covered = origin + length;
        kept = true;
    }
    return held;
}

namespace {

// Appends [from, to) of the staging file to the run on disk that starts at `origin` and holds
// `length` bytes (from == origin + length); a run of no bytes yet is made.
int Append(int stagingFd, int dirFd, const std::string& localName, std::int64_t origin, std::int64_t length,
           std::int64_t from, std::int64_t to, const std::function<bool()>& stopped)
{
    const std::string name = origin == 0 ? localName : SidePieceName(localName, origin);
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (length == 0 && origin > 0 ? O_EXCL : 0);
    const platform::CFileDescriptor file(platform::OpenRegularFileAt(dirFd, name, flags, 0644));
    struct stat status {};
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0)
        return errno != 0 ? errno : EIO;
    if (status.st_size != length)
        return EAGAIN;  // changed since it was measured: left to the transfers
    if (!platform::CopyFileRange(stagingFd, from, file.fd, length, to - from, stopped) ||
        ::fdatasync(file.fd) != 0) {
        const int error = errno != 0 ? errno : EIO;
        // Bytes that are not all there must not count: the run goes back to what it held.
        if (::ftruncate(file.fd, length) == 0 && length == 0 && origin > 0)
            platform::DeleteFileAt(dirFd, name);
        return error;
    }
    return 0;
}

}  // namespace

PlaceResult PlaceVerifiedRuns(int stagingFd, int dirFd, const std::string& localName, std::int64_t size,
                              const std::vector<ByteRun>& runs, const std::function<bool()>& stopped)
{
    PlaceResult result;
    std::map<std::int64_t, std::int64_t> held = HeldRuns(dirFd, localName, size);
    bool made = false;
    for (const ByteRun& run : runs) {
        std::int64_t at = std::max<std::int64_t>(run.llFrom, 0);
        const std::int64_t end = std::min(run.llTo, size);
        while (at < end) {
            if (stopped())
                return result;
            // The run on disk that starts last at or before `at` (the prefix at least), and the
            // next one, which nothing placed may reach into.
            auto before = std::prev(held.upper_bound(at));
            const auto next = held.upper_bound(at);
            const std::int64_t heldEnd = before->first + before->second;
            if (heldEnd > at) {
                at = heldEnd;  // already on disk
                continue;
            }
            const std::int64_t to = next == held.end() ? end : std::min(end, next->first);
            std::int64_t origin = before->first;
            std::int64_t length = before->second;
            if (heldEnd < at) {
                origin = at;  // a gap before it: a side file of its own
                length = 0;
                made = true;
            }
            if (const int error = Append(stagingFd, dirFd, localName, origin, length, at, to, stopped)) {
                result.nError = error;
                return result;
            }
            held[origin] = length + (to - at);
            result.llPlaced += to - at;
            at = to;
        }
    }
    // The new names are committed with the bytes.
    if (made)
        ::fsync(dirFd);
    return result;
}
