#pragma once
// One gibibyte, the unit of the free-space rules.
#include <cstdint>

inline constexpr std::uint64_t GiB = std::uint64_t(1) << 30;
