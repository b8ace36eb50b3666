#pragma once
#include <cstdint>

namespace platform {

// Milliseconds from the monotonic clock, wrapping at 2^32 like a 32-bit tick counter.
std::uint32_t GetTickCount();

}  // namespace platform
