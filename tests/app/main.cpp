#include <cstdlib>

#include <gtest/gtest.h>

#include "ZQ3InstallDownloaderApp.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The program's own application object, so the idle handler is the real one.
    CZQ3InstallDownloaderApp app(argv[0], {"127.0.0.1:9", ""});
    return RUN_ALL_TESTS();
}
