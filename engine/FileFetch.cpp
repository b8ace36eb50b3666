// One file of the package: the resume decision, the attempts with their waits
// and hosts, and the check against the published hash.
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileSystem.h"
#include "FileTransfer.h"
#include "InstallDownloader.h"
#include "Sha256.h"
#include "StringTable.h"

namespace {

// The length of the regular file at `path`; -1 when there is none (a link is none).
std::int64_t LocalLength(const std::string& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    return status.st_size;
}

// Feeds the first `size` bytes of the file into the hash, through the write
// buffer, which is free between transfers.
bool HashFilePart(const std::string& path, std::int64_t size, CSha256& hash)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    while (size > 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(size, WRITE_BUFFER_SIZE));
        const ssize_t got = ::read(fd, g_WriteBuffer, chunk);
        if (got <= 0)
            break;
        hash.Update(g_WriteBuffer, static_cast<std::size_t>(got));
        size -= got;
    }
    ::close(fd);
    return size == 0;
}

int IgnoreProgressUnlessStopped(void* surface, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<CStatusSurface*>(surface)->IsStopRequested() ? 1 : 0;
}

}  // namespace

// What one file's attempts know of it, from one attempt to the next.
struct FileState {
    bool bWhole = false;            // the local file is not to be continued
    std::int64_t llKnownSize = -1;  // the whole file's length; -1: not known yet
    CSha256 hash;                   // of the local file's first `llHashed` bytes
    std::int64_t llHashed = -1;     // -1: the hash covers nothing known
    std::string strError;           // of the last attempt that failed
    std::int64_t llRetryAfter = -1;
};

AttemptEnd CInstallDownloader::AttemptFile(const PackageFile& file, const std::string& url, FileState& state)
{
    const std::string path = LocalPath(file.localName);
    state.strError.clear();
    state.llRetryAfter = -1;
    const bool hashing = !file.sha256.empty();
    const std::int64_t local = state.bWhole ? -1 : LocalLength(path);
    TransferRecord record;
    record.surface = &m_surface;
    record.path = path;
    record.llPublishedSize = file.size;
    record.pHash = hashing ? &state.hash : nullptr;

    if (local >= 0 && state.llKnownSize < 0) {
        HttpOutcome outcome;
        if (!QuerySize(url, state.llKnownSize, outcome)) {
            if (m_surface.IsStopRequested())
                return AttemptEnd::Stopped;
            state.strError = m_session.ErrorText(outcome.result);
            state.llRetryAfter = outcome.llRetryAfter;
            return IsTransientFailure(outcome.result, outcome.nStatus) ? AttemptEnd::Transient
                                                                       : AttemptEnd::Permanent;
        }
    }
    const ResumeDecision decision = CheckResume(local, state.llKnownSize);
    if (decision != RESUME_NONE) {
        // Continue the local file; its first part goes into the hash first.
        if (hashing && state.llHashed != local) {
            state.hash.Reset();
            state.llHashed = HashFilePart(path, local, state.hash) ? local : -1;
        }
        if (!hashing || state.llHashed == local) {
            if (decision == RESUME_COMPLETE)
                return AttemptEnd::Complete;
            record.llRangeStart = local;
            record.llRangeEnd = state.llKnownSize;
        }
    }
    if (record.llRangeStart < 0)
        state.llHashed = -1;

    const AttemptEnd end = TransferOnce(m_session, url, record);
    if (record.bOpened || end == AttemptEnd::Complete) {
        state.llHashed = record.llPosition;
        state.bWhole = false;  // the file now holds the first bytes of the server's
    }
    if (state.llKnownSize < 0)
        state.llKnownSize = record.llAnnouncedSize;
    state.strError = record.strError;
    state.llRetryAfter = record.llRetryAfter;
    return end;
}

std::string CInstallDownloader::LocalPath(const std::string& localName) const
{
    return m_strDownloadFolder + "/" + localName;
}

void CInstallDownloader::NextHost()
{
    m_nHost = (m_nHost + 1) % std::max<std::size_t>(m_baseUrls.size(), 1);
}

CInstallDownloader::Fetched CInstallDownloader::FetchFile(const PackageFile& file)
{
    const std::string path = LocalPath(file.localName);
    FileState state;
    state.bWhole = !m_bResume;
    state.llKnownSize = file.size;
    int failures = 0;             // in a row, without the file growing
    std::size_t wholeCopies = 0;  // fetched again after a hash mismatch
    for (;;) {
        if (m_surface.IsStopRequested())
            return Fetched::Stopped;
        const std::string& url = file.urls[m_nHost % file.urls.size()];
        const std::int64_t before = LocalLength(path);
        const AttemptEnd end = AttemptFile(file, url, state);
        switch (end) {
        case AttemptEnd::Complete: {
            if (file.sha256.empty() ||
                (state.llHashed >= 0 && Sha256Equal(file.sha256, state.hash.FinalHex())))
                return Fetched::Ok;
            // Any host may serve any file: the signed hash decides. A copy
            // that fails it is of no use, and the next host is asked.
            if (wholeCopies == file.urls.size()) {
                ShowRejected(path, state.llKnownSize);
                return Fetched::Rejected;
            }
            ++wholeCopies;
            platform::DeleteFile(path);
            state.llHashed = -1;
            NextHost();
            break;
        }
        case AttemptEnd::Restart:
            state.bWhole = true;
            if (++failures > m_retry.nMaxRetries) {
                ShowDownloadError(state.strError);
                return Fetched::Failed;
            }
            break;
        case AttemptEnd::Transient:
            failures = LocalLength(path) > before ? 1 : failures + 1;
            if (failures > m_retry.nMaxRetries) {
                ShowDownloadError(state.strError);
                return Fetched::Failed;
            }
            if (!WaitBeforeRetry(failures, state.llRetryAfter))
                return Fetched::Stopped;
            NextHost();
            break;
        case AttemptEnd::Permanent:
            ShowDownloadError(state.strError);
            return Fetched::Failed;
        case AttemptEnd::Stopped:
            return Fetched::Stopped;
        }
    }
}

bool CInstallDownloader::WaitBeforeRetry(int n, std::int64_t retryAfterSeconds)
{
    using namespace std::chrono;
    const milliseconds delay = m_retry.Delay(n, retryAfterSeconds, m_random);
    const auto end = steady_clock::now() + delay;
    long long shown = -1;
    for (auto left = duration_cast<milliseconds>(delay); !m_surface.IsStopRequested();
         left = duration_cast<milliseconds>(end - steady_clock::now())) {
        // Whole units still to wait, rounded up; the first line is always shown.
        const long long units =
            (std::max(left, milliseconds(0)) + m_retry.unit - milliseconds(1)) / m_retry.unit;
        if (units != shown && (units > 0 || shown < 0)) {
            char line[128];
            std::snprintf(line, sizeof line, "Download waiting : retry %d/%d in %lld sec", n,
                          m_retry.nMaxRetries, units);
            m_surface.SetStatusLine(StatusLine::Speed, line);
            shown = units;
        }
        if (left <= milliseconds(0))
            return true;
        std::this_thread::sleep_for(std::min(left, milliseconds(50)));
    }
    return false;
}

void CInstallDownloader::ShowDownloadError(const std::string& error)
{
    if (!m_surface.IsStopRequested())
        m_surface.ShowMessage(" " + error, "File Download Error", MessageButtons::Ok, false);
}

// Tells a file cut short apart from one whose bytes differ.
void CInstallDownloader::ShowRejected(const std::string& path, std::int64_t expectedSize)
{
    const int textId = LocalLength(path) < expectedSize ? IDS_FILE_INCOMPLETE : IDS_FILE_ALTERED;
    m_surface.ShowMessage(std::string(LoadResString(textId)) + "\n" + path,
                          LoadResString(IDS_VERIFICATION_ERROR), MessageButtons::Ok);
}

bool CInstallDownloader::DownloadFile(const std::string& url, const std::string& localName)
{
    PackageFile file;
    file.name = localName.substr(localName.rfind('/') + 1);
    file.localName = localName;
    file.urls = {url};
    return FetchFile(file) == Fetched::Ok;
}

ResumeDecision CheckResume(std::int64_t local, std::int64_t remote)
{
    if (local < 0 || remote < 0 || local > remote)
        return RESUME_NONE;
    return local == remote ? RESUME_COMPLETE : RESUME_RANGE;
}

namespace {
struct SizeQuery {
    CStatusSurface* surface;
    bool bBodyStarted = false;
};

std::size_t StopAtBody(char*, std::size_t, std::size_t, void* query)
{
    static_cast<SizeQuery*>(query)->bBodyStarted = true;
    return 0;
}

int SizeQueryProgress(void* query, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<SizeQuery*>(query)->surface->IsStopRequested() ? 1 : 0;
}
}  // namespace

bool CInstallDownloader::QuerySize(const std::string& url, std::int64_t& size, HttpOutcome& outcome)
{
    size = -1;
    SizeQuery query{&m_surface};
    CURL* handle = m_session.Begin(url, SizeQueryProgress, &query);
    if (!handle) {
        outcome.result = CURLE_OUT_OF_MEMORY;
        return false;
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, StopAtBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &query);
    outcome = ReadOutcome(handle, curl_easy_perform(handle));
    const bool answered =
        outcome.result == CURLE_OK || (outcome.result == CURLE_WRITE_ERROR && query.bBodyStarted);
    if (answered) {
        curl_off_t length = -1;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        size = length;
    }
    return answered;
}

bool CInstallDownloader::GetRemoteFileSize(const std::string& url, std::int64_t& size)
{
    HttpOutcome outcome;
    return QuerySize(url, size, outcome);
}

CInstallDownloader::TextFetch CInstallDownloader::FetchText(const std::string& url, std::size_t maxSize,
                                                            std::string& text, HttpOutcome& outcome)
{
    struct TextSink {
        std::string* text;
        std::size_t maxSize;
        bool bTooLarge = false;
    } sink{&text, maxSize};
    text.clear();
    CURL* handle = m_session.Begin(url, IgnoreProgressUnlessStopped, &m_surface);
    if (!handle) {
        outcome.result = CURLE_OUT_OF_MEMORY;
        return TextFetch::Failed;
    }
    curl_easy_setopt(
        handle, CURLOPT_WRITEFUNCTION,
        +[](char* data, std::size_t size, std::size_t count, void* userdata) -> std::size_t {
            auto& into = *static_cast<TextSink*>(userdata);
            if (into.text->size() + size * count > into.maxSize) {
                into.bTooLarge = true;
                return 0;
            }
            into.text->append(data, size * count);
            return size * count;
        });
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    // A length announced beyond the bound is refused before its body arrives.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxSize));
    outcome = ReadOutcome(handle, curl_easy_perform(handle));
    if (sink.bTooLarge || outcome.result == CURLE_FILESIZE_EXCEEDED) {
        text.clear();
        return TextFetch::TooLarge;
    }
    return outcome.result == CURLE_OK ? TextFetch::Ok : TextFetch::Failed;
}
