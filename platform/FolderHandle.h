#pragma once
// A folder opened once and held: everything inside it is reached relative to
// the descriptor, so a folder swapped or renamed under its name later is never
// entered. Links are not followed when opening.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

class CFolderHandle {
public:
    CFolderHandle() = default;
    ~CFolderHandle();
    CFolderHandle(const CFolderHandle&) = delete;
    CFolderHandle& operator=(const CFolderHandle&) = delete;

    // The folder at `path` (relative to the working folder unless absolute).
    bool Open(const std::string& path);
    // The folder `name` inside the one held by `parentFd`.
    bool OpenAt(int parentFd, const std::string& name);
    // Creates `name` inside `parentFd` unless it exists, then opens it.
    bool CreateAt(int parentFd, const std::string& name);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

    // `name` inside `parentFd` (AT_FDCWD for a path) still leads to this very
    // folder: same device and inode, no link in its place.
    bool IsStillAt(int parentFd, const std::string& name) const;
    // Bytes the user may still write on the folder's file system; nullopt when it cannot tell.
    std::optional<std::int64_t> FreeBytes() const;

    int Error() const { return m_nError; }
    std::string ErrorText() const;

private:
    int m_fd = -1;
    int m_nError = 0;
};

// Descriptor-based identity check for a folder held elsewhere (e.g. a lock).
bool IsSameFolderAt(int heldFd, int parentFd, const std::string& name);

}  // namespace platform
