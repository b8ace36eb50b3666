#pragma once
// How one line of an INI text reads, for the in-memory description reader.
#include <string>

namespace platform {

enum class IniLineKind { Blank, Comment, Section, Key, Other };

struct IniLine {
    IniLineKind kind = IniLineKind::Other;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed and unquoted
};

// `text` is the line without its "\n"; a UTF-8 byte order mark is skipped on
// the first line of a file.
IniLine ParseIniLine(const std::string& text, bool firstLine);

// Without surrounding blanks (space, tab, CR, VT, FF).
std::string TrimIni(const std::string& s);

// Section and key names compare ASCII case-insensitively: two names are the
// same when their keys (ASCII lower case) are equal.
std::string IniNameKey(const std::string& name);

}  // namespace platform
