#include "TickCount.h"

#include <time.h>

namespace platform {

std::uint32_t GetTickCount()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t ms =
        static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);  // wraps every 49.7 days, as callers expect
}

}  // namespace platform
