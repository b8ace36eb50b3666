// The installer that starts is the installer that was checked: whatever is renamed over the
// files in the shared version folder after (or while) they are checked never reaches the runner.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "LaunchCheck.h"
#include "LaunchFolder.h"
#include "PackageServer.h"
#include "RecordingSurface.h"
#include "SigningTimeStore.h"
#include "StringTable.h"

// POSIX leaves this declaration to the program; it is passed to posix_spawnp so that the child
// gets the environment of the tests.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Uses lstat, so a link reports its own mode and not its target's. The mask drops the file type
// and keeps the permission and special bits; if lstat fails the result is 0 and the test is marked
// as failed.
unsigned Mode(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The private folders below `folder`, finished or not.
std::vector<std::string> LaunchFolders(const std::string& folder)
{
    std::vector<std::string> found;
    // A search that may only start at position 0 is a test for a prefix. Folders still being
    // checked count as well, so an empty result means that neither kind was left behind.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(kLaunchFolderPrefix, 0) == 0 ||
            entry.path().filename().string().rfind(kCheckFolderPrefix, 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

// Sets up a downloads folder with version folder 7, which holds an installer and one part. The
// tests disturb those files at some point of a check, then look at the result and at which private
// folders remain beside the version folder.
class LaunchFolderTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_strDownloads = Path("downloads");
        m_strVersion = m_strDownloads + "/7";
        fs::create_directories(m_strVersion);
        // The order matters: tests take the installer as m_files[0] and the part as m_files[1] or
        // Checked()[1].
        m_files = {{"Setup.exe", RandomBytes(300000, 1)}, {"Data.7z.001", RandomBytes(200000, 2)}};
        for (const auto& [name, bytes] : m_files)
            WriteFile(m_strVersion + "/" + name, bytes);
        WriteFile(Path("swapped.exe"), "MZ swapped in by another program");
    }

    // The hashes come from the bytes in memory and not from the disk, so whatever a test does to
    // the files, the expected hashes stay those of the original contents.
    std::vector<CLaunchFolder::File> Checked() const
    {
        std::vector<CLaunchFolder::File> files;
        for (const auto& [name, bytes] : m_files)
            files.push_back({name, Sha256Of(bytes)});
        return files;
    }

    // Renames a copy of the stand-in over the installer in the version folder.
    void SwapInstaller() const
    {
        // Written under another name first and then renamed, so the installer is replaced in one
        // step by a different file. The old file is not written to, and links to it keep its
        // bytes.
        const std::string copy = m_strVersion + "/.swap";
        WriteFile(copy, ReadFile(Path("swapped.exe")));
        ::rename(copy.c_str(), (m_strVersion + "/Setup.exe").c_str());
    }

    // The whole check as the job runs it when no file was handed in early.
    struct Prepared {
        // Starts as a failure, so a result that was not filled in cannot pass for Ok.
        CLaunchFolder::Result result = CLaunchFolder::Result::Unreadable;
        std::string folder, failedFile, error;
    };
    // With no descriptor given it opens version folder 7 itself; one that is passed in stays the
    // caller's to close. After Ok the private folder outlives the check object, and the caller
    // removes it.
    Prepared Prepare(const std::vector<CLaunchFolder::File>& files, int versionFd = -1)
    {
        const int version = versionFd >= 0 ? versionFd : OpenVersionFolder(m_strDownloads, "7");
        EXPECT_GE(version, 0);
        CLaunchCheck check(m_strDownloads, version, files);
        // Closed before Finish on purpose: the check has to work without the caller keeping its
        // descriptor open.
        if (versionFd < 0)
            ::close(version);
        Prepared prepared;
        // The empty callback means that nobody asks for a stop. The strings are copied out because
        // the check is destroyed on return.
        prepared.result = check.Finish({});
        prepared.folder = check.Folder().Folder();
        prepared.failedFile = check.Folder().FailedFile();
        prepared.error = check.Folder().ErrorText();
        return prepared;
    }

    std::string m_strDownloads;
    std::string m_strVersion;
    std::vector<std::pair<std::string, std::string>> m_files;
};

TEST_F(LaunchFolderTest, TheCheckedFilesAreLinkedReadOnlyIntoAPrivateFolder)
{
    struct Case {
        const char* name;
        bool signedBuild;
    };
    // An unsigned build has no hashes to compare with. Its files must still go through the private
    // folder with the same modes and links as those of a signed one.
    for (const Case& c : {Case{"signed", true}, Case{"unsigned", false}}) {
        SCOPED_TRACE(c.name);
        std::vector<CLaunchFolder::File> files = Checked();
        if (!c.signedBuild)
            for (CLaunchFolder::File& file : files)
                file.sha256.clear();
        const Prepared launch = Prepare(files);
        ASSERT_EQ(launch.result, CLaunchFolder::Result::Ok) << launch.error;
        // The private folder lies beside the version folder, in the same downloads folder, which
        // keeps both on one file system as hard links require.
        EXPECT_EQ(fs::path(launch.folder).parent_path(), fs::path(m_strDownloads));
        EXPECT_EQ(fs::path(launch.folder).filename().string().rfind(kLaunchFolderPrefix, 0), 0u);
        EXPECT_EQ(LaunchFolders(m_strDownloads).size(), 1u);  // renamed, not copied
        EXPECT_EQ(Mode(launch.folder), 0700u);
        for (const auto& [name, bytes] : m_files) {
            SCOPED_TRACE(name);
            const std::string linked = launch.folder + "/" + name;
            EXPECT_EQ(ReadFile(linked), bytes);
            EXPECT_EQ(Mode(linked), 0444u);
            EXPECT_EQ(Mode(m_strVersion + "/" + name), 0444u);  // one file, two names
            // Equivalent means the same device and inode, so this fails for a copy even when its
            // bytes are equal.
            EXPECT_TRUE(fs::equivalent(linked, m_strVersion + "/" + name));
        }
        // Removed so that the next case again finds exactly one folder.
        fs::remove_all(launch.folder);
    }
}

TEST_F(LaunchFolderTest, ASwapBeforeDuringOrAfterTheCheckNeverReachesTheRunner)
{
    enum class When { Before, During, After };
    for (const When when : {When::Before, When::During, When::After}) {
        SCOPED_TRACE(int(when));
        WriteFile(m_strVersion + "/Setup.exe", m_files[0].second);
        // A round that ended in Ok leaves its folder, which would spoil the check for an empty
        // list further down.
        for (const std::string& folder : LaunchFolders(m_strDownloads))
            fs::remove_all(folder);
        if (when == When::Before)
            SwapInstaller();
        // Another program renaming files over the installer again and again (bounded).
        std::atomic<bool> checking{true};
        std::thread swapper;
        if (when == When::During)
            swapper = std::thread([&] {
                for (int i = 0; i < 2000 && checking; ++i) {
                    SwapInstaller();
                    WriteFile(m_strVersion + "/.orig", m_files[0].second);
                    ::rename((m_strVersion + "/.orig").c_str(), (m_strVersion + "/Setup.exe").c_str());
                }
            });
        const Prepared launch = Prepare(Checked());
        const CLaunchFolder::Result result = launch.result;
        // Cleared as soon as the check has returned, and the thread is joined before the
        // assertions, so nothing is renamed while they read the files.
        checking = false;
        if (swapper.joinable())
            swapper.join();
        if (when == When::After)
            SwapInstaller();

        // A swap during the check has no fixed result, because it depends on which file was met.
        // For that round only the conditions further down hold: Ok comes with the original bytes,
        // and a failure leaves no folder.
        if (when == When::Before) {
            EXPECT_EQ(result, CLaunchFolder::Result::Altered);
            EXPECT_EQ(launch.failedFile, "Setup.exe");
        }
        if (when == When::After) {
            EXPECT_EQ(result, CLaunchFolder::Result::Ok);
        }
        if (result == CLaunchFolder::Result::Ok) {
            // What the runner gets is exactly what was checked.
            EXPECT_EQ(ReadFile(launch.folder + "/Setup.exe"), m_files[0].second);
        } else {
            EXPECT_TRUE(LaunchFolders(m_strDownloads).empty());  // nothing half-made stays
        }
    }
}

// Files are checked as their transfers end; what happens to one afterwards, until the hand-over,
// is treated as if it had been checked only then.
TEST_F(LaunchFolderTest, AFileCheckedEarlyIsCheckedAgainWhenItChangedBeforeTheHandOver)
{
    const std::string installer = m_strVersion + "/Setup.exe";
    struct Case {
        const char* name;
        std::function<void()> change;
        CLaunchFolder::Result result;
    };
    // The contents decide, not the identity of the file: a new file with the same bytes passes,
    // while other bytes fail whether they were written in place or renamed over it.
    const Case cases[] = {
        {"left alone", [] {}, CLaunchFolder::Result::Ok},
        {"written in place", [&] { WriteFile(installer, "MZ written over"); },
         CLaunchFolder::Result::Altered},
        {"renamed over", [&] { SwapInstaller(); }, CLaunchFolder::Result::Altered},
        {"removed", [&] { fs::remove(installer); }, CLaunchFolder::Result::Unreadable},
        {"replaced by the same bytes",
         [&] {
             // Removing first makes this a new file instead of the old one rewritten.
             fs::remove(installer);
             WriteFile(installer, m_files[0].second);
         },
         CLaunchFolder::Result::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a new file, so a read-only mode set in an earlier case does not carry over.
        // Removing a file that is already gone is no error here, which the round after "removed"
        // relies on.
        fs::remove(installer);
        WriteFile(installer, m_files[0].second);
        const int version = OpenVersionFolder(m_strDownloads, "7");
        ASSERT_GE(version, 0);
        // No case expects Stopped, so a result that was not set cannot match by chance.
        CLaunchFolder::Result result = CLaunchFolder::Result::Stopped;
        std::string folder;
        {
            // The inner block destroys the check before the downloads folder is searched, so its
            // cleanup is part of what is tested.
            CLaunchCheck check(m_strDownloads, version, Checked());
            ::close(version);
            check.FileDone("Setup.exe");
            // A name outside the list must not be counted: the number of checked files still comes
            // to 1.
            check.FileDone("Not.in.the.package");
            // The early check runs beside this thread. The wait is at most 500 times 10 ms, about
            // 5 s, and the change must come after it or there would be no early result to
            // invalidate.
            for (int i = 0; i < 500 && check.CheckedFiles() < 1; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_EQ(check.CheckedFiles(), 1u);
            c.change();
            result = check.Finish({});
            folder = check.Folder().Folder();
        }
        EXPECT_EQ(result, c.result);
        if (result == CLaunchFolder::Result::Ok) {
            for (const auto& [name, bytes] : m_files)
                EXPECT_EQ(ReadFile(folder + "/" + name), bytes) << name;
            fs::remove_all(folder);
        }
        // This holds for the Ok case too, since its folder was removed just above.
        EXPECT_TRUE(LaunchFolders(m_strDownloads).empty());  // a failed check leaves no folder
    }
}

TEST_F(LaunchFolderTest, ACheckThatIsNotFinishedLeavesNoFolder)
{
    struct Case {
        const char* name;
        bool stopWhileFinishing;
    };
    // In the first case Finish is not called at all, so the destructor alone has to end the work
    // and clear the folder. In the second the callback refuses to go on, and Finish reports
    // Stopped.
    for (const Case& c : {Case{"destroyed during the run", false}, Case{"stopped while finishing", true}}) {
        SCOPED_TRACE(c.name);
        const int version = OpenVersionFolder(m_strDownloads, "7");
        ASSERT_GE(version, 0);
        {
            CLaunchCheck check(m_strDownloads, version, Checked());
            ::close(version);
            check.FileDone("Setup.exe");
            if (c.stopWhileFinishing) {
                EXPECT_EQ(check.Finish([](const std::string&) { return false; }),
                          CLaunchFolder::Result::Stopped);
            }
        }
        EXPECT_TRUE(LaunchFolders(m_strDownloads).empty());
    }
}

// Spoils the part in a different way each time and expects the failure to name the part and not
// the intact installer. Then come a version folder that hard links cannot reach and one that is
// itself a link.
TEST_F(LaunchFolderTest, WhatIsNoPlainFileOrCannotBeLinkedIsRefused)
{
    struct Case {
        const char* name;
        std::function<void()> spoil;
        CLaunchFolder::Result expected;
    };
    const std::string part = m_strVersion + "/Data.7z.001";
    const Case cases[] = {
        {"part missing", [&] { fs::remove(part); }, CLaunchFolder::Result::Unreadable},
        {"part a link to a good copy",
         [&] {
             // The bytes behind the link are the right ones, so it is refused for being a link and
             // not for its contents.
             fs::rename(part, Path("copy"));
             fs::create_symlink(Path("copy"), part);
         },
         CLaunchFolder::Result::Unreadable},
        {"part a pipe",
         [&] {
             fs::remove(part);
             // Opening a pipe for reading normally blocks until a writer comes, and there is none
             // here. The check has to return Unreadable instead of hanging.
             ASSERT_EQ(::mkfifo(part.c_str(), 0600), 0);
         },
         CLaunchFolder::Result::Unreadable},
        {"part cut short", [&] { fs::resize_file(part, 1000); }, CLaunchFolder::Result::Altered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole folder is built anew, since a case may have left a link, a pipe or nothing
        // where the part belongs.
        fs::remove_all(m_strVersion);
        fs::remove(Path("copy"));
        fs::create_directories(m_strVersion);
        for (const auto& [name, bytes] : m_files)
            WriteFile(m_strVersion + "/" + name, bytes);
        c.spoil();
        const Prepared launch = Prepare(Checked());
        EXPECT_EQ(launch.result, c.expected);
        EXPECT_EQ(launch.failedFile, "Data.7z.001");
        EXPECT_TRUE(LaunchFolders(m_strDownloads).empty());
    }

    // A version folder on another file system: no hard link can reach it, and nothing is
    // handed over from the shared folder instead.
    const std::string other = MakeTempFolder("launch-elsewhere");
    struct stat here {
    }, there{};
    ASSERT_EQ(::stat(m_strDownloads.c_str(), &here), 0);
    const std::string shm = "/dev/shm";
    // Different device numbers mean different file systems, which a hard link cannot cross. Where
    // /dev/shm is missing or on the same device this step is skipped.
    if (::stat(shm.c_str(), &there) == 0 && there.st_dev != here.st_dev) {
        // Borrows the name of the temporary folder made above, so the one in shared memory gets a
        // name of its own.
        const std::string elsewhere = shm + "/" + fs::path(other).filename().string();
        fs::create_directories(elsewhere);
        for (const auto& [name, bytes] : m_files)
            WriteFile(elsewhere + "/" + name, bytes);
        const int fd = ::open(elsewhere.c_str(), O_RDONLY | O_DIRECTORY);
        const Prepared launch = Prepare(Checked(), fd);
        EXPECT_EQ(launch.result, CLaunchFolder::Result::NotLinked);
        EXPECT_NE(launch.error, "");
        ::close(fd);
        fs::remove_all(elsewhere);
        EXPECT_TRUE(LaunchFolders(m_strDownloads).empty());
    }
    fs::remove_all(other);

    // The version folder is never entered through a link.
    fs::rename(m_strVersion, Path("real"));
    // The link leads to the real folder with all its files, so a negative descriptor can only come
    // from refusing the link.
    fs::create_directory_symlink(Path("real"), m_strVersion);
    EXPECT_LT(OpenVersionFolder(m_strDownloads, "7"), 0);
}

TEST_F(LaunchFolderTest, AStopEndsAFilesCheckWithinABlock)
{
    // Three blocks of 1 MiB, so there is still data to read when the callback says stop.
    const std::string big = RandomBytes(3 * 1048576, 3);
    WriteFile(m_strVersion + "/Big.bin", big);
    const int version = OpenVersionFolder(m_strDownloads, "7");
    ASSERT_GE(version, 0);
    // Asked before the check and between its 1 MiB blocks: goes on twice, then stops.
    int asked = 0;
    const CLaunchFolder::Checked checked =
        CLaunchFolder::Check(version, {"Big.bin", Sha256Of(big)}, [&](const std::string& name) {
            EXPECT_EQ(name, "Big.bin");
            return ++asked < 3;
        });
    ::close(version);
    EXPECT_EQ(checked.result, CLaunchFolder::Result::Stopped);
    // The count of exactly 3 shows that nothing is asked again after the answer was false.
    EXPECT_EQ(asked, 3);
}

TEST_F(LaunchFolderTest, PrivateFoldersOfEarlierRunsGoUnlessAProcessStillUsesThem)
{
    // Makes a folder with an installer and a part and returns its path. The age is set last,
    // because creating files in a folder renews its modification time.
    auto make = [&](const std::string& name, std::int64_t ageSeconds) {
        const std::string path = m_strDownloads + "/" + name;
        fs::create_directories(path);
        WriteFile(path + "/Setup.exe", "MZ " + name);
        WriteFile(path + "/Data.7z.001", "7z " + name);
        fs::permissions(path + "/Setup.exe", fs::perms::owner_read);
        const time_t when = std::time(nullptr) - static_cast<time_t>(ageSeconds);
        const timespec times[2] = {{when, 0}, {when, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        return path;
    };
    const std::string launch = kLaunchFolderPrefix;
    const std::string old = make(launch + "aaaaaa", 2 * 86400);
    // Only a minute old and yet expected to go: being recent does not protect a folder, being in
    // use does.
    const std::string young = make(launch + "bbbbbb", 60);
    // An installer started from it: another process holds its file open.
    const std::string running = make(launch + "cccccc", 2 * 86400);
    // A part mapped into this process, its descriptor closed since.
    const std::string mapped = make(launch + "eeeeee", 2 * 86400);
    // An installer that unpacked into a folder of its own there and holds a file of it open.
    const std::string unpacked = make(launch + "gggggg", 2 * 86400);
    fs::create_directories(unpacked + "/setup/files");
    WriteFile(unpacked + "/setup/files/game.dat", "unpacked");
    // Of a run killed during its check: it never handed anything over, whoever reads it.
    const std::string unfinished = make(std::string(kCheckFolderPrefix) + "dddddd", 60);
    const std::string other = make("not-ours", 9 * 86400);
    // A link with the prefix is not followed into what it points at.
    const std::string target = make("elsewhere", 9 * 86400);
    // The name has the launch prefix but it is a link, so both it and the folder it points at must
    // survive.
    const std::string link = m_strDownloads + "/" + launch + "ffffff";
    fs::create_directory_symlink(target, link);

    std::string installer = running + "/Setup.exe";
    // Writable arrays, because posix_spawn takes its arguments as pointers to non-const char.
    char sleepProgram[] = "sleep", seconds[] = "600";
    char* argv[] = {sleepProgram, seconds, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The files are opened in the child and not here, so the cleanup has to find them through
    // another process. They lack O_CLOEXEC and therefore stay open once sleep runs.
    posix_spawn_file_actions_addopen(&actions, 3, installer.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 4, (unfinished + "/Setup.exe").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 5, (unpacked + "/setup/files/game.dat").c_str(), O_RDONLY, 0);
    pid_t user = -1;
    ASSERT_EQ(posix_spawnp(&user, "sleep", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const int partFd = ::open((mapped + "/Data.7z.001").c_str(), O_RDONLY);
    ASSERT_GE(partFd, 0);
    // The mapping is not read; it only has to exist. It keeps the file in use after the descriptor
    // is closed, so a search of open descriptors alone would miss it.
    void* map = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, partFd, 0);
    ::close(partFd);
    ASSERT_NE(map, MAP_FAILED);

    // First pass, with the child and the mapping alive: what they use stays, apart from the
    // unfinished folder, which goes although the child holds a file in it open.
    CLaunchFolder::RemoveStale(m_strDownloads);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(young));
    EXPECT_FALSE(fs::exists(unfinished));
    // One open file keeps the whole folder: the child holds only the installer, but the part
    // beside it must be there as well.
    EXPECT_TRUE(fs::exists(running + "/Data.7z.001"));  // the installer reads its parts later
    EXPECT_TRUE(fs::exists(mapped + "/Setup.exe"));
    EXPECT_TRUE(fs::exists(unpacked + "/setup/files/game.dat"));
    EXPECT_TRUE(fs::exists(unpacked + "/Setup.exe"));
    EXPECT_TRUE(fs::exists(other + "/Setup.exe"));
    EXPECT_TRUE(fs::exists(target + "/Setup.exe"));
    EXPECT_TRUE(fs::is_symlink(link));

    // Once the installer and the mapping are gone, so are their folders.
    ::kill(user, SIGKILL);
    // Waiting for the child makes sure that it has ended and its descriptors are closed before the
    // second pass looks for users.
    ASSERT_EQ(::waitpid(user, nullptr, 0), user);
    ::munmap(map, 4096);
    CLaunchFolder::RemoveStale(m_strDownloads);
    EXPECT_FALSE(fs::exists(running));
    EXPECT_FALSE(fs::exists(mapped));
    EXPECT_FALSE(fs::exists(unpacked));
    EXPECT_TRUE(fs::is_symlink(link));
}

// Bytes written into a file while its check runs, or between its hash and its link, are never
// handed over as verified. The part's bytes arrived a while ago, as they do in a run.
TEST_F(LaunchFolderTest, AFileWrittenDuringItsCheckIsRefused)
{
    enum class When { Never, WhileHashed, BeforeTheLink };
    struct Case {
        const char* name;
        When when;
        CLaunchFolder::Result result;
    };
    const Case cases[] = {
        {"left alone", When::Never, CLaunchFolder::Result::Ok},
        {"written while hashed", When::WhileHashed, CLaunchFolder::Result::Altered},
        {"written between the hash and the link", When::BeforeTheLink, CLaunchFolder::Result::Altered},
    };
    const std::string part = m_strVersion + "/Data.7z.001";
    // The part is used alone, straight through Check and Adopt, so that a write can be placed
    // exactly between the two steps.
    const CLaunchFolder::File file = Checked()[1];
    ASSERT_EQ(file.name, "Data.7z.001");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new file for each case: an earlier check may have left the old one read-only, and the
        // writer below must be able to open it.
        fs::remove(part);
        WriteFile(part, m_files[1].second);
        // Sets the times far back, so that a write during the case, which gets the current time,
        // cannot end up with the time stamp the file had before.
        const timespec earlier[2] = {{1600000000, 0}, {1600000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, part.c_str(), earlier, 0), 0);
        // A writer that opened the part before it turned read-only.
        const platform::CFileDescriptor writer(::open(part.c_str(), O_WRONLY));
        ASSERT_GE(writer.fd, 0);
        // Overwrites 4 bytes at offset 1000 of 200000, so the length stays the same and cannot
        // give the change away.
        const auto write = [&] { ASSERT_EQ(::pwrite(writer.fd, "XXXX", 4, 1000), 4); };
        const int version = OpenVersionFolder(m_strDownloads, "7");
        ASSERT_GE(version, 0);
        CLaunchFolder folder;
        // The private folder exists before the check so that Adopt can link the file into it.
        ASSERT_EQ(folder.Open(m_strDownloads), CLaunchFolder::Result::Ok);
        // Asked before the file is opened, before its one block, and once more after it.
        int asked = 0;
        CLaunchFolder::Checked checked = CLaunchFolder::Check(version, file, [&](const std::string&) {
            // The part is smaller than one block, so by the third question all its bytes have been
            // read. The hash still fits the original, and the change has to be noticed in another
            // way.
            if (++asked == 3 && c.when == When::WhileHashed)
                write();
            return true;
        });
        ::close(version);
        EXPECT_EQ(asked, 3);
        if (c.when == When::BeforeTheLink)
            write();
        CLaunchFolder::Result result = checked.result;
        // Only a file that passed its check is adopted. A write that came after the hash must turn
        // up here.
        if (result == CLaunchFolder::Result::Ok)
            result = folder.Adopt(file, checked);
        EXPECT_EQ(result, c.result);
        if (result == CLaunchFolder::Result::Ok) {
            EXPECT_TRUE(ReadFile(folder.Folder() + "/" + file.name) == m_files[1].second);
            folder.Remove();
        } else if (checked.result == CLaunchFolder::Result::Ok) {
            // Adopt was tried and refused: it names the file and has already removed the folder,
            // so nothing is left to do.
            EXPECT_EQ(folder.FailedFile(), file.name);
            EXPECT_TRUE(folder.Folder().empty());  // the link made went with its folder
        } else {
            // The check itself failed and Adopt was not reached, so the folder opened above is
            // still there and has to be removed.
            folder.Remove();
        }
        EXPECT_TRUE(LaunchFolders(m_strDownloads).empty());
    }
}

// The whole job: the path it hands over lies in the private folder and keeps the checked bytes
// when the version folder's installer is replaced right after the check.
TEST_F(LaunchFolderTest, TheJobHandsOverThePrivateCopyOfWhatItChecked)
{
    PackageFiles package = MakePackage(2);
    const std::string site = Path("www");
    PublishPackage(package, site, "/ZQ3InstallDownload");
    ASSERT_TRUE(SignFileAt(site + "/ZQ3InstallDownload/InstallDownInfo.ini", std::time(nullptr) - 60));
    NginxServer server(site);
    ASSERT_TRUE(server.Start());
    RecordingSurface surface;
    const std::string target = Path("target");
    fs::create_directories(target);
    CInstallDownloader job(target, InstallType::Lite, PackageLanguage::Korean, surface, server.HostPort(),
                           PublisherKeys().publicKeyLine);
    // Keeps the record of signing times inside the test's own folder.
    job.SetSigningTimeFile(Path("state/signing-times"));
    ASSERT_TRUE(job.Run());

    const std::optional<std::string> launch = job.PrepareLaunch();
    ASSERT_TRUE(launch) << (surface.m_messages.empty() ? "" : surface.m_messages[0].text);
    // The path is the target folder, then the private folder, then Setup.exe, so two steps up lead
    // back to the target.
    EXPECT_EQ(fs::path(*launch).parent_path().parent_path(), fs::path(target));
    EXPECT_EQ(fs::path(*launch).filename(), "Setup.exe");
    const std::string shared = target + "/1234/Setup.exe";
    // Removed first and not written over: the shared name and the private one are links to one
    // file, and a write in place would change both.
    fs::remove(shared);
    WriteFile(shared, "MZ swapped");
    EXPECT_EQ(ReadFile(*launch), package.files.at("Setup.exe"));
    // The installer's parts must lie beside it in the private folder, with the published bytes.
    for (int i = 1; i <= 2; ++i)
        EXPECT_EQ(ReadFile(fs::path(*launch).parent_path().string() + "/" + PartName(i)),
                  package.files.at(PartName(i)));

    // The swapped file is refused on the next check, with a box naming it.
    EXPECT_FALSE(job.PrepareLaunch());
    // Exactly one box in all, so the first, successful call showed none.
    ASSERT_EQ(surface.m_messages.size(), 1u);
    EXPECT_EQ(surface.m_messages[0].text.rfind(LoadResString(IDS_FILE_INCOMPLETE), 0), 0u)
        << surface.m_messages[0].text;
    EXPECT_NE(surface.m_messages[0].text.find(shared), std::string::npos);
}

}  // namespace
