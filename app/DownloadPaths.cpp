/*
 * Picks the folder to download into and builds the installer's path below it.
 */
#include "DownloadPaths.h"

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

namespace {

bool IsFolder(const std::string& path)
{
    struct stat info {};
    // stat follows links, so a link to a folder counts as one; an empty path or a failed stat does
    // not.
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string ChooseDownloadFolder(const std::string& desktop, const std::string& downloads,
                                 const std::string& home)
{
    // The order is the preference.
    for (const std::string* candidate : {&desktop, &downloads, &home}) {
        if (IsFolder(*candidate))
            return *candidate;
    }
    return {};
}

std::string InstallerPath(const std::string& folder, const std::string& version,
                          const std::string& installFileName)
{
    return folder + "/" + version + "/" + installFileName;
}
