// PCs nearby as a source before the hosts: verified runs that arrived in any order brought to the
// transfers' layout, and the job's use of a source (only for a package whose signed description
// names its peer description, and what the hosts then still send).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "FileSystem.h"
#include "FileTransfer.h"
#include "FolderHandle.h"
#include "InstallDownloader.h"
#include "NetworkSource.h"
#include "PackageServer.h"
#include "RecordingSurface.h"
#include "VerifiedRuns.h"

namespace fs = std::filesystem;

namespace {

// What a folder holds of file "f": the file and its side files, by name.
std::map<std::string, std::string> Layout(const std::string& folder)
{
    // Keyed by name, so directory order plays no part in a comparison, and one side file too many
    // or too few makes the maps differ.
    std::map<std::string, std::string> layout;
    for (const auto& entry : fs::directory_iterator(folder))
        layout[entry.path().filename()] = ReadFile(entry.path());
    return layout;
}

class VerifiedRunsTest : public TempFolderTest {};

TEST_F(VerifiedRunsTest, RunsGoWhereNothingHoldsTheirBytesAndContinueWhatIsThere)
{
    // Two seeds give different content, so an old stretch overwritten from the staged file shows
    // up in the comparison.
    const std::string bytes = RandomBytes(100, 3);
    const std::string other = RandomBytes(100, 4);  // what an earlier run left: kept as it is
    // Takes a half-open range of offsets, as the runs are: part(bytes, 20, 30) is the ten bytes 20
    // to 29.
    const auto part = [&](const std::string& from, std::size_t at, std::size_t to) {
        return from.substr(at, to - at);
    };
    // A side file such as "f.20.part" holds bytes of f from offset 20 on. The placed count takes
    // in newly written bytes only: with 12 bytes in f and a run from 0 to 40 it is 28.
    struct Case {
        const char* name;
        std::map<std::string, std::string> before;
        std::vector<ByteRun> runs;
        std::map<std::string, std::string> after;
        std::int64_t placed;
    };
    // The run 15 to 40 meets a side piece holding 20 to 25: 15 to 20 becomes f.15.part (5 bytes)
    // and 25 to 40 is appended to f.20.part (15 bytes), 20 in all. Where f ends at 15 and
    // f.10.part at 20, only 20 to 30 is missing; it goes to the side piece, because f could take
    // it only after storing 15 to 20 a second time.
    const Case cases[] = {
        {"an empty folder: the run from 0 is the file, the others side files",
         {},
         {{0, 10}, {20, 30}, {90, 100}},
         {{"f", part(bytes, 0, 10)}, {"f.20.part", part(bytes, 20, 30)}, {"f.90.part", part(bytes, 90, 100)}},
         30},
        {"the file is continued from its end, its bytes untouched",
         {{"f", part(other, 0, 12)}},
         {{0, 40}},
         {{"f", part(other, 0, 12) + part(bytes, 12, 40)}},
         28},
        {"a run inside the file adds nothing",
         {{"f", part(other, 0, 50)}},
         {{10, 40}},
         {{"f", part(other, 0, 50)}},
         0},
        {"a run up to a side piece stops at it; the side piece is continued",
         {{"f.20.part", part(other, 20, 25)}},
         {{15, 40}},
         {{"f.15.part", part(bytes, 15, 20)}, {"f.20.part", part(other, 20, 25) + part(bytes, 25, 40)}},
         20},
        {"a side piece over the file's end is continued, not the file",
         {{"f", part(other, 0, 15)}, {"f.10.part", part(other, 10, 20)}},
         {{0, 30}},
         {{"f", part(other, 0, 15)}, {"f.10.part", part(other, 10, 20) + part(bytes, 20, 30)}},
         10},
        {"a side piece the file covers is no piece: the file goes on",
         {{"f", part(other, 0, 30)}, {"f.10.part", part(other, 10, 20)}},
         {{0, 50}},
         {{"f", part(other, 0, 30) + part(bytes, 30, 50)}, {"f.10.part", part(other, 10, 20)}},
         20},
        {"a run past the file's length is cut to it",
         {},
         {{60, 140}},
         {{"f.60.part", part(bytes, 60, 100)}},
         40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index names its folder, so nothing an earlier case left can count in this
        // one's layout.
        const std::string folder = m_strFolder + "/" + std::to_string(&c - cases);
        fs::create_directories(folder);
        for (const auto& [name, content] : c.before)
            ASSERT_TRUE(WriteFile(folder + "/" + name, content));
        // Staged at full length, each byte at its own offset, and beside the case's folder so that
        // Layout does not see it.
        ASSERT_TRUE(WriteFile(m_strFolder + "/staged", bytes));
        platform::CFolderHandle dir;
        ASSERT_TRUE(dir.Open(folder));
        const int staged = ::open((m_strFolder + "/staged").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(staged, 0);
        // The stop callback keeps answering no, so a short count cannot come from a stop. The 100
        // is the length of f, which cuts the run 60 to 140 down to 40 bytes.
        const PlaceResult result =
            PlaceVerifiedRuns(staged, dir.Fd(), "f", 100, c.runs, [] { return false; });
        ::close(staged);
        EXPECT_EQ(result.nError, 0);
        EXPECT_EQ(result.llPlaced, c.placed);
        EXPECT_EQ(Layout(folder), c.after);
    }
}

TEST_F(VerifiedRunsTest, HeldRunsFollowTheTransfersRuleForWhatAnEarlierRunLeft)
{
    ASSERT_TRUE(WriteFile(m_strFolder + "/f", std::string(30, 'a')));
    ASSERT_TRUE(WriteFile(m_strFolder + "/f.10.part", std::string(5, 'b')));   // covered: not held
    ASSERT_TRUE(WriteFile(m_strFolder + "/f.25.part", std::string(20, 'c')));  // over the end: held
    ASSERT_TRUE(WriteFile(m_strFolder + "/f.40.part", std::string(10, 'd')));  // starts inside: not
    ASSERT_TRUE(WriteFile(m_strFolder + "/f.80.part", std::string(40, 'e')));  // cut to the length
    platform::CFolderHandle dir;
    ASSERT_TRUE(dir.Open(m_strFolder));
    // Maps a start to a length, not to an end: {25, 20} is 25 to 45, kept whole though it overlaps
    // the file's 0 to 30. The piece at 40 reaches 50, past that end, yet is left out because it
    // starts within the piece at 25. The piece at 80 would reach 120 and counts 20.
    const std::map<std::int64_t, std::int64_t> expected = {{0, 30}, {25, 20}, {80, 20}};
    EXPECT_EQ(HeldRuns(dir.Fd(), "f", 100), expected);
}

// A source that has every file's bytes from the package and fills the runs it is told to.
class CScriptedNetworkSource : public CNetworkSource {
public:
    CScriptedNetworkSource(const PackageFiles& package, std::string expected, std::string staging)
        : m_package(package),
          m_strExpected(std::move(expected)),
          m_strStaging(std::move(staging))
    {}

    std::string DescriptionName() const override { return "InstallDownInfo.torrent"; }
    std::size_t MaxDescriptionSize() const override { return 1 << 20; }
    // Counts the call before judging, so a refused description still shows as asked. Besides the
    // expected bytes it wants an info-hash already read from the package's description.
    bool Accept(const std::string& bytes, const PackageDescription& description, std::string&) override
    {
        ++nAccepts;
        return bytes == m_strExpected && !description.strPeersInfoHash.empty();
    }
    // Stages each requested file whole, places part of it into the job's version folder through
    // PlaceVerifiedRuns, and returns the bytes newly placed, which are fewer than the runs cover
    // if some were held before. Progress is reported once, at the end.
    std::int64_t Fill(const NetworkFill& fill) override
    {
        ++nFills;
        std::int64_t placed = 0;
        for (const PackageFile& file : fill.files) {
            const std::string& bytes = m_package.files.at(file.localName);
            const std::string staged = m_strStaging + "/" + file.localName;
            WriteFile(staged, bytes);
            // For 100 bytes the runs are 0 to 50 and 75 to 100, so 50 to 75 is left to the hosts
            // and the last quarter has to wait in a side file.
            const auto size = static_cast<std::int64_t>(bytes.size());
            // The first half and the last quarter came; the hosts send the rest.
            const std::vector<ByteRun> runs = {{0, size / 2}, {size * 3 / 4, size}};
            const int fd = ::open(staged.c_str(), O_RDONLY | O_CLOEXEC);
            placed +=
                PlaceVerifiedRuns(fd, fill.nVersionFd, file.localName, size, runs, fill.stopped).llPlaced;
            ::close(fd);
        }
        // Set before the progress call, which hands these same figures to the job.
        m_figures.llFilled = placed;
        fill.progress(m_figures);
        return placed;
    }
    void ShareComplete(const std::string&) override { ++nShares; }
    NetworkFigures Figures() const override { return m_figures; }

    int nAccepts = 0, nFills = 0, nShares = 0;

private:
    // A reference, not a copy: the package has to outlive the source.
    const PackageFiles& m_package;
    std::string m_strExpected;
    std::string m_strStaging;
    NetworkFigures m_figures;
};

class NetworkSourceJobTest : public PackageFolderTest {};

TEST_F(NetworkSourceJobTest, ASourceFillsFirstOnlyForAPackageThatNamesItsPeerDescription)
{
    // Compared byte for byte by the scripted source and not parsed.
    const std::string peerDescription = "d8:announce0:e";
    // The source fills only when the first three flags all hold; each later row switches off one
    // of them.
    struct Case {
        const char* name;
        bool named;     // the signed description names an info-hash
        bool served;    // the hosts serve the peer description
        bool accepted;  // it is the one named
        bool filled;
    };
    const Case cases[] = {
        {"named, served and accepted", true, true, true, true},
        {"not named: the source is not asked", false, true, true, false},
        {"not served: the hosts give all", true, false, true, false},
        {"not the one named: the hosts give all", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = m_strRoot + "/" + std::to_string(&c - cases);
        const std::string target = m_strTarget + "/" + std::to_string(&c - cases);
        const std::string staging = m_strFolder + "/staging" + std::to_string(&c - cases);
        fs::create_directories(target);
        fs::create_directories(staging);
        // The section is added before publishing, so that the published description contains it.
        // Its 64 digits have the length and form an info-hash needs.
        PackageFiles package = MakePackage(3);
        if (c.named)
            package.info += "[PEERS]\nBTV2=" + std::string(64, 'a') + "\n";
        PublishPackage(package, root, "/ZQ3InstallDownload");
        if (c.served) {
            ASSERT_TRUE(WriteFile(root + "/ZQ3InstallDownload/InstallDownInfo.torrent",
                                  c.accepted ? peerDescription : "other"));
        }
        // What a source staged in an earlier run goes with the complete package.
        fs::create_directories(target + "/" + NetworkStagingName("1234") + "/1234");
        ASSERT_TRUE(WriteFile(target + "/" + NetworkStagingName("1234") + "/1234/Setup.exe", "x"));
        NginxServer server(root);
        ASSERT_TRUE(server.Start());
        RecordingSurface surface;
        CScriptedNetworkSource source(package, peerDescription, staging);
        CInstallDownloader job(target, InstallType::Lite, PackageLanguage::Korean, surface, server.HostPort(),
                               PublisherKeys().publicKeyLine);
        // Set before Run, which uses it. The job gets a plain pointer, so the source is declared
        // first and destroyed last.
        job.SetNetworkSource(&source);
        ASSERT_TRUE(job.Run());
        EXPECT_TRUE(surface.m_messages.empty());
        for (const auto& [name, bytes] : package.files)
            EXPECT_TRUE(ReadFile(target + "/1234/" + name) == bytes) << name;
        // A refused description costs one Accept and no Fill; without a name or a served file
        // Accept is not reached.
        EXPECT_EQ(source.nAccepts, c.named && c.served ? 1 : 0);
        EXPECT_EQ(source.nFills, c.filled ? 1 : 0);
        EXPECT_EQ(source.nShares, c.filled ? 1 : 0);
        EXPECT_FALSE(fs::exists(target + "/" + NetworkStagingName("1234")));
        platform::CFolderHandle version;
        ASSERT_TRUE(version.Open(target + "/1234"));
        // The last quarter arrived as side pieces; once the hosts have closed the gap, none may
        // remain.
        EXPECT_TRUE(SidePiecesIn(version.Fd()).empty());

        // The hosts sent only what the source had not: from the middle to the last quarter.
        std::int64_t sent = 0, packageBytes = 0;
        // Only requests below the version folder count, which leaves out the descriptions in the
        // folder above it.
        for (const AccessLogEntry& entry : server.AccessLog())
            if (entry.uri.find("/1234/") != std::string::npos)
                sent += entry.bodyBytes;
        for (const auto& [name, bytes] : package.files)
            packageBytes += static_cast<std::int64_t>(bytes.size());
        if (c.filled) {
            // Rounding can make a gap slightly more than a quarter: 7 bytes leave 3 to 5, two
            // bytes where 7 / 4 is 1. The 3 allows for that.
            EXPECT_LE(sent, packageBytes / 4 + 3);
            ASSERT_FALSE(surface.m_snapshots.empty());
            EXPECT_GT(surface.m_snapshots.back().llFromNetwork, packageBytes / 2);
        } else {
            // Equality also shows that no byte was sent twice.
            EXPECT_EQ(sent, packageBytes);
            ASSERT_FALSE(surface.m_snapshots.empty());
            EXPECT_EQ(surface.m_snapshots.back().llFromNetwork, 0);
        }
    }
}

}  // namespace
