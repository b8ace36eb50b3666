#include <string>

#include "FileSystem.h"
#include "InstallDownloader.h"

void EmptyFolderTree(const std::string& path)
{
    // Only real folders are entered; a link is removed as an entry of its own.
    if (!platform::IsDirectory(path)) {
        platform::DeleteFile(path);
        return;
    }
    for (const platform::DirEntry& entry : platform::ListDirectory(path)) {
        const std::string child = path + "/" + entry.name;
        if (entry.type == platform::EntryType::Directory)
            EmptyFolderTree(child);
        else
            platform::DeleteFile(child);
    }
}

bool IsPlainFileName(const std::string& name)
{
    constexpr std::size_t kMaxLength = 199;
    if (name.empty() || name.size() > kMaxLength || name == "." || name == "..")
        return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}
