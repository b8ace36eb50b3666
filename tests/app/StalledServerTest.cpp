// The real download job against a server that stops sending: a stop must end the worker
// without a message, and tearing the window down must wait for it without hanging.
#include <chrono>
#include <filesystem>

#include "FaultServer.h"
#include "HoverButtonCtl.h"
#include "MainWindowFixture.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

class StalledServerTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        folder = MakeTempFolder("app-stalled");
        ASSERT_FALSE(folder.empty());
        FaultResponse stalled;
        stalled.body = std::string(64 * 1024, 'x');
        stalled.stallAfter = 1024;
        server.Set("/ZQ3InstallDownload/InstallDownInfo.ini", stalled);
        ASSERT_TRUE(server.Start());
    }

    void TearDown() override
    {
        MainWindowFixture::TearDown();
        server.Stop();
        fs::remove_all(folder);
    }

    // A window that runs the engine's own job against the test server.
    void CreateEngineWindow()
    {
        CreateWindowFrom(PackageSource{"127.0.0.1:" + std::to_string(server.Port()), ""},
                         Accepted(folder.string()));
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(PumpUntil([&] { return !server.Requests().empty(); }));
    }

    fs::path folder;
    FaultServer server;
};

TEST_F(StalledServerTest, CloseEndsAStalledTransferQuietlyAndKeepsTheWindow)
{
    CreateEngineWindow();
    window->CloseButton()->click();
    ASSERT_TRUE(AwaitWorkerEnd());
    EXPECT_EQ(window->WorkerBox(), nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(openedFiles.empty());
    EXPECT_EQ(quitPosts, 0);
    window->CloseButton()->click();
    EXPECT_EQ(quitPosts, 1);
}

TEST_F(StalledServerTest, QuittingDuringAStalledTransferEndsTheWorkerAtOnce)
{
    CreateEngineWindow();
    // The destructor waits for the worker: the stop must reach the stalled transfer rather than
    // wait for the stall to be noticed or the server to give up.
    const auto start = std::chrono::steady_clock::now();
    window.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
