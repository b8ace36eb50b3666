#pragma once
// A source of package files beside the hosts: PCs of the same network that have the package. The
// job runs it before the transfers (as the earlier version folders); it fills what PCs nearby
// have into the version folder by the layout the transfers continue from (a prefix of each file
// plus side files `<file>.<offset>.part`, see VerifiedRuns.h), and the transfers fetch the rest
// and check every file's signed hash as for any file found on disk. The engine knows nothing of
// the peers' protocol: the program gives the job a source that speaks it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PackageDescription.h"
#include "PackageFile.h"

// What the source did so far.
struct NetworkFigures {
    std::int64_t llReceived = 0;  // payload bytes that came from PCs nearby in the step running
    std::int64_t llFilled = 0;    // bytes placed into the package's files, all steps so far
    std::int64_t llSent = 0;      // bytes given to PCs nearby
    int nPcsSentTo = 0;
    int nPeers = 0;  // PCs connected now
    // Bytes the package hosts sent through the source (which may take them as one more source
    // beside the PCs), all steps so far, as far as seen.
    std::int64_t llFromHosts = 0;
};

// One fill of the package's files.
struct NetworkFill {
    int nDownloadFd = -1;         // the download folder, held
    std::string strDownloadPath;  // its path, for a staging folder of the source's own below it
    std::string strVersion;       // the version folder's name
    int nVersionFd = -1;          // the version folder, held
    std::vector<PackageFile> files;
    // The package's base URL on each host, and the run's cap on what they send (0: none).
    std::vector<std::string> hostUrls;
    std::int64_t llHostBytesPerSecond = 0;
    // Asked often: true ends the fill at once (what is staged is kept for the next run).
    std::function<bool()> stopped;
    // True ends the fill as when nothing more comes (what arrived is placed); may be empty.
    std::function<bool()> paused;
    // Called a few times a second while the fill runs.
    std::function<void(const NetworkFigures&)> progress;
};

class CNetworkSource {
public:
    virtual ~CNetworkSource() = default;

    // The name of the peer description beside the description file, and its largest size.
    virtual std::string DescriptionName() const = 0;
    virtual std::size_t MaxDescriptionSize() const = 0;
    // Takes the peer description the hosts served; false (with `detail`) when it is not the one
    // the signed `description` names: the source then stays silent.
    virtual bool Accept(const std::string& bytes, const PackageDescription& description,
                        std::string& detail) = 0;
    // Fills what PCs nearby have of `fill.files`; returns the bytes placed into the files.
    virtual std::int64_t Fill(const NetworkFill& fill) = 0;
    // The package is whole and checked in `downloadPath`/<version>: shares it while the source
    // lives, when sharing is on; nothing otherwise.
    virtual void ShareComplete(const std::string& downloadPath) = 0;
    virtual NetworkFigures Figures() const = 0;
};

// The hidden folder below the download folder where a source may stage a version's bytes, in
// any order, before they are placed; removed when the version is complete.
std::string NetworkStagingName(const std::string& version);
// Removes that folder of `version` below the download folder `downloadFd`, links not followed.
void RemoveNetworkStaging(int downloadFd, const std::string& version);
