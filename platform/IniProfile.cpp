#include "IniProfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "IniLine.h"

namespace platform {
namespace {

// One line of the file as stored: `eol` is "\n", "\r\n" or "" (last line),
// so joining text + eol of every line gives back the file byte for byte.
struct Line {
    std::string text;
    std::string eol;
};

// Where a [section] key lives in the file; npos for what is missing.
struct Location {
    static constexpr size_t npos = static_cast<size_t>(-1);
    size_t section = npos;     // the header line of the first matching section
    size_t sectionEnd = npos;  // one past its last line
    size_t key = npos;         // the first matching key line in it
};

std::vector<Line> SplitLines(const std::string& content)
{
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t nl = content.find('\n', pos);
        if (nl == std::string::npos) {
            lines.push_back({content.substr(pos), ""});
            break;
        }
        size_t end = (nl > pos && content[nl - 1] == '\r') ? nl - 1 : nl;
        lines.push_back({content.substr(pos, end - pos), content.substr(end, nl + 1 - end)});
        pos = nl + 1;
    }
    return lines;
}

Location Find(const std::vector<Line>& lines, const std::string& section, const std::string& key)
{
    const std::string sectionKey = IniNameKey(section), keyKey = IniNameKey(key);
    Location loc;
    for (size_t i = 0; i < lines.size(); ++i) {
        IniLine p = ParseIniLine(lines[i].text, i == 0);
        if (p.kind == IniLineKind::Section) {
            if (loc.section != Location::npos) {
                loc.sectionEnd = i;
                break;
            }
            if (IniNameKey(p.name) == sectionKey)
                loc.section = i;
        } else if (p.kind == IniLineKind::Key && loc.section != Location::npos && loc.key == Location::npos &&
                   IniNameKey(p.name) == keyKey) {
            loc.key = i;
        }
    }
    if (loc.section != Location::npos && loc.sectionEnd == Location::npos)
        loc.sectionEnd = lines.size();
    return loc;
}

// Whole file into `content`; a missing file reads as empty with `exists` false.
bool ReadFile(const std::string& file, std::string& content, bool& exists)
{
    content.clear();
    exists = false;
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return errno == ENOENT;
    exists = true;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        content.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Replaces `path` by `content` in one step: readers see the old or the new
// file, never a half-written one, and a crash leaves the old file intact.
bool ReplaceFile(const std::string& path, const std::string& content)
{
    std::string target = path;
    struct stat st {};
    bool existed = ::lstat(path.c_str(), &st) == 0;
    if (existed && S_ISLNK(st.st_mode)) {
        // Rewrite the file the link points to and keep the link itself.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
        existed = ::stat(target.c_str(), &st) == 0;
    }
    const std::string folder = FolderOf(target);
    std::string temp;
    int fd = -1;
    for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // Uniqueness comes from O_EXCL; the name only has to differ per try.
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, "%ld-%lx-%u", static_cast<long>(::getpid()),
                      static_cast<unsigned long>(now.tv_nsec), attempt);
        temp = folder + "/.ini-" + suffix + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, content);
    if (ok && existed)
        ok = ::fchmod(fd, st.st_mode & 07777) == 0;
    if (ok)
        ok = ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    if (ok)
        ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// Names that would be read back as something else (another line, a comment,
// a section) are refused rather than written.
bool IsWritable(const std::string& section, const std::string& key, const std::string& value)
{
    auto hasLineBreak = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value))
        return false;
    if (key.empty() || key.find('=') != std::string::npos)
        return false;
    return key[0] != ';' && key[0] != '[';
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& file)
{
    std::string content;
    bool exists = false;
    if (!ReadFile(file, content, exists) || !exists)
        return def;
    const std::vector<Line> lines = SplitLines(content);
    const Location loc = Find(lines, TrimIni(section), TrimIni(key));
    if (loc.key == Location::npos)
        return def;
    return ParseIniLine(lines[loc.key].text, loc.key == 0).value;
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int def, const std::string& file)
{
    // A sentinel that cannot be a value: values are single lines.
    static const std::string kAbsent = "\n";
    const std::string value = GetPrivateProfileString(section, key, kAbsent, file);
    if (value == kAbsent || value.empty())
        return def;
    size_t i = 0;
    bool negative = false;
    if (value[i] == '+' || value[i] == '-')
        negative = value[i++] == '-';
    long long n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        n = n * 10 + (value[i] - '0');
        if (n > static_cast<long long>(INT_MAX) + 1)
            n = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        n = -n;
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<int>(n);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& file)
{
    const std::string sec = TrimIni(section);
    const std::string k = TrimIni(key);
    if (!IsWritable(sec, k, value))
        return false;

    std::string content;
    bool exists = false;
    if (!ReadFile(file, content, exists))
        return false;
    std::vector<Line> lines = SplitLines(content);
    const std::string eol = (!lines.empty() && lines.front().eol == "\r\n") ? "\r\n" : "\n";
    const Location loc = Find(lines, sec, k);

    if (loc.key != Location::npos) {
        // Keep the key as spelled in the file, up to and including '='.
        std::string& text = lines[loc.key].text;
        text = text.substr(0, text.find('=') + 1) + value;
    } else {
        size_t after;  // the line the new one follows; npos for an empty file
        if (loc.section != Location::npos) {
            after = loc.section;
            for (size_t i = loc.section + 1; i < loc.sectionEnd; ++i)
                if (!TrimIni(lines[i].text).empty())
                    after = i;
        } else {
            if (!lines.empty())
                after = lines.size() - 1;
            else
                after = Location::npos;
            Line header{"[" + sec + "]", eol};
            lines.push_back(header);
        }
        if (after != Location::npos && lines[after].eol.empty())
            lines[after].eol = eol;
        size_t at = (loc.section != Location::npos) ? after + 1 : lines.size();
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line{k + "=" + value, eol});
    }

    std::string out;
    for (const Line& l : lines)
        out += l.text + l.eol;
    return ReplaceFile(file, out);
}

}  // namespace platform
