#pragma once
// The files handed to the installer's runner are the files that were checked. The version folder
// is shared: any program of the user's may rename another file over the installer between our
// last check and the moment the runner opens it. So each file is opened once, checked from that
// descriptor and hard-linked by that descriptor into a private folder (mode 0700, made fresh with
// mkdtemp inside the download folder, so on the same file system), and the runner gets the path
// there. A name swapped in the version folder afterwards no longer reaches the runner. The files
// are also made read-only, so a writer must first change their mode.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Private folders are named kLaunchFolderPrefix + six random characters.
extern const char kLaunchFolderPrefix[];  // ".zq3-launch-"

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

    // Removes the private folders of earlier runs made more than `maxAgeSeconds` before `now`;
    // younger ones may still hold an installer that is running.
    static void RemoveStale(const std::string& downloadFolder, std::int64_t now, std::int64_t maxAgeSeconds);

    // Makes the private folder and links every file into it, each checked first. `goOn` is told
    // the name of the file being checked, before it and between blocks of its check; when it says
    // false, Prepare ends with Stopped. On any failure the private folder is removed again.
    using GoOn = std::function<bool(const std::string& name)>;
    Result Prepare(const std::string& downloadFolder, int versionFolderFd, const std::vector<File>& files,
                   const GoOn& goOn = {});

    const std::string& Folder() const { return m_strFolder; }
    // After a failure: the file concerned (a name in the version folder; empty when the private
    // folder itself failed) and the reason.
    const std::string& FailedFile() const { return m_strFailedFile; }
    const std::string& ErrorText() const { return m_strError; }

private:
    Result LinkFile(int launchFd, int versionFolderFd, const File& file, const GoOn& goOn);
    Result Fail(Result result, const std::string& file, const std::string& error);

    std::string m_strFolder;
    std::string m_strFailedFile;
    std::string m_strError;
};
