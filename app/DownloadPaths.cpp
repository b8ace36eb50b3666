#include "DownloadPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string ChooseDownloadFolder(const std::string& desktop, const std::string& downloads,
                                 const std::string& home)
{
    for (const std::string* candidate : {&desktop, &downloads, &home}) {
        if (IsFolder(*candidate))
            return *candidate;
    }
    return {};
}

std::string UserHomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home)
        return home[0] == '/' ? home : "";
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/')
        return "";
    return found->pw_dir;
}

std::string InstallerPath(const std::string& folder, const std::string& version,
                          const std::string& installFileName)
{
    return folder + "/" + version + "/" + installFileName;
}
