// Whole-package runs of the download job against a real nginx on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "ConnectionCounts.h"
#include "InstallDownloader.h"
#include "PackageServer.h"
#include "RecordingSurface.h"
#include "StringTable.h"

namespace fs = std::filesystem;

namespace {

// Each test publishes a package below m_strRoot, serves it with nginx and lets the job download it
// into m_strTarget. m_surface stands in for the window: it records what the job shows and gives
// the prepared answer to its questions. m_server is null until StartServer, so RunJob and
// RequestsFor need that call first.
class DownloadJobTest : public PackageFolderTest, public WithConnectionCount {
protected:
    // extraConfig goes to nginx, for example a rate limit that keeps transfers open long enough to
    // be stopped.
    bool StartServer(const std::string& extraConfig = "")
    {
        m_server = std::make_unique<NginxServer>(m_strRoot, extraConfig);
        return m_server->Start();
    }

    // Each call builds a new job but reuses m_surface, so messages and lines of several runs pile
    // up unless the test clears them in between.
    bool RunJob(InstallType installType = InstallType::Lite)
    {
        CInstallDownloader job(m_strTarget, installType, PackageLanguage::Korean, m_surface,
                               m_server->HostPort(), PublisherKeys().publicKeyLine);
        job.SetTransferLimits(ConnectionLimit(Connections()));
        return job.Run();
    }

    std::string Local(const PackageFiles& package, const std::string& name) const
    {
        return m_strTarget + "/" + std::to_string(package.version) + "/" + name;
    }

    // Compares with == inside EXPECT_TRUE so that a mismatch prints the file's name and not its
    // whole contents. The description file must be gone as well, also after a run that the user
    // cancelled.
    void ExpectPackageOnDisk(const PackageFiles& package)
    {
        for (const auto& [name, bytes] : package.files)
            EXPECT_TRUE(ReadFile(Local(package, name)) == bytes) << name;
        EXPECT_FALSE(fs::exists(m_strTarget + "/InstallDownInfo.ini"));
    }

    // Requests for one file of the package, in the order they reached the server.
    std::vector<AccessLogEntry> RequestsFor(const std::string& uri) const
    {
        std::vector<AccessLogEntry> found;
        for (const AccessLogEntry& entry : m_server->AccessLog())
            if (entry.uri == uri)
                found.push_back(entry);
        return found;
    }

    std::unique_ptr<NginxServer> m_server;
    RecordingSurface m_surface;
};

// The prefix is both the folder the package is published in and the start of the URIs the job must
// ask for.
struct PackageCase {
    InstallType installType;
    int parts;
    const char* prefix;
};

TEST_P(DownloadJobTest, FetchesTheInstallerAndEveryPartBelowTheInstallTypesBase)
{
    const PackageCase cases[] = {{InstallType::Lite, 3, "/ZQ3InstallDownload"},
                                 {InstallType::Full, 3, ""},
                                 {InstallType::Lite, 0, "/ZQ3InstallDownload"}};
    ASSERT_TRUE(StartServer());
    for (const PackageCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << static_cast<int>(c.installType) << " parts " << c.parts);
        // Both sides start empty. Files left in the target would bring up the continue question,
        // and a package left under another prefix would let a request to the wrong base succeed.
        for (const std::string& folder : {m_strRoot, m_strTarget}) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        m_server->ClearAccessLog();
        m_surface.m_lines.clear();
        const PackageFiles package = MakePackage(c.parts);
        PublishPackage(package, m_strRoot, c.prefix);

        ASSERT_TRUE(RunJob(c.installType));
        ExpectPackageOnDisk(package);
        EXPECT_TRUE(m_surface.m_messages.empty());

        // In the order of a run with one connection: description, signature, installer, parts.
        // Three parts give 6 URIs, none gives 3.
        std::vector<std::string> expectedUris = {std::string(c.prefix) + "/InstallDownInfo.ini",
                                                 std::string(c.prefix) + "/InstallDownInfo.ini.minisig",
                                                 std::string(c.prefix) + "/1234/Setup.exe"};
        for (int i = 1; i <= c.parts; ++i)
            expectedUris.push_back(std::string(c.prefix) + "/1234/" + PartName(i));
        std::vector<std::string> uris;
        for (const AccessLogEntry& entry : m_server->AccessLog(expectedUris.size()))
            uris.push_back(entry.uri);
        if (!OneAtATime()) {  // the files overlap: each once, in any order after the description
            // Sorting starts at the third entry, which needs two before it. The description and
            // its signature stay unsorted, so they must come first, in this order, even when files
            // overlap.
            ASSERT_GE(uris.size(), 2u);
            std::sort(uris.begin() + 2, uris.end());
            std::sort(expectedUris.begin() + 2, expectedUris.end());
        }
        EXPECT_EQ(uris, expectedUris);

        EXPECT_EQ(m_surface.Lines(StatusLine::Info),
                  std::vector<std::string>{"Package : Korean, version 1234"});
        const std::vector<std::string> fileLines = m_surface.Lines(StatusLine::File);
        if (c.parts == 3 && OneAtATime()) {
            // One at a time: the part after the first is counted before or while it moves.
            EXPECT_TRUE(std::any_of(fileLines.begin(), fileLines.end(), [](const std::string& line) {
                return line.starts_with("File download : 1 of 3 done");
            }));
        }
        ASSERT_FALSE(fileLines.empty());
        // What the window is left with after a success: an empty file line, a full bar, a caption
        // reset to zero and the closing words on the speed line.
        EXPECT_EQ(fileLines.back(), "");
        EXPECT_EQ(m_surface.m_nLastPos, 100);
        EXPECT_EQ(m_surface.m_strLastCaption, "0 / 0 MiB");
        const std::vector<std::string> speed = m_surface.Lines(StatusLine::Speed);
        ASSERT_FALSE(speed.empty());
        EXPECT_EQ(speed.back(), "Download success!! Please Wait");
    }
}

TEST_P(DownloadJobTest, ContinuingSendsOnlyTheMissingBytes)
{
    // Four states at once: the installer has 1000 of its 300000 bytes, part 1 is whole, part 2 has
    // 7 bytes too many and part 3 is absent.
    const PackageFiles package = MakePackage(3);
    PublishPackage(package, m_strRoot, "/ZQ3InstallDownload");
    const std::string& installer = package.files.at("Setup.exe");
    WriteFile(Local(package, "Setup.exe"), installer.substr(0, 1000));                      // partial
    WriteFile(Local(package, "Data.7z.001"), package.files.at("Data.7z.001"));              // complete
    WriteFile(Local(package, "Data.7z.002"), package.files.at("Data.7z.002") + "garbage");  // longer
    ASSERT_TRUE(StartServer());

    ASSERT_TRUE(RunJob());
    ExpectPackageOnDisk(package);
    ASSERT_EQ(m_surface.m_messages.size(), 1u);
    EXPECT_EQ(m_surface.m_messages[0].text, LoadResString(IDS_CONTINUE_DOWNLOAD));
    EXPECT_EQ(m_surface.m_messages[0].caption, LoadResString(IDS_CONFIRM));
    EXPECT_EQ(m_surface.m_messages[0].buttons, MessageButtons::ContinueOrStartOver);

    // The signed sizes decide: no size queries, only the missing bytes and the longer file.
    m_server->AccessLog(4);
    const auto installerRequests = RequestsFor("/ZQ3InstallDownload/1234/Setup.exe");
    ASSERT_EQ(installerRequests.size(), 1u);
    // The range runs from the first missing byte to the last one, both included: 299999 - 1000 + 1
    // = 299000 bytes.
    EXPECT_EQ(installerRequests[0].range, "bytes=1000-299999");
    EXPECT_EQ(installerRequests[0].status, 206);
    EXPECT_EQ(installerRequests[0].bodyBytes, 299000);
    EXPECT_EQ(RequestsFor("/ZQ3InstallDownload/1234/Data.7z.001").size(), 0u);
    const auto longer = RequestsFor("/ZQ3InstallDownload/1234/Data.7z.002");
    ASSERT_EQ(longer.size(), 1u);
    // A file longer than its signed size is not cut to length but fetched again from the start, so
    // its request has no range.
    EXPECT_EQ(longer[0].range, "");
    EXPECT_EQ(longer[0].bodyBytes, 200000);
    // The figures keep what was on disk apart from what this run brought (the rest of the
    // installer, the longer part again and the missing part), which alone the rate counts.
    const std::int64_t before = 1000 +
                                static_cast<std::int64_t>(package.files.at("Data.7z.001").size() +
                                                          package.files.at("Data.7z.002").size()) +
                                7;
    // 699000 bytes in all. The 7 in the sum above is the length of "garbage": the longer part
    // counts as held before with its full size on disk, though all of it is fetched again.
    constexpr std::int64_t kFetched = 299000 + 200000 + 200000;
    ASSERT_FALSE(m_surface.m_snapshots.empty());
    // The amount held before must stay the same in every snapshot, and the received bytes must not
    // pass what was missing, or the rate would count old bytes as new.
    for (const TransferSnapshot& snapshot : m_surface.m_snapshots) {
        EXPECT_EQ(snapshot.llBefore, before);
        EXPECT_LE(snapshot.llReceived, kFetched);
    }
    EXPECT_EQ(m_surface.m_snapshots.back().llReceived, kFetched);
    EXPECT_EQ(m_surface.m_snapshots.back().llHeld, m_surface.m_snapshots.back().llTotal);
}

// Every file whole already: the question is whether to check it and go on, not whether to continue
// a download; no answer deletes anything, and OK checks it without fetching a byte.
TEST_P(DownloadJobTest, ACompletePackageIsSaidToBeCompleteAndCheckedWithoutAByteFetched)
{
    const PackageFiles package = MakePackage(2);
    PublishPackage(package, m_strRoot, "/ZQ3InstallDownload");
    ASSERT_TRUE(StartServer());
    struct Case {
        MessageAnswer answer;
        bool completes;
    };
    // Closing the box without an answer counts as OK here; only Cancel ends the run, and RunJob
    // then returns false.
    for (const Case& c : {Case{MessageAnswer::Ok, true}, Case{MessageAnswer::Dismissed, true},
                          Case{MessageAnswer::Cancel, false}}) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        for (const auto& [name, bytes] : package.files)
            WriteFile(Local(package, name), bytes);
        m_surface.m_messages.clear();
        m_surface.m_answer = c.answer;
        m_server->ClearAccessLog();
        EXPECT_EQ(RunJob(), c.completes);
        ASSERT_EQ(m_surface.m_messages.size(), 1u);
        EXPECT_EQ(m_surface.m_messages[0].text, LoadResString(IDS_PACKAGE_COMPLETE));
        EXPECT_EQ(m_surface.m_messages[0].buttons, MessageButtons::OkCancel);
        ExpectPackageOnDisk(package);
        // Only the description and its signature may be requested; anything below the version
        // folder would be a package file.
        for (const AccessLogEntry& entry : m_server->AccessLog())
            EXPECT_EQ(entry.uri.find("/1234/"), std::string::npos) << entry.uri;
        fs::remove_all(m_strTarget + "/1234");
    }
    // One file short of complete: the continue question as before.
    for (const auto& [name, bytes] : package.files)
        WriteFile(Local(package, name), name == "Data.7z.002" ? bytes.substr(0, 10) : bytes);
    m_surface.m_messages.clear();
    // The loop ended with Cancel, which would answer the continue question with starting over and
    // delete the files.
    m_surface.m_answer = MessageAnswer::Ok;
    ASSERT_TRUE(RunJob());
    ASSERT_EQ(m_surface.m_messages.size(), 1u);
    EXPECT_EQ(m_surface.m_messages[0].text, LoadResString(IDS_CONTINUE_DOWNLOAD));
}

// In the continue question Cancel stands for starting over: the version folder is emptied first,
// then the whole package is fetched.
TEST_P(DownloadJobTest, AnsweringCancelEmptiesTheVersionFolderWithoutFollowingLinks)
{
    const PackageFiles package = MakePackage(1);
    PublishPackage(package, m_strRoot, "/ZQ3InstallDownload");
    // Lies outside the version folder but can be reached from it in two ways: through link.txt
    // directly, and through dirlink, which points to the folder that holds it. A deletion that
    // followed either link would destroy or change it.
    const std::string outside = m_strFolder + "/keep.txt";
    WriteFile(outside, "not ours");
    WriteFile(Local(package, "Setup.exe"), "old installer");
    WriteFile(Local(package, "sub/old.txt"), "old");
    fs::create_symlink(outside, Local(package, "link.txt"));
    fs::create_directory_symlink(m_strFolder, Local(package, "dirlink"));
    m_surface.m_answer = MessageAnswer::Cancel;
    ASSERT_TRUE(StartServer());

    ASSERT_TRUE(RunJob());
    ExpectPackageOnDisk(package);
    EXPECT_EQ(ReadFile(outside), "not ours");
    // symlink_status looks at the link itself. A plain exists() follows it, so a link whose target
    // is gone would pass for deleted.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Local(package, "link.txt"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Local(package, "dirlink"))));
    // Emptying removes files and links but leaves real subfolders standing.
    EXPECT_TRUE(fs::is_directory(Local(package, "sub")));
    EXPECT_FALSE(fs::exists(Local(package, "sub/old.txt")));
    // No request may carry a range: nothing of the old files was continued.
    for (const AccessLogEntry& entry : m_server->AccessLog())
        EXPECT_EQ(entry.range, "") << entry.uri;
}

TEST_P(DownloadJobTest, AStopWhileTheContinueQuestionIsOpenKeepsTheEarlierDownload)
{
    const PackageFiles package = MakePackage(1);
    PublishPackage(package, m_strRoot, "/ZQ3InstallDownload");
    WriteFile(Local(package, "Setup.exe"), "earlier part");
    // Cancel alone would empty the folder, as in the test before. The stop arrives while the box
    // is open and must win over that answer.
    m_surface.m_answer = MessageAnswer::Cancel;
    m_surface.m_bStopAtMessage = true;
    ASSERT_TRUE(StartServer());

    EXPECT_FALSE(RunJob());
    EXPECT_EQ(ReadFile(Local(package, "Setup.exe")), "earlier part");
    for (const AccessLogEntry& entry : m_server->AccessLog())
        EXPECT_EQ(entry.uri.find("/1234/"), std::string::npos) << entry.uri;
}

TEST_P(DownloadJobTest, AnInstallerNameThatIsNoPlainFileNameIsRefusedLikeAnUnreadableFile)
{
    // Climbing paths with either slash, a subfolder, the two dot names, a name one character over
    // the limit and one with a control character. The dot after \x01 ends the escape, so the
    // character is followed by ".exe".
    const std::string names[] = {"../evil.exe", "sub/evil.exe",        "..\\evil.exe", ".",
                                 "..",          std::string(200, 'a'), "evil\x01.exe"};
    WriteFile(m_strRoot + "/ZQ3InstallDownload/1/evil.exe", "payload");
    ASSERT_TRUE(StartServer());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        WriteFile(m_strRoot + "/ZQ3InstallDownload/InstallDownInfo.ini",
                  "[INFO]\nVERSION=1\nDATA_ZIP_NUM=0\nINSTALL_FILE_NAME=" + name + "\n");
        // Signed anew for each name, because the signature covers the changed text. The run thus
        // gets past the signature and fails on the name.
        ASSERT_TRUE(SignFile(m_strRoot + "/ZQ3InstallDownload/InstallDownInfo.ini"));
        m_surface.m_messages.clear();
        EXPECT_FALSE(RunJob());
        ASSERT_EQ(m_surface.m_messages.size(), 1u);
        // The server's file is at fault: the box names it and says what is wrong in it.
        EXPECT_EQ(m_surface.m_messages[0].text,
                  std::string(LoadResString(IDS_DESCRIPTION_REFUSED)) + "\nhttp://" + m_server->HostPort() +
                      "/ZQ3InstallDownload/InstallDownInfo.ini\nINSTALL_FILE_NAME=" + name +
                      ": not a plain file name of its own");
        EXPECT_EQ(m_surface.m_messages[0].caption, "INI file open Error");
        // Refused before anything is stored: neither a version folder nor the description is left
        // behind.
        EXPECT_TRUE(fs::is_empty(m_strTarget));
        EXPECT_FALSE(fs::exists(m_strFolder + "/evil.exe"));
    }
    // The limit from both sides: 199 characters pass, the 200 in the list above do not.
    EXPECT_TRUE(IsPlainFileName(std::string(199, 'a')));
    EXPECT_TRUE(IsPlainFileName("ZQ3 Setup (v2).exe"));
    EXPECT_FALSE(IsPlainFileName(""));
}

TEST_P(DownloadJobTest, AMissingDescriptionFileEndsTheRunWithItsBoxes)
{
    // Nothing is published, so nginx answers the request for the description with 404, and that
    // number must reach the user in the box.
    ASSERT_TRUE(StartServer());
    EXPECT_FALSE(RunJob());
    ASSERT_EQ(m_surface.m_messages.size(), 1u);
    EXPECT_EQ(m_surface.m_messages[0].caption, LoadResString(IDS_FILE_DOWNLOAD_ERROR));
    EXPECT_TRUE(m_surface.m_messages[0].text.starts_with(
        std::string(LoadResString(IDS_INSTALL_INFO_DOWNLOAD_FAILED)) + "\n"))
        << m_surface.m_messages[0].text;
    EXPECT_NE(m_surface.m_messages[0].text.find("404"), std::string::npos);
}

TEST_P(DownloadJobTest, AStopKeepsWhatEveryTransferReceivedAndTheNextRunContinuesEachFile)
{
    // An installer of 1000 bytes and three parts of 2000000, 6001000 in all. The server's limit
    // holds per connection, so a part takes about two seconds and the stop falls in the middle of
    // a transfer.
    const PackageFiles package = MakePackage(3, 1000, 2000000);
    PublishPackage(package, m_strRoot, "/ZQ3InstallDownload");
    ASSERT_TRUE(StartServer("limit_rate 1m;"));
    // Stopped from the progress report once about half the package is in.
    m_surface.m_onProgress = [](RecordingSurface& surface) {
        // 45 percent is about 2700000 bytes. One at a time, that means the installer and part 1
        // are whole, part 2 has some 700000 bytes and part 3 has not been asked for.
        if (surface.m_nLastPos >= 45)
            surface.RequestStop();
    };

    EXPECT_FALSE(RunJob());
    // A stop the user asked for is no error, so no box appears.
    EXPECT_TRUE(m_surface.m_messages.empty());
    const std::vector<std::string> speed = m_surface.Lines(StatusLine::Speed);
    ASSERT_FALSE(speed.empty());
    EXPECT_EQ(speed.back(), "Download stopped");
    std::map<std::string, std::size_t> kept;
    int partial = 0;
    for (const auto& [name, bytes] : package.files) {
        const std::string onDisk = ReadFile(Local(package, name));
        // What was kept must be an exact beginning of the file, since the next run appends to it
        // without fetching it again.
        EXPECT_TRUE(onDisk == bytes.substr(0, onDisk.size())) << name;
        kept[name] = onDisk.size();
        // Adds 1 for a file that was begun but not finished; empty and whole files add nothing.
        partial += !onDisk.empty() && onDisk.size() < bytes.size();
    }
    if (OneAtATime()) {
        EXPECT_EQ(kept["Data.7z.001"], 2000000u);
        EXPECT_GT(kept["Data.7z.002"], 0u);  // below one block, yet written when the stop came
        for (const AccessLogEntry& entry : m_server->AccessLog())
            EXPECT_EQ(entry.uri.find("Data.7z.003"), std::string::npos);
    } else {
        EXPECT_GE(partial, 2);  // the parts moved side by side
    }

    m_server->ClearAccessLog();
    // A new surface without the progress hook. With m_surface the second run would be stopped as
    // well, which is why RunJob is not used here.
    RecordingSurface again;
    CInstallDownloader next(m_strTarget, InstallType::Lite, PackageLanguage::Korean, again,
                            m_server->HostPort(), PublisherKeys().publicKeyLine);
    next.SetTransferLimits(ConnectionLimit(Connections()));
    ASSERT_TRUE(next.Run());
    ExpectPackageOnDisk(package);
    for (const auto& [name, bytes] : package.files) {
        SCOPED_TRACE(name);
        const auto requests = RequestsFor("/ZQ3InstallDownload/1234/" + name);
        // Three outcomes: a whole file is not requested, a partial one continues where it ended,
        // and one with nothing on disk is fetched without a range. With 700000 bytes kept, a part
        // asks for "bytes=700000-1999999".
        if (kept[name] == bytes.size()) {
            EXPECT_TRUE(requests.empty());
            continue;
        }
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].range,
                  kept[name] ? "bytes=" + std::to_string(kept[name]) + "-" + std::to_string(bytes.size() - 1)
                             : "");
    }
}

TEST_P(DownloadJobTest, TheQuestionDismissedWithEscapeKeepsEveryFile)
{
    // Part 2 is missing, so this is the continue question and not the one for a complete package.
    // Escape must act like continuing: the two whole files stay and are not requested again.
    const PackageFiles package = MakePackage(2);
    PublishPackage(package, m_strRoot, "/ZQ3InstallDownload");
    WriteFile(Local(package, "Setup.exe"), package.files.at("Setup.exe"));
    WriteFile(Local(package, "Data.7z.001"), package.files.at("Data.7z.001"));
    m_surface.m_answer = MessageAnswer::Dismissed;
    ASSERT_TRUE(StartServer());

    ASSERT_TRUE(RunJob());
    ExpectPackageOnDisk(package);
    ASSERT_EQ(m_surface.m_messages.size(), 1u);
    EXPECT_EQ(m_surface.m_messages[0].caption, LoadResString(IDS_CONFIRM));
    EXPECT_EQ(RequestsFor("/ZQ3InstallDownload/1234/Setup.exe").size(), 0u);
    EXPECT_EQ(RequestsFor("/ZQ3InstallDownload/1234/Data.7z.001").size(), 0u);
}

// Tests written with TEST_P run only through an instantiation. A failing test's name ends in
// OneAtATime or Default with the number, which tells the connection limit it ran with.
INSTANTIATE_TEST_SUITE_P(Connections, DownloadJobTest, ConnectionCounts(), ConnectionCountName);

}  // namespace
