#pragma once
// A file stream whose flush also commits the data to the disk. Every write is
// checked: a short or failed write is an error with the system's reason.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class CCommitFile {
public:
    CCommitFile() = default;
    ~CCommitFile();
    CCommitFile(const CCommitFile&) = delete;
    CCommitFile& operator=(const CCommitFile&) = delete;

    // mode "wbc": a new file in place of any regular file of that name; "a+bc": append, creating the file.
    // Only a regular file is opened: a symbolic link at the path fails the open (ELOOP) and its
    // target stays untouched, a folder fails with EISDIR, a pipe or the like with ENXIO, at once.
    bool Open(const std::string& path, const char* mode);
    // The same for the file `name` inside the folder held by `dirFd`.
    bool OpenAt(int dirFd, const std::string& name, const char* mode);
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // Where the next write lands.
    std::int64_t Offset() const { return m_llOffset; }
    // Buffers of whole pages of this size copy into the page cache the fastest.
    static constexpr std::size_t kBlockAlignment = 4096;
    // Writes all bytes or fails; the file keeps what reached it before a failure.
    bool Write(const void* data, std::size_t size);
    // Asks the disk to start writing back what the last Write added, without waiting.
    void StartWriteback();
    // Sets aside room for exactly `length` more bytes after the current end without changing
    // the file's length, giving back what was set aside beyond that before; quietly does
    // nothing where the file system cannot. Close gives back what was set aside beyond the
    // data written.
    void Reserve(std::int64_t length);
    // Gives back now what was set aside beyond the file's length (Close does it too). Whoever
    // writes the file through another descriptor must not write meanwhile: the file is cut at
    // the length it has.
    void GiveBackReserve();
    // Flushes and commits everything written so far to the disk.
    bool Commit();
    bool Close();
    // errno of the last failure, and its text.
    int Error() const { return m_nError; }
    std::string ErrorText() const;

private:
    bool Fail();

    int m_fd = -1;
    int m_nError = 0;
    std::int64_t m_llOffset = 0;  // end of the data written so far
    std::int64_t m_llLastWriteStart = 0;
    bool m_bReserved = false;  // blocks may lie beyond the file's length
};

}  // namespace platform
