#pragma once
// The files handed to the installer's runner are the files that were checked. The version folder
// is shared: any program of the user's may rename another file over the installer between our
// last check and the moment the runner opens it. So each file is opened once, checked from that
// descriptor and hard-linked by that descriptor into a private folder (mode 0700, made fresh with
// mkdtemp inside the download folder, so on the same file system), and the runner gets the path
// there. A name swapped in the version folder afterwards no longer reaches the runner. The files
// are also made read-only, so a writer must first change their mode.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FileDescriptor.h"

// Private folders are named kLaunchFolderPrefix + six random characters; while their files are
// still being checked, kCheckFolderPrefix + the same six.
extern const char kLaunchFolderPrefix[];  // ".zq3-launch-"
extern const char kCheckFolderPrefix[];   // ".zq3-check-"

// The version folder below the download folder, opened without following a link; -1 with errno
// otherwise. The caller closes it. (A job that already holds the folder open hands over a
// duplicate of its own descriptor instead.)
int OpenVersionFolder(const std::string& downloadFolder, const std::string& version);

class CLaunchFolder {
public:
    struct File {
        std::string name;    // in the version folder, and in the private one
        std::string sha256;  // published hash; empty: linked unchecked (unsigned builds)
    };
    enum class Result { Ok, Unreadable, Altered, NotLinked, Stopped };

    // Removes the private folders of earlier runs made more than `maxAgeSeconds` before `now`
    // (younger ones may still hold an installer that is running) and those whose check never
    // finished (a run that was killed). The caller holds the download folder's lock.
    static void RemoveStale(const std::string& downloadFolder, std::int64_t now, std::int64_t maxAgeSeconds);

    using GoOn = std::function<bool(const std::string& name)>;
    // Makes the private folder; Link then checks and links one file at a time into it.
    Result Open(const std::string& downloadFolder);
    // Checks the file and links it into the private folder. `goOn` is told the file's name before
    // the check and between blocks of it; when it says false, Link ends with Stopped. On any
    // failure the private folder is removed again.
    Result Link(int versionFolderFd, const File& file, const GoOn& goOn = {});
    // Link in two steps, for checks that run side by side: Check touches nothing of the object
    // (the costly part: open, make read-only, hash), Adopt links the descriptor Check opened, and
    // Refuse ends the folder with Check's failure.
    struct Checked {
        Result result = Result::Unreadable;
        std::string error;
        platform::CFileDescriptor source{-1};
    };
    static Checked Check(int versionFolderFd, const File& file, const GoOn& goOn);
    Result Adopt(const File& file, int sourceFd);
    Result Refuse(Result result, const std::string& file, const std::string& error);
    // Every file is linked: the folder takes its launch name, which Folder() then returns.
    Result Publish();
    // Open, Link for every file, Publish.
    Result Prepare(const std::string& downloadFolder, int versionFolderFd, const std::vector<File>& files,
                   const GoOn& goOn = {});
    // True when the version folder's entry is still the very file linked and neither it nor its
    // mode changed since; otherwise its private link goes, so that Link checks it anew.
    bool StillAsChecked(int versionFolderFd, const std::string& name);
    // Removes the private folder with what it holds (a run that hands nothing over).
    void Remove();

    const std::string& Folder() const { return m_strFolder; }
    // After a failure: the file concerned (a name in the version folder; empty when the private
    // folder itself failed) and the reason.
    const std::string& FailedFile() const { return m_strFailedFile; }
    const std::string& ErrorText() const { return m_strError; }

private:
    std::string m_strFolder;
    platform::CFileDescriptor m_folder{-1};
    std::map<std::string, struct stat> m_linked;  // as each file was right after its link
    std::string m_strFailedFile;
    std::string m_strError;
};
