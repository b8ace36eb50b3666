// Build step: turns the translator's file (.ts) into a C++ header holding every finished
// translation, so programs without Qt read the same English as the window.
// Usage: english-table IN.ts OUT.h
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The text between <tag ...> and </tag> from `from` on; npos in `from` when there is none.
std::string Element(const std::string& xml, const std::string& tag, std::size_t& from,
                    std::string* attributes)
{
    // Only the start of the tag is matched, so that attributes may follow the name. Starting at
    // npos finds nothing, so a failed search makes the ones after it with the same position fail
    // too.
    const std::size_t open = xml.find("<" + tag, from);
    const std::size_t openEnd = open == std::string::npos ? open : xml.find('>', open);
    const std::size_t close = openEnd == std::string::npos ? openEnd : xml.find("</" + tag + ">", openEnd);
    if (close == std::string::npos) {
        from = std::string::npos;
        return "";
    }
    // For <translation type="unfinished"> this yields the 18 characters between the tag name and
    // '>', leading space included.
    if (attributes)
        *attributes = xml.substr(open + tag.size() + 1, openEnd - open - tag.size() - 1);
    // Moves past "</", the tag name and ">", so the next call finds the following element.
    from = close + tag.size() + 3;
    return xml.substr(openEnd + 1, close - openEnd - 1);
}

std::string Unescaped(const std::string& text)
{
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    std::string out;
    // One pass from left to right, never looking at its own output again: "&amp;lt;" becomes
    // "&lt;" and not "<". An '&' that begins none of the five entities is copied as it stands.
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, character] : kEntities)
            if (text.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                out += character;
                i += std::char_traits<char>::length(entity);
                replaced = true;
                break;
            }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

// Builds a C++ string literal. Quotes and backslashes get a backslash, and a line break becomes \n
// because an ordinary literal cannot span lines; other bytes, UTF-8 included, pass unchanged.
std::string Literal(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: english-table IN.ts OUT.h\n", stderr);
        return 64;
    }
    std::ifstream in(argv[1]);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string xml = buffer.str();
    // A file that cannot be opened and an empty one both end here, before the output is touched,
    // so an existing header survives.
    if (!in || xml.empty()) {
        std::fprintf(stderr, "english-table: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream table;
    table << "#pragma once\n// Made from " << argv[1] << " by english-table; not edited by hand.\n\n"
          << "struct EnglishText {\n    const char* context;\n    const char* source;\n"
          << "    const char* translation;\n};\n\ninline constexpr EnglishText kEnglishTexts[] = {\n";
    for (std::size_t at = 0; at != std::string::npos;) {
        const std::string context = Element(xml, "context", at, nullptr);
        if (at == std::string::npos)
            break;
        // Messages are searched inside their own context's text, so each one is written with the
        // right context name. A context without a name sets this to npos and its messages are
        // skipped.
        std::size_t inside = 0;
        const std::string name = Unescaped(Element(context, "name", inside, nullptr));
        while (inside != std::string::npos) {
            const std::string message = Element(context, "message", inside, nullptr);
            if (inside == std::string::npos)
                break;
            // Source must be read before translation, since the second search starts where the
            // first ended. If either is missing, this ends as npos and the one test below covers
            // both.
            std::size_t part = 0;
            const std::string source = Unescaped(Element(message, "source", part, nullptr));
            std::string attributes;
            const std::string translation = Unescaped(Element(message, "translation", part, &attributes));
            // Unfinished or obsolete entries are not shown by the window either.
            if (part == std::string::npos || translation.empty() ||
                attributes.find("type=") != std::string::npos)
                continue;
            table << "    {" << Literal(name) << ", " << Literal(source) << ", " << Literal(translation)
                  << "},\n";
        }
    }
    table << "};\n";
    // Opened only once the whole table is in memory, because opening truncates the old header.
    std::ofstream out(argv[2], std::ios::trunc);
    out << table.str();
    return out ? 0 : 1;
}
