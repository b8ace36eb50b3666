#include "Ini.h"

#include <unistd.h>

#include <vector>

#include "IniProfile.h"

namespace {

std::string s_szIniResult;

const char* const kNoFileError = "File이 Set되지 않았습니다.";

// Folder of the running program, with its trailing '/'; "" when unknown.
std::string ProgramFolder()
{
    std::vector<char> buf(256);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return "";
        if (static_cast<size_t>(n) < buf.size()) {
            std::string path(buf.data(), static_cast<size_t>(n));
            size_t slash = path.rfind('/');
            return slash == std::string::npos ? "" : path.substr(0, slash + 1);
        }
        buf.resize(buf.size() * 2);  // might have been cut: try a larger buffer
    }
}

}  // namespace

bool CIni::SetFile(const std::string& name, bool relativeToProgram)
{
    if (!relativeToProgram) {
        m_szFile = name;
        return true;
    }
    const std::string folder = ProgramFolder();
    if (folder.empty())
        return false;
    m_szFile = folder + name;
    return true;
}

int CIni::GetInt(const std::string& section, const std::string& key, int def)
{
    if (m_szFile.empty()) {
        m_bError = 1;
        m_szError = kNoFileError;
        return -1;
    }
    const std::string text = platform::GetPrivateProfileString(section, key, "", m_szFile);
    if (!text.empty())
        return platform::GetPrivateProfileInt(section, key, def, m_szFile);
    platform::WritePrivateProfileString(section, key, std::to_string(def), m_szFile);
    return def;
}

const char* CIni::GetString(const std::string& section, const std::string& key, const char* def)
{
    // Copied first: `def` may point into the shared result buffer itself.
    const std::string defText = def ? def : "";
    std::string result;
    if (m_szFile.empty()) {
        m_bError = 1;
        m_szError = kNoFileError;
    } else {
        result = platform::GetPrivateProfileString(section, key, "", m_szFile);
        if (result.empty()) {
            platform::WritePrivateProfileString(section, key, defText, m_szFile);
            result = defText;
        }
    }
    // Results up to the classic 500 characters reuse one buffer, so an earlier
    // pointer shows the latest result; a longer one may move it.
    if (s_szIniResult.capacity() < 500)
        s_szIniResult.reserve(500);
    s_szIniResult = result;
    return s_szIniResult.c_str();
}
