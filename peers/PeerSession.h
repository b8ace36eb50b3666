#pragma once
// One libtorrent session for one package, kept to the local network: local service discovery
// finds the PCs nearby; DHT, trackers, web seeds, UPnP, NAT-PMP and uTP are off, and an IP filter
// lets only local addresses in or out (LocalNetwork.h). Uploads happen only when sharing is on. It
// listens on TCP port 6881 on every interface, or on one free port when that is taken.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <libtorrent/session.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>

struct PeerSettings {
    bool bShare = false;                      // give pieces to other PCs; off: nothing is uploaded
    std::int64_t llUploadBytesPerSecond = 0;  // a cap on what is given (0: none)
};

// The package hosts as web seeds of a fetch: `<url>/<version>/<file>` for each (URL ending in "/").
// Their addresses are let through the local-network filter, and what they send is capped.
struct HostSeeds {
    std::vector<std::string> urls;
    std::int64_t llBytesPerSecond = 0;  // the run's cap (0: none)
};

// What the session did so far.
struct PeerFigures {
    std::int64_t llSent = 0;      // payload bytes given to other PCs
    int nPcsSentTo = 0;           // distinct addresses that were given any
    std::int64_t llReceived = 0;  // payload bytes taken from other PCs
    std::int64_t llVerified = 0;  // bytes of pieces on disk that passed their hash
    int nPeers = 0;               // PCs connected now
    int nHashFailures = 0;        // pieces that failed their hash (their bytes were thrown away)
    bool bComplete = false;       // every piece on disk and verified
    bool bFinished = false;       // every piece asked for on disk and verified
    bool bChecking = false;       // the pieces already on disk are being checked
    std::string strError;         // the first file or session error; empty: none
};

class CPeerSession {
public:
    explicit CPeerSession(const PeerSettings& settings);
    ~CPeerSession();
    CPeerSession(const CPeerSession&) = delete;
    CPeerSession& operator=(const CPeerSession&) = delete;

    // Shares the package already checked on disk: the torrent's files below `downloadFolder`
    // (the torrent is named after the version folder). Pieces are hashed again before each is
    // first sent. Gives nothing unless sharing is on.
    void Share(const std::shared_ptr<const libtorrent::torrent_info>& torrent,
               const std::string& downloadFolder);
    // Fetches the torrent's files below `downloadFolder` from PCs nearby; every piece is checked
    // against the torrent's v2 hashes before it counts. `wanted` (one per piece; empty: all) says
    // which pieces to fetch; with `shuffled` they are fetched in an order of this PC's own (PCs
    // that take pieces from the hosts at once then take different ones). What is below the folder
    // already is checked first and kept.
    void Receive(const std::shared_ptr<const libtorrent::torrent_info>& torrent,
                 const std::string& downloadFolder, const std::vector<bool>& wanted = {},
                 bool shuffled = false);
    // The pieces on disk that passed their hash, one flag per piece.
    std::vector<bool> VerifiedPieces() const;
    // Lets the torrent being fetched take pieces from the hosts too, or no longer; the hosts'
    // addresses are resolved once and let through, under the cap. While it does, this PC asks the
    // hosts only for its share of what the sharing PCs connected now still need (HostShare.h), and
    // for nothing once that share is here.
    void UseHosts(const HostSeeds& hosts, bool use);
    // Whether a connected PC lacks a piece that only this PC has of the PCs connected now.
    bool OnlyHolderNearby() const;
    // Whether a PC that has every piece is connected now.
    bool SeedConnected() const;
    // Payload bytes the hosts sent through web seeds so far (as far as seen).
    std::int64_t HostBytes();
    // The addresses that were given any piece.
    const std::set<libtorrent::address>& SentTo() const { return m_sentTo; }

    // The TCP port the session listens on, on every interface.
    int ListenPort() const { return m_nListenPort; }

    // Takes what happened since the last call, waiting up to `wait` for the first news.
    PeerFigures Update(std::chrono::milliseconds wait);

private:
    void Add(const std::shared_ptr<const libtorrent::torrent_info>& torrent,
             const std::string& downloadFolder, bool seed, const std::vector<bool>& wanted, bool shuffled);

    void AllowHosts(const HostSeeds& hosts);
    // Sets the pieces' priorities to this PC's share; whether any of its share is missing.
    bool SplitWithSharers();
    void Announce(std::chrono::steady_clock::time_point now, int peers);

    int m_nListenPort;
    std::string m_strPeerId;  // 20 bytes, marked as a sharing or a receiving PC
    libtorrent::session m_session;
    bool m_bShare;
    libtorrent::torrent_handle m_torrent;
    // Local discovery's own announce comes at the start (often before the listen socket is up,
    // or before the other PCs listen) and then every five minutes: announce again after 1, 2, 4
    // ... 60 s, and from 1 s again when the last PC went. A PC that missed another's announce
    // finds it within seconds; the PCs that split the hosts' pieces must all see each other.
    std::chrono::steady_clock::time_point m_nextAnnounce{};
    std::chrono::seconds m_announceGap{1};
    int m_nPeersBefore = 0;
    std::set<libtorrent::address> m_sentTo;
    std::vector<bool> m_wanted;  // the pieces asked for, one per piece
    bool m_bHostsAllowed = false;
    bool m_bUsingHosts = false;  // the hosts are web seeds now
    bool m_bSplit = false;       // the priorities follow this PC's share
    struct HostCount {
        std::int64_t llLast = 0;   // of the connection seen last
        std::int64_t llEnded = 0;  // of the connections that ended
    };
    std::map<std::string, HostCount> m_hostBytes;  // by host address and port
    int m_nHashFailures = 0;
    std::string m_strError;
};
