// One file from a URL into the download folder: resume decision, the transfer
// and its callbacks. Bytes are gathered in one static 64 MiB buffer and written
// in large blocks; every write is checked and the file is committed at the end.
#include "FileTransfer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include <curl/curl.h>

#include "CommitFile.h"
#include "FileSystem.h"
#include "InstallDownloader.h"
#include "ProgressReport.h"
#include "Sha256.h"
#include "StatusSurface.h"
#include "StringTable.h"

// Page-aligned so that whole blocks can be written to the disk directly.
alignas(4096) unsigned char g_WriteBuffer[WRITE_BUFFER_SIZE];
std::size_t g_nWriteBufferUsed = 0;

namespace {

constexpr long kConnectTimeoutSeconds = 30;
constexpr long kStallSeconds = 60;
constexpr long kMaxRedirects = 10;
constexpr long kReceiveBufferSize = 512 * 1024;
std::atomic<bool> s_bTransferTrace{false};

struct DownloadFileSink {
    std::string path;
    const char* mode;
    platform::CCommitFile file;
    CStatusSurface* surface;
    CURL* handle = nullptr;
    std::int64_t llRangeStart = -1;  // first byte asked for; -1 without a range
    bool bResponseChecked = false;
    bool bRestartWhole = false;      // the server's answer cannot continue the file
    std::string strFileError;        // names the file and what went wrong
    std::string strContentRange;     // of the latest response
    CSha256* pHash = nullptr;        // of the whole file, fed with what is written to it
    std::int64_t llExpectedSize = -1;
};

enum class TransferResult { Complete, Failed, RestartWhole };

// Options every request of ours shares: bounded redirects to http(s) only,
// time-outs for dead links, errors for error statuses, no signals (worker thread).
void SetCommonOptions(CURL* handle, const std::string& url, void* sink)
{
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, sink);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, UserAgent());
    curl_easy_setopt(handle, CURLOPT_VERBOSE, s_bTransferTrace.load() ? 1L : 0L);
}

bool FileFailed(DownloadFileSink& sink, const char* what)
{
    sink.strFileError = std::string(what) + " " + sink.path + "\n " + sink.file.ErrorText();
    return false;
}

bool OpenSinkFile(DownloadFileSink& sink)
{
    if (sink.file.IsOpen())
        return true;
    if (sink.file.Open(sink.path, sink.mode))
        return true;
    sink.surface->ShowMessage(LoadResString(IDS_FILE_CREATE_FAILED), LoadResString(IDS_FILE_OPEN_FAILED),
                              MessageButtons::Ok);
    return false;
}

bool WriteToFile(DownloadFileSink& sink, const void* data, std::size_t size)
{
    if (!OpenSinkFile(sink))
        return false;
    if (sink.pHash)
        sink.pHash->Update(data, size);
    if (!sink.file.Write(data, size))
        return FileFailed(sink, "Cannot write to");
    return true;
}

// Writes the buffer up to the last block boundary of the file; the few bytes
// beyond it move to the front and go with the next block, so that every block
// after the first can be written to the disk directly.
bool FlushBuffer(DownloadFileSink& sink, bool carryTail = true)
{
    if (!OpenSinkFile(sink))
        return false;
    const std::size_t alignment = platform::CCommitFile::kBlockAlignment;
    const std::size_t tail = static_cast<std::size_t>(sink.file.Offset() + g_nWriteBufferUsed) % alignment;
    const std::size_t carried = carryTail ? std::min(tail, g_nWriteBufferUsed) : 0;
    const std::size_t block = g_nWriteBufferUsed - carried;
    if (!WriteToFile(sink, g_WriteBuffer, block))
        return false;
    sink.file.StartWriteback();
    std::memmove(g_WriteBuffer, g_WriteBuffer + block, carried);
    std::memset(g_WriteBuffer + carried, 0, WRITE_BUFFER_SIZE - carried);
    g_nWriteBufferUsed = carried;
    return true;
}

// A continued file may only grow by the very bytes that follow it. Any other
// answer to the range is either the whole file (rewritten from byte 0) or of
// no use (the transfer is restarted without a range).
bool CheckRangedResponse(DownloadFileSink& sink)
{
    sink.bResponseChecked = true;
    long status = 0;
    curl_easy_getinfo(sink.handle, CURLINFO_RESPONSE_CODE, &status);
    if (sink.llRangeStart < 0) {
        if (status != 206)
            return true;
        sink.strFileError = "The server sent only part of " + sink.path + "\n when the whole file was asked for";
        return false;
    }
    if (status == 206) {
        long long first = -1;
        if (std::sscanf(sink.strContentRange.c_str(), "bytes %lld-", &first) == 1 && first == sink.llRangeStart)
            return true;
        sink.bRestartWhole = true;
        return false;
    }
    sink.mode = "wbc";  // the whole file: it replaces the local part
    if (sink.pHash)
        sink.pHash->Reset();
    return true;
}

bool FinishFile(DownloadFileSink& sink)
{
    if (!sink.bResponseChecked && !CheckRangedResponse(sink))
        return false;
    if (!WriteToFile(sink, g_WriteBuffer, g_nWriteBufferUsed))
        return false;
    std::memset(g_WriteBuffer, 0, WRITE_BUFFER_SIZE);
    g_nWriteBufferUsed = 0;
    if (!sink.file.Commit())
        return FileFailed(sink, "Cannot commit");
    if (!sink.file.Close())
        return FileFailed(sink, "Cannot close");
    return true;
}

}  // namespace

void SetTransferTrace(bool on)
{
    s_bTransferTrace = on;
}

const char* UserAgent()
{
    return "ZQ3InstallDownloader/" PROGRAM_VERSION;
}

void AppendToBuffer(const void* data, std::size_t count)
{
    std::memcpy(g_WriteBuffer + g_nWriteBufferUsed, data, count);
    g_nWriteBufferUsed += count;
}

std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* userdata)
{
    auto& sink = *static_cast<DownloadFileSink*>(userdata);
    const std::size_t bytes = size * count;
    if (sink.surface->IsStopRequested())
        return 0;
    if (!sink.bResponseChecked && !CheckRangedResponse(sink))
        return 0;
    if (bytes > WRITE_BUFFER_SIZE)  // larger than the whole buffer: straight to the file
        return FlushBuffer(sink, false) && WriteToFile(sink, data, bytes) ? bytes : 0;
    if (g_nWriteBufferUsed + bytes > WRITE_BUFFER_SIZE && !FlushBuffer(sink))
        return 0;
    AppendToBuffer(data, bytes);
    return bytes;
}

std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* userdata)
{
    auto& sink = *static_cast<DownloadFileSink*>(userdata);
    const std::size_t bytes = size * count;
    const std::string line(data, bytes);
    static constexpr char kContentRange[] = "content-range:";
    if (line.compare(0, 5, "HTTP/") == 0) {
        sink.strContentRange.clear();  // a new response (after a redirect)
    } else if (line.size() > sizeof kContentRange - 1 &&
               strncasecmp(line.c_str(), kContentRange, sizeof kContentRange - 1) == 0) {
        const std::size_t begin = line.find_first_not_of(" \t", sizeof kContentRange - 1);
        const std::size_t end = line.find_last_not_of("\r\n");
        if (begin != std::string::npos && end >= begin)
            sink.strContentRange = line.substr(begin, end - begin + 1);
    }
    return bytes;
}

int ProgressCallback(void* userdata, std::int64_t dltotal, std::int64_t dlnow, std::int64_t, std::int64_t)
{
    auto& sink = *static_cast<DownloadFileSink*>(userdata);
    return ReportProgress(*sink.surface, static_cast<double>(dltotal), static_cast<double>(dlnow)) ? 0 : 1;
}

namespace {

// Feeds the first `size` bytes of the file into the hash, through the write
// buffer, which is free before a transfer.
bool HashFilePart(const std::string& path, std::int64_t size, CSha256& hash)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    while (size > 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(size, WRITE_BUFFER_SIZE));
        if (std::fread(g_WriteBuffer, 1, chunk, file) != chunk)
            break;
        hash.Update(g_WriteBuffer, chunk);
        size -= static_cast<std::int64_t>(chunk);
    }
    std::fclose(file);
    return size == 0;
}

TransferResult TransferFile(const std::string& url, DownloadFileSink& sink, const std::string& range)
{
    CStatusSurface& surface = *sink.surface;
    g_nWriteBufferUsed = 0;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    CURL* handle = curl_easy_init();
    if (!handle)
        return TransferResult::Failed;
    sink.handle = handle;
    SetCommonOptions(handle, url, &sink);
    if (!range.empty()) {
        curl_easy_setopt(handle, CURLOPT_RANGE, range.c_str());
        curl_easy_setopt(handle, CURLOPT_RESUME_FROM, 0L);
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, HeaderCallback);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBufferSize);

    const CURLcode result = curl_easy_perform(handle);
    const bool complete = result == CURLE_OK && FinishFile(sink);
    if (complete) {
        curl_off_t length = -1;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        const bool appended = sink.mode[0] == 'a';
        if (length >= 0)
            sink.llExpectedSize = appended ? sink.llRangeStart + length : length;
    }
    curl_easy_cleanup(handle);
    sink.handle = nullptr;
    if (complete)
        return TransferResult::Complete;

    // What reached the file stays there for a later run to continue.
    if (sink.file.IsOpen()) {
        sink.file.Commit();
        sink.file.Close();
    }
    if (sink.bRestartWhole && !surface.IsStopRequested())
        return TransferResult::RestartWhole;
    if (!surface.IsStopRequested()) {
        if (!sink.strFileError.empty())
            surface.ShowMessage(" " + sink.strFileError, "File Download Error", MessageButtons::Ok, false);
        else if (result != CURLE_OK)
            surface.ShowMessage(std::string(" ") + curl_easy_strerror(result) + "\n " + errorBuffer,
                                "File Download Error", MessageButtons::Ok, false);
    }
    return TransferResult::Failed;
}

}  // namespace

bool CInstallDownloader::DownloadFile(const std::string& url, const std::string& localName)
{
    ResumeDecision decision = RESUME_NONE;
    std::string range;
    if (m_bResume)
        decision = CheckResume(url, localName, range);
    m_strLastSha256.clear();
    m_llLastExpectedSize = -1;
    const std::string path = LocalPath(localName);
    if (decision == RESUME_COMPLETE) {
        m_llLastExpectedSize = platform::FileSize(path).value_or(-1);
        std::string error;
        if (m_bHashFiles)
            Sha256File(path, m_strLastSha256, error);
        return true;
    }

    CSha256 hash;
    CSha256* pHash = m_bHashFiles ? &hash : nullptr;
    const std::int64_t rangeStart = decision == RESUME_RANGE ? std::stoll(range) : -1;
    if (decision == RESUME_RANGE && pHash && !HashFilePart(path, rangeStart, hash))
        decision = RESUME_NONE;  // the part cannot be read back: fetch the whole file

    auto transfer = [&](bool whole) {
        DownloadFileSink sink;
        sink.path = path;
        sink.mode = whole ? "wbc" : "a+bc";
        sink.surface = &m_surface;
        sink.pHash = pHash;
        sink.llRangeStart = whole ? -1 : rangeStart;
        const TransferResult transferred = TransferFile(url, sink, whole ? "" : range);
        m_llLastExpectedSize = sink.llExpectedSize;
        return transferred;
    };
    // The whole file when there is nothing to continue, or when the server cannot continue it.
    TransferResult result = decision == RESUME_RANGE ? transfer(false) : TransferResult::RestartWhole;
    if (result == TransferResult::RestartWhole) {
        hash.Reset();
        result = transfer(true);
    }
    if (result != TransferResult::Complete)
        return false;
    if (pHash)
        m_strLastSha256 = hash.FinalHex();
    return true;
}

bool CInstallDownloader::FetchText(const std::string& url, std::size_t maxSize, std::string& text, long& status)
{
    struct TextSink {
        std::string* text;
        std::size_t maxSize;
        CStatusSurface* surface;
    } sink{&text, maxSize, &m_surface};
    text.clear();
    status = 0;
    CURL* handle = curl_easy_init();
    if (!handle)
        return false;
    SetCommonOptions(handle, url, &sink);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION,
                     +[](void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
                         return static_cast<TextSink*>(data)->surface->IsStopRequested() ? 1 : 0;
                     });
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION,
                     +[](char* data, std::size_t size, std::size_t count, void* userdata) -> std::size_t {
                         auto& sink = *static_cast<TextSink*>(userdata);
                         if (sink.text->size() + size * count > sink.maxSize)
                             return 0;
                         sink.text->append(data, size * count);
                         return size * count;
                     });
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    const CURLcode result = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(handle);
    return result == CURLE_OK;
}

ResumeDecision CInstallDownloader::CheckResume(const std::string& url, const std::string& localName,
                                               std::string& range)
{
    const std::string path = LocalPath(localName);
    if (!platform::PathExists(path))
        return RESUME_NONE;
    std::int64_t remote = -1;
    if (!GetRemoteFileSize(url, remote) || remote < 0)
        return RESUME_NONE;  // without a known length nothing can be continued
    const std::optional<std::int64_t> local = platform::FileSize(path);
    if (!local)
        return RESUME_NONE;
    if (*local < remote) {
        range = std::to_string(*local) + "-" + std::to_string(remote);
        return RESUME_RANGE;
    }
    return *local == remote ? RESUME_COMPLETE : RESUME_NONE;
}

namespace {
struct SizeQuery {
    CStatusSurface* surface;
    bool bBodyStarted = false;
};

std::size_t StopAtBody(char*, std::size_t, std::size_t, void* userdata)
{
    static_cast<SizeQuery*>(userdata)->bBodyStarted = true;
    return 0;
}

int SizeQueryProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<SizeQuery*>(userdata)->surface->IsStopRequested() ? 1 : 0;
}
}  // namespace

bool CInstallDownloader::GetRemoteFileSize(const std::string& url, std::int64_t& size)
{
    size = -1;
    CURL* handle = curl_easy_init();
    if (!handle)
        return false;
    SizeQuery query{&m_surface};
    SetCommonOptions(handle, url, &query);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, SizeQueryProgress);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, StopAtBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &query);

    const CURLcode result = curl_easy_perform(handle);
    const bool answered = result == CURLE_OK || (result == CURLE_WRITE_ERROR && query.bBodyStarted);
    if (answered) {
        curl_off_t length = -1;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        size = length;
    }
    curl_easy_cleanup(handle);
    return answered;
}
