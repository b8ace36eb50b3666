#pragma once
// One file of a package in transfer: its own libcurl handle, its resume state,
// and what its last attempt brought. The bytes go through the piece's writer
// (CPieceWriter), which writes, hashes and commits them on the run's disk
// threads: at least every second, committed every few seconds and whenever an
// attempt ends, however it ends. Nothing here talks to the user: an attempt
// ends with a value the caller acts on.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "DiskWriter.h"
#include "PackageFile.h"
#include "PieceWriter.h"
#include "RequestClass.h"

class CHttpSession;
class CRateBudget;
class CStatusSurface;

// A piece of a file that starts beyond its first byte waits in a file of its own beside it,
// named after the offset of its first byte, until the file reaches that offset.
std::string SidePieceName(const std::string& localName, std::int64_t origin);
// The side pieces in the folder: their offsets, by the name of the file they belong to.
std::map<std::string, std::vector<std::int64_t>> SidePiecesIn(int dirFd);

class CFileTransfer {
public:
    // `session` (may be null) holds the connections the run's handles use together; `disk` writes
    // the bytes. `origin` > 0: the transfer fetches the file's bytes from that offset on into its
    // side file.
    CFileTransfer(const PackageFile& file, int dirFd, bool resume, const CStatusSurface& surface,
                  CHttpSession* session, CDiskWriter& disk, std::int64_t origin = 0,
                  std::optional<std::size_t> writerLane = {});
    ~CFileTransfer();
    CFileTransfer(const CFileTransfer&) = delete;
    CFileTransfer& operator=(const CFileTransfer&) = delete;

    enum class Begin { Started, Complete, Failed };
    // Sets up the next attempt from `url` with a write buffer of `bufferSize`
    // bytes. Started: Handle() is ready to run; Complete: the piece is whole on
    // disk already; Failed: see ErrorText().
    Begin BeginAttempt(const std::string& url, std::size_t bufferSize);
    CURL* Handle() const { return m_handle; }
    // After libcurl ended the request: what arrived is written (and committed in the background).
    AttemptEnd EndAttempt(CURLcode result);
    // Hands what has gathered to the disk once a second has passed since the last time.
    void WriteIfDue(std::chrono::steady_clock::time_point now);
    // The run's rate cap: a write beyond it pauses the transfer until Resume, as does a write
    // the write memory has no room for.
    void SetRateBudget(CRateBudget* budget) { m_pBudget = budget; }
    bool IsPaused() const { return m_bPaused; }
    // A paused transfer may go on: the room or the budget it waited for is there.
    bool MayResume(std::chrono::steady_clock::time_point now);
    void Resume();
    // Every byte of the piece is on disk and committed, and its file closed.
    bool IsKept() const { return m_writer.Kept(); }
    // A failure of the background writes or commits becomes the transfer's error (ErrorText,
    // SystemError, FailedPath); false when there is none.
    bool NoteWriteFailure();
    // The file is done with (whole, or its run ended): its connection handle goes, and its file
    // closes (committed in the background).
    void ReleaseHandle();

    const PackageFile& File() const { return m_file; }
    // The write thread of the piece; the other pieces of the file write on it too.
    std::size_t WriterLane() const { return m_writer.Lane(); }
    // The first byte after the piece (the file's size unless split).
    std::int64_t End() const { return m_llEnd >= 0 ? m_llEnd : m_llKnownSize; }
    // The piece ends at `end` from now on, also while it runs (`end` beyond what arrived; -1 or the
    // file's size: at its end). The room its file set aside shrinks with it, so the piece split
    // off can set aside the same bytes.
    void SetEnd(std::int64_t end);
    // Each request asks for at most this many bytes of the piece (0: all of it); the next one goes on.
    void SetWindow(std::int64_t bytes) { m_llWindow = bytes; }
    // The first byte the running request does not bring (the piece's end when it asks for all).
    std::int64_t RequestEnd() const { return m_attempt.llRangeEnd >= 0 ? m_attempt.llRangeEnd : End(); }
    // The offset in the file up to which the piece's bytes have arrived, written or still gathered.
    std::int64_t Received() const { return m_llPosition; }
    // The piece's bytes so far.
    std::int64_t Held() const { return m_llPosition - m_llOrigin; }
    // The whole file's length as far as it is known; -1: not known.
    std::int64_t KnownSize() const { return m_llKnownSize; }
    // Bytes that arrived from hosts for this piece, every attempt together.
    std::int64_t Arrived() const { return m_llArrived; }
    // Bytes the last attempt added.
    std::int64_t Added() const { return m_attempt.llPosition - m_attempt.llStart; }
    // Appends the side piece that starts where this piece has arrived (its bytes from there on),
    // feeding the hash in order; the side file goes. This piece then ends where that one did.
    bool Absorb(CFileTransfer& side);
    // The side file and what is known of it go (its range is fetched by the piece before it).
    void DiscardSide();
    // The file is whole and its hash, where one is published, matched.
    bool HashMatches();
    // After a copy that failed its hash: the next attempt fetches the file whole.
    void DiscardLocal();
    const std::string& ErrorText() const { return m_strError; }
    // After CreateFailed, WriteFailed or a failed Absorb or BeginAttempt: the system's errno for
    // the local file (0: none), and the path of the entry it concerned (the file or a side file).
    int SystemError() const { return m_nSystemError; }
    const std::string& FailedPath() const { return m_strFailedPath; }
    std::int64_t RetryAfter() const { return m_attempt.llRetryAfter; }

private:
    bool Refuse(AttemptEnd end, std::string error = {});
    // Records the system's reason of a failure on the local file of the piece from `origin`.
    void LocalFailure(int error, std::int64_t origin);
    // The writer failed: the attempt ends with its value.
    bool RefuseWrite();
    bool CheckResponse();
    bool OpenFile();
    bool FinishFile(bool transferComplete, bool goesOn);
    std::int64_t LocalLength() const;

    static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnSizeBody(char* data, std::size_t size, std::size_t count, void* self);
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    PackageFile m_file;
    int m_nDirFd;
    std::string m_strLocalName;  // the file itself, or the side piece's file
    const CStatusSurface& m_surface;
    CHttpSession* m_pSession;
    CRateBudget* m_pBudget = nullptr;
    bool m_bPaused = false;
    bool m_bWaitsForRoom = false;  // paused for the write memory, not the budget
    CURL* m_handle = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    std::string m_strUrl;
    std::string m_strRange;

    // From one attempt to the next.
    std::int64_t m_llOrigin;
    std::int64_t m_llEnd = -1;  // -1: the end of the file
    std::int64_t m_llWindow = 0;
    bool m_bWhole;                // the local file is not to be continued
    bool m_bHeadRefused = false;  // the host answered HEAD with 405 or 501
    std::int64_t m_llKnownSize;   // the whole file's length; -1: not known yet
    bool m_bComplete = false;
    std::int64_t m_llPosition = 0;  // the piece's end in the file once the buffer is written
    std::int64_t m_llArrived = 0;
    std::string m_strError;
    int m_nSystemError = 0;
    std::string m_strFailedPath;

    // Of the running attempt; a new one starts from a fresh record.
    struct Attempt {
        bool bSizeQuery = false;
        bool bBodyStarted = false;  // of a size query's GET
        bool bChecked = false;
        bool bAccepted = false;
        bool bAppend = false;
        bool bOpened = false;
        bool bRefused = false;
        bool bReachedEnd = false;  // the piece's end arrived inside the response
        AttemptEnd refusal = AttemptEnd::Transient;
        std::int64_t llRangeStart = -1;  // the first byte asked for; -1: the whole file
        std::int64_t llRangeEnd = -1;    // the first byte not asked for; -1: to the end
        std::int64_t llStart = 0;        // the position when it began
        std::int64_t llPosition = 0;     // and when it ended
        std::int64_t llAnnouncedSize = -1;
        std::int64_t llRetryAfter = -1;
        long nSystemError = 0;
        long nStatus = 0;
        std::string strContentRange;
    };
    Attempt m_attempt;
    CPieceWriter m_writer;  // the file's bytes and its hash, from one attempt to the next
};
