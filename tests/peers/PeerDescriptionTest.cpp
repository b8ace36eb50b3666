/*
 * Checks that CheckPeerDescription accepts a torrent only if it fits the package description. The
 * fixture writes a small package to disk and describes it, and MakeTorrent builds a real torrent
 * from those files, optionally with one property changed through TorrentShape. Each table row then
 * pairs torrent bytes with an edit of the description and names the expected result.
 */
#include "PeerDescription.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>

#include "TempFolderTest.h"

namespace fs = std::filesystem;
namespace lt = libtorrent;

namespace {

const std::int64_t kPieceBytes = 4 * 1024 * 1024;

// A torrent of the files below `root`/<name>, as make-package writes one unless `change` says
// otherwise.
struct TorrentShape {
    // The default equals the fixture's nVersion of 7; the row that sets "8" expects WrongFiles.
    std::string name = "7";
    // Empty flags make libtorrent write a hybrid of v1 and v2, which the "v1 and v2" row uses.
    lt::create_flags_t flags = lt::create_torrent::v2_only;
    bool bPrivate = false;
    std::string extraFile;  // made beside the package's files and described with them
};

// make-package's shape with one change.
TorrentShape Shape(const std::function<void(TorrentShape&)>& change)
{
    TorrentShape shape;
    change(shape);
    return shape;
}

// Sizes and contents come from `root`/7, while the paths in the torrent start with shape.name. The
// result is the bencoded torrent as a string.
std::string MakeTorrent(const std::string& root, const std::vector<std::string>& files,
                        const TorrentShape& shape)
{
    lt::file_storage storage;
    for (const std::string& file : files)
        storage.add_file(shape.name + "/" + file,
                         static_cast<std::int64_t>(fs::file_size(root + "/7/" + file)));
    // 5 is the length of "extra", written below; the size declared here and the file on disk must
    // agree for hashing.
    if (!shape.extraFile.empty())
        storage.add_file(shape.name + "/" + shape.extraFile, 5);
    lt::create_torrent torrent(storage, static_cast<int>(kPieceBytes), shape.flags);
    torrent.set_priv(shape.bPrivate);
    // The name in the torrent may differ from the folder on disk: the pieces are hashed from there.
    const std::string source = root + "/hash-source";
    // One test calls this several times with the same root. Without a fresh folder, copy_file
    // would fail on the files left by the call before.
    fs::remove_all(source);
    fs::create_directories(source + "/" + shape.name);
    for (const std::string& file : files)
        fs::copy_file(root + "/7/" + file, source + "/" + shape.name + "/" + file);
    if (!shape.extraFile.empty())
        WriteFile(source + "/" + shape.name + "/" + shape.extraFile, "extra");
    // Looks for the storage's paths below `source`, so every file must be in place by now.
    lt::set_piece_hashes(torrent, source);
    std::string bytes;
    lt::bencode(std::back_inserter(bytes), torrent.generate());
    return bytes;
}

class PeerDescriptionTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // Setup.exe fits in one piece, while Data.7z.001 has 4194304 + 9 bytes and so runs 9 bytes
        // into a second one.
        ASSERT_TRUE(WriteFile(Path("7/Setup.exe"), RandomBytes(70000, 1)));
        ASSERT_TRUE(
            WriteFile(Path("7/Data.7z.001"), RandomBytes(static_cast<std::size_t>(kPieceBytes) + 9, 2)));
        m_description.nVersion = 7;
        m_description.nDataZipNum = 1;
        m_description.strInstallFileName = "Setup.exe";
        // The sizes are read from the files just written, so the unedited description matches what
        // Torrent() packs.
        for (const std::string& name : m_description.FileNames())
            m_description.sizes[name] = static_cast<std::int64_t>(fs::file_size(Path("7/" + name)));
    }

    std::string Torrent(const TorrentShape& shape = {}) const
    {
        return MakeTorrent(m_strFolder, m_description.FileNames(), shape);
    }

    // The info-hash of `bytes` as libtorrent reads it.
    static std::string InfoHashOf(const std::string& bytes)
    {
        // torrent_info throws on bytes it cannot parse, so this is only for readable torrents.
        return V2InfoHashHex(
            lt::torrent_info(lt::span<const char>(bytes.data(), std::ssize(bytes)), lt::from_span));
    }

    PackageDescription m_description;
};

TEST_F(PeerDescriptionTest, TakesOnlyTheNamedV2TorrentOfExactlyTheSignedFiles)
{
    const std::string good = Torrent();
    // `bytes` makes the torrent under test. `describe` edits a copy of the description, and null
    // leaves it as it is.
    struct Case {
        const char* name;
        std::function<std::string()> bytes;
        std::function<void(PackageDescription&, const std::string& bytes)> describe;
        PeerDescriptionCheck expected;
    } const cases[] = {
        {"the named torrent", [&] { return good; }, nullptr, PeerDescriptionCheck::Ok},
        {"no info-hash signed", [&] { return good; },
         [](PackageDescription& d, const std::string&) { d.strPeersInfoHash.clear(); },
         PeerDescriptionCheck::NotNamed},
        {"another info-hash signed", [&] { return good; },
         [](PackageDescription& d, const std::string&) { d.strPeersInfoHash = std::string(64, 'a'); },
         PeerDescriptionCheck::WrongInfoHash},
        {"a name in it changed",
         [&] {
             // The new name has the same 9 characters, so the bencoded length prefix still holds.
             // The torrent stays readable and only its info-hash changes.
             std::string bytes = good;
             bytes.replace(bytes.find("Setup.exe"), 9, "Setup.exf");
             return bytes;
         },
         nullptr, PeerDescriptionCheck::WrongInfoHash},
        {"cut short", [&] { return good.substr(0, good.size() - 2) + "xe"; }, nullptr,
         PeerDescriptionCheck::Unreadable},
        {"not a torrent", [] { return std::string("<html>not found</html>"); }, nullptr,
         PeerDescriptionCheck::Unreadable},
        {"empty", [] { return std::string(); }, nullptr, PeerDescriptionCheck::Unreadable},
        {"beyond the size limit", [] { return std::string(kMaxPeerDescriptionSize + 1, 'd'); }, nullptr,
         PeerDescriptionCheck::Unreadable},
        {"v1 and v2", [&] { return Torrent(Shape([](TorrentShape& t) { t.flags = {}; })); }, nullptr,
         PeerDescriptionCheck::NotV2Only},
        {"private", [&] { return Torrent(Shape([](TorrentShape& t) { t.bPrivate = true; })); }, nullptr,
         PeerDescriptionCheck::Private},
        {"named after another version", [&] { return Torrent(Shape([](TorrentShape& t) { t.name = "8"; })); },
         nullptr, PeerDescriptionCheck::WrongFiles},
        {"a file more", [&] { return Torrent(Shape([](TorrentShape& t) { t.extraFile = "autorun.sh"; })); },
         nullptr, PeerDescriptionCheck::WrongFiles},
        {"a signed length differs", [&] { return good; },
         [](PackageDescription& d, const std::string&) { d.sizes["Setup.exe"] += 1; },
         PeerDescriptionCheck::WrongFiles},
        {"a signed file missing", [&] { return good; },
         [](PackageDescription& d, const std::string&) {
             // The description now expects a second data file, with a size of its own, that the
             // torrent does not contain.
             d.nDataZipNum = 2;
             d.sizes["Data.7z.002"] = 10;
         },
         PeerDescriptionCheck::WrongFiles},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.bytes();
        // A fresh copy for each row, so that one row's edit cannot reach the next.
        PackageDescription description = m_description;
        // The signed info-hash is the torrent's own, but where it is garbled or altered.
        const bool garbled = c.expected == PeerDescriptionCheck::Unreadable ||
                             c.expected == PeerDescriptionCheck::WrongInfoHash;
        // Unreadable bytes have no info-hash to take, and an altered torrent must be held against
        // the good one's hash, or it would match itself. The other rows sign their own hash, so
        // that the check gets past it to the property they change.
        description.strPeersInfoHash = garbled ? InfoHashOf(good) : InfoHashOf(bytes);
        // Runs after the hash is set, because some rows clear or replace it.
        if (c.describe)
            c.describe(description, bytes);
        std::shared_ptr<const lt::torrent_info> torrent;
        std::string detail;
        EXPECT_EQ(CheckPeerDescription(bytes, description, torrent, detail), c.expected) << detail;
        // A torrent is handed out on Ok and on no other result.
        EXPECT_EQ(torrent != nullptr, c.expected == PeerDescriptionCheck::Ok);
        if (torrent) {
            EXPECT_EQ(V2InfoHashHex(*torrent), description.strPeersInfoHash);
        }
    }
}

}  // namespace
