#pragma once
// Private-profile (INI) access with the Windows semantics the description
// file relies on: case-insensitive section and key names, trimmed values,
// surrounding quotes removed, the first of duplicate keys wins, and writes
// that create file, section or key while keeping every other line.
#include <string>

namespace platform {

// Value of [section] key, or `def` when the file, section or key is missing.
// A key that is present with an empty value yields "" (not the default).
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& file);

// The key's value read as a signed decimal integer (leading digits only,
// 0 for text without them); `def` when the key is missing or empty.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                         const std::string& file);

// Sets [section] key=value, creating the file, the section or the key as
// needed; every other line stays byte for byte. The file is replaced in one
// step (temporary file + rename). Returns false when the file cannot be read
// or written, and for names or values that would not read back as written
// (line breaks, an empty key, a key with '=' or starting with ';' or '[').
bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& file);

}  // namespace platform
