#pragma once
// An exclusive lock on a folder, held by this process until released. The
// system drops it when the process ends in any way, so a killed copy leaves
// no stale lock behind. Nothing is created inside the folder.
#include <string>

namespace platform {

class CFolderLock {
public:
    CFolderLock() = default;
    ~CFolderLock();
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;

    enum class Result { Locked, Busy, Failed };
    // Busy: another holder has the folder; Failed: it cannot be opened (see ErrorText).
    Result Lock(const std::string& folder);
    void Release();
    bool IsLocked() const { return m_fd >= 0; }
    // The locked folder, held open (without following a link) while locked.
    int Fd() const { return m_fd; }
    std::string ErrorText() const;

private:
    int m_fd = -1;
    int m_nError = 0;
};

}  // namespace platform
