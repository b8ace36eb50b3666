#pragma once
// One attempt at one file: the record its libcurl callbacks share, and the
// program-wide write buffer they fill. Bytes are gathered in the buffer and
// written in large blocks; whatever was received is written and committed
// before the attempt ends, however it ends.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CommitFile.h"
#include "HttpSession.h"

class CSha256;
class CStatusSurface;

constexpr std::size_t WRITE_BUFFER_SIZE = 0x4000000;  // 64 MiB

extern unsigned char g_WriteBuffer[WRITE_BUFFER_SIZE];
extern std::size_t g_nWriteBufferUsed;

enum class AttemptEnd {
    Complete,   // the file is whole on disk and committed
    Transient,  // may pass: the connection, a busy server, or a host that misbehaved
    Restart,    // the server cannot continue the local file: fetch it whole at once
    Permanent,  // another attempt would fail the same way
    Stopped,    // the user asked to stop
};

struct TransferRecord {
    // Set by the caller.
    CStatusSurface* surface = nullptr;
    std::string path;
    std::int64_t llRangeStart = -1;     // the first byte asked for; -1: the whole file
    std::int64_t llRangeEnd = -1;       // one past the last byte asked for; -1: to the end
    std::int64_t llPublishedSize = -1;  // never written beyond; -1: not published
    CSha256* pHash = nullptr;           // of the whole file, fed with what is written to it

    // Filled in by the attempt.
    CURL* handle = nullptr;
    platform::CCommitFile file;
    bool bChecked = false;   // the response has been looked at
    bool bAccepted = false;  // it continues the local file or replaces it
    bool bAppend = false;
    bool bOpened = false;                        // the local file was opened for writing
    std::int64_t llPosition = 0;                 // the file's length once the buffer is written
    AttemptEnd refusal = AttemptEnd::Transient;  // why a callback ended the transfer
    bool bRefused = false;
    std::string strContentRange;        // of the latest response
    std::string strError;               // one line on what went wrong, naming the file
    long nStatus = 0;                   // HTTP status of the response
    std::int64_t llRetryAfter = -1;     // seconds the server asked to wait; -1: none
    std::int64_t llAnnouncedSize = -1;  // the whole file's length as the server gave it
};

// Runs one GET of `url` into record.path through the session.
AttemptEnd TransferOnce(CHttpSession& session, const std::string& url, TransferRecord& record);

void AppendToBuffer(const void* data, std::size_t count);
std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* record);
std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* record);
int ProgressCallback(void* record, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                     curl_off_t ulnow);

// libcurl's transfer trace on stderr; off unless the user asks for it.
void SetTransferTrace(bool on);
bool IsTransferTraceOn();
// What every request names itself: the program and its version.
const char* UserAgent();
