/*
 * The constructor walks the text once, filing each key under the section last opened, and Get is
 * then two map lookups; both must fold names through IniNameKey or nothing matches.
 */
#include "IniText.h"

#include "IniLine.h"

CIniText::CIniText(const std::string& text)
{
    std::map<std::string, std::string>* section = nullptr;  // null: keys are not read
    for (size_t start = 0, index = 0; start < text.size(); ++index) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const platform::IniLine line = platform::ParseIniLine(text.substr(start, end - start), index == 0);
        // For "a\n" this gives 2, the size, so no empty last line is parsed; without the '\n' it
        // is size + 1, which also ends the loop.
        start = end + 1;
        if (line.kind == platform::IniLineKind::Section) {
            // The reader stops at the first section of a name; later ones are invisible.
            const auto [it, added] = m_sections.try_emplace(platform::IniNameKey(line.name));
            // Map entries never move, so the pointer survives later insertions.
            section = added ? &it->second : nullptr;
        } else if (line.kind == platform::IniLineKind::Key && section) {
            // With "a=1" then "a=2", try_emplace keeps 1.
            section->try_emplace(platform::IniNameKey(line.name), line.value);
        }
    }
}

std::optional<std::string> CIniText::Get(const std::string& section, const std::string& key) const
{
    const auto s = m_sections.find(platform::IniNameKey(platform::TrimIni(section)));
    if (s == m_sections.end())
        return std::nullopt;
    const auto k = s->second.find(platform::IniNameKey(platform::TrimIni(key)));
    if (k == s->second.end())
        return std::nullopt;
    return k->second;
}
