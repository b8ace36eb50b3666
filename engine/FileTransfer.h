#pragma once
// One file of a package in transfer: its own libcurl handle, its share of
// the write memory, its resume and hash state, and what its last attempt
// brought. Bytes gather in the buffer and go to the file in large aligned
// blocks, at least every second, and are committed every few seconds and
// whenever an attempt ends, however it ends. Nothing here talks to the user:
// an attempt ends with a value the caller acts on.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <curl/curl.h>

#include "CommitFile.h"
#include "PackageFile.h"
#include "Sha256.h"

class CRateBudget;
class CStatusSurface;

// The write memory of all transfers of a run together, as one transfer had it before.
constexpr std::size_t WRITE_BUFFER_SIZE = 0x4000000;  // 64 MiB
// One transfer's share is a whole number of blocks and no larger than this:
// what arrived reaches the file every quarter MiB, so a killed run loses
// little, and direct writes of this size keep a fast link as fast as before.
constexpr std::size_t kMaxTransferBuffer = 0x40000;  // 256 KiB

enum class AttemptEnd {
    Complete,      // the file is whole on disk and committed
    SizeKnown,     // only the file's length was asked: the next attempt transfers
    Transient,     // may pass: the connection, a server error, a host that misbehaved
    Busy,          // 503 / 429
    Refused,       // the connection was refused or reset
    Missing,       // this host has no such file
    Restart,       // the server cannot continue the local file: fetch it whole at once
    Permanent,     // another attempt would fail the same way
    CreateFailed,  // the local file cannot be opened for writing
    WriteFailed,   // the disk refused bytes (full, a size limit)
    Stopped,       // the user asked to stop
};

class CFileTransfer {
public:
    // `share` (may be null) holds the connections the run's handles use together.
    CFileTransfer(const PackageFile& file, int dirFd, bool resume, const CStatusSurface& surface,
                  CURLSH* share);
    ~CFileTransfer();
    CFileTransfer(const CFileTransfer&) = delete;
    CFileTransfer& operator=(const CFileTransfer&) = delete;

    enum class Begin { Started, Complete, Failed };
    // Sets up the next attempt from `url` with a write buffer of `bufferSize`
    // bytes (a multiple of the block size). Started: Handle() is ready to run;
    // Complete: the local file is whole already; Failed: see LastEnd().
    Begin BeginAttempt(const std::string& url, std::size_t bufferSize);
    CURL* Handle() const { return m_handle; }
    // After libcurl ended the request: writes and commits what arrived.
    AttemptEnd EndAttempt(CURLcode result);
    // Writes what has gathered once a second has passed since the last write.
    void WriteIfDue(std::chrono::steady_clock::time_point now);
    // The run's rate cap: a write beyond it pauses the transfer until Resume.
    void SetRateBudget(CRateBudget* budget) { m_pBudget = budget; }
    bool IsPaused() const { return m_bPaused; }
    void Resume();

    const PackageFile& File() const { return m_file; }
    // The file's bytes so far, written or still gathered.
    std::int64_t Received() const { return m_llPosition; }
    // The whole file's length as far as it is known; -1: not known.
    std::int64_t KnownSize() const { return m_llKnownSize; }
    // Bytes the last attempt added to the file.
    std::int64_t Added() const { return m_llAdded; }
    // The file is whole and its hash, where one is published, matched.
    bool HashMatches();
    // After a copy that failed its hash: the next attempt fetches the file whole.
    void DiscardLocal();
    const std::string& ErrorText() const { return m_strError; }
    std::int64_t RetryAfter() const { return m_llRetryAfter; }

private:
    bool Refuse(AttemptEnd end, std::string error = {});
    bool CheckResponse();
    bool OpenFile();
    bool WriteToFile(const void* data, std::size_t size);
    bool FlushBuffer(bool carryTail);
    bool FinishFile(bool transferComplete);
    bool HashLocalPart(std::int64_t size);
    std::int64_t LocalLength() const;
    void ReleaseBuffer();

    static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnSizeBody(char* data, std::size_t size, std::size_t count, void* self);
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    PackageFile m_file;
    int m_nDirFd;
    const CStatusSurface& m_surface;
    CURLSH* m_share;
    CRateBudget* m_pBudget = nullptr;
    bool m_bPaused = false;
    CURL* m_handle = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    std::string m_strUrl;
    std::string m_strRange;

    // From one attempt to the next.
    bool m_bWhole;                 // the local file is not to be continued
    std::int64_t m_llKnownSize;    // the whole file's length; -1: not known yet
    CSha256 m_hash;                // of the local file's first m_llHashed bytes
    std::int64_t m_llHashed = -1;  // -1: the hash covers nothing known
    bool m_bComplete = false;

    // Of the running attempt.
    bool m_bSizeQuery = false;
    bool m_bBodyStarted = false;
    unsigned char* m_pBuffer = nullptr;
    std::size_t m_nBufferSize = 0;
    std::size_t m_nBufferUsed = 0;
    platform::CCommitFile m_out;
    std::int64_t m_llRangeStart = -1;  // the first byte asked for; -1: the whole file
    bool m_bChecked = false;
    bool m_bAccepted = false;
    bool m_bAppend = false;
    bool m_bOpened = false;
    bool m_bRefused = false;
    AttemptEnd m_refusal = AttemptEnd::Transient;
    std::int64_t m_llPosition = 0;  // the file's length once the buffer is written
    std::int64_t m_llAttemptStart = 0;
    std::int64_t m_llAdded = 0;
    std::int64_t m_llAnnouncedSize = -1;
    std::string m_strContentRange;
    std::string m_strError;
    long m_nStatus = 0;
    std::int64_t m_llRetryAfter = -1;
    std::chrono::steady_clock::time_point m_lastWrite;
    std::chrono::steady_clock::time_point m_lastCommit;
};

// libcurl's transfer trace on stderr; off unless the user asks for it.
void SetTransferTrace(bool on);
bool IsTransferTraceOn();
// What every request names itself: the program and its version.
const char* UserAgent();
