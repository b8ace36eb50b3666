/*
 * Makes temporary folders, moves whole files to and from strings in binary, and generates
 * repeatable test data.
 */
#include "TestFiles.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

std::string MakeTempFolder(const char* tag)
{
    const char* base = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + tag + "-XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::error_code ignored;
    // The error can be ignored because a missing folder makes the open below fail, which the
    // return value reports.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the buffer, so a write that fails only now still shows in the stream state
    // checked next.
    out.close();
    return static_cast<bool>(out);
}

std::string RandomBytes(std::size_t size, unsigned seed)
{
    // splitmix64, eight bytes a step: quick also in the sanitizer builds, where the tests ask
    // for tens of megabytes.
    std::string bytes(size, '\0');
    std::uint64_t state = seed;
    for (std::size_t at = 0; at < size; at += sizeof state) {
        std::uint64_t z = state += 0x9E3779B97F4A7C15u;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        z ^= z >> 31;
        // The last step may be partial: for size 10, the second one starts at 8 and copies 2
        // bytes.
        std::memcpy(bytes.data() + at, &z, std::min(sizeof z, size - at));
    }
    return bytes;
}
