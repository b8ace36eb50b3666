// Sharing between PCs of one network, in network namespaces on a bridge that the test makes:
// fetch-package --serve on one PC, the program's peer session on the others, the hosts' nginx on
// a PC of its own. Skipped with the reason where namespaces cannot be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <thread>

#include "NetworkLab.h"
#include "PackageServer.h"
#include "TempFolderTest.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char kVersion[] = "41";
const char kHostAddress[] = "10.213.0.1";

// Waits (bounded) until `text()` holds `part`.
bool WaitFor(const std::function<std::string()>& text, const std::string& part,
             std::chrono::milliseconds limit = 30s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (text().find(part) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The last value of `key=` in the figures lines of a lan-peer's output; -1 when none.
long long LastFigure(const std::string& out, const std::string& key)
{
    const std::size_t at = out.rfind(key + "=");
    return at == std::string::npos ? -1 : std::atoll(out.c_str() + at + key.size() + 1);
}

class LanShareTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_pLab = std::make_unique<CNetworkLab>();
        if (!s_pLab->Start(s_strSkip))
            return;
        s_strWork = MakeTempFolder("lan-share");
        // Random data does not compress: three parts of 5 MiB and a 1 MiB installer, several pieces.
        const std::string input = s_strWork + "/input";
        WriteFile(input + "/Setup.exe", "MZ" + RandomBytes(1 << 20, 5));
        WriteFile(input + "/data/game.bin", RandomBytes(15 << 20, 6));
        s_strSite = s_strWork + "/site";
        const std::string command = std::string(MAKE_PACKAGE) + " --version " + kVersion + " --installer " +
                                    input + "/Setup.exe --data " + input + "/data --secret-key " +
                                    PublisherKeys().secretKey + " --out " + s_strSite +
                                    " --volume-size 5m --level 0 >" + s_strWork + "/make-package.log 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(s_strWork + "/make-package.log");
        for (const auto& entry : fs::directory_iterator(s_strSite + "/" + kVersion))
            s_llPackageBytes += static_cast<long long>(entry.file_size());

        s_strHosts = s_pLab->AddPc(kHostAddress);
        ASSERT_FALSE(s_strHosts.empty());
        const std::string nginx = s_strWork + "/nginx";
        fs::create_directories(nginx);
        std::ofstream(nginx + "/nginx.conf")
            << "daemon off;\nmaster_process off;\nuser root;\npid " << nginx << "/nginx.pid;\nerror_log "
            << nginx << "/error.log;\nevents { worker_connections 64; }\nhttp {\n  access_log " << nginx
            << "/access.log;\n  client_body_temp_path " << nginx << "/body;\n  proxy_temp_path " << nginx
            << "/proxy;\n  fastcgi_temp_path " << nginx << "/fastcgi;\n  uwsgi_temp_path " << nginx
            << "/uwsgi;\n  scgi_temp_path " << nginx << "/scgi;\n  server {\n    listen " << kHostAddress
            << ":80;\n    root " << s_strSite << ";\n    limit_rate 2m;\n  }\n}\n";
        // One process (no master), so its PID stops all of it.
        s_pLab->Spawn(
            s_strHosts,
            {"/usr/sbin/nginx", "-p", nginx, "-c", nginx + "/nginx.conf", "-e", nginx + "/error.log"}, nginx);
        const auto listening = [&] {
            for (const int port : s_pLab->ListeningPorts(s_strHosts, nginx))
                if (port == 80)
                    return true;
            return false;
        };
        for (int i = 0; i < 100 && !listening(); ++i)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(listening()) << ReadFile(nginx + "/error.log");
        s_strAccessLog = nginx + "/access.log";
        for (const char* address : {"10.213.0.11", "10.213.0.12", "10.213.0.13", "10.213.0.14"}) {
            s_pcs.push_back(s_pLab->AddPc(address));
            ASSERT_FALSE(s_pcs.back().empty()) << address;
        }
        // A documentation address: public, and on the same link.
        s_strStranger = s_pLab->AddPc("203.0.113.7");
        ASSERT_FALSE(s_strStranger.empty());
        s_bReady = true;
    }

    static void TearDownTestSuite()
    {
        s_pLab.reset();
        if (!s_strWork.empty()) {
            std::error_code ignored;
            fs::remove_all(s_strWork, ignored);
        }
    }

    void SetUp() override
    {
        if (!s_strSkip.empty())
            GTEST_SKIP() << s_strSkip;
        ASSERT_TRUE(s_bReady) << "the test network could not be set up";
        m_strFolder = MakeTempFolder("lan-share-test");
        ASSERT_FALSE(m_strFolder.empty());
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_strFolder, ignored);
    }

    // A folder of its own for a process's output or downloads.
    std::string Folder(const std::string& name) const
    {
        fs::create_directories(m_strFolder + "/" + name);
        return m_strFolder + "/" + name;
    }

    // fetch-package --serve on `pc`, sharing a copy of the package; returns once it shares.
    ToolProcess& Serve(const std::string& pc, const std::string& name, std::vector<std::string> options = {})
    {
        const std::string folder = Folder(name);
        fs::copy(s_strSite + "/" + kVersion, folder + "/" + kVersion, fs::copy_options::recursive);
        std::vector<std::string> arguments = {FETCH_PACKAGE,  "--serve",
                                              "--state",      folder + "/signing-times",
                                              "--public-key", PublisherKeys().publicKeyLine};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(folder);
        arguments.push_back(kHostAddress);
        ToolProcess& serve = s_pLab->Spawn(pc, std::move(arguments), Folder(name + "-log"));
        EXPECT_TRUE(WaitFor([&] { return serve.Err(); }, "sharing package " + std::string(kVersion)))
            << serve.Err();
        return serve;
    }

    // The program's peer session on `pc` fetching into a new folder.
    ToolProcess& Receive(const std::string& pc, const std::string& name, int seconds,
                         std::vector<std::string> options = {})
    {
        std::vector<std::string> arguments = {LAN_PEER, "receive", s_strSite + "/InstallDownInfo.torrent",
                                              Folder(name), std::to_string(seconds)};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return s_pLab->Spawn(pc, std::move(arguments), Folder(name + "-log"));
    }

    // fetch-package on `pc` fetching the package into the folder `name` (receiving from PCs nearby,
    // as by default).
    ToolProcess& Fetch(const std::string& pc, const std::string& name, std::vector<std::string> options = {})
    {
        const std::string folder = Folder(name);
        std::vector<std::string> arguments = {FETCH_PACKAGE, "--state", folder + "/signing-times",
                                              "--public-key", PublisherKeys().publicKeyLine};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(folder);
        arguments.push_back(kHostAddress);
        return s_pLab->Spawn(pc, std::move(arguments), Folder(name + "-log"));
    }

    // Body bytes the hosts sent of the package's files since the access log was emptied.
    static long long HostBytes()
    {
        long long bytes = 0;
        std::ifstream log(s_strAccessLog);
        const std::regex line("\"GET /[0-9]+/[^ ]+ HTTP/[0-9.]+\" [0-9]+ ([0-9]+)");
        std::smatch match;
        for (std::string text; std::getline(log, text);)
            if (std::regex_search(text, match, line))
                bytes += std::stoll(match[1]);
        return bytes;
    }

    // Waits (bounded) until the folder `name`'s staging folder of the package holds `atLeast` bytes
    // on disk (its files are sparse: their blocks, not their lengths).
    bool WaitForStaged(const std::string& name, long long atLeast) const
    {
        const std::string staging = m_strFolder + "/" + name + "/." + kVersion + ".network";
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            long long bytes = 0;
            std::error_code error;
            for (fs::recursive_directory_iterator it(staging, error), end; !error && it != end;
                 it.increment(error)) {
                struct stat status {};
                if (::lstat(it->path().c_str(), &status) == 0 && S_ISREG(status.st_mode))
                    bytes += static_cast<long long>(status.st_blocks) * 512;
            }
            if (bytes >= atLeast)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The fetch ended complete; its summary's "from this network: X MiB" in MiB (0: none).
    static double ExpectComplete(ToolProcess& fetch)
    {
        EXPECT_TRUE(fetch.Wait(120s)) << fetch.Err();
        EXPECT_EQ(fetch.ExitCode(), 0) << fetch.Err();
        std::smatch match;
        const std::string err = fetch.Err();
        if (!std::regex_search(err, match, std::regex("from this network: ([0-9.]+) MiB")))
            return 0;
        return std::stod(match[1]);
    }

    void ExpectWholePackageIn(const std::string& name) const
    {
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(s_strSite + "/" + kVersion)) {
            const std::string file = entry.path().filename();
            EXPECT_TRUE(ReadFile(m_strFolder + "/" + name + "/" + kVersion + "/" + file) ==
                        ReadFile(entry.path()))
                << file;
            ++files;
        }
        EXPECT_GE(files, 4u);  // the installer and the parts
    }

    // Stops a --serve with SIGINT; its closing line "shared: sent X MiB to N PCs" as {MiB, N}.
    static std::pair<double, int> StopServe(ToolProcess& serve)
    {
        serve.Signal(SIGINT);
        EXPECT_TRUE(serve.Wait(30s));
        EXPECT_EQ(serve.ExitCode(), 0) << serve.Err();
        std::smatch match;
        const std::string err = serve.Err();
        if (!std::regex_search(err, match, std::regex("shared: sent ([0-9.]+) MiB to ([0-9]+) PCs?\n$"))) {
            ADD_FAILURE() << err;
            return {-1, -1};
        }
        return {std::stod(match[1]), std::stoi(match[2])};
    }

    double PackageMiB() const { return static_cast<double>(s_llPackageBytes) / 1048576.0; }

    static inline std::unique_ptr<CNetworkLab> s_pLab;
    static inline std::string s_strSkip, s_strWork, s_strSite, s_strHosts, s_strAccessLog, s_strStranger;
    static inline std::vector<std::string> s_pcs;
    static inline long long s_llPackageBytes = 0;
    static inline bool s_bReady = false;
    std::string m_strFolder;
};

TEST_F(LanShareTest, APcNearbyGetsTheWholePackageFromTheServingPcAndTheHostsSendNoneOfIt)
{
    std::ofstream(s_strAccessLog, std::ios::trunc).close();
    ToolProcess& serve = Serve(s_pcs[0], "serve");
    ToolProcess& receive = Receive(s_pcs[1], "pc2", 60);
    ASSERT_TRUE(receive.Wait(90s)) << receive.Out();
    EXPECT_EQ(receive.ExitCode(), 0) << receive.Out() << receive.Err();
    ExpectWholePackageIn("pc2");
    EXPECT_EQ(LastFigure(receive.Out(), "sent"), 0) << "a PC that does not share gave pieces away";
    EXPECT_EQ(LastFigure(receive.Out(), "hashfailures"), 0);

    const auto [sentMiB, pcs] = StopServe(serve);
    EXPECT_EQ(pcs, 1);
    EXPECT_GE(sentMiB, PackageMiB() - 0.05);
    // The hosts gave the description files only.
    std::ifstream log(s_strAccessLog);
    for (std::string line; std::getline(log, line);)
        EXPECT_NE(line.find("/InstallDownInfo."), std::string::npos) << line;
}

TEST_F(LanShareTest, APcThatDoesNotShareGivesNothingAway)
{
    ToolProcess& serve = Serve(s_pcs[0], "serve");
    ToolProcess& keeper = Receive(s_pcs[2], "pc3", 120, {"--stay"});
    ASSERT_TRUE(WaitFor([&] { return keeper.Out(); }, "complete=1", 90s)) << keeper.Out();
    StopServe(serve);

    // The only PC that has the package now does not share: the next one meets it and gets nothing.
    ToolProcess& late = Receive(s_pcs[1], "pc2", 8);
    ASSERT_TRUE(late.Wait(30s));
    EXPECT_EQ(late.ExitCode(), 1) << late.Out();
    EXPECT_NE(late.Out().find("peers=1"), std::string::npos) << "the two PCs never met:\n" << late.Out();
    EXPECT_EQ(LastFigure(late.Out(), "received"), 0) << late.Out();
    keeper.Signal(SIGTERM);
    ASSERT_TRUE(keeper.Wait(30s));
    EXPECT_EQ(LastFigure(keeper.Out(), "sent"), 0) << keeper.Out();
}

TEST_F(LanShareTest, APeerAtAPublicAddressIsNeverServed)
{
    ToolProcess& serve = Serve(s_pcs[0], "serve");
    // The port the serving PC names, as an operator reads it for the firewall; nothing else listens there.
    std::smatch port;
    const std::string announced = serve.Err();
    ASSERT_TRUE(std::regex_search(announced, port, std::regex("on TCP port ([0-9]+) until stopped")))
        << announced;
    const std::vector<int> ports = s_pLab->ListeningPorts(s_pcs[0], Folder("ss"));
    ASSERT_NE(std::find(ports.begin(), ports.end(), std::stoi(port[1])), ports.end());
    ToolProcess& stranger = s_pLab->Spawn(s_strStranger,
                                          {LAN_PEER, "stranger", s_strSite + "/InstallDownInfo.torrent",
                                           Folder("stranger"), "10.213.0.11:" + port[1].str(), "30"},
                                          Folder("stranger-log"));
    // A PC nearby is served meanwhile, so the serving PC is shown to be at work.
    ToolProcess& receive = Receive(s_pcs[1], "pc2", 60);
    ASSERT_TRUE(receive.Wait(90s)) << receive.Out();
    EXPECT_EQ(receive.ExitCode(), 0) << receive.Out();
    ASSERT_TRUE(stranger.Wait(60s)) << stranger.Out();
    // Its connections reach the serving PC (a build without the filter serves it) and are cut.
    EXPECT_GE(LastFigure(stranger.Out(), "refused"), 1) << stranger.Out();
    EXPECT_EQ(LastFigure(stranger.Out(), "received"), 0) << stranger.Out();
    EXPECT_EQ(LastFigure(stranger.Out(), "incoming"), 0) << "the serving PC called a public address";
    EXPECT_EQ(StopServe(serve).second, 1);
}

TEST_F(LanShareTest, TheUploadLimitCapsWhatTheServingPcSends)
{
    // 16 MiB at 4 MiB/s: however busy the machine, not much faster than 4 s (without the cap the
    // same takes well under a second on an idle one).
    ToolProcess& serve = Serve(s_pcs[0], "serve", {"--upload-limit", "4M"});
    const auto start = std::chrono::steady_clock::now();
    ToolProcess& receive = Receive(s_pcs[1], "pc2", 60);
    ASSERT_TRUE(receive.Wait(90s)) << receive.Out();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(receive.ExitCode(), 0) << receive.Out();
    ExpectWholePackageIn("pc2");
    EXPECT_GE(took.count(), 0.6 * PackageMiB() / 4);
    EXPECT_EQ(StopServe(serve).second, 1);
}

TEST_F(LanShareTest, ThreePcsGetThePackageFromOneThatHasItAndTheHostsSendLittleOfIt)
{
    std::ofstream(s_strAccessLog, std::ios::trunc).close();
    ToolProcess& serve = Serve(s_pcs[0], "serve");
    // Two share what they have while they fetch and for a few seconds after; one does not share.
    ToolProcess& pc2 = Fetch(s_pcs[1], "pc2", {"--share=3"});
    ToolProcess& pc3 = Fetch(s_pcs[2], "pc3", {"--share=3"});
    ToolProcess& pc4 = Fetch(s_pcs[3], "pc4");
    for (auto [fetch, name] : {std::pair{&pc2, "pc2"}, {&pc3, "pc3"}, {&pc4, "pc4"}}) {
        SCOPED_TRACE(name);
        EXPECT_GT(ExpectComplete(*fetch), 0.5 * PackageMiB()) << fetch->Err();
        ExpectWholePackageIn(name);
        EXPECT_FALSE(fs::exists(m_strFolder + "/" + name + "/." + kVersion + ".network"));
    }
    EXPECT_EQ(pc4.Err().find("sent "), std::string::npos) << "a PC that does not share gave pieces away";
    EXPECT_LE(static_cast<double>(HostBytes()), 1.3 * static_cast<double>(s_llPackageBytes));
    StopServe(serve);
}

TEST_F(LanShareTest, EmptyPcsThatShareTakePiecesFromTheHostsThroughTheirSessionsAndEachGetsAll)
{
    // No PC has the package: each takes its share of the pieces from the hosts through its
    // session and gives it to the others. How much that saves is bench/lan.sh's to measure (PCs
    // that start seconds apart on a busy machine each fetch alone at first); what must hold is
    // that every PC ends with the signed package and the hosts send no more than each PC fetching
    // alone would.
    std::ofstream(s_strAccessLog, std::ios::trunc).close();
    std::vector<std::pair<ToolProcess*, std::string>> fetches;
    for (int n = 1; n <= 3; ++n) {
        const std::string name = "pc" + std::to_string(n + 1);
        fetches.emplace_back(&Fetch(s_pcs[static_cast<std::size_t>(n)], name, {"--share=5"}), name);
    }
    for (auto& [fetch, name] : fetches) {
        SCOPED_TRACE(name);
        ExpectComplete(*fetch);
        ExpectWholePackageIn(name);
        EXPECT_FALSE(fs::exists(m_strFolder + "/" + name + "/." + kVersion + ".network"));
    }
    EXPECT_LE(static_cast<double>(HostBytes()), 3.3 * static_cast<double>(s_llPackageBytes));
}

TEST_F(LanShareTest, WhenTheSharingPcVanishesHalfWayTheHostsSendTheRest)
{
    ToolProcess& serve = Serve(s_pcs[0], "serve", {"--upload-limit", "2M"});
    std::ofstream(s_strAccessLog, std::ios::trunc).close();
    ToolProcess& fetch = Fetch(s_pcs[1], "pc2");
    ASSERT_TRUE(WaitForStaged("pc2", 10 << 20)) << fetch.Err();
    serve.Signal(SIGKILL);
    serve.Wait(30s);  // false: it ended by the signal
    const double fromNetwork = ExpectComplete(fetch);
    ExpectWholePackageIn("pc2");
    EXPECT_GT(fromNetwork, 0) << fetch.Err();
    EXPECT_LT(HostBytes(), s_llPackageBytes);
}

TEST_F(LanShareTest, AKilledRunContinuesWithThePiecesItHadStaged)
{
    ToolProcess& serve = Serve(s_pcs[0], "serve", {"--upload-limit", "2M"});
    ToolProcess& first = Fetch(s_pcs[1], "pc2");
    ASSERT_TRUE(WaitForStaged("pc2", 12 << 20)) << first.Err();
    first.Signal(SIGKILL);
    first.Wait(30s);  // false: it ended by the signal
    StopServe(serve);

    // No PC has the package now: what the killed run staged and verified is all that is not fetched.
    std::ofstream(s_strAccessLog, std::ios::trunc).close();
    ToolProcess& again = Fetch(s_pcs[1], "pc2");
    const double staged = ExpectComplete(again);
    EXPECT_GE(staged, 1.0) << again.Err();
    ExpectWholePackageIn("pc2");
    // What was taken from the staging folder was not fetched again (the summary's figure is rounded).
    EXPECT_LE(static_cast<double>(HostBytes()),
              static_cast<double>(s_llPackageBytes) - (staged - 0.1) * 1048576);
    EXPECT_FALSE(fs::exists(m_strFolder + "/pc2/." + kVersion + ".network"));
}

TEST_F(LanShareTest, APeerThatSendsWrongPiecesIsDroppedAndNoneOfItsBytesReachAFile)
{
    ToolProcess& liar = s_pLab->Spawn(
        s_pcs[0], {LAN_PEER, "liar", s_strSite + "/InstallDownInfo.torrent", Folder("liar"), "120"},
        Folder("liar-log"));
    ASSERT_TRUE(WaitFor([&] { return liar.Out(); }, "seeding=1")) << liar.Out() << liar.Err();
    std::ofstream(s_strAccessLog, std::ios::trunc).close();
    ToolProcess& fetch = Fetch(s_pcs[1], "pc2");
    EXPECT_EQ(ExpectComplete(fetch), 0) << fetch.Err();
    ExpectWholePackageIn("pc2");
    liar.Signal(SIGTERM);
    ASSERT_TRUE(liar.Wait(30s));
    EXPECT_GT(LastFigure(liar.Out(), "sent"), 0) << "the PC never asked the liar:\n" << liar.Out();
    EXPECT_GE(LastFigure(liar.Out(), "dropped"), 1) << liar.Out();
    EXPECT_EQ(HostBytes(), s_llPackageBytes) << fetch.Err();
}

}  // namespace
