#pragma once
// PCs of the same network as a source of the package's files (NetworkSource.h), on the peer
// session (PeerSession.h): libtorrent writes the pieces it gets, in any order, into a staging
// folder of its own below the download folder; only pieces that passed their v2 hash leave it,
// brought to the transfers' layout (VerifiedRuns.h). Peers first: the step waits a few seconds
// for the first PC, then takes pieces while they come, and ends when it has all it asked for,
// when no PC is found, when nothing came for a few seconds, or on a pause; a stop ends it at
// once and keeps what is staged for the next run. With sharing on, the PC gives pieces while it
// fetches and shares the whole package once it is complete, for as long as the source lives.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <libtorrent/address.hpp>
#include <libtorrent/torrent_info.hpp>

#include "NetworkSource.h"
#include "PeerSession.h"

// How long the step waits for PCs and for their pieces.
struct PeerTimes {
    std::chrono::milliseconds firstPeer{3000};  // the first PC is found within this or never
    std::chrono::milliseconds stall{5000};      // nothing came this long while pieces are missing
};

// The fetching program, zq3-peer-fetch; empty when it is not there.
std::string PeerFetchProgram();

class CPeerSource final : public CNetworkSource {
public:
    explicit CPeerSource(const PeerSettings& settings, const PeerTimes& times = PeerTimes());
    ~CPeerSource() override;
    CPeerSource(const CPeerSource&) = delete;
    CPeerSource& operator=(const CPeerSource&) = delete;

    std::string DescriptionName() const override;
    std::size_t MaxDescriptionSize() const override;
    bool Accept(const std::string& bytes, const PackageDescription& description,
                std::string& detail) override;
    std::int64_t Fill(const NetworkFill& fill) override;
    void ShareComplete(const std::string& downloadPath) override;
    NetworkFigures Figures() const override;

    // Sharing the complete package: the session's port (0: not sharing) and its first error.
    int SharingPort() const;
    std::string SharingError() const;
    // Ends the sharing (the destructor does too).
    void StopSharing();

private:
    // Takes the session's figures into the source's.
    void Take(const CPeerSession& session, const PeerFigures& figures);
    // Runs zq3-peer-fetch on the staging folder; false when a stop ended it. `verified` is what it
    // verified (one flag per piece), empty when it did not end by itself.
    bool RunFetchProgram(const NetworkFill& fill, const std::string& stagingName, int stagingFd,
                         const std::vector<bool>& wanted, std::vector<bool>& verified);

    PeerSettings m_settings;
    PeerTimes m_times;
    std::shared_ptr<const libtorrent::torrent_info> m_torrent;
    std::string m_strTorrent;  // its bytes, for the fetching program

    mutable std::mutex m_mutex;  // the figures, read by the job's surface and the sharing thread
    NetworkFigures m_figures;
    std::int64_t m_llSentBefore = 0;       // by sessions that ended
    std::int64_t m_llFromHostsBefore = 0;  // by steps that ended
    std::set<libtorrent::address> m_sentTo;
    int m_nSharingPort = 0;
    std::string m_strSharingError;

    std::unique_ptr<CPeerSession> m_pSharing;
    std::atomic<bool> m_bStopSharing{false};
    std::thread m_sharingThread;
};
