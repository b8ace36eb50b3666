/*
 * Gives each test a running fault server and a downloader, so that it scripts an answer, calls
 * Fetch and looks at the file at Local.
 */
#pragma once
// The engine fetching one file from a scriptable server, with waits between
// attempts shortened to a thousandth.
#include <chrono>
#include <memory>
#include <string>

#include "EngineTestFiles.h"
#include "FaultServer.h"
#include "InstallDownloader.h"
#include "RecordingSurface.h"

inline RetryPolicy FastRetries()
{
    RetryPolicy policy;
    policy.unit = std::chrono::milliseconds(1);
    return policy;
}

class FaultServerJobTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // If this fails, m_job stays null; gtest then skips the test body but still runs TearDown,
        // which does not use the job.
        ASSERT_TRUE(m_server.Start());
        m_job = std::make_unique<CInstallDownloader>(m_strFolder, InstallType::Lite, PackageLanguage::Korean,
                                                     m_surface);
        m_job->SetRetryPolicy(FastRetries());
    }
    void TearDown() override
    {
        m_server.Stop();
        TempFolderTest::TearDown();
    }

    bool Fetch(const std::string& path) { return m_job->DownloadFile(m_server.Url(path), "file.bin"); }
    std::string Local() const { return m_strFolder + "/file.bin"; }

    FaultServer m_server;
    // Declared before the job that is given it, so it is destroyed after the job.
    RecordingSurface m_surface;
    std::unique_ptr<CInstallDownloader> m_job;
};
