// fetch-package run as a program against nginx on loopback, serving a package made by the
// publisher's tool: what it fetches, what it refuses, how it stops and continues.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "ConsoleSurface.h"
#include "PackageServer.h"
#include "StringTable.h"
#include "ToolProcess.h"
#include "UiLanguage.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs the fetch-package program as a child process and judges it from outside: exit status, both
// output streams, the files left in the target folder and the requests in nginx's access log. The
// suite builds one package and serves it from a fast and a slow server, and the tests share these.
// Each test has its own temporary folder and starts with cleared logs. Arguments puts a command
// line together, RunTool runs it to its end, and ToolProcess is used where a signal must reach a
// run that is still going.
const char kVersion[] = "77";
// The leading slash lets it be appended to the site's folder on disk as well as serve as the
// prefix of a request path.
const char kLite[] = "/ZQ3InstallDownload";

// The last segment of a request's path, its %XX escapes undone.
std::string RequestedName(const std::string& uri)
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is taken.
    const std::string segment = uri.substr(uri.rfind('/') + 1);
    std::string name;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        // "Game%20Setup.exe" becomes "Game Setup.exe": 20 in hexadecimal is 32, the space. A
        // percent sign with fewer than two characters after it is copied as it stands.
        if (segment[i] == '%' && i + 2 < segment.size()) {
            name += static_cast<char>(std::stoi(segment.substr(i + 1, 2), nullptr, 16));
            // Together with the loop's own step this passes the three characters of the escape.
            i += 2;
        } else {
            name += segment[i];
        }
    }
    return name;
}

// The site under s_strRoot is shared by the tests and must stay as it was built; a test that needs
// a spoilt site copies it into its own folder and serves that.
class FetchPackageTest : public TempFolderTest {
protected:
    // One package for the suite, the same for Full (at the root) and Lite Install.
    static void SetUpTestSuite()
    {
        s_strSite = MakeTempFolder("fetch-package-site");
        const std::string work = s_strSite + "/work";
        const std::string installer = work + "/Game Setup.exe";
        // 100000 bytes here and three files of 200000 make the 700000 that the summary checks
        // below reckon with. The bytes do not compress, so the package cannot come out much
        // smaller.
        WriteFile(installer, RandomBytes(100000, 3));
        for (int i = 0; i < 3; ++i)
            WriteFile(work + "/data/file" + std::to_string(i) + ".bin",
                      RandomBytes(200000, static_cast<unsigned>(40 + i)));
        s_strRoot = s_strSite + "/www";
        const std::string lite = s_strRoot + kLite;
        // The quotes keep the space in the installer's name from splitting the argument. The small
        // volume size cuts the data into several parts, so the tests have more than one file to
        // fetch, stop in and damage.
        const std::string command = std::string(MAKE_PACKAGE) + " --version " + kVersion + " --installer '" +
                                    installer + "' --data " + work + "/data --secret-key " +
                                    PublisherKeys().secretKey + " --out " + lite +
                                    " --volume-size 200k --level 0 >/dev/null 2>&1";
        // A failure ends only this function and leaves s_pServer null; SetUp looks for that.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // The root gets the same files as the Lite folder, so Full and Lite runs can be compared
        // with one copy.
        fs::copy(lite, s_strRoot, fs::copy_options::recursive | fs::copy_options::skip_existing);
        // The sources can go now, since the tests compare against the served files.
        fs::remove_all(work);
        s_pServer = std::make_unique<NginxServer>(s_strRoot);
        // A slow line, so that a stop comes while files are still arriving.
        s_pSlowServer = std::make_unique<NginxServer>(s_strRoot, "limit_rate 16k;");
        ASSERT_TRUE(s_pServer->Start());
        ASSERT_TRUE(s_pSlowServer->Start());
    }

    static void TearDownTestSuite()
    {
        // The servers stop before the folder they serve is removed.
        s_pServer.reset();
        s_pSlowServer.reset();
        fs::remove_all(s_strSite);
    }

    void SetUp() override
    {
        // Comes first because it makes the folder that Path and NewTarget build on.
        TempFolderTest::SetUp();
        // GoogleTest may still run the tests after a failed suite setup; this ends each one with a
        // message before it uses a null server.
        ASSERT_TRUE(s_pServer) << "the package could not be made or served";
        // Leaves only the test's own requests in the logs, which the checks on them count on.
        s_pServer->ClearAccessLog();
        s_pSlowServer->ClearAccessLog();
    }

    // A new empty download folder.
    std::string NewTarget(const std::string& name) const
    {
        // A folder that already exists is no error and keeps its files. The stop test relies on
        // this when it asks for "downloads1" a second time.
        const std::string target = Path(name);
        fs::create_directories(target);
        return target;
    }

    // The tool's arguments: the test's own signing-time record and the publisher's key first. The
    // package names its peer description: a fetch takes nothing from PCs nearby (a peer session
    // here would announce itself on the machine's network), a --serve refuses before it shares.
    std::vector<std::string> Arguments(std::vector<std::string> options, const std::string& target,
                                       const std::string& hosts) const
    {
        // The order matters: the key's value is element 4, and tests that verify with another key
        // overwrite just that element. Options are added behind it so that the index holds.
        std::vector<std::string> arguments = {FETCH_PACKAGE, "--state", Path("signing-times"), "--public-key",
                                              PublisherKeys().publicKeyLine};
        if (std::find(options.begin(), options.end(), "--serve") == options.end())
            arguments.push_back("--no-peers");
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(target);
        arguments.push_back(hosts);
        return arguments;
    }

    // Every file of the served package, byte for byte, and nothing else.
    static void ExpectCompleteCopy(const std::string& target)
    {
        // Two passes: this one finds each served file in the copy, the second counts the copy's
        // files. Equal counts then mean that nothing extra lies there.
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(s_strRoot + "/" + kVersion)) {
            const std::string name = entry.path().filename();
            // Compared inside EXPECT_TRUE so that a mismatch prints the name and not hundreds of
            // thousands of raw bytes. A missing file reads as empty and so fails too.
            EXPECT_TRUE(ReadFile(target + "/" + kVersion + "/" + name) == ReadFile(entry.path())) << name;
            ++count;
        }
        EXPECT_GE(count, 4u);  // the installer and at least three parts
        std::size_t copied = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(target + "/" + kVersion))
            ++copied;
        EXPECT_EQ(copied, count);
    }

    // Static because GoogleTest makes a new fixture object for each test, while the site and the
    // servers must outlive them.
    static std::string s_strSite;
    static std::string s_strRoot;
    static std::unique_ptr<NginxServer> s_pServer;
    static std::unique_ptr<NginxServer> s_pSlowServer;
};

std::string FetchPackageTest::s_strSite;
std::string FetchPackageTest::s_strRoot;
std::unique_ptr<NginxServer> FetchPackageTest::s_pServer;
std::unique_ptr<NginxServer> FetchPackageTest::s_pSlowServer;

// The cases differ in how the options are spelled (apart, with "=", short, joined as in -x3) and
// in where the package lies; the result must be the same complete copy.
TEST_F(FetchPackageTest, FetchesTheWholePackageByteForByteAndNamesTheVersionFolder)
{
    struct Case {
        std::vector<std::string> options;
        std::string prefix;  // where on the server the package comes from
        bool quiet = false;
    };
    const Case cases[] = {
        {{}, ""},
        {{"--lite"}, kLite},
        {{"--connections", "1", "--limit-rate=64M"}, ""},
        {{"--connections=16", "--start-over"}, ""},  // nothing to start over from: a plain fetch
        {{"-x", "2", "-c"}, ""},
        {{"-x3", "-q"}, "", true},
        {{"--quiet"}, "", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        // Cleared for each case, because the check at the end of the loop expects only this case's
        // prefix in the log.
        s_pServer->ClearAccessLog();
        // Each run gets a folder of its own; in a shared one the later runs would find the files
        // already there.
        const std::string target = NewTarget("downloads" + std::to_string(++n));
        const ToolRun run = RunTool(Arguments(c.options, target, s_pServer->HostPort()), m_strFolder);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Standard output carries the version folder's absolute path and nothing else, so a script
        // can take it as it is; everything meant for people goes to standard error.
        EXPECT_EQ(run.out, fs::absolute(target).string() + "/" + kVersion + "\n");
        ExpectCompleteCopy(target);
        if (c.quiet) {
            EXPECT_EQ(run.err, "");
        } else {
            // Not a terminal: the info line and the summary, never a line rewritten in place.
            EXPECT_TRUE(run.err.starts_with("Package : English, version 77\n")) << run.err;
            double size = 0, seconds = 0, rate = 0;
            // The line break in the search text makes sure that the summary starts a line of its
            // own.
            const std::size_t summary = run.err.find("\ncomplete: ");
            ASSERT_NE(summary, std::string::npos) << run.err;
            ASSERT_EQ(std::sscanf(run.err.c_str() + summary,
                                  "\ncomplete: %lf MiB fetched in %lf s, %lf MiB/s", &size, &seconds, &rate),
                      3)
                << run.err;
            // 700000 bytes are about 0.668 MiB; the margin leaves room for what packing adds.
            EXPECT_NEAR(size, 700000 / 1048576.0, 0.15);  // the installer and the parts, a little more
            EXPECT_GT(rate, 0);
            EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
        }
        // The first prefix also matches the signature, whose name only adds ".minisig". A Full run
        // that asked below the Lite folder, or a Lite run that asked at the root, fails here.
        for (const AccessLogEntry& entry : s_pServer->AccessLog())
            EXPECT_TRUE(entry.uri.starts_with(c.prefix + "/InstallDownInfo.ini") ||
                        entry.uri.starts_with(c.prefix + "/" + kVersion + "/"))
                << entry.uri;
    }
}

TEST_F(FetchPackageTest, ARefusedDescriptionFailsBeforeAnyPackageFileIsFetched)
{
    // `spoil` changes a private copy of the site; `otherKey` leaves the site whole and changes
    // what the tool is told to trust.
    struct Case {
        const char* name;
        void (*spoil)(const std::string& root);  // the copy of the site to serve
        bool otherKey;                           // verify with a key that did not sign
    };
    const Case cases[] = {
        {"signed with another key", [](const std::string&) {}, true},
        {"description changed after signing",
         [](const std::string& root) {
             const std::string path = root + "/InstallDownInfo.ini";
             WriteFile(path, ReadFile(path) + "\n");
         },
         false},
        {"signature missing",
         [](const std::string& root) { fs::remove(root + "/InstallDownInfo.ini.minisig"); }, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = Path("www" + std::to_string(++n));
        // A copy and a server per case, so the shared site stays whole for the other tests.
        fs::copy(s_strRoot, root, fs::copy_options::recursive);
        c.spoil(root);
        NginxServer server(root);
        ASSERT_TRUE(server.Start());
        const std::string target = NewTarget("downloads" + std::to_string(n));
        std::vector<std::string> arguments = Arguments({}, target, server.HostPort());
        // Element 4 is the value of --public-key, see Arguments.
        if (c.otherKey)
            arguments[4] = OtherKeys().publicKeyLine;
        const ToolRun run = RunTool(arguments, m_strFolder);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.out, "");
        // Not even the version folder may be there: the refusal comes before anything is written.
        EXPECT_TRUE(fs::is_empty(target));
        // The prefix covers the description and its signature; a request for a package file or the
        // peer description fails the check.
        for (const AccessLogEntry& entry : server.AccessLog())
            EXPECT_TRUE(entry.uri.starts_with("/InstallDownInfo.ini")) << entry.uri;
        // The box's caption and text on one line, then the final line.
        // In the language the test's own environment gives the tool.
        const char* caption = LoadSourceResString(IDS_VERIFICATION_ERROR);
        EXPECT_TRUE(run.err.starts_with((EnvironmentUiLanguage() == UiLanguage::Korean
                                             ? std::string(caption)
                                             : EnglishTableText(kStringTableContext, caption)) +
                                        ": "))
            << run.err;
        EXPECT_TRUE(run.err.ends_with("\nfetch-package: failed\n")) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    }
}

// The boxes speak the window's language, chosen by the same rule from the environment.
TEST_F(FetchPackageTest, MessagesFollowTheUsersLanguage)
{
    struct Case {
        std::vector<std::string> environment;
        bool korean;
    };
    // The later cases show the precedence: LC_ALL and LC_MESSAGES each win over LANG, and LANGUAGE
    // wins as a list. In "de:ko" German is passed over for Korean, in "fr:en" French for English.
    // A language without texts, and no setting at all, give English.
    const Case cases[] = {
        {{"LANG=en_US.UTF-8"}, false},
        {{"LANG=C.UTF-8"}, false},
        {{}, false},
        {{"LANG=de_DE.UTF-8"}, false},
        {{"LANG=ko_KR.UTF-8"}, true},
        {{"LANG=en_US.UTF-8", "LC_ALL=ko_KR.UTF-8"}, true},
        {{"LANG=ko_KR.UTF-8", "LC_MESSAGES=en_GB.UTF-8"}, false},
        {{"LANG=en_US.UTF-8", "LANGUAGE=de:ko"}, true},
        {{"LANG=ko_KR.UTF-8", "LANGUAGE=fr:en"}, false},
    };
    // One folder serves for all the cases, because each run is refused before it writes there.
    const std::string target = NewTarget("downloads");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.environment));
        // env first removes the four inherited variables, so the machine's own locale cannot
        // decide a case.
        std::vector<std::string> arguments = {"/usr/bin/env", "-u",          "LANGUAGE", "-u",  "LC_ALL",
                                              "-u",           "LC_MESSAGES", "-u",       "LANG"};
        arguments.insert(arguments.end(), c.environment.begin(), c.environment.end());
        std::vector<std::string> fetch = Arguments({}, target, s_pServer->HostPort());
        fetch[4] = OtherKeys().publicKeyLine;  // refused at once, with a box
        arguments.insert(arguments.end(), fetch.begin(), fetch.end());
        const ToolRun run = RunTool(arguments, m_strFolder);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        const char* caption = LoadSourceResString(IDS_VERIFICATION_ERROR);
        const char* text = LoadSourceResString(IDS_SIGNATURE_BAD);
        // Folded like the box itself, which the tool writes on one line however many the text has.
        const std::string expected = c.korean ? std::string(caption) + ": " + FoldedLine(text)
                                              : EnglishTableText(kStringTableContext, caption) + ": " +
                                                    FoldedLine(EnglishTableText(kStringTableContext, text));
        EXPECT_TRUE(run.err.starts_with(expected)) << run.err;
    }
}

// The usage, its errors and the help speak the user's language too; the English texts are those of
// the tests above.
TEST_F(FetchPackageTest, UsageAndHelpFollowTheUsersLanguage)
{
    // The streams are compared by their beginnings only, so the usage text can grow without
    // touching the table.
    struct Case {
        const char* language;
        std::vector<std::string> arguments;
        int exitCode;
        std::string out, err;  // what each begins with
    };
    // Status 64 is the customary one for a wrong command line (EX_USAGE). The errors go to
    // standard error together with the usage; the help that was asked for goes to standard output
    // with status 0.
    const Case cases[] = {
        {"ko_KR.UTF-8",
         {"--bogus"},
         64,
         "",
         "fetch-package: 알 수 없는 옵션 '--bogus'\n사용법: fetch-package "},
        {"ko_KR.UTF-8",
         {"-x", "99", "a", "b"},
         64,
         "",
         "fetch-package: -x의 값 '99'이(가) 올바르지 않습니다 (1부터 "},
        {"ko_KR.UTF-8", {"--help"}, 0, "사용법: fetch-package ", ""},
        {"en_US.UTF-8", {"--help"}, 0, "Usage: fetch-package ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        std::vector<std::string> arguments = {
            "/usr/bin/env", "-u", "LANGUAGE",    "-u",
            "LC_ALL",       "-u", "LC_MESSAGES", std::string("LANG=") + c.language,
            FETCH_PACKAGE};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ToolRun run = RunTool(arguments, m_strFolder);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.out.starts_with(c.out)) << run.out;
        EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
        // Looks further down in the Korean help as well, at an option's description and the exit
        // statuses, so a translated first line alone is not enough.
        if (c.exitCode == 0 && std::string(c.language).starts_with("ko")) {
            EXPECT_NE(run.out.find("호스트마다 한 번에 최대 N개 전송"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("종료 상태: 0 "), std::string::npos) << run.out;
        }
    }
}

// A disk that fills up while the files arrive: one box that names the download folder's disk and
// what the system said, and no box about the internet line. The run gets a disk of its own, a
// tmpfs in a user and mount namespace of its child process, which a filler fills once the first
// bytes are on it; the free-space check before the first byte has passed by then. One file at a
// time, so that the next file finds no room to set aside.
TEST_F(FetchPackageTest, AFullDiskShowsOneBoxThatNamesTheDisk)
{
    // Tries the namespace with a command that does nothing, so that a system forbidding it skips
    // the test and does not fail it.
    const ToolRun probe = RunTool({"/usr/bin/unshare", "-rm", "/bin/true"}, m_strFolder);
    if (!probe.ended || probe.exitCode != 0)
        GTEST_SKIP() << "this system does not allow a user namespace of one's own (unshare -rm): "
                     << probe.err;
    NginxServer server(s_strRoot);
    server.SetRateLimit("32k");  // the files take seconds, the filler a moment
    ASSERT_TRUE(server.Start());
    // The package's bytes and the check's margin fit; the filler takes the rest.
    const std::string script = "mount -t tmpfs -o size=70m tmpfs \"$0\" || exit 77\n"
                               "mkdir \"$0/downloads\" || exit 77\n"
                               "(i=0; until [ -n \"$(find \"$0/downloads\" -type f -size +0c | head -n 1)\" "
                               "] || [ $i -ge 600 ]; do\n"
                               "   sleep 0.05; i=$((i + 1)); done\n"
                               " dd if=/dev/zero of=\"$0/filler\" bs=1M 2>/dev/null) &\n"
                               "\"$@\"\n"
                               "rc=$?\n"
                               "wait\n"
                               "exit $rc\n";
    for (const bool korean : {false, true}) {
        SCOPED_TRACE(korean ? "Korean" : "English");
        const std::string disk = NewTarget(korean ? "disk-ko" : "disk-en");
        // This path exists only on the tmpfs mounted inside the child's namespace. Outside it
        // cannot be seen, so the test judges the run by its output and status alone.
        const std::string target = disk + "/downloads";
        std::vector<std::string> arguments = {"/usr/bin/env",
                                              "-u",
                                              "LANGUAGE",
                                              "-u",
                                              "LC_ALL",
                                              "-u",
                                              "LC_MESSAGES",
                                              korean ? "LANG=ko_KR.UTF-8" : "LANG=en_US.UTF-8",
                                              "/usr/bin/unshare",
                                              "-rm",
                                              "/bin/sh",
                                              "-c",
                                              script,
                                              disk};
        // sh -c takes the word after the script, `disk`, as $0 and the rest as "$@", so the fetch
        // command passes through the script without being quoted again.
        const std::vector<std::string> fetch = Arguments({"-x", "1"}, target, server.HostPort());
        arguments.insert(arguments.end(), fetch.begin(), fetch.end());
        // Meanwhile the filler looks for a first file with bytes in it, at most 600 times with
        // 0.05 s between, about 30 s, so the script's `wait` ends even if nothing arrives. `rc`
        // keeps the tool's status across that `wait`.
        const ToolRun run = RunTool(arguments, m_strFolder);
        ASSERT_TRUE(run.ended);
        // 77 is the script's own status for a failed mount or mkdir and differs from the 0, 1, 2
        // and 64 that these tests expect of the tool.
        if (run.exitCode == 77)
            GTEST_SKIP() << "no tmpfs may be mounted in a user namespace here: " << run.err;
        EXPECT_EQ(run.exitCode, 1) << run.err;
        // Gives a message as the tool should show it in this round: the Korean source string
        // itself or its entry in the English table.
        const auto text = [korean](int id) {
            const char* source = LoadSourceResString(id);
            return korean ? std::string(source) : EnglishTableText(kStringTableContext, source);
        };
        const std::string caption = text(IDS_FILE_DOWNLOAD_ERROR);
        // The folder must follow the message directly, so the user learns which disk is full.
        const std::string box = caption + ": " + FoldedLine(text(IDS_DISK_FULL)) + " " + target + " ";
        EXPECT_NE(run.err.find(box), std::string::npos) << run.err;
        // The system's own words for the error, expected unchanged in both languages.
        EXPECT_NE(run.err.find(std::strerror(ENOSPC)), std::string::npos) << run.err;
        // The first and the last occurrence are the same one, so the caption appears exactly once.
        EXPECT_EQ(run.err.find(caption + ": "), run.err.rfind(caption + ": ")) << "one box: " << run.err;
        // Neither of the two boxes about a failed download may appear: the line was fine, only the
        // disk was full.
        for (const int internet : {IDS_DATA_DOWNLOAD_FAILED, IDS_INSTALL_INFO_DOWNLOAD_FAILED})
            EXPECT_EQ(run.err.find(FoldedLine(text(internet))), std::string::npos) << run.err;
    }
}

TEST_F(FetchPackageTest, UsageErrorsNameTheFaultAndTouchNothing)
{
    // The folder, the host and the key are valid, so each case fails for the reason it names and
    // not for one of these.
    const std::string target = NewTarget("downloads");
    const std::string host = s_pServer->HostPort();
    const std::string key = PublisherKeys().publicKeyLine;
    struct Case {
        std::vector<std::string> arguments;  // after the program's path
        std::string error;                   // the first line after "fetch-package: "
    };
    // An error names the option as it was typed, -x or --connections, and the range 1 to 32 is
    // tried just outside both ends, with 0 and 33. The last case depends on the build:
    // ALLOW_UNSIGNED_PACKAGES decides whether --unsigned clashes with the key or is refused
    // outright.
    const Case cases[] = {
        {{}, "FOLDER and HOST are required"},
        {{target}, "FOLDER and HOST are required"},
        {{target, host, "more"}, "unexpected argument 'more'"},
        {{"--bogus", target, host}, "unknown option '--bogus'"},
        {{"--connections", "0", target, host},
         "invalid value '0' for --connections (a whole number from 1 to 32)"},
        {{"--connections=33", target, host},
         "invalid value '33' for --connections (a whole number from 1 to 32)"},
        {{"--limit-rate", "fast", target, host}, "invalid value 'fast' for --limit-rate"},
        {{"--limit-rate=0", target, host}, "invalid value '0' for --limit-rate"},
        {{target, host, "--connections"}, "missing value for --connections"},
        // An empty key must never mean "unchecked".
        {{"--public-key", "", target, host}, "invalid value '' for --public-key"},
        {{"--public-key=" + key + ",", target, host}, "invalid value '" + key + ",' for --public-key"},
        {{"--public-key", "untrusted", target, host}, "invalid value 'untrusted' for --public-key"},
        {{"--state=", target, host}, "invalid value '' for --state"},
        {{target, "ftp://127.0.0.1"}, "invalid host list 'ftp://127.0.0.1'"},
        {{target, host + ",,"}, "invalid host list '" + host + ",,'"},
        {{"", host}, "the download folder is empty"},
        {{Path("missing"), host}, "the download folder '" + Path("missing") + "' does not exist"},
        {{"-x", "0", target, host}, "invalid value '0' for -x (a whole number from 1 to 32)"},
        {{"-x33", target, host}, "invalid value '33' for -x (a whole number from 1 to 32)"},
        {{target, host, "-x"}, "missing value for -x"},
        {{"-c", "--start-over", target, host}, "--continue and --start-over exclude each other"},
        {{"-q", "-v", target, host}, "--quiet and --verbose exclude each other"},
        {{"--serve", "--start-over", target, host}, "--serve and --start-over exclude each other"},
        {{"--upload-limit", "1M", target, host}, "--upload-limit needs --serve or --share"},
        {{"--share=soon", target, host}, "invalid value 'soon' for --share (a whole number of seconds)"},
        {{"--share=", target, host}, "invalid value '' for --share (a whole number of seconds)"},
        {{"--share", "--no-peers", target, host}, "--share excludes --no-peers and --serve"},
        {{"--serve", "--share=5", target, host}, "--share excludes --no-peers and --serve"},
        {{"--serve", "--upload-limit", "fast", target, host}, "invalid value 'fast' for --upload-limit"},
        {{"--unsigned", "--public-key", key, target, host},
         ALLOW_UNSIGNED_PACKAGES ? "--unsigned and --public-key exclude each other"
                                 : "--unsigned is refused: this build verifies every package"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        // Built without Arguments, because its --state, --public-key and --no-peers would get in
        // the way of the options under test.
        std::vector<std::string> arguments = {FETCH_PACKAGE};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ToolRun run = RunTool(arguments, m_strFolder);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 64);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("fetch-package: " + c.error)) << run.err;
        EXPECT_NE(run.err.find("\nUsage: fetch-package "), std::string::npos) << run.err;
    }
    // Checked once, after the whole table: none of the runs may have written to the folder or
    // asked the server for anything.
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_TRUE(s_pServer->AccessLog().empty());

    const ToolRun version = RunTool({FETCH_PACKAGE, "--version"}, m_strFolder);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("fetch-package ")) << version.out;
    EXPECT_EQ(version.err, "");

    const ToolRun help = RunTool({FETCH_PACKAGE, "--help"}, m_strFolder);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: fetch-package ")) << help.out;
    // Taken from the engine's own limit, so the help cannot name another default than the one in
    // force.
    EXPECT_NE(help.out.find("default " + std::to_string(TransferLimits::DefaultMaxConnections()) + ")"),
              std::string::npos)
        << help.out;
}

TEST_F(FetchPackageTest, ASignalStopKeepsTheBytesAndTheNextRunContinuesOrStartsOver)
{
    struct Case {
        std::vector<std::string> options;  // of the second run
        bool continued;
    };
    // Both cases stop a first run midway; they differ in whether the second run may use what the
    // first one left.
    const Case cases[] = {
        {{}, true},
        {{"--start-over"}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const std::string target = NewTarget("downloads" + std::to_string(++n));
        const std::string versionFolder = target + "/" + kVersion;
        {
            // The first run has the slow server and the second the fast one, so the log read
            // further down holds only the second run's requests.
            ToolProcess first(Arguments({}, target, s_pSlowServer->HostPort()), m_strFolder);
            ASSERT_TRUE(first.Start());
            // Stopped once the first bytes from the slow line are on disk.
            const auto arrived = [&] {
                // With an error_code a missing folder gives an empty loop and the answer "not
                // yet", where the plain form would throw: the tool makes this folder only after it
                // has started.
                std::error_code error;
                for (const auto& entry : fs::directory_iterator(versionFolder, error))
                    if (entry.is_regular_file(error) && entry.file_size(error) > 0)
                        return true;
                return false;
            };
            // Polls for up to 400 times 50 ms, 20 s, and goes on as soon as a file has bytes.
            for (int i = 0; i < 400 && !arrived(); ++i)
                std::this_thread::sleep_for(50ms);
            ASSERT_TRUE(arrived());
            // The first case stops with SIGTERM and the second with SIGINT, so both signals are
            // tried.
            first.Signal(n == 1 ? SIGTERM : SIGINT);
            ASSERT_TRUE(first.Wait(15s));
            // Status 2 tells a stop by the user from a failure, 1, and from success, 0.
            EXPECT_EQ(first.ExitCode(), 2) << first.Err();
            EXPECT_EQ(first.Out(), "");
            EXPECT_TRUE(first.Err().ends_with(
                "fetch-package: stopped; what arrived is kept, run again to continue\n"))
                << first.Err();
        }
        // What arrived is on disk: the start of each file, and not the whole package.
        std::map<std::string, std::uintmax_t> kept;
        std::uintmax_t keptBytes = 0;
        bool partial = false;
        for (const auto& entry : fs::directory_iterator(versionFolder)) {
            const std::string name = entry.path().filename();
            const std::string bytes = ReadFile(entry.path());
            const std::string source = ReadFile(s_strRoot + "/" + kVersion + "/" + name);
            // Each file must be an unbroken start of the original. The next run goes on from the
            // file's length, so a gap or stale bytes before that point would stay in the result.
            EXPECT_TRUE(source.starts_with(bytes)) << name;
            kept[name] = bytes.size();
            keptBytes += bytes.size();
            // At least one file has to be short; with only whole files there would be nothing to
            // continue and the range checks below would say nothing.
            partial = partial || bytes.size() < source.size();
        }
        EXPECT_GT(keptBytes, 0u);
        EXPECT_TRUE(partial);

        const ToolRun second = RunTool(Arguments(c.options, target, s_pServer->HostPort()), m_strFolder);
        ASSERT_TRUE(second.ended);
        EXPECT_EQ(second.exitCode, 0) << second.err;
        ExpectCompleteCopy(target);
        // A continued file is asked for from its first missing byte; a new start asks for none.
        int ranges = 0;
        for (const AccessLogEntry& entry : s_pServer->AccessLog()) {
            // Files the first run had not begun are fetched whole, without a range, and do not
            // count here.
            if (entry.method != "GET" || entry.range.empty())
                continue;
            ++ranges;
            const std::string name = RequestedName(entry.uri);
            // Only a file that was on disk after the stop may be asked for with a range.
            ASSERT_TRUE(kept.contains(name)) << entry.uri;
            // The offset is the kept length, as positions count from 0: with 5000 bytes kept the
            // request begins "bytes=5000-".
            EXPECT_TRUE(entry.range.starts_with("bytes=" + std::to_string(kept[name]) + "-")) << entry.range;
        }
        if (c.continued) {
            EXPECT_GT(ranges, 0);
        } else {
            EXPECT_EQ(ranges, 0);
        }
        // The summary: what this run fetched, and what the first one had left when it was kept.
        double fetched = 0, seconds = 0, rate = 0, already = 0;
        const std::size_t summary = second.err.find("\ncomplete: ");
        ASSERT_NE(summary, std::string::npos) << second.err;
        // sscanf returns the number of fields it filled: 4 when the summary goes on with what was
        // already there, 3 when it ends after the rate.
        const int fields = std::sscanf(second.err.c_str() + summary,
                                       "\ncomplete: %lf MiB fetched in %lf s, %lf MiB/s; %lf MiB", &fetched,
                                       &seconds, &rate, &already);
        constexpr double kMiB = 1048576.0;
        if (c.continued) {
            ASSERT_EQ(fields, 4) << second.err;
            // The margin of 0.06 MiB is about 63000 bytes; it takes in the rounding of the printed
            // figure and, in the next check, what packing adds to the 700000 bytes.
            EXPECT_NEAR(already, static_cast<double>(keptBytes) / kMiB, 0.06) << second.err;
            EXPECT_NEAR(fetched, (700000.0 - static_cast<double>(keptBytes)) / kMiB, 0.06) << second.err;
        } else {
            ASSERT_EQ(fields, 3) << second.err;
            // After a new start the kept bytes must not be reckoned in: the run fetched the whole
            // package.
            EXPECT_NEAR(fetched, 700000.0 / kMiB, 0.15) << second.err;
        }
        // SetUp clears the log only once per test, so the second case would otherwise count the
        // first one's ranges.
        s_pServer->ClearAccessLog();
    }
    // A folder already complete: nothing fetched, all of it there.
    const ToolRun again = RunTool(Arguments({}, NewTarget("downloads1"), s_pServer->HostPort()), m_strFolder);
    ASSERT_TRUE(again.ended);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    double already = 0;
    const std::size_t summary = again.err.find("\ncomplete: ");
    ASSERT_NE(summary, std::string::npos) << again.err;
    // Other words than after a fetch: the summary names no time and no rate when nothing was
    // transferred.
    ASSERT_EQ(std::sscanf(again.err.c_str() + summary,
                          "\ncomplete: nothing to fetch; %lf MiB were already there", &already),
              1)
        << again.err;
    EXPECT_NEAR(already, 700000.0 / 1048576.0, 0.15);
}

TEST_F(FetchPackageTest, CtrlZPausesTheRunAndItsConnectionsAndFgResumesIt)
{
    const std::string target = NewTarget("downloads");
    const std::string versionFolder = target + "/" + kVersion;
    // On the slow line the files take long enough for the pause and the resume to fall into the
    // middle of the download.
    ToolProcess run(Arguments({}, target, s_pSlowServer->HostPort()), m_strFolder);
    ASSERT_TRUE(run.Start());
    for (int i = 0; i < 400 && !fs::exists(versionFolder); ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::exists(versionFolder));

    // The signal a terminal sends for Ctrl+Z; the run has no terminal, so the test sends it
    // itself.
    run.Signal(SIGTSTP);
    // The process stops itself once every transfer has ended and its connection closed.
    ASSERT_TRUE(run.WaitStopped(10s)) << run.Err();
    // The process is stopped by now and cannot write, so the pause must have been reported before
    // it stopped itself.
    EXPECT_NE(run.Err().find("Paused : "), std::string::npos) << run.Err();
    // What the shell's fg sends to a stopped job.
    run.Signal(SIGCONT);
    // The message comes only after the process is running again, so the test looks for it for up
    // to 200 times 50 ms, 10 s.
    for (int i = 0; i < 200 && run.Err().find("Download resumed") == std::string::npos; ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(run.Err().find("Download resumed"), std::string::npos) << run.Err();
    // Ends the run early, as the slow line would need long for the rest; it also shows that a
    // resumed run still obeys a stop.
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(15s));
    EXPECT_EQ(run.ExitCode(), 2) << run.Err();
}

// --serve on loopback: what it refuses before it shares, and that it fetches nothing but the
// description, its signature and the peer description. Sharing itself is tested between network
// namespaces (tests/peers): a peer session here would announce itself on the machine's network.
TEST_F(FetchPackageTest, ServeRefusesAnythingButTheSignedPackageAndFetchesNoFile)
{
    // A site whose peer description is not the one the signed description names, and one without.
    const std::string otherSite = Path("other-site"), bareSite = Path("bare-site");
    fs::copy(s_strRoot, otherSite, fs::copy_options::recursive);
    fs::copy(s_strRoot, bareSite, fs::copy_options::recursive);
    std::string torrent = ReadFile(otherSite + "/InstallDownInfo.torrent");
    // Flips a single bit in the middle, so the file keeps its length and only a check of its
    // content can tell it from the right one.
    torrent[torrent.size() / 2] = static_cast<char>(torrent[torrent.size() / 2] ^ 1);
    ASSERT_TRUE(WriteFile(otherSite + "/InstallDownInfo.torrent", torrent));
    fs::remove(bareSite + "/InstallDownInfo.torrent");
    NginxServer otherServer(otherSite), bareServer(bareSite);
    ASSERT_TRUE(otherServer.Start());
    ASSERT_TRUE(bareServer.Start());

    // Complete copies are made from here, so a case's change is the only thing wrong with its
    // folder.
    const std::string source = s_strRoot + "/" + kVersion;
    const std::string installer = "Game Setup.exe";
    // `change` is a std::function because some of the lambdas capture the installer's name. It is
    // null where the fault lies with the server and the folder stays whole.
    struct Case {
        const char* name;
        std::function<void(const std::string& versionFolder)> change;  // of a complete copy
        const NginxServer* server;
        std::string error;
    } const cases[] = {
        {"a file missing", [](const std::string& v) { fs::remove(v + "/Data.7z.002"); }, s_pServer.get(),
         "/Data.7z.002: No such file or directory"},
        {"a file one byte short",
         [](const std::string& v) {
             // One byte less is enough for the sizes to differ, and the error expected is the one
             // about sizes.
             fs::resize_file(v + "/Data.7z.001", fs::file_size(v + "/Data.7z.001") - 1);
         },
         s_pServer.get(), "bytes, signed"},
        {"a byte altered",
         [&](const std::string& v) {
             std::string bytes = ReadFile(v + "/" + installer);
             // The length stays the same, so this case reaches the comparison of hashes.
             bytes[100] = static_cast<char>(bytes[100] ^ 1);
             WriteFile(v + "/" + installer, bytes);
         },
         s_pServer.get(), "SHA-256 differs from the signed one"},
        {"a file replaced by a link",
         [&](const std::string& v) {
             // The link leads to the right bytes, so hashing what it points to would find no
             // fault; it is refused for not being a regular file.
             fs::rename(v + "/" + installer, v + "/elsewhere.exe");
             fs::create_symlink(v + "/elsewhere.exe", v + "/" + installer);
         },
         s_pServer.get(), "not a regular file"},
        {"another peer description", nullptr, &otherServer,
         "InstallDownInfo.torrent is not the one the signed description names"},
        {"no peer description on the host", nullptr, &bareServer, "InstallDownInfo.torrent"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = NewTarget("served" + std::to_string(++n));
        fs::copy(source, target + "/" + kVersion, fs::copy_options::recursive);
        if (c.change)
            c.change(target + "/" + kVersion);
        // Several cases share s_pServer, so its log has to start empty for each of them.
        c.server->ClearAccessLog();
        const ToolRun serve = RunTool(Arguments({"--serve"}, target, c.server->HostPort()), m_strFolder);
        ASSERT_TRUE(serve.ended);
        EXPECT_EQ(serve.exitCode, 1) << serve.err;
        EXPECT_NE(serve.err.find(c.error), std::string::npos) << serve.err;
        // The tool must give up before it reports that it is sharing, not start and then stop.
        EXPECT_EQ(serve.err.find("sharing package"), std::string::npos) << serve.err;
        EXPECT_EQ(serve.out, "");
        // Nothing but the description, its signature and the peer description was asked for.
        for (const AccessLogEntry& entry : c.server->AccessLog()) {
            // Whole names are compared here, not prefixes, so a request for any package file fails
            // the check, also for the file that is missing or damaged.
            const std::string name = RequestedName(entry.uri);
            EXPECT_TRUE(name == "InstallDownInfo.ini" || name == "InstallDownInfo.ini.minisig" ||
                        name == "InstallDownInfo.torrent")
                << entry.uri;
        }
        // In these cases nothing was done to the folder, so a difference now would be the tool's
        // own doing.
        if (!c.change) {  // the folder is as it was
            ExpectCompleteCopy(target);
        }
    }
}

}  // namespace
