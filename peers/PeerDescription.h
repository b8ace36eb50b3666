#pragma once
// The package's peer description (a BitTorrent v2 torrent), taken only when it is the one the
// signed description names and describes exactly the signed package.
#include <memory>
#include <string>

#include <libtorrent/torrent_info.hpp>

#include "PackageDescription.h"

// The file beside the description file on every host.
extern const char kPeerDescriptionName[];
// Larger than any package's piece layers need (4 MiB pieces: 32 bytes each).
constexpr std::size_t kMaxPeerDescriptionSize = 16 * 1024 * 1024;

enum class PeerDescriptionCheck {
    Ok,
    NotNamed,       // the signed description names no info-hash: peers are not used
    Unreadable,     // not a torrent, or beyond the limits
    WrongInfoHash,  // not the one the signed description names
    NotV2Only,      // a v1 info-hash too (its SHA-1 pieces are not trusted), or no v2
    Private,        // the private flag turns local discovery off
    WrongFiles,     // another name, file, length or a link than the signed package has
};

// Reads `bytes` and checks it against `description`. On Ok `torrent` is set; otherwise `detail`
// says what differs.
PeerDescriptionCheck CheckPeerDescription(const std::string& bytes, const PackageDescription& description,
                                          std::shared_ptr<const libtorrent::torrent_info>& torrent,
                                          std::string& detail);

// Lowercase hex of the torrent's v2 info-hash.
std::string V2InfoHashHex(const libtorrent::torrent_info& torrent);
