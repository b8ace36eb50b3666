// The attacks a signature alone does not stop: an old description replayed,
// sizes that do not match, an endless body, oversized descriptions, values
// out of range, and links planted where the program writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>

#include "FaultServerJob.h"
#include "InstallDownloader.h"
#include "PackageServer.h"
#include "RecordingSurface.h"
#include "SigningTimeStore.h"
#include "StringTable.h"

namespace fs = std::filesystem;

namespace {

constexpr long long kNow = 1780000000;  // a signing time in the tests' past

class SignedDescriptionTest : public PackageFolderTest {
protected:
    void SetUp() override
    {
        PackageFolderTest::SetUp();
        m_package = MakePackage(2);
        m_server = std::make_unique<NginxServer>(m_strRoot);
        ASSERT_TRUE(m_server->Start());
        m_strState = m_strFolder + "/state/signing-times";
    }

    std::string BaseUrl() const { return "http://" + m_server->HostPort() + "/ZQ3InstallDownload"; }
    std::string Served(const std::string& name) const { return m_strRoot + "/ZQ3InstallDownload/" + name; }
    std::string Local(const std::string& name) const { return m_strTarget + "/1234/" + name; }

    // Publishes the package with `info` as its description, signed at `signedAt`.
    void Publish(const std::string& info, long long signedAt, const TestKeys& keys = PublisherKeys())
    {
        PackageFiles package = m_package;
        package.info = info;
        PublishPackage(package, m_strRoot, "/ZQ3InstallDownload");
        ASSERT_TRUE(SignFileAt(Served("InstallDownInfo.ini"), signedAt, keys));
    }

    std::unique_ptr<CInstallDownloader> Job(const std::string& keys = PublisherKeys().publicKeyLine)
    {
        auto job =
            std::make_unique<CInstallDownloader>(m_strTarget, 1, 1, m_surface, m_server->HostPort(), keys);
        job->SetSigningTimeFile(m_strState);
        job->SetRetryPolicy(FastRetries());
        return job;
    }

    PackageFiles m_package;
    std::unique_ptr<NginxServer> m_server;
    RecordingSurface m_surface;
    std::string m_strState;
};

std::string Without(std::string text, const std::string& line)
{
    text.erase(text.find(line), line.size());
    return text;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST_F(SignedDescriptionTest, OnlyAFreshCompleteDescriptionSignedByATrustedKeyIsTaken)
{
    const std::string info = m_package.info;
    const std::string twoKeys = OtherKeys().publicKeyLine + "," + PublisherKeys().publicKeyLine;
    const std::string sizeLine = "Data.7z.002=200000\n";
    struct Case {
        const char* name;
        std::string info;
        long long signedAt;        // -1: no timestamp
        long long newestAccepted;  // -1: nothing recorded
        const TestKeys* signer;
        std::string trusted;
        int maxAgeDays;
        int textId;          // 0: the package is taken
        const char* detail;  // part of the box
    };
    const Case cases[] = {
        {"newer", info, kNow, kNow - 1, &PublisherKeys(), PublisherKeys().publicKeyLine, 0, 0, ""},
        {"equal", info, kNow, kNow, &PublisherKeys(), PublisherKeys().publicKeyLine, 0, 0, ""},
        {"older", info, kNow - 3600, kNow, &PublisherKeys(), PublisherKeys().publicKeyLine, 0,
         IDS_PACKAGE_ROLLBACK, "2026-05-28 19:26:40 UTC < 2026-05-28 20:26:40 UTC"},
        {"no timestamp", info, -1, -1, &PublisherKeys(), PublisherKeys().publicKeyLine, 0,
         IDS_SIGNATURE_NO_TIMESTAMP, ""},
        {"second key", info, kNow, -1, &PublisherKeys(), twoKeys, 0, 0, ""},
        {"untrusted key", info, kNow, -1, &OtherKeys(), PublisherKeys().publicKeyLine, 0, IDS_SIGNATURE_BAD,
         ""},
        {"expired", info, kNow, -1, &PublisherKeys(), PublisherKeys().publicKeyLine, 1, IDS_PACKAGE_EXPIRED,
         "2026-05-28"},
        {"within the age limit", info, std::time(nullptr) - 3600, -1, &PublisherKeys(),
         PublisherKeys().publicKeyLine, 1, 0, ""},
        {"no size", Without(info, sizeLine), kNow, -1, &PublisherKeys(), PublisherKeys().publicKeyLine, 0,
         IDS_FILE_SIZE_MISSING, "Data.7z.002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_strFolder + "/state");
        fs::remove_all(m_strTarget);
        fs::create_directories(m_strTarget);
        m_surface.m_messages.clear();
        if (c.newestAccepted >= 0) {
            std::string error;
            ASSERT_TRUE(CSigningTimeStore(m_strState).Record({BaseUrl()}, c.newestAccepted, &error)) << error;
        }
        Publish(c.info, c.signedAt, *c.signer);
        auto job = Job(c.trusted);
        job->SetMaxSignatureAgeDays(c.maxAgeDays);

        const bool taken = job->Run();
        EXPECT_EQ(taken, c.textId == 0);
        if (c.textId == 0) {
            EXPECT_TRUE(m_surface.m_messages.empty());
            EXPECT_EQ(CSigningTimeStore(m_strState).Newest(BaseUrl()), c.signedAt);
            continue;
        }
        ASSERT_EQ(m_surface.m_messages.size(), 1u);
        EXPECT_EQ(m_surface.m_messages[0].text.rfind(LoadResString(c.textId), 0), 0u)
            << m_surface.m_messages[0].text;
        EXPECT_EQ(m_surface.m_messages[0].caption, LoadResString(IDS_VERIFICATION_ERROR));
        EXPECT_NE(m_surface.m_messages[0].text.find(c.detail), std::string::npos)
            << m_surface.m_messages[0].text;
        EXPECT_TRUE(fs::is_empty(m_strTarget));  // nothing of the package, not even the description
        const std::optional<std::int64_t> recorded = CSigningTimeStore(m_strState).Newest(BaseUrl());
        EXPECT_EQ(recorded.value_or(-1), c.newestAccepted);
    }
}

TEST_F(SignedDescriptionTest, AHostServingAnOlderDescriptionIsPassedOverForOneWithANewerOne)
{
    Publish(m_package.info, kNow - 3600);
    const std::string newerRoot = m_strFolder + "/newer";
    PublishPackage(m_package, newerRoot, "/ZQ3InstallDownload");
    ASSERT_TRUE(SignFileAt(newerRoot + "/ZQ3InstallDownload/InstallDownInfo.ini", kNow));
    NginxServer newer(newerRoot);
    ASSERT_TRUE(newer.Start());
    const std::string newerBase = "http://" + newer.HostPort() + "/ZQ3InstallDownload";
    std::string error;
    ASSERT_TRUE(CSigningTimeStore(m_strState).Record({BaseUrl()}, kNow - 60, &error)) << error;

    CInstallDownloader job(m_strTarget, 1, 1, m_surface, m_server->HostPort() + "," + newer.HostPort(),
                           PublisherKeys().publicKeyLine);
    job.SetSigningTimeFile(m_strState);
    ASSERT_TRUE(job.Run());
    EXPECT_TRUE(m_surface.m_messages.empty());
    // Recorded for every host of the package, so none of them can go back either.
    EXPECT_EQ(CSigningTimeStore(m_strState).Newest(BaseUrl()), kNow);
    EXPECT_EQ(CSigningTimeStore(m_strState).Newest(newerBase), kNow);
}

TEST_F(SignedDescriptionTest, ValuesOutOfRangeAreRefusedLikeAnUnreadableDescription)
{
    const std::string info = m_package.info;
    const std::string values[][2] = {
        {"VERSION=1234", "VERSION=-1"},
        {"VERSION=1234", "VERSION=2147483648"},
        {"VERSION=1234", "VERSION=12a"},
        {"DATA_ZIP_NUM=2", "DATA_ZIP_NUM=1000"},
        {"DATA_ZIP_NUM=2", "DATA_ZIP_NUM=-1"},
        {"INSTALL_FILE_NAME=Setup.exe", "INSTALL_FILE_NAME=InstallDownInfo.ini"},
        {"INSTALL_FILE_NAME=Setup.exe", "INSTALL_FILE_NAME=Data.7z.002"},
    };
    for (const auto& [from, to] : values) {
        SCOPED_TRACE(to);
        m_surface.m_messages.clear();
        Publish(Replaced(info, from, to), kNow);
        EXPECT_FALSE(Job()->Run());
        ASSERT_EQ(m_surface.m_messages.size(), 1u);
        EXPECT_EQ(m_surface.m_messages[0].text, LoadResString(IDS_INSTALL_INFO_READ_FAILED));
        EXPECT_TRUE(fs::is_empty(m_strTarget));
    }
}

TEST_F(SignedDescriptionTest, AnOversizedDescriptionOrSignatureIsRefusedAndNothingOfItStays)
{
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"description",
         [&] { Publish(m_package.info + "; padding\n" + std::string(1024 * 1024, 'x') + "\n", kNow); }},
        {"signature",
         [&] {
             Publish(m_package.info, kNow);
             WriteFile(Served("InstallDownInfo.ini.minisig"),
                       ReadFile(Served("InstallDownInfo.ini.minisig")) + std::string(8192, '\n'));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_surface.m_messages.clear();
        c.spoil();
        EXPECT_FALSE(Job()->Run());
        ASSERT_EQ(m_surface.m_messages.size(), 1u);
        EXPECT_EQ(m_surface.m_messages[0].text.rfind(LoadResString(IDS_INSTALL_INFO_TOO_LARGE), 0), 0u);
        EXPECT_EQ(m_surface.m_messages[0].caption, LoadResString(IDS_VERIFICATION_ERROR));
        EXPECT_TRUE(fs::is_empty(m_strTarget));
    }
}

TEST_F(SignedDescriptionTest, AServerThatAnnouncesAnotherSizeIsRefusedBeforeAByteIsWritten)
{
    Publish(m_package.info, kNow);
    WriteFile(Served("1234/Data.7z.001"), m_package.files.at("Data.7z.001") + "more");
    EXPECT_FALSE(Job()->Run());
    ASSERT_EQ(m_surface.m_messages.size(), 2u);
    EXPECT_NE(m_surface.m_messages[0].text.find("announced 200004 bytes"), std::string::npos)
        << m_surface.m_messages[0].text;
    EXPECT_EQ(m_surface.m_messages[1].text, LoadResString(IDS_DATA_DOWNLOAD_FAILED));
    EXPECT_FALSE(fs::exists(Local("Data.7z.001")));
}

TEST_F(SignedDescriptionTest, ABodyWithoutALengthNeverGrowsTheFilePastItsSignedSize)
{
    Publish(m_package.info, kNow);
    FaultServer faults;
    ASSERT_TRUE(faults.Start());
    for (const std::string name :
         {"InstallDownInfo.ini", "InstallDownInfo.ini.minisig", "1234/Setup.exe", "1234/Data.7z.001"}) {
        FaultResponse served;
        served.body = ReadFile(Served(name));
        faults.Set("/ZQ3InstallDownload/" + name, served);
    }
    FaultResponse endless;
    endless.announceLength = false;
    endless.body = std::string(8 * 1024 * 1024, 'z');  // far beyond the 200000 signed bytes
    faults.Set("/ZQ3InstallDownload/1234/Data.7z.002", endless);
    CInstallDownloader job(m_strTarget, 1, 1, m_surface, "127.0.0.1:" + std::to_string(faults.Port()),
                           PublisherKeys().publicKeyLine);
    job.SetSigningTimeFile(m_strState);
    job.SetRetryPolicy(FastRetries());

    // Each copy ends at the signed size, and fails the signed hash.
    EXPECT_FALSE(job.Run());
    EXPECT_EQ(fs::file_size(Local("Data.7z.002")), 200000u);
    ASSERT_EQ(m_surface.m_messages.size(), 1u);
    EXPECT_EQ(m_surface.m_messages[0].text,
              std::string(LoadResString(IDS_FILE_ALTERED)) + "\n" + Local("Data.7z.002"));
}

TEST_F(SignedDescriptionTest, NothingIsWrittenThroughALinkPlantedInTheDownloadFolder)
{
    Publish(m_package.info, kNow);
    const std::string outside = m_strFolder + "/outside";
    struct Case {
        const char* name;
        std::string link;  // below the download folder
        int textId;
    };
    const Case cases[] = {
        {"part", "1234/Data.7z.002", IDS_FILE_CREATE_FAILED},
        {"installer", "1234/Setup.exe", IDS_FILE_CREATE_FAILED},
        {"description", "InstallDownInfo.ini", 0},
        {"version folder", "1234", IDS_VERSION_FOLDER_LINK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_strTarget);
        fs::remove_all(outside);
        fs::create_directories(m_strTarget + "/1234");
        fs::create_directories(outside);
        WriteFile(outside + "/target", "not the program's");
        const std::string link = m_strTarget + "/" + c.link;
        fs::remove_all(link);
        fs::create_symlink(c.textId == IDS_VERSION_FOLDER_LINK ? outside : outside + "/target", link);
        m_surface.m_messages.clear();

        const bool complete = Job()->Run();
        EXPECT_EQ(complete, c.textId == 0);
        EXPECT_EQ(ReadFile(outside + "/target"), "not the program's");
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
        EXPECT_TRUE(fs::is_symlink(link));
        if (c.textId != 0) {
            const auto box = std::find_if(m_surface.m_messages.begin(), m_surface.m_messages.end(),
                                          [&](const RecordedMessage& message) {
                                              return message.text.starts_with(LoadResString(c.textId));
                                          });
            ASSERT_NE(box, m_surface.m_messages.end());
            EXPECT_NE(box->text.find(link), std::string::npos) << box->text;
        }
    }
}

}  // namespace
