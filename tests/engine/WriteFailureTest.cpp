// A write that the system refuses (here a file-size limit) fails the transfer
// with the file's name and the reason; the bytes that reached the file stay,
// so a later run continues from them.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FileTransfer.h"
#include "InstallDownloader.h"
#include "NginxServer.h"
#include "PackageServer.h"
#include "RecordingSurface.h"
#include "StringTable.h"

namespace {

class WriteFailureTest : public TempFolderTest {};

// Runs one transfer in a child process whose files may not grow beyond
// `limit`; returns the child's box texts, one per line.
std::string FetchWithFileSizeLimit(const std::string& folder, const std::string& url, rlim_t limit)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const rlimit fileLimit{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &fileLimit);
        RecordingSurface surface;
        CInstallDownloader job(folder, InstallType::Lite, PackageLanguage::Korean, surface);
        const bool complete = job.DownloadFile(url, "big.bin");
        std::string report = complete ? "complete\n" : "";
        for (const RecordedMessage& message : surface.m_messages)
            report += message.caption + ":" + message.text + "\n";
        (void)!::write(pipeFds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return report;
}

TEST_F(WriteFailureTest, AFileSizeLimitFailsTheTransferAndALaterRunContinues)
{
    const std::string root = m_strFolder + "/www";
    const std::string bytes = RandomBytes(4 * 1048576, 3);
    WriteFile(root + "/big.bin", bytes);
    NginxServer server(root);
    ASSERT_TRUE(server.Start());
    const rlim_t limit = 2 * 1048576 + 512 * 1024;  // beyond several writes of the buffer

    const std::string report = FetchWithFileSizeLimit(m_strFolder, server.Url("big.bin"), limit);
    EXPECT_EQ(report.find("complete"), std::string::npos) << report;
    EXPECT_NE(report.find(std::string(LoadResString(IDS_FILE_DOWNLOAD_ERROR)) + ":Cannot write to " +
                          m_strFolder + "/big.bin"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("File too large"), std::string::npos) << report;

    // The first block and what fitted of the rest are on disk.
    const std::string partial = ReadFile(m_strFolder + "/big.bin");
    ASSERT_EQ(partial.size(), limit);
    EXPECT_TRUE(partial == bytes.substr(0, limit));

    RecordingSurface surface;
    CInstallDownloader job(m_strFolder, InstallType::Lite, PackageLanguage::Korean, surface);
    job.SetResume(true);
    EXPECT_TRUE(job.DownloadFile(server.Url("big.bin"), "big.bin"));
    EXPECT_TRUE(ReadFile(m_strFolder + "/big.bin") == bytes);
    EXPECT_TRUE(surface.m_messages.empty());
}

}  // namespace
