#pragma once
// The bytes of one piece of a file (the file itself from its first byte, or a side piece from its
// offset) on their way to the disk, whatever source brought them. The source's thread only copies
// bytes into a buffer; full buffers, the writes, the hash and the commits are the run's
// CDiskWriter's, in the order they were handed over, so the hash is fed in order. A failure is a
// value naming the file. Every byte handed over is committed within the commit interval and when
// the piece closes; Kept() says when all of it is.
//
// All calls come from one thread (the source's); Settle() is where it meets the writer: after it,
// what was handed over is written and Hashed()/FinalHex() may be read.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "RequestClass.h"
#include "Sha256.h"

class CDiskWriter;
namespace platform {
class CCommitFile;
}

class CPieceWriter {
public:
    using Clock = std::chrono::steady_clock;
    // What went wrong: CreateFailed (the file cannot be opened for writing) or WriteFailed (the
    // disk refused bytes, a commit, or a read of the file's own bytes or of a side file's), the
    // system's errno, the path of the file concerned and the text for the user.
    struct Failure {
        AttemptEnd end = AttemptEnd::WriteFailed;
        int nError = 0;
        std::string strPath;
        std::string strText;
    };

    // The piece's file `name` in the folder held by `dirFd`; `path` names it in failures.
    // `hashing`: the piece starts at the file's first byte and its SHA-256 is kept.
    // `lane`: the write thread of another piece of the same file, so that what one piece gives back
    // of its reservation is given back before the other reserves it (a tight disk has room once).
    CPieceWriter(CDiskWriter& disk, int dirFd, std::string name, std::string path, bool hashing,
                 std::optional<std::size_t> lane = {});
    std::size_t Lane() const { return m_nLane; }
    // Closes the piece and waits for its writes and commits.
    ~CPieceWriter();
    CPieceWriter(const CPieceWriter&) = delete;
    CPieceWriter& operator=(const CPieceWriter&) = delete;

    // Bytes gather in buffers of this size (the run's share of the write memory) before a write.
    void SetBufferSize(std::size_t size);
    // Opens the file for the bytes that follow: appended to what it holds (the hash takes in what
    // it does not cover yet, read from the file) or in place of it. Room is set aside up to
    // `length` bytes of file where the file system allows.
    void Open(bool append, std::int64_t length);
    bool IsOpen() const { return m_bOpen; }
    // The piece's file ends at `length` from now on: the room set aside follows.
    void SetLength(std::int64_t length);
    // Whether `size` more bytes fit in the write memory now; when not, the disk writer's waker
    // is called once they do.
    bool HasRoom(std::size_t size);
    // Takes the bytes; false once the piece has failed (see Failed()).
    bool Append(const void* data, std::size_t size);
    // Appends the bytes of the file `name` (beside this one, `path` in failures) from offset
    // `from` to `to`, read on the writer's thread.
    void AppendFrom(const std::string& name, std::int64_t from, std::int64_t to, const std::string& path);
    // Hands what gathered to the disk once a second has passed since the last hand-over, and
    // commits once the commit interval has passed since the last commit.
    void WriteIfDue(Clock::time_point now);
    // Hands what gathered to the disk now.
    void HandOver();
    // Hands over what gathered, then the file is committed and closed in the background;
    // `afterCommit`, when given, runs on the writer's thread once that commit succeeded.
    void Close(std::function<void()> afterCommit = {});
    // The first `length` bytes on disk go into the hash where it does not cover them (a file
    // found whole).
    void HashExisting(std::int64_t length);
    // The hash covers nothing from now on.
    void ForgetHash();
    // Waits until every write handed over has ended (commits may still run); false on a failure.
    bool Settle();
    // Every byte handed over is written and committed, and the file closed, without a failure.
    bool Kept() const;
    std::optional<Failure> Failed() const;
    // After Settle: how many bytes from the file's start the hash covers (-1: none known), and
    // its digest (which starts the hash afresh).
    std::int64_t Hashed() const { return m_llHashed; }
    std::string FinalHex() { return m_hash.FinalHex(); }

private:
    void Post(std::function<void()> job);
    void PostCommit(std::function<void()> job);
    void Fail(AttemptEnd end, int error, const std::string& path, std::string text);
    void ReadFailed(const std::string& path);  // with errno
    void CommitFailed(const char* what, int error);
    bool HashPrefix(std::int64_t length);
    bool Write(const unsigned char* data, std::size_t size);
    unsigned char* TakeFill(bool force);

    CDiskWriter& m_disk;
    const std::size_t m_nLane;  // the write thread of this piece
    const int m_nDirFd;
    const std::string m_strName;
    const std::string m_strPath;
    const bool m_bHashing;

    // The source's side.
    std::size_t m_nBufferSize;
    unsigned char* m_pFill = nullptr;
    std::size_t m_nFill = 0;
    unsigned char* m_pSpare = nullptr;  // taken by HasRoom for the next fill
    bool m_bOpen = false;
    bool m_bUncommitted = false;  // bytes handed over since the last commit
    Clock::time_point m_lastHandOver;
    Clock::time_point m_lastCommit;

    // The writer thread's side (the source's between a Settle and the next call).
    std::shared_ptr<platform::CCommitFile> m_pOut;
    CSha256 m_hash;
    std::int64_t m_llHashed = -1;

    // Shared, under the disk writer's mutex.
    int m_nWrites = 0;   // write jobs handed over and not ended
    int m_nCommits = 0;  // commit jobs likewise
    std::optional<Failure> m_failure;
    std::atomic<bool> m_bFailed{false};
};

// Why a local file's open failed, for the error's text: what stands at its name, or the system's
// reason.
std::string OpenFailure(int error);
