#pragma once
// The files handed to the installer's runner are the files that were checked. The version folder
// is shared: any program of the user's may rename another file over the installer between our
// last check and the moment the runner opens it. So each file is opened once, checked from that
// descriptor and hard-linked by that descriptor into a private folder (mode 0700, made fresh with
// mkdtemp inside the download folder, so on the same file system), and the runner gets the path
// there. A name swapped in the version folder afterwards no longer reaches the runner. The files
// are also made read-only, so a writer must first change their mode. Where the file system has no
// hard links (FAT, exFAT), each file is copied into the private folder instead, and the copy is
// hashed as it is written. FAT keeps no modes: there the private folder is only as private as the
// drive's mount makes it.
#include <sys/stat.h>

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

    // Removes the private folders of earlier runs that no running process of the user's uses
    // (an installer started from one keeps it) and those whose check never finished (a run that
    // was killed). The caller holds the download folder's lock.
    static void RemoveStale(const std::string& downloadFolder);

    using GoOn = std::function<bool(const std::string& name)>;
    // Makes the private folder.
    Result Open(const std::string& downloadFolder);
    // A file is linked in two steps, so that checks can run side by side. Check touches nothing of
    // the object (the costly part): it opens the file without following a link, makes it
    // read-only and hashes it from that descriptor; `goOn` is told the file's name before the
    // check and between its blocks, and when it says false the check ends with Stopped. A file
    // written to while it is hashed is Altered. With `copyFolderFd` (CopyFolderFd(), where
    // files are copied) the copy is made there and hashed as it is written. Adopt links the
    // descriptor Check opened into the private folder, unless it changed since its hash;
    // Refuse records Check's failure. Adopt and Refuse remove the private folder on a failure.
    struct Checked {
        Result result = Result::Unreadable;
        std::string error;
        int nError = 0;                        // errno of the failure
        platform::CFileDescriptor source{-1};  // the file checked, or the copy made
        struct stat status {};                 // its status when the hash ended
    };
    static Checked Check(int versionFolderFd, const File& file, const GoOn& goOn, int copyFolderFd = -1);
    Result Adopt(const File& file, const Checked& checked);
    Result Refuse(Result result, const std::string& file, const std::string& error, int systemError = 0);
    // Every file is linked: the folder takes its launch name, which Folder() then returns.
    Result Publish();
    // True when the version folder's entry is still the very file linked and neither it nor its
    // mode changed since; otherwise its private link goes, so that it can be checked anew.
    bool StillAsChecked(int versionFolderFd, const std::string& name);
    // Removes the private folder with what it holds (a run that hands nothing over).
    void Remove();

    const std::string& Folder() const { return m_strFolder; }
    // After Open: -1 where files are linked, else the private folder Check copies into.
    int CopyFolderFd() const { return m_bCopies ? m_folder.fd : -1; }
    // After a failure: the file concerned (a name in the version folder; empty when the private
    // folder itself failed) and the reason.
    const std::string& FailedFile() const { return m_strFailedFile; }
    const std::string& ErrorText() const { return m_strError; }
    int SystemError() const { return m_nError; }

private:
    // NotLinked for the system call that just failed, its reason after `what`.
    Result RefuseFromSystem(const std::string& file, const std::string& what);

    std::string m_strFolder;
    platform::CFileDescriptor m_folder{-1};
    bool m_bCopies = false;                       // the file system has no hard links
    std::map<std::string, struct stat> m_linked;  // as each file was right after its link
    std::string m_strFailedFile;
    std::string m_strError;
    int m_nError = 0;
};
