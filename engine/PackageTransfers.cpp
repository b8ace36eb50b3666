/*
 * Downloads a package's files over several connections and hosts. The scheduler decides which
 * piece asks which host and acts through the CTransferActions methods here; m_transfers holds one
 * CFileTransfer per piece, and a PieceId is the index into it, into m_toldDone and into the
 * scheduler's map alike. RunLoop passes what the curl loop and the transfers report on to the
 * scheduler and turns its failures into ones the job can show. The disk writer, rate budget and
 * session are shared by all pieces. Run wraps RunLoop so that every way out drains the disk
 * writer.
 */
#include "PackageTransfers.h"

#include <algorithm>
#include <map>
#include <utility>

#include <curl/curl.h>

#include "CommitFile.h"
#include "FileSystem.h"
#include "HttpSession.h"
#include "RunControl.h"
#include "StatusSurface.h"

namespace {
// Returned when the curl loop is not ready or could not be reset; it has no text id, file or path.
TransferFailure OutOfMemory()
{
    TransferFailure failure;
    failure.kind = TransferFailure::Kind::Download;
    failure.strDetail = "Out of memory";
    return failure;
}

TransferFailure Stopped()
{
    TransferFailure stopped;
    stopped.kind = TransferFailure::Kind::Stopped;
    return stopped;
}

// Side pieces a stopped run left, by offset: those the file has not reached, that do not overlap
// the ones before and hold bytes, cut to the file's end; the others go.
std::vector<std::int64_t> AdoptedSidePieces(int dirFd, const PackageFile& file,
                                            std::vector<std::int64_t> origins, bool resume)
{
    // In rising order one pass is enough: `covered` is the end of the bytes held so far, first the
    // file's own length, then the end of each piece kept.
    std::sort(origins.begin(), origins.end());
    std::int64_t covered = platform::FileSizeAt(dirFd, file.localName).value_or(0);
    std::vector<std::int64_t> kept;
    for (const std::int64_t origin : origins) {
        const std::string name = SidePieceName(file.localName, origin);
        // Something other than a file at the name is no piece of ours: left as it is, and refused
        // with its name if the run has to write there.
        const bool isFile = platform::NotRegularFileAt(dirFd, name) == 0;
        std::int64_t held = platform::FileSizeAt(dirFd, name).value_or(0);
        // With a file of 1000 bytes of which 100 are there: a piece at 50 with 30 bytes ends at 80
        // and goes, one at 300 with 200 bytes stays and moves `covered` to 500, and one at 400
        // then starts inside it and goes. The first piece kept may start before the file's end if
        // it reaches beyond it.
        const bool drop = !resume || file.size < 0 || origin >= file.size || origin + held <= covered ||
                          (!kept.empty() && origin < covered);
        // A side file holds no bytes of the file beyond its end: cut to that, or dropped.
        if (drop || (held > file.size - origin && !platform::CutFileAt(dirFd, name, file.size - origin))) {
            if (isFile)
                platform::DeleteFileAt(dirFd, name);
            continue;
        }
        held = std::min(held, file.size - origin);
        kept.push_back(origin);
        covered = origin + held;
    }
    return kept;
}
}  // namespace

CPackageTransfers::CPackageTransfers(CStatusSurface& surface, int dirFd, std::size_t hostCount,
                                     const TransferLimits& limits, const RetryPolicy& retry,
                                     std::mt19937& random, CHttpSession& session)
    : m_surface(surface),
      m_nDirFd(dirFd),
      m_random(random),
      m_session(session)
{
    m_settings.nHostCount = std::max<std::size_t>(hostCount, 1);
    // A limit of 0 or less becomes one connection.
    m_settings.nMaxConnectionsPerHost =
        std::clamp(limits.nMaxConnectionsPerHost, 1, TransferLimits::kMaxConnectionsLimit);
    m_settings.llMaxBytesPerSecond = limits.llMaxBytesPerSecond;
    m_settings.retry = retry;
}

CPackageTransfers::~CPackageTransfers()
{
    // The scheduler works through this object, so its requests are ended while the members they
    // use still exist.
    StopAll();
}

CTransferActions::Standing CPackageTransfers::StandingOf(const CFileTransfer& transfer) const
{
    return {transfer.Received(), transfer.Arrived(), transfer.KnownSize()};
}

CTransferActions::Started CPackageTransfers::Start(PieceId piece, std::size_t host, std::int64_t window)
{
    CFileTransfer& transfer = *m_transfers[piece];
    // Set before BeginAttempt, which prepares the request whose end is read back below.
    transfer.SetWindow(window);
    Started started;
    switch (transfer.BeginAttempt(transfer.File().urls[host], m_nBufferShare)) {
    case CFileTransfer::Begin::Complete:
        started.begin = Begin::Complete;
        break;
    case CFileTransfer::Begin::Failed:
        started.begin = Begin::Failed;
        break;
    case CFileTransfer::Begin::Started:
        curl_easy_setopt(transfer.Handle(), CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(m_settings.retry.stallTime.count()));
        // Only a started attempt joins the loop. The piece is its tag, by which HandleEnded finds
        // the transfer again.
        m_loop.Add(transfer.Handle(), piece);
        started.llRequestEnd = transfer.RequestEnd();
        break;
    }
    started.standing = StandingOf(transfer);
    return started;
}

CTransferActions::Standing CPackageTransfers::End(PieceId piece)
{
    CFileTransfer& transfer = *m_transfers[piece];
    // Out of the loop first, so that curl no longer drives the handle while the attempt is being
    // closed.
    m_loop.Remove(transfer.Handle());
    transfer.EndAttempt(CURLE_ABORTED_BY_CALLBACK);  // writes and commits what arrived
    return StandingOf(transfer);
}

std::unique_ptr<CFileTransfer> CPackageTransfers::NewPiece(const PackageFile& file, std::int64_t origin,
                                                           std::size_t lane)
{
    // `true` is the resume argument: a side file at this origin is continued. In a run without
    // resume, AddFile has the leftovers dropped before it comes here. The lane is that of the
    // piece's file, so that all its pieces share one write thread.
    auto transfer =
        std::make_unique<CFileTransfer>(file, m_nDirFd, true, m_surface, &m_session, m_disk, origin, lane);
    transfer->SetRateBudget(&m_budget);
    return transfer;
}

void CPackageTransfers::Split(PieceId piece, PieceId side, std::int64_t at)
{
    CFileTransfer& transfer = *m_transfers[piece];
    auto split = NewPiece(transfer.File(), at, transfer.WriterLane());
    // The side takes over the old end before the piece is cut back. Splitting a piece that ends at
    // 1000 at 600 leaves it everything up to 600 and gives the side 600 to 1000.
    split->SetEnd(transfer.End());
    transfer.SetEnd(at);
    // `side` may be a new index or one used before: the vectors grow only for a new one, and in a
    // used one the new transfer replaces the old.
    m_transfers.resize(std::max(m_transfers.size(), side + 1));
    m_toldDone.resize(m_transfers.size(), false);
    m_transfers[side] = std::move(split);
}

void CPackageTransfers::GiveBack(PieceId side, PieceId before, std::int64_t end)
{
    // The side file goes before the piece before it takes its range back: its room is given back
    // first, on the write thread the pieces of a file share.
    m_transfers[side]->DiscardSide();
    m_transfers[before]->SetEnd(end);
}

bool CPackageTransfers::Join(PieceId file, PieceId side)
{
    return m_transfers[file]->Absorb(*m_transfers[side]);
}

bool CPackageTransfers::HashMatches(PieceId file)
{
    return m_transfers[file]->HashMatches();
}

void CPackageTransfers::Discard(PieceId file)
{
    m_transfers[file]->DiscardLocal();
}

void CPackageTransfers::Release(PieceId piece)
{
    m_transfers[piece]->ReleaseHandle();
}

TransferFailure CPackageTransfers::LocalFailure(PieceId piece, TransferFailure::Kind otherwise) const
{
    const CFileTransfer& transfer = *m_transfers[piece];
    const int error = transfer.SystemError();
    // The system's error outranks the caller's kind: a full disk or something that is not a
    // regular file is shown as such, whatever step met it.
    const TransferFailure::Kind kind = platform::IsNoRoom(error)           ? TransferFailure::Kind::DiskFull
                                       : platform::IsNotRegularFile(error) ? TransferFailure::Kind::NotAFile
                                                                           : otherwise;
    TransferFailure failure;
    failure.kind = kind;
    failure.strFile = transfer.File().name;
    failure.strPath = kind == TransferFailure::Kind::NotAFile ? transfer.FailedPath() : transfer.File().path;
    failure.strDetail = transfer.ErrorText();
    failure.nTextId = transfer.File().failureTextId;
    failure.llExpectedSize = transfer.KnownSize();
    return failure;
}

TransferFailure CPackageTransfers::Failure(const PieceFailure& cause) const
{
    // Local failures take their kind from the system error and always carry the transfer's text;
    // the others keep the scheduler's kind, and have a detail only for Answer and Missing.
    if (cause.cause == PieceFailure::Cause::Local)
        return LocalFailure(cause.piece, cause.kind);
    const CFileTransfer& transfer = *m_transfers[cause.piece];
    TransferFailure failure;
    failure.kind = cause.kind;
    failure.strFile = transfer.File().name;
    failure.strPath = transfer.File().path;
    failure.nTextId = transfer.File().failureTextId;
    failure.llExpectedSize = transfer.KnownSize();
    if (cause.cause == PieceFailure::Cause::Answer)
        failure.strDetail = transfer.ErrorText();
    if (cause.cause == PieceFailure::Cause::Missing) {
        // The box names the web address and the host's answer; the local path says nothing here.
        std::string answer = transfer.ErrorText();
        // Takes off the path the transfer's text may end with and, below, curl's general line it
        // may begin with. Curl's line, "404" and "\n /d/a" for a file at /d/a come down to "404".
        // A text without them stays whole.
        if (const std::string path = "\n " + transfer.File().path; answer.ends_with(path))
            answer.erase(answer.size() - path.size());
        if (const std::string any = std::string(curl_easy_strerror(CURLE_HTTP_RETURNED_ERROR)) + "\n";
            answer.starts_with(any))
            answer.erase(0, any.size());
        failure.strDetail = transfer.File().urls[cause.nHost] + "\n" + answer;
    }
    return failure;
}

TransferFailure CPackageTransfers::ReportKept()
{
    for (PieceId piece = 0; piece < m_transfers.size(); ++piece) {
        // Side pieces are skipped because the callback is about whole package files, and
        // m_toldDone keeps a file from being told twice.
        if (m_toldDone[piece] || m_scheduler->Map()[piece].IsSide() || !m_scheduler->IsDone(piece))
            continue;
        CFileTransfer& transfer = *m_transfers[piece];
        // Bytes are committed by the disk writer after the transfer is done, so a finished file
        // can still fail here.
        if (transfer.NoteWriteFailure())
            return LocalFailure(piece, TransferFailure::Kind::Download);
        // Not committed yet: a later pass looks again, or Run does after its drain.
        if (!transfer.IsKept())
            continue;
        m_toldDone[piece] = true;
        if (m_fileDone)
            m_fileDone(transfer.File());
    }
    return {};
}

void CPackageTransfers::StopAll()
{
    // There is no scheduler before the first run, yet the destructor comes here too.
    if (m_scheduler)
        m_scheduler->EndAll();
}

// Shared by Pause and Recap. The order matters: requests end, handles go, wakers are taken back,
// the disk writer drains, and only then are the loop and the session's connections torn down.
// Afterwards the caller has to call SetWakers and BeginRun to go on.
TransferFailure CPackageTransfers::CloseConnections(CRunControl& control)
{
    StopAll();
    for (const auto& transfer : m_transfers)
        transfer->ReleaseHandle();
    // The handles used the session's connections: with every handle gone they can all close.
    control.SetWaker({});
    m_disk.SetWaker({});
    m_disk.Drain();  // a pause keeps every byte committed, as a stop does
    // The result is kept until the session's connections are closed, so that happens even when the
    // reset failed.
    const bool ready = m_loop.Reset();
    m_session.CloseConnections();
    return ready ? TransferFailure{} : OutOfMemory();
}

// Needed again after every CloseConnections, which clears both wakers. `control` is null for a
// surface without one; the disk writer needs its waker all the same.
void CPackageTransfers::SetWakers(CRunControl* control)
{
    if (control)
        control->SetWaker(m_loop.Waker());
    m_disk.SetWaker(m_loop.Waker());
}

TransferFailure CPackageTransfers::Recap(CRunControl& control, std::int64_t bytesPerSecond)
{
    // New connections: a socket's receive buffer was sized for the cap it was opened under.
    if (TransferFailure failure = CloseConnections(control))
        return failure;
    SetWakers(&control);
    m_settings.llMaxBytesPerSecond = bytesPerSecond;
    // Assigned in place: the transfers hold the address of m_budget, so the new cap reaches them
    // without another call.
    m_budget = CRateBudget(bytesPerSecond);
    m_scheduler->SetRateCap(bytesPerSecond);
    // Comes last, when wakers, cap and budget are all in place.
    m_scheduler->BeginRun(Clock::now());
    return {};
}

TransferFailure CPackageTransfers::Pause(CRunControl& control)
{
    if (TransferFailure failure = CloseConnections(control))
        return failure;
    // Reported and marked as held only after CloseConnections, when nothing moves any more and
    // every byte is committed.
    Report(Clock::now(), RunPhase::Paused);
    control.SetHeld(true);
    // Blocks this thread until the pause ends, by going on or by a stop.
    const RunState state = control.WaitWhilePaused();
    control.SetHeld(false);
    SetWakers(&control);
    if (state == RunState::Stopped)
        return Stopped();
    // Takes the time anew, since the wait may have been long.
    m_scheduler->BeginRun(Clock::now());
    Report(Clock::now(), RunPhase::Running);
    return {};
}

void CPackageTransfers::Report(Clock::time_point now, std::optional<RunPhase> forced)
{
    // The scheduler may give no snapshot; the surface then hears nothing this time.
    if (std::optional<TransferSnapshot> snapshot = m_scheduler->Report(now, forced))
        m_surface.ReportTransfers(*snapshot);
}

// However the run ends, what it wrote is committed before it returns.
TransferFailure CPackageTransfers::Run(const std::vector<PackageFile>& files, bool resume)
{
    TransferFailure failure = RunLoop(files, resume);
    StopAll();
    for (const auto& transfer : m_transfers)
        transfer->ReleaseHandle();
    // Before ReportKept, so that files whose last bytes were still being written count as kept and
    // are told.
    m_disk.Drain();
    m_disk.SetWaker({});
    if (m_scheduler) {
        // ReportKept runs even after a failure, so files finished before it are still told; the
        // first failure is the one returned.
        if (TransferFailure unkept = ReportKept(); !failure)
            failure = unkept;
        // Every transfer has ended: nothing is shown as moving any more.
        if (failure && !m_transfers.empty())
            Report(Clock::now(),
                   failure.kind == TransferFailure::Kind::Stopped ? RunPhase::Stopped : RunPhase::Failed);
    }
    return failure;
}

void CPackageTransfers::AddFile(const PackageFile& file, bool resume, const std::vector<std::int64_t>* sides)
{
    auto transfer = std::make_unique<CFileTransfer>(file, m_nDirFd, resume, m_surface, &m_session, m_disk);
    transfer->SetRateBudget(&m_budget);
    // The scheduler numbers pieces in the order they are added, so each add here and below must be
    // paired with one push_back, or ids and transfers would no longer match.
    const PieceId id = m_scheduler->AddFile(file, transfer->Received(), transfer->KnownSize());
    const std::size_t lane = transfer->WriterLane();
    m_transfers.push_back(std::move(transfer));
    if (!sides)
        return;
    const std::vector<std::int64_t> kept = AdoptedSidePieces(m_nDirFd, file, *sides, resume);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        auto side = NewPiece(file, kept[i], lane);
        // Each side ends where the next begins and the last is left open with -1. Sides at 300 and
        // 600: the file ends at 300, the first side at 600, the second at the file's end.
        side->SetEnd(i + 1 < kept.size() ? kept[i + 1] : -1);
        m_scheduler->AddSide(id, kept[i], side->Held());
        m_transfers.push_back(std::move(side));
    }
    if (!kept.empty())
        m_transfers[id]->SetEnd(kept.front());
}

TransferFailure CPackageTransfers::HandleEnded(const std::vector<CCurlLoop::Ended>& ended)
{
    for (const CCurlLoop::Ended& end : ended) {
        CFileTransfer& transfer = *m_transfers[end.nTag];
        RequestEnded request;
        // Must come before the reads below, which take the state the ended attempt leaves behind.
        request.end = transfer.EndAttempt(end.result);
        request.standing = StandingOf(transfer);
        request.llAdded = transfer.Added();
        request.llRetryAfter = transfer.RetryAfter();
        request.strError = transfer.ErrorText();
        // The first failure ends the run; requests later in the list are left to the StopAll in
        // Run.
        if (PieceFailure failure = m_scheduler->Ended(end.nTag, request, Clock::now())) {
            TransferFailure shown = Failure(failure);
            // Once the user has asked to stop, a failure is shown as the stop, which brings no
            // box.
            if (shown.kind != TransferFailure::Kind::Stopped && m_surface.IsStopRequested())
                shown.kind = TransferFailure::Kind::Stopped;
            return shown;
        }
    }
    return {};
}

void CPackageTransfers::ResumePaused(Clock::time_point now)
{
    if (m_transfers.empty())
        return;
    // The starting piece moves on by one each call, so that no piece is always first to resume.
    // With three transfers the order is 1, 2, 0, then 2, 0, 1. The check above keeps the modulo
    // from dividing by zero.
    m_nResumeFrom = (m_nResumeFrom + 1) % m_transfers.size();
    for (std::size_t i = 0; i < m_transfers.size(); ++i) {
        const PieceId piece = (m_nResumeFrom + i) % m_transfers.size();
        CFileTransfer& transfer = *m_transfers[piece];
        if (m_scheduler->Map()[piece].state == CPieceMap::State::Claimed && transfer.IsPaused() &&
            transfer.MayResume(now))
            transfer.Resume();
    }
}

TransferFailure CPackageTransfers::RunLoop(const std::vector<PackageFile>& files, bool resume)
{
    if (!m_loop.IsReady())
        return OutOfMemory();
    m_transfers.clear();
    // A pause, a stop or a new cap wakes the loop from its wait on the connections at once.
    CRunControl* control = m_surface.RunControl();
    // A cap set in the control replaces the constructor's and stays in m_settings, which the loop
    // compares with later.
    if (control)
        m_settings.llMaxBytesPerSecond = control->RateLimit().value_or(m_settings.llMaxBytesPerSecond);
    m_budget = CRateBudget(m_settings.llMaxBytesPerSecond);
    m_scheduler =
        std::make_unique<CTransferScheduler>(m_settings, static_cast<CTransferActions&>(*this), m_random);
    // Before BeginRun, so that the scheduler knows of these hosts before it starts anything.
    for (const std::size_t host : m_failedHosts)
        m_scheduler->MarkHostFailed(host);
    const std::map<std::string, std::vector<std::int64_t>> sidePieces = SidePiecesIn(m_nDirFd);
    for (const PackageFile& file : files) {
        const auto found = sidePieces.find(file.localName);
        AddFile(file, resume, found != sidePieces.end() ? &found->second : nullptr);
    }
    m_toldDone.assign(m_transfers.size(), false);
    // The write memory of a run stays what one transfer had, whatever the number of connections.
    const int most =
        std::min(m_scheduler->Hosts().Capacity(), static_cast<int>(std::max<std::size_t>(files.size(), 1)));
    const std::size_t block = platform::CCommitFile::kBlockAlignment;
    // Rounded down to whole blocks, as the commit file's alignment asks. For example, a buffer of
    // 1000 for four transfers, a cap of 400 and blocks of 64 give 250, then 192.
    m_nBufferShare =
        std::min(WRITE_BUFFER_SIZE / static_cast<std::size_t>(most), kMaxTransferBuffer) / block * block;
    m_scheduler->BeginRun(Clock::now());
    // Takes the control's waker back on every return below, since the control belongs to the
    // surface and not to this run.
    struct WakerGuard {
        CRunControl* control;
        ~WakerGuard()
        {
            if (control)
                control->SetWaker({});
        }
    } wakerGuard{control};
    // The disk writer wakes it too, when write memory is free again or a file's bytes are committed.
    SetWakers(control);

    // Each pass serves the user first (pause, cap, stop), then starts requests, moves network and
    // disk data, reports, and waits.
    for (;;) {
        Clock::time_point now = Clock::now();
        if (control && control->State() == RunState::Paused) {
            if (TransferFailure failure = Pause(*control))
                return failure;
            // Starts the pass over: `now` is stale after a pause, and the state may have changed
            // again.
            continue;
        }
        // No limit in the control counts as no change. Recap stores the new cap in m_settings, so
        // the next pass finds them equal.
        if (control &&
            control->RateLimit().value_or(m_settings.llMaxBytesPerSecond) != m_settings.llMaxBytesPerSecond) {
            if (TransferFailure failure = Recap(*control, *control->RateLimit()))
                return failure;
            continue;
        }
        // Asked before StartWhatFits, so that no request is started after a stop.
        if (m_surface.IsStopRequested())
            return Stopped();
        if (PieceFailure failure = m_scheduler->StartWhatFits(now))
            return Failure(failure);
        // Asked after StartWhatFits, since a piece can turn out complete when it is started. Files
        // not yet committed are told by Run after its drain.
        if (m_scheduler->AllDone()) {
            Report(now, RunPhase::Running);
            return {};
        }
        const std::vector<CCurlLoop::Ended> ended = m_loop.Perform();
        if (TransferFailure failure = HandleEnded(ended))
            return failure;
        // Taken again because handling the network data took time.
        now = Clock::now();
        for (PieceId piece = 0; piece < m_transfers.size(); ++piece)
            if (m_scheduler->Map()[piece].state == CPieceMap::State::Claimed)
                m_transfers[piece]->WriteIfDue(now);
        ResumePaused(now);
        if (TransferFailure failure = ReportKept())
            return failure;
        // A loop of its own after ResumePaused, so that the scheduler hears the paused state as it
        // is now.
        for (PieceId piece = 0; piece < m_transfers.size(); ++piece)
            if (m_scheduler->Map()[piece].state == CPieceMap::State::Claimed)
                m_scheduler->Progress(piece, StandingOf(*m_transfers[piece]), m_transfers[piece]->IsPaused(),
                                      now);
        // After Progress, so that it judges by this pass's figures.
        if (PieceFailure failure = m_scheduler->Tick(now))
            return Failure(failure);
        Report(now, std::nullopt);
        // The scheduler sets how long to wait, knowing whether requests have just ended; a waker
        // cuts the wait short.
        m_loop.Poll(m_scheduler->WakeAfter(now, !ended.empty()));
    }
}
