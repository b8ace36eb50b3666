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
#include <utility>

namespace {

using Entries = std::vector<std::pair<std::string, std::int64_t>>;  // one per URL, in file order

// Closes the descriptor when it goes out of scope.
struct FileDescriptor {
    explicit FileDescriptor(int descriptor)
        : fd(descriptor)
    {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int fd;
};

std::string Reason(const std::string& what, const std::string& path)
{
    return "Cannot " + what + " " + path + ": " + std::strerror(errno);
}

// False with errno set when the file exists but cannot be read; a missing file reads as empty.
bool ReadState(const std::string& path, std::string& text)
{
    text.clear();
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0)
        return errno == ENOENT;
    char block[8192];
    for (;;) {
        const ssize_t got = ::read(file.fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        text.append(block, static_cast<size_t>(got));
    }
}

// Sets the URL's entry to `time` unless it holds a newer one.
void Raise(Entries& entries, const std::string& url, std::int64_t time)
{
    for (auto& [known, recorded] : entries) {
        if (known == url) {
            recorded = std::max(recorded, time);
            return;
        }
    }
    entries.emplace_back(url, time);
}

// Lines that are not "<decimal seconds>\t<URL>" are skipped; of a URL's lines the newest counts.
Entries ParseState(const std::string& text)
{
    Entries entries;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size())
            continue;
        std::int64_t time = 0;
        const auto [stop, failure] = std::from_chars(line.data(), line.data() + tab, time);
        if (failure == std::errc() && stop == line.data() + tab)
            Raise(entries, line.substr(tab + 1), time);
    }
    return entries;
}

bool CreateFolders(const std::string& folder, std::string& reason)
{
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
    for (size_t done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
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
    if (state && state[0] == '/')
        return std::string(state) + "/zq3-install-downloader/signing-times";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/state/zq3-install-downloader/signing-times";
    return "";
}

CSigningTimeStore::CSigningTimeStore(std::string path)
    : m_strPath(std::move(path))
{}

std::optional<std::int64_t> CSigningTimeStore::Newest(const std::string& baseUrl) const
{
    std::string text;
    if (m_strPath.empty() || !ReadState(m_strPath, text))
        return std::nullopt;
    for (const auto& [url, time] : ParseState(text)) {
        if (url == baseUrl)
            return time;
    }
    return std::nullopt;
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
    for (const std::string& url : baseUrls) {
        if (url.empty() || url.find_first_of("\t\r\n") != std::string::npos)
            return fail("Cannot record a signing time for an empty URL or one with a line break");
    }

    const size_t slash = m_strPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : m_strPath.substr(0, slash);
    if (!CreateFolders(folder, reason))
        return fail(reason);
    const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0)
        return fail(Reason("open", folder));
    // One program at a time from reading to renaming, so that two recording at once neither
    // drop nor lower each other's entries. Bounded: the holder needs milliseconds.
    const std::string lockPath = m_strPath + ".lock";
    const FileDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (lock.fd < 0)
        return fail(Reason("open", lockPath));
    for (int attempt = 0; ::flock(lock.fd, LOCK_EX | LOCK_NB) != 0; ++attempt) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || attempt == 100)
            return fail(Reason("lock", lockPath));
        ::usleep(50 * 1000);
    }

    std::string text;
    if (!ReadState(m_strPath, text))
        return fail(Reason("read", m_strPath));
    Entries entries = ParseState(text);
    for (const std::string& url : baseUrls)
        Raise(entries, url, time);

    std::string content;
    for (const auto& [url, recorded] : entries)
        content += std::to_string(recorded) + "\t" + url + "\n";
    if (content == text)
        return true;

    // A temporary file left by a crash is replaced; O_EXCL never follows a link planted there.
    const std::string temp = m_strPath + ".tmp";
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT)
        return fail(Reason("remove", temp));
    {
        const FileDescriptor file(
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.fd < 0)
            return fail(Reason("create", temp));
        if (!WriteAll(file.fd, content) || ::fsync(file.fd) != 0) {
            reason = Reason("write", temp);
            ::unlink(temp.c_str());
            return fail(reason);
        }
    }
    BeforeRename();
    if (::rename(temp.c_str(), m_strPath.c_str()) != 0) {
        reason = Reason("replace", m_strPath);
        ::unlink(temp.c_str());
        return fail(reason);
    }
    if (::fsync(dir.fd) != 0)
        return fail(Reason("commit", folder));
    return true;
}
