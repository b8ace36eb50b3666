#pragma once
// A source of package files beside the hosts: the version folders an earlier package left in the
// same download folder. A file the new version names with the same signed size is taken from
// there (a clone of its blocks where the file system can, a copy otherwise) instead of being
// downloaded; the transfers then check its hash as for any file found on disk, and fetch it from
// the hosts when it does not match.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PackageFile.h"

class CEarlierVersionSource {
public:
    // `downloadFd`: the download folder; `version`: the folder of this run, never a source.
    CEarlierVersionSource(int downloadFd, const std::string& version);

    // Gives the folder `dirFd` each file it has nothing of yet (no file, no side piece), from the
    // newest earlier version that holds a regular file of its name and size. Only files with a
    // published hash and size. A failed or stopped copy leaves nothing behind.
    void Provide(const std::vector<PackageFile>& files, int dirFd, const std::function<bool()>& stopped);
    // The files taken so far and their bytes, for the report.
    int Taken() const { return m_nTaken; }
    std::int64_t TakenBytes() const { return m_llTakenBytes; }

private:
    bool Copy(const PackageFile& file, int dirFd, const std::function<bool()>& stopped);

    int m_nDownloadFd;
    std::vector<std::string> m_folders;  // earlier versions, the newest first
    int m_nTaken = 0;
    std::int64_t m_llTakenBytes = 0;
};
