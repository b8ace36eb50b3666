// zq3-peer-fetch: the peer session's fetching step, in a process of its own so that whatever a
// peer sends can take down this process only, never the download (libtorrent 2.0.8 has been seen
// to crash on a peer's wrong pieces). Run by CPeerSource (PeerSource.h):
//   zq3-peer-fetch TORRENT STAGING WANTED FIRST_PEER_MS STALL_MS SHARE UPLOAD_LIMIT HOSTS HOST_LIMIT
// fetches the pieces marked 1 in WANTED (one digit per piece) of the torrent file TORRENT into
// the folder STAGING, from PCs nearby. It waits FIRST_PEER_MS for the first PC and ends when
// nothing came for STALL_MS, when every wanted piece is verified, or on SIGINT; SIGTERM ends it at
// once. When sharing (SHARE 1) with PCs none of which has the whole package, the package hosts
// (HOSTS: URLs separated by spaces, "-" for none) are web seeds as well, at most HOST_LIMIT bytes
// per second (0: no cap), so that PCs fetch different pieces from them and swap them. Lines on
// stdout: "f RECEIVED PEERS SENT FROM_HOSTS" a few times a second, "s ADDRESS" for each PC first
// given a piece, and last, unless ended by SIGTERM, "v BITS": the pieces verified on disk.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

#include "PeerSession.h"

namespace {
volatile std::sig_atomic_t g_nEnd = 0;  // 1: end and report, 2: end at once

int Fetch(const std::vector<std::string>& arguments)
{
    std::ifstream file(arguments[0], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::shared_ptr<const libtorrent::torrent_info> torrent;
    try {
        torrent = std::make_shared<libtorrent::torrent_info>(
            libtorrent::span<const char>(bytes.data(), std::ssize(bytes)), libtorrent::from_span);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zq3-peer-fetch: %s\n", error.what());
        return 1;
    }
    std::vector<bool> wanted;
    for (const char c : arguments[2])
        wanted.push_back(c == '1');
    const std::chrono::milliseconds firstPeer(std::atol(arguments[3].c_str()));
    const std::chrono::milliseconds stall(std::atol(arguments[4].c_str()));
    PeerSettings settings;
    settings.bShare = arguments[5] == "1";
    settings.llUploadBytesPerSecond = std::atoll(arguments[6].c_str());
    HostSeeds hosts;
    for (std::size_t at = 0; arguments[7] != "-" && at < arguments[7].size();) {
        const std::size_t space = std::min(arguments[7].find(' ', at), arguments[7].size());
        if (space > at)
            hosts.urls.push_back(arguments[7].substr(at, space - at));
        at = space + 1;
    }
    hosts.llBytesPerSecond = std::atoll(arguments[8].c_str());
    // PCs that found no PC with every piece fetch from the hosts through the session, once that
    // has held for half a second (a PC's list of pieces comes a moment after its connection).
    constexpr auto kNoSeedFor = std::chrono::milliseconds(500);
    std::optional<std::chrono::steady_clock::time_point> noSeedSince;
    constexpr auto kLongestHandOver = std::chrono::seconds(20);
    std::optional<std::chrono::steady_clock::time_point> handOverUntil;

    CPeerSession session(settings);
    session.Receive(torrent, arguments[1], wanted, settings.bShare && !hosts.urls.empty());
    auto start = std::chrono::steady_clock::now();
    auto lastNews = start;
    std::int64_t received = 0;
    bool met = false;
    std::set<libtorrent::address> told;
    while (g_nEnd == 0) {
        const PeerFigures figures = session.Update(std::chrono::milliseconds(250));
        std::printf("f %lld %d %lld %lld\n", static_cast<long long>(figures.llReceived), figures.nPeers,
                    static_cast<long long>(figures.llSent), static_cast<long long>(session.HostBytes()));
        for (const libtorrent::address& address : session.SentTo())
            if (told.insert(address).second)
                std::printf("s %s\n", address.to_string().c_str());
        const auto now = std::chrono::steady_clock::now();
        if (!figures.strError.empty()) {
            std::fprintf(stderr, "zq3-peer-fetch: %s\n", figures.strError.c_str());
            break;
        }
        if (figures.bFinished && !figures.bChecking) {
            // A sharing PC stays while it alone has a piece another lacks (often the one it took
            // last from the hosts): leaving would send the others to the hosts for it.
            handOverUntil = handOverUntil ? handOverUntil : std::optional(now + kLongestHandOver);
            if (!settings.bShare || now >= *handOverUntil || !session.OnlyHolderNearby())
                break;
            continue;
        }
        if (figures.bChecking) {
            start = lastNews = now;  // the waits count from the end of the check of what is staged
            continue;
        }
        if (!met && figures.nPeers > 0) {
            met = true;
            lastNews = now;
        }
        if (settings.bShare && met && !hosts.urls.empty()) {
            const bool seed = session.SeedConnected();
            noSeedSince = seed ? std::nullopt : noSeedSince ? noSeedSince : std::optional(now);
            session.UseHosts(hosts, !seed && now - *noSeedSince >= kNoSeedFor);
        }
        if (figures.llReceived > received) {
            received = figures.llReceived;
            lastNews = now;
        }
        if ((!met && now - start >= firstPeer) || (met && now - lastNews >= stall))
            break;
    }
    if (g_nEnd == 2)
        return 2;
    std::string verified;
    for (const bool piece : session.VerifiedPieces())
        verified += piece ? '1' : '0';
    std::printf("v %s\n", verified.c_str());
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    // Never outlives the run that started it: an orphan would go on writing into the staging
    // folder the next run reads.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1)
        return 2;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::signal(SIGINT, [](int) { g_nEnd = g_nEnd == 0 ? 1 : g_nEnd; });
    std::signal(SIGTERM, [](int) { g_nEnd = 2; });
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() != 9) {
        std::fputs(
            "usage: zq3-peer-fetch TORRENT STAGING WANTED FIRST_PEER_MS STALL_MS SHARE UPLOAD_LIMIT HOSTS "
            "HOST_LIMIT\n",
            stderr);
        return 64;
    }
    return Fetch(arguments);
}
