#pragma once
// What the description file says of a package, read and checked before any
// of it is used. The text is only read: nothing is written back anywhere.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct PackageDescription {
    int nVersion = 0;
    int nDataZipNum = 0;
    std::string strInstallFileName;
    std::map<std::string, std::string> hashes;  // file name -> SHA-256 hex
    std::map<std::string, std::int64_t> sizes;  // file name -> length in bytes
    // [PEERS] BTV2: the v2 info-hash (lowercase hex) of the package's peer description; empty
    // when the description names none or a malformed one, and then peers are not used.
    std::string strPeersInfoHash;

    // The installer first, then the parts in order.
    std::vector<std::string> FileNames() const;
};

enum class DescriptionCheck {
    Ok,
    Unreadable,   // a value out of range or a name that is not a plain file name
    HashMissing,  // a file without a SHA-256 (signed packages)
    SizeMissing,  // a file without a length (signed packages)
};

// The parts a description may list: Data.7z.001 to Data.7z.9999, as many as a description of
// the largest size read (1 MiB) can hold with their hashes and sizes.
inline constexpr int kMaxPackageParts = 9999;

// Reads `text` into `description`. For a signed package every file must have
// a hash and a size; `problem` names the first that has not, or for Unreadable
// says what is wrong (the key, its value and why).
DescriptionCheck ReadDescription(const std::string& text, bool signedPackage, PackageDescription& description,
                                 std::string& problem);
