#pragma once
// Whether a download folder lies on a local drive with room for the chosen
// install type.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The drive and free-space queries the check runs; tests substitute them.
struct DiskProbes {
    std::function<unsigned(const std::string& folder)> driveType;
    std::function<bool(const std::string& folder, std::uint64_t& totalFreeBytes)> freeBytes;

    // The machine's own queries (platform::GetDriveType, platform::GetDiskFreeBytes).
    static DiskProbes System();
};

enum class FolderVerdict {
    Accepted,
    NotDownloadableDrive,  // remote, optical, RAM disk, unknown or no root
    NotEnoughSpace,        // too little free space, or no install type chosen
    Unknown,               // unexpected drive type, or the free space is unknown
};

// Whole gibibytes of free disk space each install type needs.
constexpr std::uint64_t kFullInstallMinGiB = 13;
constexpr std::uint64_t kLiteInstallMinGiB = 3;

// Full wins when both flags are set; probes left empty use the system's. With `neededBytes` (the
// package is known) the free space must hold that many bytes instead of the fixed minimums;
// `freeBytes` receives the free space once it was measured.
FolderVerdict EvaluateDownloadFolder(const std::string& folder, bool fullInstall, bool liteInstall,
                                     const DiskProbes& probes, std::optional<std::int64_t> neededBytes = {},
                                     std::uint64_t* freeBytes = nullptr);

// The folder itself when it exists, else its nearest parent that does ("" when none does).
std::string NearestExistingFolder(const std::string& folder);

// The UTF-8 text that refuses a folder for `verdict`; "" for Accepted.
std::string RefusalText(FolderVerdict verdict);
