/*
 * Fills the gaps of a package folder with pieces from other PCs and afterwards shares the complete
 * package. Accept has to take a torrent first; without one, Fill and ShareComplete do nothing.
 * Fill works out which pieces are missing, has a child process fetch them into a staging folder,
 * and copies the verified ranges into the version folder. Sharing runs a CPeerSession in this
 * process, driven by a thread of its own. The figures, addresses, port and error text are read and
 * written under m_mutex, as that thread and callers both use them.
 */
#include "PeerSource.h"

#include <fcntl.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>

#include <unistd.h>

#include "ChildLines.h"
#include "FileDescriptor.h"
#include "FileSystem.h"
#include "FolderHandle.h"
#include "PeerDescription.h"
#include "VerifiedRuns.h"

namespace lt = libtorrent;

namespace {
// One wait of the fetch loop and of the sharing loop; both look for a stop request between waits.
constexpr std::chrono::milliseconds kLook{250};

// The package file a torrent file is, by its name below the version folder; null: none of them.
const PackageFile* PackageFileOf(const std::string& path, const NetworkFill& fill)
{
    const std::string prefix = fill.strVersion + "/";
    if (!path.starts_with(prefix))
        return nullptr;
    const std::string name = path.substr(prefix.size());
    const auto found = std::find_if(fill.files.begin(), fill.files.end(),
                                    [&](const PackageFile& file) { return file.localName == name; });
    // An empty file counts as no match, as it has no pieces to fetch.
    return found == fill.files.end() || found->size <= 0 ? nullptr : &*found;
}

// Calls `each(file, firstPiece)` for every torrent file that is one of `fill.files`; v2 puts each
// file at the start of a piece.
template <typename Each>
void ForEachFile(const lt::torrent_info& torrent, const NetworkFill& fill, Each each)
{
    const lt::file_storage& files = torrent.files();
    const std::int64_t pieceLength = files.piece_length();
    for (const lt::file_index_t index : files.file_range()) {
        // A first piece number is exact only for a file that starts on a piece boundary: with 4
        // MiB pieces, offset 8 MiB is piece 2. Other files are passed over.
        if (files.pad_file_at(index) || files.file_offset(index) % pieceLength != 0)
            continue;
        if (const PackageFile* file = PackageFileOf(files.file_path(index), fill))
            each(*file, static_cast<std::size_t>(files.file_offset(index) / pieceLength));
    }
}
}  // namespace

std::string PeerFetchProgram()
{
    // Beside the program in a build or an installed tree, else where the build installs it.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    for (const std::filesystem::path& candidate :
         {self.parent_path() / "zq3-peer-fetch", std::filesystem::path(PEER_FETCH_BUILT),
          std::filesystem::path(PEER_FETCH_INSTALLED)})
        if (!error && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    return "";
}

CPeerSource::CPeerSource(const PeerSettings& settings, const PeerTimes& times)
    : m_settings(settings),
      m_times(times)
{}

CPeerSource::~CPeerSource()
{
    // The thread must be joined before the members go: destroying a joinable std::thread ends the
    // program.
    StopSharing();
}

std::string CPeerSource::DescriptionName() const
{
    return kPeerDescriptionName;
}

std::size_t CPeerSource::MaxDescriptionSize() const
{
    return kMaxPeerDescriptionSize;
}

bool CPeerSource::Accept(const std::string& bytes, const PackageDescription& description, std::string& detail)
{
    // The raw bytes are kept beside the parsed torrent because the fetch program gets them as a
    // file.
    m_strTorrent = bytes;
    return CheckPeerDescription(bytes, description, m_torrent, detail) == PeerDescriptionCheck::Ok;
}

// Returns false only when `fill.stopped` ended the run. True does not mean that pieces came: if
// the program is missing or cannot start, `verified` simply stays empty and the caller places
// nothing.
bool CPeerSource::RunFetchProgram(const NetworkFill& fill, const std::string& stagingName, int stagingFd,
                                  const std::vector<bool>& wanted, std::vector<bool>& verified)
{
    const std::string program = PeerFetchProgram();
    if (program.empty())
        return true;
    // The torrent beside the staged files, for the program to read.
    {
        // A staging folder kept from an earlier run may still hold this file, hence O_TRUNC. A
        // short write counts as a failure, so the program never starts on half a torrent.
        const platform::CFileDescriptor out(platform::OpenRegularFileAt(
            stagingFd, "peer-description", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (out.fd < 0 || ::write(out.fd, m_strTorrent.data(), m_strTorrent.size()) !=
                              static_cast<ssize_t>(m_strTorrent.size()))
            return true;
    }
    const std::string staging = fill.strDownloadPath + "/" + stagingName;
    std::string bits;
    // One character per piece: wanted pieces 0 and 2 of three give "101". The `verified` line
    // comes back in the same form.
    for (const bool want : wanted)
        bits += want ? '1' : '0';
    std::string hosts;
    for (const std::string& url : fill.hostUrls)
        hosts += (hosts.empty() ? "" : " ") + url + "/";
    // The arguments go by position, so "-" holds the place of an empty host list.
    const std::vector<std::string> arguments = {program,
                                                staging + "/peer-description",
                                                staging,
                                                bits,
                                                std::to_string(m_times.firstPeer.count()),
                                                std::to_string(m_times.stall.count()),
                                                m_settings.bShare ? "1" : "0",
                                                std::to_string(m_settings.llUploadBytesPerSecond),
                                                hosts.empty() ? "-" : hosts,
                                                std::to_string(fill.llHostBytesPerSecond)};
    CChildLines child(arguments);
    if (!child.Started())
        return true;
    bool stopped = false, ending = false;
    std::optional<std::chrono::steady_clock::time_point> killAt;
    std::string line;
    for (;;) {
        // A stop sends SIGTERM and allows five seconds before SIGKILL. A pause sends SIGINT once
        // and leaves `stopped` false, so the pieces verified until then are still used. A stop can
        // follow a pause, but not the other way round. The loop goes on reading after either
        // signal, since the last lines may still bring the verified pieces.
        if (!stopped && fill.stopped()) {
            stopped = true;
            child.Signal(SIGTERM);
            killAt = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        } else if (!ending && !stopped && fill.paused && fill.paused()) {
            ending = true;
            child.Signal(SIGINT);
        }
        if (killAt && std::chrono::steady_clock::now() >= *killAt) {
            child.Signal(SIGKILL);
            killAt.reset();
        }
        const CChildLines::Read read = child.ReadLine(kLook, line);
        if (read == CChildLines::Read::End)
            break;
        if (read == CChildLines::Read::None)
            continue;
        if (line.starts_with("f ")) {
            long long received = 0, sent = 0, fromHosts = 0;
            int peers = 0;
            // The child counts from zero in each run, so its totals are added to those of earlier
            // runs: with 500 bytes sent before, a line that says 200 shows 700. A line without all
            // four numbers changes nothing.
            if (std::sscanf(line.c_str(), "f %lld %d %lld %lld", &received, &peers, &sent, &fromHosts) == 4) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_figures.llReceived = received;
                m_figures.nPeers = peers;
                m_figures.llSent = m_llSentBefore + sent;
                m_figures.llFromHosts = m_llFromHostsBefore + fromHosts;
            }
            // Called after the lock is released, because Figures() takes the same mutex.
            if (fill.progress)
                fill.progress(Figures());
        } else if (line.starts_with("s ")) {
            lt::error_code error;
            const lt::address address = lt::make_address(line.substr(2), error);
            std::lock_guard<std::mutex> lock(m_mutex);
            // A set, so a PC served in several runs, or again while sharing, counts once.
            if (!error)
                m_sentTo.insert(address);
            m_figures.nPcsSentTo = static_cast<int>(m_sentTo.size());
        } else if (line.starts_with("v ")) {
            // Each such line replaces the one before it.
            verified.clear();
            for (const char c : line.substr(2))
                verified.push_back(c == '1');
        }
    }
    const bool exited = child.Wait();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The totals so far become the base for the next run or the sharing session.
        m_llSentBefore = m_figures.llSent;
        m_llFromHostsBefore = m_figures.llFromHosts;
        m_figures.nPeers = 0;
    }
    // Only a step that ended by itself says which pieces it verified.
    if (!exited || verified.size() != wanted.size())
        verified.clear();
    return !stopped;
}

// The session reports running totals, so the sent bytes are added to the fixed base each time and
// not to the last figure, which would count them again on every look.
void CPeerSource::Take(const CPeerSession& session, const PeerFigures& figures)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_figures.llReceived = figures.llReceived;
    m_figures.nPeers = figures.nPeers;
    m_figures.llSent = m_llSentBefore + figures.llSent;
    m_sentTo.insert(session.SentTo().begin(), session.SentTo().end());
    m_figures.nPcsSentTo = static_cast<int>(m_sentTo.size());
}

NetworkFigures CPeerSource::Figures() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_figures;
}

std::int64_t CPeerSource::Fill(const NetworkFill& fill)
{
    if (!m_torrent)
        return 0;
    // Only pieces that hold bytes the folder lacks.
    const std::int64_t pieceLength = m_torrent->files().piece_length();
    std::vector<bool> wanted(static_cast<std::size_t>(m_torrent->files().num_pieces()), false);
    bool any = false;
    ForEachFile(*m_torrent, fill, [&](const PackageFile& file, std::size_t first) {
        const std::map<std::int64_t, std::int64_t> held =
            HeldRuns(fill.nVersionFd, file.localName, file.size);
        // The last piece is cut at the file's end: a 10 MiB file with 4 MiB pieces is looked at as
        // 0-4, 4-8 and 8-10.
        for (std::int64_t from = 0; from < file.size; from += pieceLength) {
            const std::int64_t to = std::min(from + pieceLength, file.size);
            // The last run that starts at or before `from`; the step back relies on there being
            // one. A piece is covered only if that single run reaches its end: a run of 0-6 MiB
            // covers piece 0 of 4 MiB, but piece 1 is fetched whole.
            const auto run = std::prev(held.upper_bound(from));
            const bool covered = run->first + run->second >= to;
            const std::size_t piece = first + static_cast<std::size_t>(from / pieceLength);
            if (!covered && piece < wanted.size()) {
                wanted[piece] = true;
                any = true;
            }
        }
    });
    if (!any)
        return 0;

    // libtorrent writes by path below the staging folder; it is made here, and no link is entered.
    const std::string stagingName = NetworkStagingName(fill.strVersion);
    platform::CFolderHandle staging, stagingVersion;
    if (!staging.CreateAt(fill.nDownloadFd, stagingName) ||
        !stagingVersion.CreateAt(staging.Fd(), fill.strVersion))
        return 0;

    // The session runs in a process of its own (zq3-peer-fetch): a peer that makes libtorrent fail
    // ends that process only, and the hosts give the rest.
    std::vector<bool> verified;
    const bool stopped = !RunFetchProgram(fill, stagingName, staging.Fd(), wanted, verified);
    // The session has ended: nothing writes into the staging folder any more.
    std::int64_t placed = 0;
    // Without a list of verified pieces nothing is placed, and the staging folder stays.
    bool complete = !stopped && !verified.empty();
    if (complete) {
        ForEachFile(*m_torrent, fill, [&](const PackageFile& file, std::size_t first) {
            std::vector<ByteRun> runs;
            for (std::int64_t from = 0; from < file.size; from += pieceLength) {
                const std::size_t piece = first + static_cast<std::size_t>(from / pieceLength);
                if (piece >= verified.size() || !verified[piece])
                    continue;
                const std::int64_t to = std::min(from + pieceLength, file.size);
                // Neighbouring pieces are joined into one run: 4 MiB pieces 0, 1 and 3 give 0-8
                // and 12-16 MiB.
                if (!runs.empty() && runs.back().llTo == from)
                    runs.back().llTo = to;
                else
                    runs.push_back({from, to});
            }
            // This return leaves only the lambda; after a failure the remaining files still come
            // by and are skipped here.
            if (runs.empty() || !complete)
                return;
            const platform::CFileDescriptor staged(
                platform::OpenRegularFileAt(stagingVersion.Fd(), file.localName, O_RDONLY | O_CLOEXEC));
            if (staged.fd < 0) {
                complete = false;
                return;
            }
            const PlaceResult result =
                PlaceVerifiedRuns(staged.fd, fill.nVersionFd, file.localName, file.size, runs, fill.stopped);
            // Bytes placed before an error or a stop still count, though the staging folder is
            // then kept.
            placed += result.llPlaced;
            complete = complete && result.nError == 0 && !fill.stopped();
        });
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_figures.llFilled += placed;
        // What one run received starts again at zero, while the filled bytes add up over calls.
        m_figures.llReceived = 0;
    }
    // Once its verified pieces are in the files the staging folder goes; otherwise the next run
    // checks it again and takes them.
    if (complete) {
        stagingVersion.Close();
        staging.Close();
        RemoveNetworkStaging(fill.nDownloadFd, fill.strVersion);
    }
    return placed;
}

void CPeerSource::ShareComplete(const std::string& downloadPath)
{
    // A second call while a session exists changes nothing, even if its thread has already ended
    // on an error.
    if (!m_settings.bShare || !m_torrent || m_pSharing)
        return;
    try {
        m_pSharing = std::make_unique<CPeerSession>(m_settings);
        m_pSharing->Share(m_torrent, downloadPath);
    } catch (const std::exception& error) {
        m_pSharing.reset();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strSharingError = error.what();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nSharingPort = m_pSharing->ListenPort();
    }
    // The thread uses m_pSharing without a lock, so the session may be destroyed only after the
    // join.
    m_sharingThread = std::thread([this] {
        while (!m_bStopSharing.load()) {
            const PeerFigures figures = m_pSharing->Update(kLook);
            Take(*m_pSharing, figures);
            if (!figures.strError.empty()) {
                std::lock_guard<std::mutex> lock(m_mutex);
                // The thread ends here, but the session and its port stay until StopSharing.
                m_strSharingError = figures.strError;
                return;
            }
        }
    });
}

int CPeerSource::SharingPort() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nSharingPort;
}

std::string CPeerSource::SharingError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strSharingError;
}

void CPeerSource::StopSharing()
{
    // The order matters: set the flag, join, then destroy the session. The mutex is taken only
    // after the join, because the thread locks it in Take and would otherwise never finish.
    m_bStopSharing = true;
    if (m_sharingThread.joinable())
        m_sharingThread.join();
    m_pSharing.reset();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nSharingPort = 0;
}
