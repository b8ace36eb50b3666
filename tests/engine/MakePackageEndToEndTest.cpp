// What the publisher's tool writes is what the program accepts: a package
// made by make-package downloads and verifies end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "InstallDownloader.h"
#include "PackageDescription.h"
#include "PackageServer.h"
#include "RecordingSurface.h"

namespace fs = std::filesystem;

namespace {

class MakePackageEndToEndTest : public TempFolderTest {
protected:
    // make-package's version 77 of `installer` and three data files of `fileBytes` random bytes in
    // volumes of `volumeSize`, into `site`; true when the tool succeeded.
    bool MakeWithTool(const std::string& installer, std::size_t fileBytes, const std::string& volumeSize,
                      const std::string& site)
    {
        WriteFile(installer, RandomBytes(150000, 9));
        for (int i = 0; i < 3; ++i)
            WriteFile(m_strFolder + "/data/file" + std::to_string(i) + ".bin",
                      RandomBytes(fileBytes, static_cast<unsigned>(20 + i)));
        fs::create_directories(fs::path(site).parent_path());
        const std::string command = std::string(MAKE_PACKAGE) + " --version 77 --installer '" + installer +
                                    "' --data " + m_strFolder + "/data --secret-key " +
                                    PublisherKeys().secretKey + " --out " + site + " --volume-size " +
                                    volumeSize + " --level 0 >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
};

TEST_F(MakePackageEndToEndTest, APackageFromThePublishersToolIsDownloadedAndVerified)
{
    const std::string installer = m_strFolder + "/Game Setup.exe";
    const std::string site = m_strFolder + "/site/ZQ3InstallDownload";
    ASSERT_TRUE(MakeWithTool(installer, 90000, "100k", site));

    NginxServer server(m_strFolder + "/site");
    ASSERT_TRUE(server.Start());
    RecordingSurface surface;
    const std::string target = m_strFolder + "/downloads";
    fs::create_directories(target);
    CInstallDownloader job(target, InstallType::Lite, PackageLanguage::Korean, surface, server.HostPort(),
                           PublisherKeys().publicKeyLine);

    ASSERT_TRUE(job.Run()) << (surface.m_messages.empty() ? "" : surface.m_messages[0].text);
    EXPECT_TRUE(surface.m_messages.empty());
    EXPECT_TRUE(job.VerifyInstaller());
    EXPECT_EQ(job.GetInstallFileName(), "Game Setup.exe");
    EXPECT_TRUE(ReadFile(target + "/77/Game Setup.exe") == ReadFile(installer));
    int parts = 0;
    for (const auto& entry : fs::directory_iterator(site + "/77")) {
        const std::string name = entry.path().filename();
        EXPECT_TRUE(ReadFile(target + "/77/" + name) == ReadFile(entry.path())) << name;
        parts += name.rfind("Data.7z.", 0) == 0;
    }
    EXPECT_GE(parts, 3);
}

// 7z names the 1000th volume Data.7z.1000: the description of a package of more than 999 volumes
// is taken, every volume named as the tool named it. (Fetching a thousand files is the same path
// as fetching three, and slow to test.)
TEST_F(MakePackageEndToEndTest, ADescriptionOfMoreThan999VolumesIsTaken)
{
    const std::string site = m_strFolder + "/site";
    ASSERT_TRUE(MakeWithTool(m_strFolder + "/Setup.exe", 345000, "1k", site));

    PackageDescription description;
    std::string problem;
    ASSERT_EQ(ReadDescription(ReadFile(site + "/InstallDownInfo.ini"), true, description, problem),
              DescriptionCheck::Ok)
        << problem;
    ASSERT_GT(description.nDataZipNum, 1000);
    const std::vector<std::string> names = description.FileNames();
    EXPECT_EQ(names.size(), static_cast<std::size_t>(std::distance(fs::directory_iterator(site + "/77"),
                                                                   fs::directory_iterator())));
    for (const std::string& name : names) {
        ASSERT_TRUE(fs::exists(site + "/77/" + name)) << name;
        EXPECT_EQ(description.sizes.at(name), static_cast<std::int64_t>(fs::file_size(site + "/77/" + name)));
    }
    EXPECT_EQ(names[1000], "Data.7z.1000");
}

}  // namespace
