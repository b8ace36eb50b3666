#pragma once
// The launch folder (see LaunchFolder.h) made while the package is still arriving: each file is
// checked and linked on threads of their own as soon as its transfer has verified it, so after
// the last byte only the files that ended last remain to be checked, two at a time. The files are read
// through a descriptor of the version folder; nothing here touches the transfers or talks to the user.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FileDescriptor.h"
#include "LaunchFolder.h"

class CLaunchCheck {
public:
    // `versionFolderFd` is duplicated; `files` are every file the launch needs, the installer first.
    CLaunchCheck(std::string downloadFolder, int versionFolderFd, std::vector<CLaunchFolder::File> files);
    // Ends the checks in progress within a block and waits for the threads; the private folder is
    // removed unless Finish returned Ok.
    ~CLaunchCheck();
    CLaunchCheck(const CLaunchCheck&) = delete;
    CLaunchCheck& operator=(const CLaunchCheck&) = delete;

    // The file's transfer verified it: it is checked from now on. Other names are ignored.
    void FileDone(const std::string& name);
    // Checks what is left and waits for it. `goOn` is told the name being checked about ten times
    // a second; when it says false, the check ends with Stopped.
    CLaunchFolder::Result Finish(const CLaunchFolder::GoOn& goOn);

    // After Finish.
    const CLaunchFolder& Folder() const { return m_folder; }
    // Files checked and linked so far (a figure for tests).
    std::size_t CheckedFiles() const;

private:
    void HandIn(std::size_t index);  // under m_mutex
    void Work();

    std::string m_strDownloadFolder;
    platform::CFileDescriptor m_version;
    std::vector<CLaunchFolder::File> m_files;
    CLaunchFolder m_folder;  // under m_mutex until the threads end

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::size_t> m_queue;  // indexes into m_files, not yet checked
    std::vector<bool> m_handedIn;
    std::string m_strChecking;  // the file whose check began last
    bool m_bFinishing = false;  // every file is handed in
    bool m_bRevisited = false;  // the files checked early were looked at once more
    bool m_bStop = false;
    int m_nBusy = 0;     // checks in progress
    int m_nWorking = 0;  // threads that have not ended
    std::size_t m_nChecked = 0;
    CLaunchFolder::Result m_result = CLaunchFolder::Result::Ok;
    std::vector<std::thread> m_threads;  // last: they start once the members above are set
};
