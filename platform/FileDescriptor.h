/*
 * Owns one descriptor, with a negative value meaning none: Reset closes the old one before taking
 * the next, and a move leaves -1 behind so only one object closes it.
 */
#pragma once
// A descriptor closed when it goes out of scope.
#include <unistd.h>

namespace platform {

struct CFileDescriptor {
    explicit CFileDescriptor(int descriptor)
        : fd(descriptor)
    {}
    ~CFileDescriptor() { Reset(-1); }
    void Reset(int descriptor)
    {
        if (fd >= 0)
            ::close(fd);
        fd = descriptor;
    }
    CFileDescriptor(CFileDescriptor&& other) noexcept
        : fd(other.fd)
    {
        other.fd = -1;
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int fd;
};

}  // namespace platform
