/*
 * Checks four free functions with tables of inputs and expected results: centring a window,
 * converting points to pixels, choosing a download folder and joining the installer's path. Only
 * the folder choice looks at the disk, so its test builds real folders and a file inside the
 * fixture's m_strFolder first.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "DownloadPaths.h"
#include "TempFolderTest.h"
#include "WindowPlacement.h"

namespace fs = std::filesystem;

TEST(CenteredWindowOriginTest, PlacesTheBackgroundSizedWindowLikeTheOriginal)
{
    struct Case {
        int screenWidth, screenHeight, x, y;
    };
    // The origin is half of screen minus window: (1920 - 545) / 2 = 687.5 gives 687. For a width
    // of 540, -5 / 2 = -2.5 gives -2, where flooring would give -3.
    const Case cases[] = {
        {1920, 1080, 687, 365}, {1366, 768, 410, 209},  // odd differences drop the half pixel
        {545, 350, 0, 0},       {546, 351, 0, 0},
        {540, 340, -2, -5},  // smaller screen: truncated toward zero, not floored
        {544, 349, 0, 0},       {0, 0, -272, -175},
    };
    for (const Case& c : cases) {
        const WindowOrigin origin = CenteredWindowOrigin(c.screenWidth, c.screenHeight, 545, 350);
        EXPECT_EQ(origin.x, c.x) << c.screenWidth << "x" << c.screenHeight;
        EXPECT_EQ(origin.y, c.y) << c.screenWidth << "x" << c.screenHeight;
    }
}

TEST(PointsToPixelsTest, RoundsLikeMulDivBy72)
{
    struct Case {
        int points, dpi, pixels;
    };
    // The result is points * dpi / 72, rounded to nearest: 10 at 120 is 16.67 and gives 17, where
    // truncation would give 16, while 10 at 96 is 13.33 and gives 13.
    const Case cases[] = {{10, 96, 13}, {10, 120, 17}, {9, 96, 12}, {10, 72, 10}, {0, 96, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PointsToPixels(c.points, c.dpi), c.pixels) << c.points << "pt at " << c.dpi;
}

using ChooseDownloadFolderTest = TempFolderTest;

TEST_F(ChooseDownloadFolderTest, TakesTheFirstExistingFolder)
{
    const fs::path root = m_strFolder;
    fs::create_directories(root / "desktop");
    fs::create_directories(root / "downloads");
    fs::create_directories(root / "home");
    {
        // The unnamed stream is destroyed at the end of the statement, so the file is closed
        // before the cases look at it.
        std::ofstream(root / "file") << "x";
    }
    const std::string desktop = (root / "desktop").string();
    const std::string downloads = (root / "downloads").string();
    const std::string home = (root / "home").string();
    const std::string missing = (root / "missing").string();
    const std::string file = (root / "file").string();

    struct Case {
        std::string desktop, downloads, home, expected;
    };
    // The order is desktop, downloads, home. An empty candidate is passed over like a missing one,
    // and an empty result means that none of the three exists.
    const Case cases[] = {
        {desktop, downloads, home, desktop},
        {missing, downloads, home, downloads},
        {"", downloads, home, downloads},
        {missing, missing, home, home},
        {file, file, home, home},  // a file of that name is no folder
        {missing, "", missing, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseDownloadFolder(c.desktop, c.downloads, c.home), c.expected)
            << c.desktop << " | " << c.downloads << " | " << c.home;
}

TEST(InstallerPathTest, JoinsThePartsUnchanged)
{
    struct Case {
        std::string folder, version, name, expected;
    };
    // Spaces and non-ASCII names must come through as they are, neither quoted nor escaped.
    const Case cases[] = {
        {"/home/u/Desktop", "7", "ZQ3Setup_Download.exe", "/home/u/Desktop/7/ZQ3Setup_Download.exe"},
        {"/", "12", "Setup.exe", "//12/Setup.exe"},  // a root folder doubles the separator
        {"/home/u/My Games", "3", "Game Setup.exe", "/home/u/My Games/3/Game Setup.exe"},
        {"/home/u/바탕 화면", "0", "설치.exe", "/home/u/바탕 화면/0/설치.exe"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InstallerPath(c.folder, c.version, c.name), c.expected);
}
