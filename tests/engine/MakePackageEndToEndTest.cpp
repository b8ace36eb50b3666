// What the publisher's tool writes is what the program accepts: a package
// made by make-package downloads and verifies end to end.
#include <gtest/gtest.h>

#include <filesystem>

#include "InstallDownloader.h"
#include "PackageServer.h"
#include "RecordingSurface.h"

namespace fs = std::filesystem;

namespace {

// Runs the make-package tool through the shell on random files, serves its output folder with
// nginx and lets CInstallDownloader fetch it. The tool's result then has to pass the signature and
// hash checks of the program itself, with no package built by the test's own helpers. The fixture
// adds nothing to TempFolderTest, whose folder holds the input, the site and the downloads.
class MakePackageEndToEndTest : public TempFolderTest {};

TEST_F(MakePackageEndToEndTest, APackageFromThePublishersToolIsDownloadedAndVerified)
{
    const std::string installer = m_strFolder + "/Game Setup.exe";
    WriteFile(installer, RandomBytes(150000, 9));
    // Three files of 90000 bytes make 270000 bytes, which at level 0 need at least three 100k
    // volumes.
    for (int i = 0; i < 3; ++i)
        WriteFile(m_strFolder + "/data/file" + std::to_string(i) + ".bin",
                  RandomBytes(90000, static_cast<unsigned>(20 + i)));
    const std::string site = m_strFolder + "/site/ZQ3InstallDownload";
    // Only the parent folder is made here; the tool gets the path of the package folder below it.
    fs::create_directories(m_strFolder + "/site");
    // The installer's name holds a space, hence the single quotes around its path.
    const std::string command = std::string(MAKE_PACKAGE) + " --version 77 --installer '" + installer +
                                "' --data " + m_strFolder + "/data --secret-key " +
                                PublisherKeys().secretKey + " --out " + site +
                                " --volume-size 100k --level 0 >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    NginxServer server(m_strFolder + "/site");
    ASSERT_TRUE(server.Start());
    RecordingSurface surface;
    const std::string target = m_strFolder + "/downloads";
    fs::create_directories(target);
    CInstallDownloader job(target, 1, 1, surface, server.HostPort(), PublisherKeys().publicKeyLine);

    ASSERT_TRUE(job.Run()) << (surface.m_messages.empty() ? "" : surface.m_messages[0].text);
    EXPECT_TRUE(surface.m_messages.empty());
    EXPECT_TRUE(job.VerifyInstaller());
    EXPECT_EQ(job.GetInstallFileName(), "Game Setup.exe");
    EXPECT_TRUE(ReadFile(target + "/77/Game Setup.exe") == ReadFile(installer));
    int parts = 0;
    for (const auto& entry : fs::directory_iterator(site + "/77")) {
        const std::string name = entry.path().filename();
        EXPECT_TRUE(ReadFile(target + "/77/" + name) == ReadFile(entry.path())) << name;
        // The comparison adds 1 for a volume and 0 for other files.
        parts += name.rfind("Data.7z.", 0) == 0;
    }
    EXPECT_GE(parts, 3);
}

}  // namespace
