/*
 * Formats the numbered part names and screens file names for separators, control characters and
 * dot names.
 */
#include "PackageNames.h"

#include <cstdio>

const char kInstallInfoName[] = "InstallDownInfo.ini";

std::string PartName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "Data.7z.%03d", i);
    return name;
}

bool IsPlainFileName(const std::string& name)
{
    constexpr std::size_t kMaxLength = 199;
    if (name.empty() || name.size() > kMaxLength || name == "." || name == "..")
        return false;
    for (const char ch : name) {
        // Plain char may be signed: without the cast, UTF-8 bytes from 0x80 up would be negative
        // and count as control characters.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}
