/*
 * Keeps the newest signing time seen for each URL in a small text file that several programs may
 * update. Reading loads and checks the whole file; a missing file means no entries, a damaged one
 * is an error. Record takes a lock, reloads the file, raises the entries, writes a temporary file
 * and renames it over the record, so a reader sees either the old or the new content whole and
 * needs no lock. A recorded time is never lowered.
 */
#include "SigningTimeStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "FileDescriptor.h"
#include "FileSystem.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::int64_t>>;  // one per URL, in file order

// Reads errno, so it must be called before anything else can change it.
std::string Reason(const std::string& what, const std::string& path)
{
    return "Cannot " + what + " " + path + ": " + std::strerror(errno);
}

// Reads the whole record. A missing file reads as empty (true, `exists` false); anything else that
// is not a readable regular file gives false with a reason.
bool ReadState(const std::string& path, std::string& text, bool& exists, std::string& reason)
{
    text.clear();
    exists = false;
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; O_NOFOLLOW makes a
    // symbolic link at the last component fail with ELOOP.
    const platform::CFileDescriptor file(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0) {
        if (errno == ENOENT)
            return true;
        reason = errno == ELOOP ? "Refusing " + path + ": it is a symbolic link" : Reason("open", path);
        return false;
    }
    exists = true;
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) {
        reason = Reason("examine", path);
        return false;
    }
    // Tested on the open descriptor, so the file examined is the one read below.
    if (!S_ISREG(status.st_mode)) {
        reason = "Refusing " + path + ": it is not a regular file";
        return false;
    }
    char block[8192];
    for (;;) {
        const ssize_t got = ::read(file.fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            reason = Reason("read", path);
            return false;
        }
        if (got == 0)
            return true;
        text.append(block, static_cast<size_t>(got));
    }
}

// Sets the URL's entry to `time` unless it holds a newer one.
void Raise(Entries& entries, const std::string& url, std::int64_t time)
{
    // Lines that repeat a URL collapse into one entry, at the place of the first.
    for (auto& [known, recorded] : entries) {
        if (known == url) {
            recorded = std::max(recorded, time);
            return;
        }
    }
    entries.emplace_back(url, time);
}

// Every line is "<decimal seconds>\t<URL>\n", as Record writes them; of a URL's lines the newest
// counts. Anything else (an empty file, a line cut short, stray bytes) means the record was damaged.
bool ParseState(const std::string& text, Entries& entries)
{
    entries.clear();
    // The required final newline reveals a cut last line and guarantees that the find in the loop
    // succeeds.
    if (text.empty() || text.back() != '\n')
        return false;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        const size_t tab = line.find('\t');
        // Refuses a line without a tab, with nothing before or after it, or with a second tab or a
        // carriage return in the URL.
        if (tab == std::string_view::npos || tab == 0 || tab + 1 == line.size() ||
            line.find_first_of("\t\r", tab + 1) != std::string_view::npos)
            return false;
        if (!std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(tab),
                         [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        std::int64_t time = 0;
        const auto [stop, failure] = std::from_chars(line.data(), line.data() + tab, time);
        // Digits too many for 64 bits end here as an error instead of a wrong time.
        if (failure != std::errc() || stop != line.data() + tab)
            return false;
        Raise(entries, std::string(line.substr(tab + 1)), time);
    }
    return true;
}

// The record's entries; false with a reason when it exists but is damaged.
bool LoadState(const std::string& path, std::string& text, Entries& entries, std::string& reason)
{
    bool exists = false;
    entries.clear();
    if (!ReadState(path, text, exists, reason))
        return false;
    // A missing file passes with no entries, while one that exists but is empty counts as damaged.
    if (exists && !ParseState(text, entries)) {
        reason = "Cannot understand " + path + ": " +
                 (text.empty() ? std::string("it is empty") : std::string("it is damaged or cut short"));
        return false;
    }
    return true;
}

bool CreateFolders(const std::string& folder, std::string& reason)
{
    // Creates each prefix in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the leading
    // slash. EEXIST passes even if the name is not a folder; the O_DIRECTORY open in Record
    // catches that.
    for (size_t at = 1; at != std::string::npos;) {
        at = folder.find('/', at);
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            reason = Reason("create", part);
            return false;
        }
        if (at != std::string::npos)
            ++at;
    }
    return true;
}

bool WriteAll(int fd, const std::string& data)
{
    // A write may take only part of the data, so the loop goes on from what was done.
    for (size_t done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied for the caller's message.
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string CSigningTimeStore::DefaultPath()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative value is ignored and the home folder used instead.
    if (state && state[0] == '/')
        return std::string(state) + "/zq3-install-downloader/signing-times";
    const std::string home = platform::UserHomeFolder();
    if (!home.empty())
        return home + "/.local/state/zq3-install-downloader/signing-times";
    return "";
}

CSigningTimeStore::CSigningTimeStore(std::string path)
    : m_strPath(std::move(path))
{}

// True with `newest` empty means none of the URLs is recorded; false means the record could not be
// read or understood, which callers must not take for the same thing.
bool CSigningTimeStore::Newest(const std::vector<std::string>& baseUrls, std::optional<std::int64_t>& newest,
                               std::string* error) const
{
    newest.reset();
    if (error)
        error->clear();
    std::string text, reason;
    Entries entries;
    if (m_strPath.empty())
        return true;  // nothing recorded anywhere yet; Record says why it cannot keep one
    if (!LoadState(m_strPath, text, entries, reason)) {
        if (error)
            *error = reason;
        return false;
    }
    for (const auto& [url, time] : entries) {
        if (std::find(baseUrls.begin(), baseUrls.end(), url) != baseUrls.end() && (!newest || time > *newest))
            newest = time;
    }
    return true;
}

std::optional<std::int64_t> CSigningTimeStore::Newest(const std::string& baseUrl) const
{
    std::optional<std::int64_t> newest;
    // Here a failure and an unknown URL both give nullopt; use the other overload to tell them
    // apart.
    if (!Newest(std::vector<std::string>{baseUrl}, newest, nullptr))
        return std::nullopt;
    return newest;
}

bool CSigningTimeStore::Record(const std::vector<std::string>& baseUrls, std::int64_t time,
                               std::string* error)
{
    std::string reason;
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (error)
        error->clear();
    if (m_strPath.empty())
        return fail("No folder for the signing times: neither XDG_STATE_HOME nor HOME is set");
    // Tab and newline separate the fields and lines of the record, and the parser refuses a
    // carriage return, so such a URL would make the whole file unreadable. Checked before anything
    // on disk is touched.
    for (const std::string& url : baseUrls) {
        if (url.empty() || url.find_first_of("\t\r\n") != std::string::npos)
            return fail("Cannot record a signing time for an empty URL or one with a line break");
    }

    // "times" gives ".", "/times" gives "/", and "/a/times" gives "/a".
    const size_t slash = m_strPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : m_strPath.substr(0, slash);
    if (!CreateFolders(folder, reason))
        return fail(reason);
    // Kept open to the end, for the sync after the rename.
    const platform::CFileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0)
        return fail(Reason("open", folder));
    // One program at a time from reading to renaming, so that two recording at once neither
    // drop nor lower each other's entries. Bounded: the holder needs milliseconds.
    const std::string lockPath = m_strPath + ".lock";
    // The lock has a file of its own because the rename replaces the record: a lock on the record
    // would stay with the old file. It is released when the descriptor closes on return.
    const platform::CFileDescriptor lock(
        platform::OpenRegularFileAt(AT_FDCWD, lockPath, O_RDWR | O_CREAT, 0600));
    if (lock.fd < 0)
        return fail(Reason("open", lockPath));
    constexpr int kPollMs = 50;
    // Tries without blocking every 50 ms, so the wait can end with a message once kLockWaitMs has
    // been slept through.
    for (int waited = 0; ::flock(lock.fd, LOCK_EX | LOCK_NB) != 0; waited += kPollMs) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return fail(Reason("lock", lockPath));
        if (waited >= kLockWaitMs)
            return fail("Cannot lock " + lockPath + ": another program has held it for " +
                        std::to_string(kLockWaitMs / 1000) + " s");
        ::usleep(kPollMs * 1000);
    }

    std::string text;
    Entries entries;
    // A damaged record ends the call and is left as it is; starting afresh would lose the times of
    // the other URLs.
    if (!LoadState(m_strPath, text, entries, reason))
        return fail(reason);
    for (const std::string& url : baseUrls)
        Raise(entries, url, time);

    std::string content;
    for (const auto& [url, recorded] : entries)
        content += std::to_string(recorded) + "\t" + url + "\n";
    // Nothing was raised or added, so the disk is left alone.
    if (content == text)
        return true;

    // A temporary file left by a crash is replaced; O_EXCL never follows a link planted there.
    const std::string temp = m_strPath + ".tmp";
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT)
        return fail(Reason("remove", temp));
    {
        // The inner scope closes the file before the rename. The fsync comes first too, so that
        // after a crash the record's name does not lead to unwritten data.
        const platform::CFileDescriptor file(
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.fd < 0)
            return fail(Reason("create", temp));
        if (!WriteAll(file.fd, content) || ::fsync(file.fd) != 0) {
            // Taken before the unlink, which may change errno.
            reason = Reason("write", temp);
            ::unlink(temp.c_str());
            return fail(reason);
        }
    }
    // At this point the temporary file is complete and closed, the lock is held and the old record
    // still stands.
    BeforeRename();
    if (::rename(temp.c_str(), m_strPath.c_str()) != 0) {
        reason = Reason("replace", m_strPath);
        ::unlink(temp.c_str());
        return fail(reason);
    }
    // Makes the rename itself last through a crash. If this fails the call reports false, though
    // the new record is already in place.
    if (::fsync(dir.fd) != 0)
        return fail(Reason("commit", folder));
    return true;
}
