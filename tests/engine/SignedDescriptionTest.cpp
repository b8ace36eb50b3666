// The attacks a signature alone does not stop: an old description replayed,
// sizes that do not match, an endless body, oversized descriptions, values
// out of range, and links planted where the program writes.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>

#include "FaultServerJob.h"
#include "InstallDownloader.h"
#include "PackageServer.h"
#include "RecordingSurface.h"
#include "SigningTimeStore.h"
#include "StringTable.h"

namespace fs = std::filesystem;

namespace {

// Seconds since the epoch. It has to lie more than a day back for the row with an age limit of one
// day to count as expired.
constexpr long long kNow = 1780000000;  // a signing time in the tests' past

// One nginx for the suite serves its site; each test publishes the package there afresh and
// downloads into a folder of its own.
class SignedDescriptionTest : public TempFolderTest {
protected:
    static void SetUpTestSuite()
    {
        s_strSite = MakeTempFolder("signed-site");
        s_pServer = new NginxServer(s_strSite);
        // A server that did not start is replaced by null, which SetUp checks, so each test fails
        // there with a message instead of using it.
        if (!s_pServer->Start()) {
            delete s_pServer;
            s_pServer = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        // The server goes before the folder it serves. Deleting null after a failed start does
        // nothing.
        delete s_pServer;  // stops the nginx it started
        s_pServer = nullptr;
        std::error_code ignored;
        fs::remove_all(s_strSite, ignored);
    }

    void SetUp() override
    {
        // The base class comes first because m_strFolder, on which the paths below are built,
        // belongs to it.
        TempFolderTest::SetUp();
        ASSERT_NE(s_pServer, nullptr) << "nginx did not start";
        std::error_code ignored;
        // The site is shared by the suite, so files that an earlier test enlarged or altered must
        // go before this one publishes.
        fs::remove_all(s_strSite + "/ZQ3InstallDownload", ignored);
        m_strRoot = s_strSite;
        m_strTarget = m_strFolder + "/downloads";
        fs::create_directories(m_strTarget);
        m_package = MakePackage(2);
        // Only the path is set here. A test therefore starts without any recorded signing time
        // unless it writes one itself.
        m_strState = m_strFolder + "/state/signing-times";
    }

    std::string BaseUrl() const { return "http://" + s_pServer->HostPort() + "/ZQ3InstallDownload"; }
    std::string Served(const std::string& name) const { return m_strRoot + "/ZQ3InstallDownload/" + name; }
    std::string Local(const std::string& name) const { return m_strTarget + "/1234/" + name; }

    // Publishes the package with `info` as its description, signed at `signedAt`.
    void Publish(const std::string& info, long long signedAt, const TestKeys& keys = PublisherKeys())
    {
        // Works on a copy, so m_package keeps the original description for the next row and for
        // comparisons.
        PackageFiles package = m_package;
        package.info = info;
        PublishPackage(package, m_strRoot, "/ZQ3InstallDownload");
        // Signing comes after publishing because it signs the description as it lies in the served
        // folder. A changed description thus still carries a matching signature, and a refusal has
        // to come from its content, time or key.
        ASSERT_TRUE(SignFileAt(Served("InstallDownInfo.ini"), signedAt, keys));
    }

    std::unique_ptr<CInstallDownloader> Job(const std::string& keys = PublisherKeys().publicKeyLine)
    {
        auto job = std::make_unique<CInstallDownloader>(
            m_strTarget, InstallType::Lite, PackageLanguage::Korean, m_surface, s_pServer->HostPort(), keys);
        // The job and the tests' own CSigningTimeStore objects use the same file, which is how a
        // test prepares a record before a run and reads it afterwards.
        job->SetSigningTimeFile(m_strState);
        job->SetRetryPolicy(FastRetries());
        return job;
    }

    static std::string s_strSite;
    static NginxServer* s_pServer;
    std::string m_strRoot;
    std::string m_strTarget;
    PackageFiles m_package;
    RecordingSurface m_surface;
    std::string m_strState;
};

std::string SignedDescriptionTest::s_strSite;
NginxServer* SignedDescriptionTest::s_pServer = nullptr;

// Removes the first occurrence. If the line is not in the text, erase gets npos and throws
// std::out_of_range, so a changed description format ends the test instead of leaving the text as
// it was.
std::string Without(std::string text, const std::string& line)
{
    text.erase(text.find(line), line.size());
    return text;
}

// Replaces the first occurrence and, like Without, throws when `from` is not found.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST_F(SignedDescriptionTest, OnlyAFreshCompleteDescriptionSignedByATrustedKeyIsTaken)
{
    const std::string info = m_package.info;
    // Trusted keys are given as one comma-separated list. The signer's key comes second here, so
    // the row passes only if the whole list is tried.
    const std::string twoKeys = OtherKeys().publicKeyLine + "," + PublisherKeys().publicKeyLine;
    const std::string sizeLine = "Data.7z.002=200000\n";
    struct Case {
        const char* name;
        std::string info;
        long long signedAt;        // -1: no timestamp
        long long newestAccepted;  // -1: nothing recorded
        const TestKeys* signer;
        std::string trusted;
        int maxAgeDays;
        int textId;          // 0: the package is taken
        const char* detail;  // part of the box
    };
    // Only a time strictly older than the recorded one is refused, so the same description can be
    // taken again. An age limit of 0 sets no limit: the first row is taken although kNow is long
    // past. The rows around the one-day tolerance keep 600 seconds away from it, so the time the
    // test itself takes cannot move them across.
    const Case cases[] = {
        {"newer", info, kNow, kNow - 1, &PublisherKeys(), PublisherKeys().publicKeyLine, 0, 0, ""},
        {"equal", info, kNow, kNow, &PublisherKeys(), PublisherKeys().publicKeyLine, 0, 0, ""},
        {"older", info, kNow - 3600, kNow, &PublisherKeys(), PublisherKeys().publicKeyLine, 0,
         IDS_PACKAGE_ROLLBACK, "2026-05-28 19:26:40 UTC < 2026-05-28 20:26:40 UTC"},
        {"no timestamp", info, -1, -1, &PublisherKeys(), PublisherKeys().publicKeyLine, 0,
         IDS_SIGNATURE_NO_TIMESTAMP, ""},
        {"second key", info, kNow, -1, &PublisherKeys(), twoKeys, 0, 0, ""},
        {"untrusted key", info, kNow, -1, &OtherKeys(), PublisherKeys().publicKeyLine, 0, IDS_SIGNATURE_BAD,
         ""},
        {"expired", info, kNow, -1, &PublisherKeys(), PublisherKeys().publicKeyLine, 1, IDS_PACKAGE_EXPIRED,
         "2026-05-28"},
        {"within the age limit", info, std::time(nullptr) - 3600, -1, &PublisherKeys(),
         PublisherKeys().publicKeyLine, 1, 0, ""},
        {"no size", Without(info, sizeLine), kNow, -1, &PublisherKeys(), PublisherKeys().publicKeyLine, 0,
         IDS_FILE_SIZE_MISSING, "Data.7z.002"},
        // A clock that is off by less than a day is no reason to refuse.
        {"signed within a day ahead", info, std::time(nullptr) + 86400 - 600, kNow, &PublisherKeys(),
         PublisherKeys().publicKeyLine, 0, 0, ""},
        // Recorded, such a time would refuse every correct description after it.
        {"signed more than a day ahead", info, std::time(nullptr) + 86400 + 600, kNow, &PublisherKeys(),
         PublisherKeys().publicKeyLine, 0, IDS_SIGNATURE_FROM_FUTURE, " UTC > "},
        {"signed 400 days ahead", info, std::time(nullptr) + 400 * 86400LL, -1, &PublisherKeys(),
         PublisherKeys().publicKeyLine, 0, IDS_SIGNATURE_FROM_FUTURE, " UTC > "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A time recorded by an earlier row would decide this one: after a row that accepted the
        // current time, kNow would count as a rollback.
        fs::remove_all(m_strFolder + "/state");
        fs::remove_all(m_strTarget);
        fs::create_directories(m_strTarget);
        m_surface.m_messages.clear();
        if (c.newestAccepted >= 0) {
            std::string error;
            ASSERT_TRUE(CSigningTimeStore(m_strState).Record({BaseUrl()}, c.newestAccepted, &error)) << error;
        }
        Publish(c.info, c.signedAt, *c.signer);
        auto job = Job(c.trusted);
        job->SetMaxSignatureAgeDays(c.maxAgeDays);

        const bool taken = job->Run();
        EXPECT_EQ(taken, c.textId == 0);
        if (c.textId == 0) {
            EXPECT_TRUE(m_surface.m_messages.empty());
            // Taking a description moves the record to its signing time. In the first row it goes
            // from kNow - 1 to kNow.
            EXPECT_EQ(CSigningTimeStore(m_strState).Newest(BaseUrl()), c.signedAt);
            continue;
        }
        ASSERT_EQ(m_surface.m_messages.size(), 1u);
        // Searching backwards from position 0 can match only there, so this checks that the box
        // begins with the expected text.
        EXPECT_EQ(m_surface.m_messages[0].text.rfind(LoadResString(c.textId), 0), 0u)
            << m_surface.m_messages[0].text;
        EXPECT_EQ(m_surface.m_messages[0].caption, LoadResString(IDS_VERIFICATION_ERROR));
        EXPECT_NE(m_surface.m_messages[0].text.find(c.detail), std::string::npos)
            << m_surface.m_messages[0].text;
        EXPECT_TRUE(fs::is_empty(m_strTarget));  // nothing of the package, not even the description
        const std::optional<std::int64_t> recorded = CSigningTimeStore(m_strState).Newest(BaseUrl());
        // A refused description must leave the record untouched. The -1 stands for no record, as
        // in the table, so the row signed 400 days ahead must end with nothing recorded.
        EXPECT_EQ(recorded.value_or(-1), c.newestAccepted);
    }
}

// What a run in a child process showed: whether it took the package, and its boxes.
struct ChildRun {
    bool bFinished = false;  // the child reported back
    bool bTaken = false;
    std::vector<std::string> boxes;
    std::string strDefaultPath;  // the record's default path as the child saw it
};

// Gives the tree to `uid` without following links.
void GiveTree(const std::string& root, uid_t uid)
{
    // The recursive iterator lists what is below the root but not the root itself. It does not
    // descend into linked folders by default, and lchown changes a link rather than what it points
    // to.
    ASSERT_EQ(::lchown(root.c_str(), uid, uid), 0);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        ASSERT_EQ(::lchown(entry.path().c_str(), uid, uid), 0) << entry.path();
}

// Runs `job` in a child process. Under root it runs as an ordinary user, since root's rights
// would hide every damage that is about permissions; `unsetHome` clears HOME and XDG_STATE_HOME
// first. Bounded: a child that takes longer than a minute is killed by its PID.
ChildRun RunInChild(const std::function<std::unique_ptr<CInstallDownloader>(RecordingSurface&)>& makeJob,
                    bool dropRights, bool unsetHome)
{
    // Must equal the uid that the caller passes to GiveTree, or the child would not own the files
    // it works on.
    constexpr uid_t kNobody = 65534;
    ChildRun run;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return run;
    // The child has its own copy of the memory, so whatever its job and surface record is lost to
    // the parent unless it goes through the pipe.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // Groups are dropped before the uid, because after setuid the process no longer has the
        // right to change them. If any step fails the child exits with 3, which the parent sees as
        // not finished.
        if (dropRights && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(3);
        if (unsetHome) {
            ::unsetenv("HOME");
            ::unsetenv("XDG_STATE_HOME");
        }
        RecordingSurface surface;
        // The report is the default path, then "1" or "0", then one field for each box. The
        // separator is a control character because the box texts contain line breaks themselves.
        std::string report = CSigningTimeStore::DefaultPath() + "\x1e";
        report += makeJob(surface)->Run() ? "1" : "0";
        for (const RecordedMessage& message : surface.m_messages)
            report += "\x1e" + message.text;
        // A short write exits with 4, so a truncated report is not taken for a finished run.
        // Leaving through _exit skips the exit handlers and static destructors inherited from the
        // test process.
        const bool written =
            ::write(pipeFds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(pipeFds[1]);
    if (child < 0) {
        ::close(pipeFds[0]);
        return run;
    }
    std::string report;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The normal end is end of file, which can arrive only because the parent has closed its own
    // writing end above. Poll returns after a second at the latest, so the deadline is checked
    // even while the child is silent.
    for (;;) {
        pollfd ready{pipeFds[0], POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline || ::poll(&ready, 1, 1000) < 0) {
            ::kill(child, SIGKILL);
            break;
        }
        char block[4096];
        // When poll timed out there is nothing to read and read would block. The 1 only keeps the
        // loop going, and the check on revents below keeps it from being appended.
        const ssize_t got = ready.revents ? ::read(pipeFds[0], block, sizeof block) : 1;
        if (got <= 0)
            break;
        if (ready.revents)
            report.append(block, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Waiting also collects a killed child. That one did not exit by itself, so it counts as not
    // finished, like one with a nonzero code.
    run.bFinished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        const std::size_t end = report.find('\x1e', start);
        // For the last field `end` is npos. The length is then larger than what is left, and
        // substr takes the rest of the text.
        fields.push_back(report.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // A child that ended before reporting leaves a single empty field, and the defaults stay: not
    // taken and no boxes.
    if (fields.size() >= 2) {
        run.strDefaultPath = fields[0];
        run.bTaken = fields[1] == "1";
        run.boxes.assign(fields.begin() + 2, fields.end());
    }
    return run;
}

// The record of accepted signing times is what stops an old description: when it cannot be
// read, understood or written, the run ends with a box naming it and nothing is downloaded.
TEST_F(SignedDescriptionTest, ADamagedOrBlockedSigningTimeRecordEndsTheRunWithABox)
{
    const std::string folder = m_strFolder + "/state";
    const std::string record = m_strState;
    // One line of the record: the signing time, a tab, the base address of the host and a line
    // break.
    const std::string valid = std::to_string(kNow) + "\t" + BaseUrl() + "\n";
    const std::string oldCopy = m_strFolder + "/old-copy";
    // A well-formed record two hours older than kNow. If the link to it were followed, a
    // description signed at kNow - 3600 would count as newer and be taken, so the refusal shows
    // that the link itself is rejected.
    WriteFile(oldCopy, std::to_string(kNow - 7200) + "\t" + BaseUrl() + "\n");
    // Stays open in this process while the child runs. A flock belongs to the open file
    // description, so the child's own open of the lock file meets it as held by someone else.
    int heldLock = -1;
    enum class Expect { Box, Works };
    struct Case {
        const char* name;
        long long signedAt;  // older than the valid record where reading is what fails
        std::function<void()> damage;
        Expect expect = Expect::Box;
        bool unsetHome = false;
    };
    auto write = [&](const std::string& text) {
        fs::create_directories(folder);
        WriteFile(record, text);
    };
    // Rows whose record cannot be read or understood use kNow - 3600: treating the record as empty
    // would accept that older description. Most rows about the lock or the folder use kNow + 60,
    // which is newer than the valid record, so the refusal there cannot be an ordinary rollback.
    const Case cases[] = {
        {"corrupt", kNow - 3600,
         [&] {
             write("\x7f"
                   "ELF garbage\n");
         }},
        {"empty", kNow - 3600, [&] { write(""); }},
        {"cut short", kNow - 3600, [&] { write(valid.substr(0, valid.size() / 2)); }},
        {"mode 000", kNow - 3600,
         [&] {
             write(valid);
             fs::permissions(record, fs::perms::none);
         }},
        {"a folder in its place", kNow - 3600, [&] { fs::create_directories(record); }},
        {"a link to /dev/null", kNow - 3600,
         [&] {
             fs::create_directories(folder);
             fs::create_symlink("/dev/null", record);
         }},
        {"a link to an old copy", kNow - 3600,
         [&] {
             fs::create_directories(folder);
             fs::create_symlink(oldCopy, record);
         }},
        {"its lock held", kNow + 60,
         [&] {
             write(valid);
             heldLock = ::open((record + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
             ASSERT_EQ(::flock(heldLock, LOCK_EX), 0);
         }},
        {"its lock planted as a link", kNow + 60,
         [&] {
             write(valid);
             fs::create_symlink(oldCopy, record + ".lock");
         }},
        {"its folder a file", kNow + 60, [&] { WriteFile(folder, "x"); }},
        {"its folder read-only", kNow + 60,
         [&] {
             write(valid);
             // The existing record can still be read, but no new file can be created beside it.
             fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
         }},
        {"its parent read-only", kNow + 60,
         [&] { fs::permissions(m_strFolder, fs::perms::owner_read | fs::perms::owner_exec); }},
        {"HOME and XDG_STATE_HOME unset", kNow, [] {}, Expect::Works, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row may have taken away the rights needed to delete its files, so they are
        // restored first, the parent before the folder inside it. The error code covers rows where
        // the folder is not there.
        fs::permissions(m_strFolder, fs::perms::owner_all);
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
        fs::remove_all(m_strTarget, ignored);
        fs::create_directories(m_strTarget);
        Publish(m_package.info, c.signedAt);
        c.damage();
        const std::string stateFile = m_strState;
        // Under root the child becomes uid 65534. Without owning the tree it would be refused
        // everywhere, and the rows would no longer show the damage they set up.
        if (::geteuid() == 0)
            GiveTree(m_strFolder, 65534);

        // The row without HOME keeps the current user, since its expected path is looked up for
        // this process's uid. The job is given its own record file in every row, so the default
        // path is only reported and compared.
        const ChildRun run = RunInChild(
            [&](RecordingSurface& surface) {
                auto job = std::make_unique<CInstallDownloader>(
                    m_strTarget, InstallType::Lite, PackageLanguage::Korean, surface, s_pServer->HostPort(),
                    PublisherKeys().publicKeyLine);
                job->SetSigningTimeFile(stateFile);
                job->SetRetryPolicy(FastRetries());
                return job;
            },
            !c.unsetHome, c.unsetHome);
        // Released only after the child has ended, so the lock was held for the child's whole run.
        if (heldLock >= 0) {
            ::close(heldLock);
            heldLock = -1;
        }
        fs::permissions(m_strFolder, fs::perms::owner_all);
        EXPECT_TRUE(run.bFinished);
        if (c.expect == Expect::Works) {
            // The home folder comes from the user database, as for every desktop program.
            const passwd* user = ::getpwuid(::getuid());
            ASSERT_NE(user, nullptr);
            EXPECT_EQ(run.strDefaultPath,
                      std::string(user->pw_dir) + "/.local/state/zq3-install-downloader/signing-times");
            EXPECT_TRUE(run.bTaken);
            EXPECT_TRUE(run.boxes.empty());
            continue;
        }
        EXPECT_FALSE(run.bTaken);
        EXPECT_TRUE(fs::is_empty(m_strTarget));
        EXPECT_EQ(run.boxes.size(), 1u);  // every row reports, so no ASSERT here
        // Goes on to the next row, since the checks below read the first box.
        if (run.boxes.empty())
            continue;
        EXPECT_EQ(run.boxes[0].rfind(LoadResString(IDS_SIGNING_TIMES_DAMAGED), 0), 0u) << run.boxes[0];
        EXPECT_NE(run.boxes[0].find(record), std::string::npos) << run.boxes[0];
    }
}

TEST_F(SignedDescriptionTest, AHostServingAnOlderDescriptionIsPassedOverForOneWithANewerOne)
{
    Publish(m_package.info, kNow - 3600);
    const std::string newerRoot = m_strFolder + "/newer";
    PublishPackage(m_package, newerRoot, "/ZQ3InstallDownload");
    ASSERT_TRUE(SignFileAt(newerRoot + "/ZQ3InstallDownload/InstallDownInfo.ini", kNow));
    NginxServer newer(newerRoot);
    ASSERT_TRUE(newer.Start());
    const std::string newerBase = "http://" + newer.HostPort() + "/ZQ3InstallDownload";
    std::string error;
    // The recorded time lies between the two descriptions: the first host's, at kNow - 3600, is
    // older and the second's, at kNow, is newer. Only the first host has an entry before the run.
    ASSERT_TRUE(CSigningTimeStore(m_strState).Record({BaseUrl()}, kNow - 60, &error)) << error;

    CInstallDownloader job(m_strTarget, InstallType::Lite, PackageLanguage::Korean, m_surface,
                           s_pServer->HostPort() + "," + newer.HostPort(), PublisherKeys().publicKeyLine);
    job.SetSigningTimeFile(m_strState);
    ASSERT_TRUE(job.Run());
    // Passing over a host is not shown to the user as long as another one serves an acceptable
    // description.
    EXPECT_TRUE(m_surface.m_messages.empty());
    // Recorded for every host of the package, so none of them can go back either.
    EXPECT_EQ(CSigningTimeStore(m_strState).Newest(BaseUrl()), kNow);
    EXPECT_EQ(CSigningTimeStore(m_strState).Newest(newerBase), kNow);
}

TEST_F(SignedDescriptionTest, ValuesOutOfRangeAreRefusedLikeAnUnreadableDescription)
{
    const std::string info = m_package.info;
    // Each pair is a line of the description and what replaces it. 2147483648 is one more than a
    // signed 32-bit integer holds. The last two give the installer the name of another file of the
    // package, so two downloads would share one path.
    const std::string values[][2] = {
        {"VERSION=1234", "VERSION=-1"},
        {"VERSION=1234", "VERSION=2147483648"},
        {"VERSION=1234", "VERSION=12a"},
        {"DATA_ZIP_NUM=2", "DATA_ZIP_NUM=10000"},
        {"DATA_ZIP_NUM=2", "DATA_ZIP_NUM=-1"},
        {"INSTALL_FILE_NAME=Setup.exe", "INSTALL_FILE_NAME=InstallDownInfo.ini"},
        {"INSTALL_FILE_NAME=Setup.exe", "INSTALL_FILE_NAME=Data.7z.002"},
    };
    for (const auto& [from, to] : values) {
        SCOPED_TRACE(to);
        m_surface.m_messages.clear();
        // The changed description is signed with the trusted key, so the refusal comes from the
        // value and not from the signature.
        Publish(Replaced(info, from, to), kNow);
        EXPECT_FALSE(Job()->Run());
        ASSERT_EQ(m_surface.m_messages.size(), 1u);
        // What is wrong is named, not a damaged program.
        const std::string& text = m_surface.m_messages[0].text;
        EXPECT_TRUE(text.starts_with(std::string(LoadResString(IDS_DESCRIPTION_REFUSED)) + "\n")) << text;
        // The box must quote the refused setting at the start of a line and follow it with a colon
        // and the reason.
        EXPECT_NE(text.find("\n" + to + ": "), std::string::npos) << text;
        EXPECT_TRUE(fs::is_empty(m_strTarget));
    }
}

TEST_F(SignedDescriptionTest, AnOversizedDescriptionOrSignatureIsRefusedAndNothingOfItStays)
{
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    // The padded description is signed as it is, so its signature matches. The other row appends
    // 8192 line breaks after signing, since Publish writes the signature file anew. In both, size
    // is the reason to refuse.
    const Case cases[] = {
        {"description",
         [&] { Publish(m_package.info + "; padding\n" + std::string(1024 * 1024, 'x') + "\n", kNow); }},
        {"signature",
         [&] {
             Publish(m_package.info, kNow);
             WriteFile(Served("InstallDownInfo.ini.minisig"),
                       ReadFile(Served("InstallDownInfo.ini.minisig")) + std::string(8192, '\n'));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_surface.m_messages.clear();
        c.spoil();
        EXPECT_FALSE(Job()->Run());
        ASSERT_EQ(m_surface.m_messages.size(), 1u);
        EXPECT_EQ(m_surface.m_messages[0].text.rfind(LoadResString(IDS_INSTALL_INFO_TOO_LARGE), 0), 0u);
        EXPECT_EQ(m_surface.m_messages[0].caption, LoadResString(IDS_VERIFICATION_ERROR));
        EXPECT_TRUE(fs::is_empty(m_strTarget));
    }
}

TEST_F(SignedDescriptionTest, AServerThatAnnouncesAnotherSizeIsRefusedBeforeAByteIsWritten)
{
    Publish(m_package.info, kNow);
    // Enlarged after the description was signed: the server announces 200000 + 4 bytes against the
    // signed 200000.
    WriteFile(Served("1234/Data.7z.001"), m_package.files.at("Data.7z.001") + "more");
    EXPECT_FALSE(Job()->Run());
    ASSERT_EQ(m_surface.m_messages.size(), 1u);
    EXPECT_TRUE(
        m_surface.m_messages[0].text.starts_with(std::string(LoadResString(IDS_DATA_DOWNLOAD_FAILED)) + "\n"))
        << m_surface.m_messages[0].text;
    EXPECT_NE(m_surface.m_messages[0].text.find("announced 200004 bytes"), std::string::npos)
        << m_surface.m_messages[0].text;
    // Nothing at the part's name shows that the announced length was compared before the file was
    // created.
    EXPECT_FALSE(fs::exists(Local("Data.7z.001")));
}

TEST_F(SignedDescriptionTest, ABodyWithoutALengthNeverGrowsTheFilePastItsSignedSize)
{
    Publish(m_package.info, kNow);
    FaultServer faults;
    ASSERT_TRUE(faults.Start());
    // Everything except the second part is copied unchanged from the published site, so the run
    // reaches that part with a valid description and signature.
    for (const std::string name :
         {"InstallDownInfo.ini", "InstallDownInfo.ini.minisig", "1234/Setup.exe", "1234/Data.7z.001"}) {
        FaultResponse served;
        served.body = ReadFile(Served(name));
        faults.Set("/ZQ3InstallDownload/" + name, served);
    }
    FaultResponse endless;
    // Without an announced length there is nothing to compare beforehand, so the limit has to be
    // kept while the bytes arrive.
    endless.announceLength = false;
    endless.body = std::string(8 * 1024 * 1024, 'z');  // far beyond the 200000 signed bytes
    faults.Set("/ZQ3InstallDownload/1234/Data.7z.002", endless);
    CInstallDownloader job(m_strTarget, InstallType::Lite, PackageLanguage::Korean, m_surface,
                           "127.0.0.1:" + std::to_string(faults.Port()), PublisherKeys().publicKeyLine);
    job.SetSigningTimeFile(m_strState);
    job.SetRetryPolicy(FastRetries());

    // Each copy ends at the signed size, and fails the signed hash.
    EXPECT_FALSE(job.Run());
    EXPECT_EQ(fs::file_size(Local("Data.7z.002")), 200000u);
    ASSERT_EQ(m_surface.m_messages.size(), 1u);
    EXPECT_EQ(m_surface.m_messages[0].text,
              std::string(LoadResString(IDS_FILE_ALTERED)) + "\n" + Local("Data.7z.002"));
}

TEST_F(SignedDescriptionTest, NothingIsWrittenThroughALinkPlantedInTheDownloadFolder)
{
    Publish(m_package.info, kNow);
    const std::string outside = m_strFolder + "/outside";
    struct Case {
        const char* name;
        std::string link;  // below the download folder
        int textId;
    };
    // With text 0 the run completes although a link lies at the description's name, and both the
    // link and its target stay unchanged. The other rows must end with a box naming the link.
    const Case cases[] = {
        {"part", "1234/Data.7z.002", IDS_NOT_A_FILE},
        {"installer", "1234/Setup.exe", IDS_NOT_A_FILE},
        {"description", "InstallDownInfo.ini", 0},
        {"version folder", "1234", IDS_VERSION_FOLDER_LINK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_strTarget);
        fs::remove_all(outside);
        fs::create_directories(m_strTarget + "/1234");
        fs::create_directories(outside);
        WriteFile(outside + "/target", "not the program's");
        const std::string link = m_strTarget + "/" + c.link;
        // In the version folder row this removes the real folder created above, to make room for
        // the link. In the other rows nothing is at that name yet.
        fs::remove_all(link);
        // The version folder needs a link to a folder, because only then would following it place
        // files outside. The other names get a link to an existing file whose content would
        // change.
        fs::create_symlink(c.textId == IDS_VERSION_FOLDER_LINK ? outside : outside + "/target", link);
        m_surface.m_messages.clear();

        const bool complete = Job()->Run();
        EXPECT_EQ(complete, c.textId == 0);
        EXPECT_EQ(ReadFile(outside + "/target"), "not the program's");
        // The one entry is the target file. A second would be something the run wrote through the
        // link.
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
        EXPECT_TRUE(fs::is_symlink(link));
        if (c.textId != 0) {
            // Searches all boxes instead of expecting one, because an entry at the installer's
            // name first brings up the question whether to continue.
            const auto box = std::find_if(m_surface.m_messages.begin(), m_surface.m_messages.end(),
                                          [&](const RecordedMessage& message) {
                                              return message.text.starts_with(LoadResString(c.textId));
                                          });
            ASSERT_NE(box, m_surface.m_messages.end());
            EXPECT_NE(box->text.find(link), std::string::npos) << box->text;
        }
    }
}

// Anything that is not a regular file at a name the run writes (the file's own or a side piece's
// a stopped run left) is refused before a byte is fetched, by a box that names that entry and says
// to remove it. A pipe holds nothing up: its open would wait for a reader, forever.
TEST_F(SignedDescriptionTest, WhatIsNoFileAtANameTheRunWritesIsRefusedAtOnceByItsName)
{
    Publish(m_package.info, kNow);
    const std::string part = m_package.files.at("Data.7z.002");
    struct Case {
        const char* name;
        std::string entry;  // in the version folder
        std::function<void(const std::string&)> plant;
    };
    const auto pipe = [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); };
    // The inner folder makes it non-empty, so removing just the entry itself would fail.
    const auto folder = [](const std::string& at) { fs::create_directories(at + "/inside"); };
    // The link leads nowhere. Opening it for creation would make a new file at its destination if
    // links were followed.
    const auto link = [&](const std::string& at) { fs::create_symlink(m_strFolder + "/nowhere", at); };
    // A stopped run's side piece of the part, beyond the 1000 bytes its file holds.
    const std::string side = "Data.7z.002.150000.part";
    const Case cases[] = {
        {"pipe at a part", "Data.7z.002", pipe},      {"folder at a part", "Data.7z.002", folder},
        {"pipe at the installer", "Setup.exe", pipe}, {"pipe at a side piece", side, pipe},
        {"folder at a side piece", side, folder},     {"link at a side piece", side, link},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_strTarget);
        fs::create_directories(m_strTarget + "/1234");
        const bool atSide = c.entry == side;
        if (atSide) {  // the files of a stopped run, which this one continues
            // A complete installer and the first 1000 bytes of the part look like a stopped run,
            // so the side piece's name comes into play.
            WriteFile(Local("Setup.exe"), m_package.files.at("Setup.exe"));
            WriteFile(Local("Data.7z.002"), part.substr(0, 1000));
        }
        c.plant(Local(c.entry));
        // Read without following links and compared after the run, so a pipe, folder or link that
        // was deleted or replaced would be noticed.
        const auto type = fs::symlink_status(Local(c.entry)).type();
        m_surface.m_messages.clear();

        EXPECT_FALSE(Job()->Run());
        // After the question to continue, when something is at the installer's name.
        ASSERT_EQ(m_surface.m_messages.size(), atSide || c.entry == "Setup.exe" ? 2u : 1u);
        // The refusal is the last box. A question to continue, where there is one, comes before
        // it.
        const RecordedMessage& box = m_surface.m_messages.back();
        EXPECT_EQ(box.caption, LoadResString(IDS_FILE_OPEN_FAILED));
        EXPECT_TRUE(
            box.text.starts_with(std::string(LoadResString(IDS_NOT_A_FILE)) + "\n" + Local(c.entry) + "\n"))
            << box.text;
        EXPECT_EQ(fs::symlink_status(Local(c.entry)).type(), type);  // left as it was
        if (atSide) {
            // The 1000 bytes already there must be neither extended nor cut, so the refusal came
            // before the part was written to.
            EXPECT_EQ(ReadFile(Local("Data.7z.002")), part.substr(0, 1000));
        }
    }
}

}  // namespace
