#pragma once
// A descriptor closed when it goes out of scope.
#include <unistd.h>

namespace platform {

struct CFileDescriptor {
    explicit CFileDescriptor(int descriptor)
        : fd(descriptor)
    {}
    ~CFileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int fd;
};

}  // namespace platform
