/*
 * Creates the window with HOME unset and checks that the proposed folder matches a choice made
 * from the passwd entry's home.
 */
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>

#include "DownloadPaths.h"
#include "MainWindowFixture.h"

namespace {

class ProposedFolderTest : public MainWindowFixture {};

// Without HOME the dialog proposes a folder of the user's home from the user database, never "/".
TEST_F(ProposedFolderTest, WithoutHomeTheUserDatabaseGivesTheHomeFolder)
{
    const char* saved = std::getenv("HOME");
    // Copied into a string, since unsetenv may invalidate the pointer getenv returned.
    const std::optional<std::string> home = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::unsetenv("HOME");
    CreateWindow(CZQ3InstallDownloaderDlg::SetupChoice{});
    // Restored before ASSERT_NE, which returns from the test on failure and would leave HOME unset
    // for later tests.
    if (home)
        ::setenv("HOME", home->c_str(), 1);

    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const std::string userHome = user->pw_dir;
    EXPECT_EQ(proposedFolder, ChooseDownloadFolder(userHome + "/Desktop", userHome + "/Downloads", userHome));
    EXPECT_NE(proposedFolder, "/");
    EXPECT_EQ(proposedFolder.rfind(userHome, 0), 0u) << proposedFolder;
}

}  // namespace
