/*
 * Classifies one INI line by its first character after trimming, then by whether it contains '='.
 * Nothing is kept between calls, so the caller has to say which line is the first.
 */
#include "IniLine.h"

namespace platform {
namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string Unquote(const std::string& v)
{
    // The length check keeps a lone quote as it is; only one matching outer pair is removed.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

std::string TrimIni(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b]))
        ++b;
    while (e > b && IsSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string IniNameKey(const std::string& name)
{
    std::string key = name;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

IniLine ParseIniLine(const std::string& raw, bool firstLine)
{
    std::string text = raw;
    if (firstLine && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    const std::string t = TrimIni(text);
    IniLine p;
    if (t.empty()) {
        p.kind = IniLineKind::Blank;
    } else if (t[0] == ';') {
        p.kind = IniLineKind::Comment;
    } else if (t[0] == '[' && t.rfind(']') != std::string::npos) {
        p.kind = IniLineKind::Section;
        p.name = TrimIni(t.substr(1, t.rfind(']') - 1));
    } else if (size_t eq = t.find('='); eq != std::string::npos) {
        p.name = TrimIni(t.substr(0, eq));
        p.value = Unquote(TrimIni(t.substr(eq + 1)));
        p.kind = p.name.empty() ? IniLineKind::Other : IniLineKind::Key;
    }
    return p;
}

}  // namespace platform
