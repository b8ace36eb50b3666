#include "FileTransfer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "ProgressReport.h"
#include "RetryPolicy.h"
#include "Sha256.h"
#include "StatusSurface.h"
#include "StringTable.h"

// Page-aligned so that whole blocks can be written to the disk directly.
alignas(4096) unsigned char g_WriteBuffer[WRITE_BUFFER_SIZE];
std::size_t g_nWriteBufferUsed = 0;

namespace {

std::atomic<bool> s_bTransferTrace{false};

bool Refuse(TransferRecord& record, AttemptEnd end, std::string error = {})
{
    record.bRefused = true;
    record.refusal = end;
    record.strError = std::move(error);
    return false;
}

bool FileFailed(TransferRecord& record, const char* what)
{
    return Refuse(record, AttemptEnd::Permanent,
                  std::string(what) + " " + record.path + "\n " + record.file.ErrorText());
}

bool OpenFile(TransferRecord& record)
{
    if (record.file.IsOpen())
        return true;
    if (record.file.Open(record.path, record.bAppend ? "a+bc" : "wbc"))
        return record.bOpened = true;
    record.surface->ShowMessage(std::string(LoadResString(IDS_FILE_CREATE_FAILED)) + "\n" + record.path +
                                    "\n" + record.file.ErrorText(),
                                LoadResString(IDS_FILE_OPEN_FAILED), MessageButtons::Ok);
    return Refuse(record, AttemptEnd::Permanent);
}

bool WriteToFile(TransferRecord& record, const void* data, std::size_t size)
{
    if (!OpenFile(record))
        return false;
    if (record.pHash)
        record.pHash->Update(data, size);
    if (!record.file.Write(data, size))
        return FileFailed(record, "Cannot write to");
    return true;
}

// Writes the buffer up to the last block boundary of the file; the few bytes
// beyond it move to the front and go with the next block, so that every block
// after the first can be written to the disk directly.
bool FlushBuffer(TransferRecord& record, bool carryTail)
{
    if (!OpenFile(record))
        return false;
    const std::size_t alignment = platform::CCommitFile::kBlockAlignment;
    const std::size_t tail =
        (static_cast<std::size_t>(record.file.Offset()) + g_nWriteBufferUsed) % alignment;
    const std::size_t carried = carryTail ? std::min(tail, g_nWriteBufferUsed) : 0;
    const std::size_t block = g_nWriteBufferUsed - carried;
    if (!WriteToFile(record, g_WriteBuffer, block))
        return false;
    record.file.StartWriteback();
    std::memmove(g_WriteBuffer, g_WriteBuffer + block, carried);
    std::memset(g_WriteBuffer + carried, 0, WRITE_BUFFER_SIZE - carried);
    g_nWriteBufferUsed = carried;
    return true;
}

// Everything received goes to the disk and is committed: the next attempt or
// the next run continues from the last byte that arrived.
bool FinishFile(TransferRecord& record, bool transferComplete)
{
    if (!record.file.IsOpen() && g_nWriteBufferUsed == 0 && !transferComplete)
        return true;  // nothing arrived: the local file stays as it was
    const bool written = FlushBuffer(record, false);
    std::memset(g_WriteBuffer, 0, WRITE_BUFFER_SIZE);
    g_nWriteBufferUsed = 0;
    if (!written)
        return false;
    if (!record.file.Commit())
        return FileFailed(record, "Cannot commit");
    if (!record.file.Close())
        return FileFailed(record, "Cannot close");
    return true;
}

std::int64_t LengthAnnounced(CURL* handle)
{
    curl_off_t length = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return length;
}

std::string Bytes(std::int64_t count)
{
    return std::to_string(count) + " bytes";
}

// A continued file may only grow by the very bytes that follow it, and no file
// beyond its published size. Anything else is refused before a byte is written.
bool CheckResponse(TransferRecord& record)
{
    record.bChecked = true;
    curl_easy_getinfo(record.handle, CURLINFO_RESPONSE_CODE, &record.nStatus);
    const std::int64_t length = LengthAnnounced(record.handle);
    std::int64_t whole = length;
    if (record.nStatus == 206) {
        if (record.llRangeStart < 0)
            return Refuse(record, AttemptEnd::Transient,
                          "The server sent only part of " + record.path +
                              "\n when the whole file was asked for");
        long long first = -1, last = -1, total = -1;
        const int fields =
            std::sscanf(record.strContentRange.c_str(), "bytes %lld-%lld/%lld", &first, &last, &total);
        if (fields < 2 || first != record.llRangeStart)
            return Refuse(record, AttemptEnd::Restart);
        whole = fields == 3 ? total : -1;
        record.bAppend = true;
    } else if (record.pHash) {
        record.pHash->Reset();  // the whole file: it replaces the local part
    }
    record.llAnnouncedSize = whole;
    if (record.llPublishedSize >= 0 && whole >= 0 && whole != record.llPublishedSize)
        return Refuse(record, AttemptEnd::Transient,
                      "The server announced " + Bytes(whole) + " for " + record.path +
                          "\n the publisher signed " + Bytes(record.llPublishedSize));
    record.llPosition = record.bAppend ? record.llRangeStart : 0;
    record.bAccepted = true;
    return true;
}

}  // namespace

void SetTransferTrace(bool on)
{
    s_bTransferTrace = on;
}

bool IsTransferTraceOn()
{
    return s_bTransferTrace;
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
    auto& record = *static_cast<TransferRecord*>(userdata);
    std::size_t bytes = size * count;
    if (!record.bChecked && !CheckResponse(record))
        return 0;
    if (!record.bAccepted)
        return 0;
    // A body longer than the published size ends at that byte: the host misbehaves.
    bool overflow = false;
    if (record.llPublishedSize >= 0 &&
        record.llPosition + static_cast<std::int64_t>(bytes) > record.llPublishedSize) {
        bytes = static_cast<std::size_t>(record.llPublishedSize - record.llPosition);
        overflow = true;
    }
    if (bytes > WRITE_BUFFER_SIZE) {  // larger than the whole buffer: straight to the file
        if (!FlushBuffer(record, false) || !WriteToFile(record, data, bytes))
            return 0;
    } else {
        if (g_nWriteBufferUsed + bytes > WRITE_BUFFER_SIZE && !FlushBuffer(record, true))
            return 0;
        AppendToBuffer(data, bytes);
    }
    record.llPosition += static_cast<std::int64_t>(bytes);
    if (overflow)
        return Refuse(record, AttemptEnd::Transient,
                      "The server sent more than the " + Bytes(record.llPublishedSize) + " of " +
                          record.path + "\n that the publisher signed"),
               0;
    return size * count;
}

std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* userdata)
{
    auto& record = *static_cast<TransferRecord*>(userdata);
    const std::size_t bytes = size * count;
    const std::string line(data, bytes);
    static constexpr char kContentRange[] = "content-range:";
    if (line.compare(0, 5, "HTTP/") == 0) {
        record.strContentRange.clear();  // a new response (after a redirect)
    } else if (line.size() > sizeof kContentRange - 1 &&
               strncasecmp(line.c_str(), kContentRange, sizeof kContentRange - 1) == 0) {
        const std::size_t begin = line.find_first_not_of(" \t", sizeof kContentRange - 1);
        const std::size_t end = line.find_last_not_of("\r\n");
        if (begin != std::string::npos && end >= begin)
            record.strContentRange = line.substr(begin, end - begin + 1);
    }
    return bytes;
}

int ProgressCallback(void* userdata, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    auto& record = *static_cast<TransferRecord*>(userdata);
    return ReportProgress(*record.surface, static_cast<double>(dltotal), static_cast<double>(dlnow)) ? 0 : 1;
}

AttemptEnd TransferOnce(CHttpSession& session, const std::string& url, TransferRecord& record)
{
    g_nWriteBufferUsed = 0;
    CURL* handle = session.Begin(url, ProgressCallback, &record);
    if (!handle)
        return AttemptEnd::Permanent;
    record.handle = handle;
    std::string range;
    if (record.llRangeStart >= 0) {
        range = std::to_string(record.llRangeStart) + "-" +
                (record.llRangeEnd >= 0 ? std::to_string(record.llRangeEnd) : "");
        curl_easy_setopt(handle, CURLOPT_RANGE, range.c_str());
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &record);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, HeaderCallback);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &record);

    const CURLcode result = curl_easy_perform(handle);
    if (result == CURLE_OK && !record.bChecked)
        CheckResponse(record);  // an empty body
    const HttpOutcome outcome = ReadOutcome(handle, result);
    record.nStatus = outcome.nStatus;
    record.llRetryAfter = outcome.llRetryAfter;
    record.handle = nullptr;

    const bool transferred = result == CURLE_OK && record.bAccepted;
    if (record.bAccepted && !FinishFile(record, transferred))
        return record.refusal;
    if (transferred) {
        if (record.llPublishedSize < 0 || record.llPosition == record.llPublishedSize)
            return AttemptEnd::Complete;
        record.strError = "The connection closed after " + Bytes(record.llPosition) + " of " + record.path;
        return AttemptEnd::Transient;
    }
    if (record.surface->IsStopRequested())
        return AttemptEnd::Stopped;
    if (record.bRefused) {
        if (record.strError.empty())
            record.strError = session.ErrorText(result);
        return record.refusal;
    }
    if (result == CURLE_HTTP_RETURNED_ERROR && record.nStatus == 416)
        return AttemptEnd::Restart;  // the local file is no prefix of the server's
    record.strError = session.ErrorText(result);
    return IsTransientFailure(result, record.nStatus) ? AttemptEnd::Transient : AttemptEnd::Permanent;
}
