#include "PeerSource.h"

#include <fcntl.h>

#include <algorithm>

#include "FileDescriptor.h"
#include "FileSystem.h"
#include "FolderHandle.h"
#include "PeerDescription.h"
#include "VerifiedRuns.h"

namespace lt = libtorrent;

namespace {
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
        if (files.pad_file_at(index) || files.file_offset(index) % pieceLength != 0)
            continue;
        if (const PackageFile* file = PackageFileOf(files.file_path(index), fill))
            each(*file, static_cast<std::size_t>(files.file_offset(index) / pieceLength));
    }
}
}  // namespace

CPeerSource::CPeerSource(const PeerSettings& settings, const PeerTimes& times)
    : m_settings(settings),
      m_times(times)
{}

CPeerSource::~CPeerSource()
{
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
    return CheckPeerDescription(bytes, description, m_torrent, detail) == PeerDescriptionCheck::Ok;
}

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
        const std::map<std::int64_t, std::int64_t> held = HeldRuns(fill.nVersionFd, file.localName, file.size);
        for (std::int64_t from = 0; from < file.size; from += pieceLength) {
            const std::int64_t to = std::min(from + pieceLength, file.size);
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
    if (!staging.CreateAt(fill.nDownloadFd, stagingName) || !stagingVersion.CreateAt(staging.Fd(), fill.strVersion))
        return 0;

    bool stopped = false;
    std::vector<bool> verified;
    try {
        CPeerSession session(m_settings);
        session.Receive(m_torrent, fill.strDownloadPath + "/" + stagingName, wanted);
        auto start = std::chrono::steady_clock::now();
        auto lastNews = start;
        std::int64_t received = 0;
        bool met = false;
        for (;;) {
            if (fill.stopped()) {
                stopped = true;
                break;
            }
            const PeerFigures figures = session.Update(kLook);
            Take(session, figures);
            if (fill.progress)
                fill.progress(Figures());
            const auto now = std::chrono::steady_clock::now();
            if (!figures.strError.empty() || (figures.bFinished && !figures.bChecking) ||
                (fill.paused && fill.paused()))
                break;
            if (figures.bChecking) {
                start = lastNews = now;  // the waits count from the end of the check of what is staged
                continue;
            }
            if (!met && figures.nPeers > 0) {
                met = true;
                lastNews = now;
            }
            if (figures.llReceived > received) {
                received = figures.llReceived;
                lastNews = now;
            }
            if ((!met && now - start >= m_times.firstPeer) || (met && now - lastNews >= m_times.stall))
                break;
        }
        verified = session.VerifiedPieces();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_llSentBefore = m_figures.llSent;
        m_figures.nPeers = 0;
    } catch (const std::exception&) {
        // No session (no socket, no thread): the hosts give all, what was staged stays for later.
        return 0;
    }
    // The session has ended: nothing writes into the staging folder any more.
    std::int64_t placed = 0;
    bool complete = !stopped;
    if (!stopped) {
        ForEachFile(*m_torrent, fill, [&](const PackageFile& file, std::size_t first) {
            std::vector<ByteRun> runs;
            for (std::int64_t from = 0; from < file.size; from += pieceLength) {
                const std::size_t piece = first + static_cast<std::size_t>(from / pieceLength);
                if (piece >= verified.size() || !verified[piece])
                    continue;
                const std::int64_t to = std::min(from + pieceLength, file.size);
                if (!runs.empty() && runs.back().llTo == from)
                    runs.back().llTo = to;
                else
                    runs.push_back({from, to});
            }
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
            placed += result.llPlaced;
            complete = complete && result.nError == 0 && !fill.stopped();
        });
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_figures.llFilled += placed;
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
    m_sharingThread = std::thread([this] {
        while (!m_bStopSharing.load()) {
            const PeerFigures figures = m_pSharing->Update(kLook);
            Take(*m_pSharing, figures);
            if (!figures.strError.empty()) {
                std::lock_guard<std::mutex> lock(m_mutex);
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
    m_bStopSharing = true;
    if (m_sharingThread.joinable())
        m_sharingThread.join();
    m_pSharing.reset();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nSharingPort = 0;
}
