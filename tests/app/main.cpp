#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "HttpSession.h"
#include "ZQ3InstallDownloaderApp.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // What the program sets up at its start; its state stays out of the user's folders.
    char stateHome[] = "/tmp/app-tests-state-XXXXXX";
    if (::mkdtemp(stateHome))
        setenv("XDG_STATE_HOME", stateHome, 1);
    const CTransferLibrary transfers;
    // The program's own application object, so the idle handler is the real one.
    CZQ3InstallDownloaderApp app(argv[0], {"127.0.0.1:9", ""});
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(stateHome);
    return result;
}
