// The last files of a package over connections that would otherwise be idle: the rest of a file
// is split into a side piece, joined in order, and a stop at any point continues byte-exact.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "FaultResponses.h"
#include "FaultServerJob.h"
#include "InstallDownloader.h"
#include "PackageServer.h"
#include "RecordingSurface.h"
#include "StringTable.h"

namespace fs = std::filesystem;

namespace {

class TailSplitTest : public PackageFolderTest {
protected:
    std::string Local(const std::string& name) const { return m_strTarget + "/1234/" + name; }

    std::unique_ptr<CInstallDownloader> Job(const std::string& hosts, RecordingSurface& surface)
    {
        auto job =
            std::make_unique<CInstallDownloader>(m_strTarget, InstallType::Lite, PackageLanguage::Korean,
                                                 surface, hosts, PublisherKeys().publicKeyLine);
        job->SetRetryPolicy(FastRetries());
        return job;
    }

    // The side pieces in the version folder: name and length.
    std::map<std::string, std::uintmax_t> SidePieces() const
    {
        std::map<std::string, std::uintmax_t> pieces;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_strTarget + "/1234", error))
            if (entry.path().extension() == ".part")
                pieces[entry.path().filename().string()] = entry.file_size(error);
        return pieces;
    }

    void ExpectPackageOnDisk()
    {
        for (const auto& [name, bytes] : m_package.files)
            EXPECT_TRUE(ReadFile(Local(name)) == bytes) << name;
        EXPECT_TRUE(SidePieces().empty());
    }

    PackageFiles m_package;
};

TEST_F(TailSplitTest, AStopInTheMiddleOfASplitContinuesByteExactAndLeavesNoSidePiece)
{
    constexpr std::size_t kPart = 12 * 1024 * 1024;
    m_package = MakePackage(1, 100000, kPart);
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    NginxServer server(m_strRoot, "sendfile_max_chunk 64k;");
    server.SetRateLimit("2m");
    ASSERT_TRUE(server.Start());

    RecordingSurface first;
    // Stopped once a side piece holds bytes of its own.
    first.m_onProgress = [this](RecordingSurface& surface) {
        for (const auto& [name, size] : SidePieces())
            if (size >= 256 * 1024)
                surface.RequestStop();
    };
    EXPECT_FALSE(Job(server.HostPort(), first)->Run());
    EXPECT_TRUE(first.m_messages.empty());
    const std::string& part = m_package.files.at("Data.7z.001");
    const std::string kept = ReadFile(Local("Data.7z.001"));
    EXPECT_TRUE(kept == part.substr(0, kept.size()));
    const auto pieces = SidePieces();
    ASSERT_FALSE(pieces.empty());
    for (const auto& [name, size] : pieces) {
        SCOPED_TRACE(name);
        const std::size_t origin = std::stoull(name.substr(std::string("Data.7z.001.").size()));
        ASSERT_GT(origin, kept.size());
        EXPECT_TRUE(ReadFile(Local(name)) == part.substr(origin, size));
    }

    server.ClearAccessLog();
    RecordingSurface again;
    ASSERT_TRUE(Job(server.HostPort(), again)->Run());
    ExpectPackageOnDisk();
    // What the stop kept was continued, never fetched again from the start.
    for (const AccessLogEntry& entry : server.AccessLog())
        if (entry.uri.ends_with("Data.7z.001")) {
            EXPECT_FALSE(entry.range.empty());
            EXPECT_FALSE(entry.range.starts_with("bytes=0-")) << entry.range;
        }
}

TEST_F(TailSplitTest, AFileOnASlowHostIsFinishedFromAFastOne)
{
    constexpr std::size_t kPart = 8 * 1024 * 1024;
    m_package = MakePackage(2, 100000, kPart);
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    // The first host sends 16 KiB every 50 ms; the second as fast as it can.
    FaultServer slow;
    ASSERT_TRUE(slow.Start());
    ServePackage(slow, m_package, m_strRoot, 50);
    NginxServer fast(m_strRoot);
    ASSERT_TRUE(fast.Start());

    RecordingSurface surface;
    auto job = Job("127.0.0.1:" + std::to_string(slow.Port()) + "," + fast.HostPort(), surface);
    ASSERT_TRUE(job->Run());
    ExpectPackageOnDisk();
    EXPECT_TRUE(surface.m_messages.empty());
    // Unsplit, the slow host's part would have taken it minutes.
    EXPECT_LT(slow.BodyBytesSent(), static_cast<long long>(kPart / 4));
}

// A side file a stopped run left, or anyone planted, longer than the piece it stands for: only
// its range counts; a sparse one of a terabyte is cut as well, and no file grows past the size
// the publisher signed.
TEST_F(TailSplitTest, ASideFileLongerThanItsRangeIsCutToIt)
{
    constexpr std::size_t kPart = 4 * 1024 * 1024;
    constexpr std::size_t kLocal = 1024 * 1024, kOrigin = 3 * 1024 * 1024;
    m_package = MakePackage(1, 100000, kPart);
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    NginxServer server(m_strRoot);
    ASSERT_TRUE(server.Start());
    const std::string& part = m_package.files.at("Data.7z.001");
    struct Case {
        const char* name;
        std::function<void(const std::string&)> plant;
        bool rightBytes;  // what the side file holds of its range is the part's
    };
    const Case cases[] = {
        {"sparse, a terabyte long",
         [](const std::string& path) {
             WriteFile(path, "");
             fs::resize_file(path, std::uintmax_t{1} << 40);
         },
         false},
        {"the piece's bytes, then more",
         [&](const std::string& path) { WriteFile(path, part.substr(kOrigin) + std::string(65536, 'x')); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_strTarget);
        fs::create_directories(m_strTarget + "/1234");
        WriteFile(Local("Setup.exe"), m_package.files.at("Setup.exe"));
        WriteFile(Local("Data.7z.001"), part.substr(0, kLocal));
        c.plant(Local("Data.7z.001." + std::to_string(kOrigin) + ".part"));
        server.ClearAccessLog();

        RecordingSurface surface;
        ASSERT_TRUE(Job(server.HostPort(), surface)->Run())
            << (surface.m_messages.empty() ? "" : surface.m_messages.back().text);
        ExpectPackageOnDisk();
        // The right bytes are kept: only the gap before them is fetched, never the whole part.
        bool whole = false;
        for (const AccessLogEntry& entry : server.AccessLog())
            whole = whole || (entry.uri.ends_with("Data.7z.001") &&
                              (entry.range.empty() || entry.range.starts_with("bytes=0-")));
        EXPECT_EQ(whole, !c.rightBytes);
    }
}

// Two hosts with copies that disagree (same names and sizes, other bytes), a part large enough to
// be split across both: a copy that fails its hash is followed by whole ones from one host at a
// time, so the good host's copy is kept; only when every host's copy is bad is the part refused.
// No side piece is left either way.
TEST_F(TailSplitTest, APartWhoseHostsDisagreeComesWholeFromTheGoodOneOrIsRefused)
{
    constexpr std::size_t kPart = 16 * 1024 * 1024;
    m_package = MakePackage(1, 100000, kPart);
    const std::string otherRoot = m_strFolder + "/other";
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    PublishPackage(m_package, otherRoot, "/ZQ3InstallDownload");
    // A byte in every 64 KiB differs: any piece of this copy spoils the part.
    std::string other = m_package.files.at("Data.7z.001");
    for (std::size_t at = 0; at < other.size(); at += 64 * 1024)
        other[at] = static_cast<char>(other[at] ^ 0x5a);
    WriteFile(otherRoot + "/ZQ3InstallDownload/1234/Data.7z.001", other);
    NginxServer good(m_strRoot, "sendfile_max_chunk 64k;"), bad(otherRoot, "sendfile_max_chunk 64k;");
    good.SetRateLimit("8m");  // per connection: slow enough for the part to be split
    bad.SetRateLimit("8m");
    ASSERT_TRUE(good.Start());
    ASSERT_TRUE(bad.Start());
    struct Case {
        const char* name;
        std::string hosts;
        bool completes;
    };
    const Case cases[] = {
        {"the first host's copy differs", bad.HostPort() + "," + good.HostPort(), true},
        {"the second host's copy differs", good.HostPort() + "," + bad.HostPort(), true},
        {"every host's copy differs", bad.HostPort() + "," + bad.HostPort(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_strTarget);
        fs::create_directories(m_strTarget);
        RecordingSurface surface;
        const bool done = Job(c.hosts, surface)->Run();
        EXPECT_EQ(done, c.completes) << (surface.m_messages.empty() ? "" : surface.m_messages[0].text);
        EXPECT_TRUE(SidePieces().empty());
        if (c.completes) {
            ExpectPackageOnDisk();
            EXPECT_TRUE(surface.m_messages.empty());
        } else {
            ASSERT_EQ(surface.m_messages.size(), 1u);
            EXPECT_EQ(surface.m_messages[0].text,
                      std::string(LoadResString(IDS_FILE_ALTERED)) + "\n" + Local("Data.7z.001"));
            // The first copy, then a whole one from each host; one more where the first copy came
            // from a single host; never more than two per host. A copy starts with a request from
            // the first byte, which never is the last request of a copy of this size.
            int copies = 0;
            for (const AccessLogEntry& entry : bad.AccessLog())
                copies += entry.uri.ends_with("/1234/Data.7z.001") &&
                          (entry.range.empty() || entry.range.starts_with("bytes=0-"));
            EXPECT_GE(copies, 3);
            EXPECT_LE(copies, 5);
        }
        good.ClearAccessLog();
        bad.ClearAccessLog();
    }
}

}  // namespace
