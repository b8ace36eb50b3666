// Single files outside a package run, the size query, the description's text
// fetches, and the boxes and waits the job shows.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <curl/curl.h>

#include "FileSystem.h"
#include "HttpSession.h"
#include "InstallDownloader.h"
#include "PackageTransfers.h"
#include "StatusText.h"
#include "StringTable.h"

namespace {

// libcurl calls this during a transfer; a return other than 0 makes it abort with
// CURLE_ABORTED_BY_CALLBACK. That is how a stop request ends a blocking curl_easy_perform.
int IgnoreProgressUnlessStopped(void* surface, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<CStatusSurface*>(surface)->IsStopRequested() ? 1 : 0;
}

}  // namespace

std::string CInstallDownloader::LocalPath(const std::string& localName) const
{
    return m_strDownloadFolder + "/" + localName;
}

// Returns true when the delay has run out and the caller may try again, false as soon as a stop is
// requested. The time left is measured against a fixed end on the steady clock, so neither the
// time spent reporting nor a change of the system clock stretches the wait.
bool CInstallDownloader::WaitBeforeRetry(int n, std::int64_t retryAfterSeconds, const std::string& reason)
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
        // Reports only when the number changes. With a unit of 1000 ms, a delay of 2500 ms shows
        // 3, then 2 from 2000 ms left, then 1 from 1000 ms; the final 0 is not shown. A delay of 0
        // still shows its one line, because shown starts at -1.
        if (units != shown && (units > 0 || shown < 0)) {
            TransferSnapshot waiting;
            waiting.wait = TransferSnapshot::Wait{units, n, m_retry.nMaxRetries, reason};
            m_surface.ReportTransfers(waiting);
            shown = units;
        }
        if (left <= milliseconds(0))
            return true;
        // Slices of at most 50 ms keep a stop request from waiting for the whole delay.
        std::this_thread::sleep_for(std::min(left, milliseconds(50)));
    }
    return false;
}

// Shows nothing after a stop request, since the failure is then most likely the stop itself. An
// untrusted certificate is recognised by the detail beginning with libcurl's own text for that
// error, so callers must not put anything in front of it.
void CInstallDownloader::ShowDownloadError(const std::string& text, int captionId, const std::string& detail)
{
    if (m_surface.IsStopRequested())
        return;
    // A host whose certificate is not trusted is no matter of the internet line: the box says how
    // to trust one.
    const bool untrusted = detail.starts_with(curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION));
    // libcurl's and the transfer's lines come indented; a box needs none of that.
    std::string message = untrusted ? LoadResString(IDS_HOST_NOT_TRUSTED) : text;
    // Takes the detail line by line, dropping leading blanks and empty lines: "a\n  b" adds "a"
    // and "b" on lines of their own. For a blank line the first other character lies at or beyond
    // the line's end, or is npos, so nothing is appended.
    for (std::size_t start = 0; start < detail.size();) {
        const std::size_t end = std::min(detail.find('\n', start), detail.size());
        const std::size_t first = detail.find_first_not_of(" \t", start);
        // Appended in place: GCC 12 warns falsely of an overlap (-Wrestrict) in "x" + std::string&&.
        if (first < end)
            message.append(message.empty() ? "" : "\n").append(detail, first, end - first);
        start = end + 1;
    }
    m_surface.ShowMessage(message, LoadResString(captionId), MessageButtons::Ok);
}

void CInstallDownloader::ShowDiskFull(const std::string& detail)
{
    ShowDownloadError(std::string(LoadResString(IDS_DISK_FULL)) + "\n" + m_strDownloadFolder,
                      IDS_FILE_DOWNLOAD_ERROR, detail);
}

// Tells a file cut short apart from one whose bytes differ.
void CInstallDownloader::ShowRejected(const std::string& path, std::int64_t expectedSize)
{
    // A file whose size cannot be read counts as -1 bytes, so against a known size it is reported
    // as incomplete.
    ShowRejected(path, expectedSize, platform::FileSize(path).value_or(-1));
}

void CInstallDownloader::ShowRejected(const std::string& path, std::int64_t expectedSize, std::int64_t length)
{
    // Only a shorter file is incomplete; one of equal or greater length is called altered.
    const int textId = length < expectedSize ? IDS_FILE_INCOMPLETE : IDS_FILE_ALTERED;
    m_surface.ShowMessage(std::string(LoadResString(textId)) + "\n" + path,
                          LoadResString(IDS_VERIFICATION_ERROR), MessageButtons::Ok);
}

// Fetches one address through the same transfers as a package, as a list of one file. The
// subfolder in localName must already exist, because it is opened here and not created. Returns
// true only when the transfer reports no failure; otherwise a box has been asked for.
bool CInstallDownloader::DownloadFile(const std::string& url, const std::string& localName)
{
    const std::size_t slash = localName.rfind('/');
    std::string folder = m_strDownloadFolder;
    if (slash != std::string::npos)  // in place, as above
        folder.append("/").append(localName, 0, slash);
    PackageFile file;
    // For "a/b.txt" the folder gains "/a" and the name becomes "b.txt". The transfers open
    // localName relative to dirFd, so it must not carry the subfolder again; path keeps the full
    // form for messages.
    file.name = localName.substr(slash == std::string::npos ? 0 : slash + 1);
    file.localName = file.name;
    file.path = m_strDownloadFolder + "/" + localName;
    file.urls = {url};
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        m_surface.ShowMessage(std::string(LoadResString(IDS_FILE_CREATE_FAILED)) + "\n" + file.path + "\n" +
                                  std::strerror(errno),
                              LoadResString(IDS_FILE_OPEN_FAILED), MessageButtons::Ok);
        return false;
    }
    // The descriptor has to stay open until this returns, as the transfer works relative to it.
    const TransferFailure failure = TransferFiles({file}, dirFd);
    ::close(dirFd);
    if (failure)
        ShowFailure(failure);
    return !failure;
}

// True means the host answered, not that the size is known: size stays -1 when no length was
// announced, so callers must check both. On false, outcome tells why.
bool CInstallDownloader::QuerySize(const std::string& url, std::int64_t& size, HttpOutcome& outcome)
{
    size = -1;
    CURL* handle = m_session.Begin(url, IgnoreProgressUnlessStopped, &m_surface);
    if (!handle) {
        outcome.result = CURLE_OUT_OF_MEMORY;
        return false;
    }
    // HEAD: no body is sent, and the connection stays open for the file's own transfer.
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    outcome = ReadOutcome(handle, curl_easy_perform(handle));
    const bool answered = outcome.result == CURLE_OK;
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

// Reads a whole text of at most maxSize bytes into memory. TooLarge empties text, while Failed may
// leave the part that had arrived, so text is to be used only after Ok.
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
    // The plus sign turns the lambda into a plain function pointer, which the variadic
    // curl_easy_setopt needs.
    curl_easy_setopt(
        handle, CURLOPT_WRITEFUNCTION,
        +[](char* data, std::size_t size, std::size_t count, void* userdata) -> std::size_t {
            auto& into = *static_cast<TextSink*>(userdata);
            // With a bound of 100 and 90 bytes held, 10 more are taken and 11 are refused.
            // Returning 0 makes libcurl end with a write error, so the flag is what tells this
            // case from other failures. It also bounds a body whose length was never announced.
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
    // Tested before the general result, because both ways of exceeding the bound also come back as
    // a libcurl error and would otherwise count as Failed.
    if (sink.bTooLarge || outcome.result == CURLE_FILESIZE_EXCEEDED) {
        text.clear();
        return TextFetch::TooLarge;
    }
    return outcome.result == CURLE_OK ? TextFetch::Ok : TextFetch::Failed;
}
