#pragma once
// The description file's INI text, parsed once in memory and never written
// back: case-insensitive names, trimmed and unquoted values, only the first of
// duplicate sections and keys counts, lines without '=' ignored.
#include <map>
#include <optional>
#include <string>

class CIniText {
public:
    explicit CIniText(const std::string& text);

    // The value of key in section, trimmed; nullopt when the section or key is absent.
    std::optional<std::string> Get(const std::string& section, const std::string& key) const;

private:
    // Keyed by IniNameKey of the section and key names.
    std::map<std::string, std::map<std::string, std::string>> m_sections;
};
