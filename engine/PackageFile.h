#pragma once
// One file of a package as the job fetches it, and how the fetching of one
// file ended when it did not succeed: failures are values, shown by the job
// once every transfer has stopped.
#include <cstdint>
#include <string>
#include <vector>

struct PackageFile {
    std::string name;               // on the server, for hashes and messages
    std::string localName;          // inside the held folder
    std::string path;               // for messages: the folder's path and the name
    std::vector<std::string> urls;  // the file on each host, in host order
    std::string sha256;             // published hash; empty: not checked
    std::int64_t size = -1;         // published length; -1: not published
    std::int64_t sizeHint = -1;     // unpublished: the length a host gave before the run; -1: not known
    int failureTextId = 0;          // the box after a failed download; 0: none
};

enum ResumeDecision { RESUME_NONE = 0, RESUME_RANGE = 1, RESUME_COMPLETE = 2 };
// What to do with a local file of `local` bytes (-1: none) when the whole file
// has `remote` bytes (-1: not known): nothing can be continued without both.
ResumeDecision CheckResume(std::int64_t local, std::int64_t remote);

struct TransferFailure {
    enum class Kind {
        None,
        Stopped,       // the user asked to stop: no box
        Download,      // the transfers gave up: "File Download Error" with the detail
        Rejected,      // no host had a copy with the published hash
        Missing,       // the host of the description lacks a file it lists, and no host has it
        CreateFailed,  // the local file could not be created or opened
        DiskFull,      // the disk had no room left for the local file (or the launch copy)
        NotAFile,      // something that is not a regular file is at a local name: strPath names it
        FolderChanged  // the folder's name no longer leads to the folder of the run
    };
    Kind kind = Kind::None;
    std::string strFile;    // the server's name of the file
    std::string strPath;    // the local file or folder, for the box
    std::string strDetail;  // Missing: the file's web address there
    int nTextId = 0;        // the box after a failed download; 0: none
    std::int64_t llExpectedSize = -1;

    explicit operator bool() const { return kind != Kind::None; }
};
