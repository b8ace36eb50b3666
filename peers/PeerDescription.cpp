/*
 * Parses a torrent held in memory and hands it out only when it agrees with the package
 * description: the same v2 info-hash and no v1 hash, no private flag, and the same files with the
 * same lengths. The first check that fails decides the result. The torrent pointer is filled in as
 * the very last step, so a rejected torrent never reaches the caller.
 */
#include "PeerDescription.h"

#include <map>

#include <libtorrent/span.hpp>

namespace lt = libtorrent;

const char kPeerDescriptionName[] = "InstallDownInfo.torrent";

std::string V2InfoHashHex(const lt::torrent_info& torrent)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    const lt::sha256_hash hash = torrent.info_hashes().v2;
    std::string hex;
    for (const std::uint8_t byte : hash) {
        // The high four bits come first: byte 0xa7 becomes "a7", and the 32 bytes of the hash give
        // 64 characters.
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

PeerDescriptionCheck CheckPeerDescription(const std::string& bytes, const PackageDescription& description,
                                          std::shared_ptr<const lt::torrent_info>& torrent,
                                          std::string& detail)
{
    // Cleared before any check, so a caller that reuses the pointer does not keep an earlier
    // torrent after a failure.
    torrent.reset();
    detail.clear();
    if (description.strPeersInfoHash.empty())
        return PeerDescriptionCheck::NotNamed;
    if (bytes.size() > kMaxPeerDescriptionSize) {
        detail = std::to_string(bytes.size()) + " bytes";
        return PeerDescriptionCheck::Unreadable;
    }
    lt::load_torrent_limits limits;
    limits.max_buffer_size = static_cast<int>(kMaxPeerDescriptionSize);
    std::shared_ptr<lt::torrent_info> loaded;
    try {
        loaded = std::make_shared<lt::torrent_info>(lt::span<const char>(bytes.data(), std::ssize(bytes)),
                                                    limits, lt::from_span);
    } catch (const std::exception& error) {
        detail = error.what();
        return PeerDescriptionCheck::Unreadable;
    }
    if (!loaded->info_hashes().has_v2() || loaded->info_hashes().has_v1()) {
        detail = loaded->info_hashes().has_v1() ? "v1 info-hash present" : "no v2 info-hash";
        return PeerDescriptionCheck::NotV2Only;
    }
    // A plain text comparison: a description that spells the same hash in capitals would not
    // match.
    if (const std::string hex = V2InfoHashHex(*loaded); hex != description.strPeersInfoHash) {
        detail = hex + " != " + description.strPeersInfoHash;
        return PeerDescriptionCheck::WrongInfoHash;
    }
    if (loaded->priv())
        return PeerDescriptionCheck::Private;

    // Exactly the signed files, in the version folder, as on the hosts.
    const std::string version = std::to_string(description.nVersion);
    if (loaded->name() != version) {
        detail = "named '" + loaded->name() + "'";
        return PeerDescriptionCheck::WrongFiles;
    }
    // Keyed by the path a torrent uses, so version 12 and file "a.bin" give "12/a.bin".
    std::map<std::string, std::int64_t> expected;
    for (const std::string& name : description.FileNames()) {
        const auto size = description.sizes.find(name);
        if (size == description.sizes.end()) {
            detail = name + " has no signed length";
            return PeerDescriptionCheck::WrongFiles;
        }
        expected[version + "/" + name] = size->second;
    }
    const lt::file_storage& files = loaded->files();
    for (const lt::file_index_t file : files.file_range()) {
        // Pad files only align the next file to a piece and belong to no package file.
        if (files.pad_file_at(file))
            continue;
        const std::string path = files.file_path(file);
        const auto wanted = expected.find(path);
        if (wanted == expected.end() || wanted->second != files.file_size(file) ||
            (files.file_flags(file) & lt::file_storage::flag_symlink)) {
            detail = path + " (" + std::to_string(files.file_size(file)) + " bytes)";
            return PeerDescriptionCheck::WrongFiles;
        }
        // Each match is struck off: a path listed twice fails the second time, and what is left at
        // the end is missing from the torrent.
        expected.erase(wanted);
    }
    if (!expected.empty()) {
        detail = expected.begin()->first + " missing";
        return PeerDescriptionCheck::WrongFiles;
    }
    torrent = std::move(loaded);
    return PeerDescriptionCheck::Ok;
}
