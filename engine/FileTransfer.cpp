#include "FileTransfer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileDescriptor.h"
#include "FileSystem.h"
#include "HttpSession.h"
#include "RateBudget.h"
#include "RequestClass.h"
#include "StatusSurface.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Bytes(std::int64_t count)
{
    return std::to_string(count) + " bytes";
}

}  // namespace

// A negative size means missing or unknown. Against 1000 remote bytes, 300 local ones are
// continued, 1000 are complete, and 1200 are of no use because they cannot be the beginning of
// that file.
ResumeDecision CheckResume(std::int64_t local, std::int64_t remote)
{
    if (local < 0 || remote < 0 || local > remote)
        return RESUME_NONE;
    return local == remote ? RESUME_COMPLETE : RESUME_RANGE;
}

// For "data.zip" and origin 5000 this gives "data.zip.5000.part". SidePiecesIn takes such names
// apart again, so the two must change together.
std::string SidePieceName(const std::string& localName, std::int64_t origin)
{
    return localName + "." + std::to_string(origin) + ".part";
}

// The side pieces in the folder, by the name of their file.
std::map<std::string, std::vector<std::int64_t>> SidePiecesIn(int dirFd)
{
    std::map<std::string, std::vector<std::int64_t>> pieces;
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return pieces;
    }
    static constexpr std::string_view kSuffix = ".part";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix))
            continue;
        const std::string_view stem = name.substr(0, name.size() - kSuffix.size());
        const std::size_t dot = stem.rfind('.');
        if (dot == std::string_view::npos || dot + 1 == stem.size() || dot == 0)
            continue;
        const std::string_view digits = stem.substr(dot + 1);
        if (digits.size() > 18 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const std::int64_t origin = std::stoll(std::string(digits));
        if (origin > 0 && SidePieceName(std::string(stem.substr(0, dot)), origin) == name)
            pieces[std::string(stem.substr(0, dot))].push_back(origin);
    }
    ::closedir(dir);
    return pieces;
}
CFileTransfer::CFileTransfer(const PackageFile& file, int dirFd, bool resume, const CStatusSurface& surface,
                             CHttpSession* session, CDiskWriter& disk, std::int64_t origin,
                             std::optional<std::size_t> writerLane)
    : m_file(file),
      m_nDirFd(dirFd),
      m_strLocalName(origin > 0 ? SidePieceName(file.localName, origin) : file.localName),
      m_surface(surface),
      m_pSession(session),
      m_llOrigin(origin),
      m_bWhole(origin == 0 && !resume),
      m_llKnownSize(file.size >= 0 ? file.size : file.sizeHint),
      m_llPosition(origin),
      m_writer(disk, dirFd, m_strLocalName, origin > 0 ? SidePieceName(file.path, origin) : file.path,
               origin == 0 && !file.sha256.empty(), writerLane)
{
    // What an earlier run left counts from the start, so the run's figures do not jump when the
    // piece's first attempt begins.
    if (!m_bWhole)
        m_llPosition = m_llOrigin + std::max<std::int64_t>(LocalLength(), 0);
}

CFileTransfer::~CFileTransfer()
{
    ReleaseHandle();
}

void CFileTransfer::ReleaseHandle()
{
    m_writer.Close();
    if (m_handle)
        curl_easy_cleanup(m_handle);
    m_handle = nullptr;
}

// -1 means there is no file, which BeginAttempt must tell apart from an empty one.
std::int64_t CFileTransfer::LocalLength() const
{
    return platform::FileSizeAt(m_nDirFd, m_strLocalName).value_or(-1);
}

CFileTransfer::Begin CFileTransfer::BeginAttempt(const std::string& url, std::size_t bufferSize)
{
    m_strUrl = url;
    m_strError.clear();
    m_bPaused = false;
    m_attempt = Attempt{};
    if (!m_handle)
        m_handle = curl_easy_init();
    else
        curl_easy_reset(m_handle);
    if (!m_handle) {
        m_strError = "Out of memory for " + m_file.path;
        return Begin::Failed;
    }
    m_writer.SetBufferSize(bufferSize);
    // Refused before a request: the name could not take the bytes.
    if (const int error = platform::NotRegularFileAt(m_nDirFd, m_strLocalName); error != 0) {
        LocalFailure(error, m_llOrigin);
        m_strError = "Cannot write " + m_strFailedPath + "\n " + OpenFailure(error);
        return Begin::Failed;
    }

    // A file left open by the last window holds what was handed over, written or not yet.
    const std::int64_t local = m_bWhole ? -1 : m_writer.IsOpen() ? m_llPosition - m_llOrigin : LocalLength();
    m_llPosition = m_attempt.llStart = m_attempt.llPosition = m_llOrigin + std::max<std::int64_t>(local, 0);
    SetUpRequest(m_handle, url, m_errorBuffer, OnProgress, this);
    if (CURLSH* share = m_pSession ? m_pSession->Share() : nullptr)
        curl_easy_setopt(m_handle, CURLOPT_SHARE, share);
    if (m_pBudget)
        m_pBudget->CapConnection(m_handle);
    if (m_llOrigin == 0 && local >= 0 && m_llKnownSize < 0) {
        // Only the length: whether the local file can be continued depends on it.
        m_attempt.bSizeQuery = true;
        if (m_bHeadRefused) {  // the headers of a GET, its body refused at the first byte
            curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, OnSizeBody);
            curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, this);
        } else {
            curl_easy_setopt(m_handle, CURLOPT_NOBODY, 1L);  // the connection stays open for the transfer
        }
        return Begin::Started;
    }
    const std::int64_t end = End();
    if (m_llOrigin > 0) {
        m_attempt.llRangeStart = m_llPosition;  // a side piece only ever continues
    } else if (const ResumeDecision decision = CheckResume(local, m_llKnownSize); decision != RESUME_NONE) {
        // Continue the local file; the writer takes its first part into the hash first.
        m_attempt.llRangeStart = local;
    }
    if (m_attempt.llRangeStart >= 0 && end >= 0 && m_llPosition >= end) {
        m_bComplete = m_llOrigin == 0 && end == m_llKnownSize;
        if (m_bComplete)
            m_writer.HashExisting(local);
        return Begin::Complete;
    }
    // A piece larger than the window is asked for window by window, starting with its first bytes.
    if (m_attempt.llRangeStart < 0 && m_llWindow > 0 && end > m_llWindow && m_llKnownSize >= 0) {
        m_llPosition = m_attempt.llStart = m_attempt.llPosition = 0;
        m_attempt.llRangeStart = 0;
    }
    if (m_attempt.llRangeStart >= 0) {
        const std::int64_t last = m_llWindow > 0 ? std::min(end, m_attempt.llRangeStart + m_llWindow) : end;
        m_attempt.llRangeEnd = last;
        m_strRange = std::to_string(m_attempt.llRangeStart) + "-" + std::to_string(last - 1);
        curl_easy_setopt(m_handle, CURLOPT_RANGE, m_strRange.c_str());
    } else {
        m_llPosition = m_attempt.llStart = m_attempt.llPosition = 0;
    }
    curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_handle, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(m_handle, CURLOPT_HEADERDATA, this);
    return Begin::Started;
}

bool CFileTransfer::MayResume(Clock::time_point now)
{
    if (m_bWaitsForRoom)
        return m_writer.HasRoom(CURL_MAX_WRITE_SIZE);
    return !m_pBudget || m_pBudget->Refill(now);
}

void CFileTransfer::Resume()
{
    if (!m_bPaused || !m_handle)
        return;
    m_bPaused = m_bWaitsForRoom = false;
    curl_easy_pause(m_handle, CURLPAUSE_CONT);  // may deliver the held bytes at once
}

// Returns false so that a check can refuse and leave in one statement. With an empty error,
// EndAttempt fills in libcurl's text.
bool CFileTransfer::Refuse(AttemptEnd end, std::string error)
{
    m_attempt.bRefused = true;
    m_attempt.refusal = end;
    m_strError = std::move(error);
    return false;
}

void CFileTransfer::SetEnd(std::int64_t end)
{
    const std::int64_t before = End();
    m_llEnd = end == m_llKnownSize ? -1 : end;
    if (m_writer.IsOpen() && End() >= 0 && End() != before)
        m_writer.SetLength(End() - m_llOrigin);
}

void CFileTransfer::LocalFailure(int error, std::int64_t origin)
{
    m_nSystemError = error;
    m_strFailedPath = origin > 0 ? SidePieceName(m_file.path, origin) : m_file.path;
}

bool CFileTransfer::OpenFile()
{
    if (m_attempt.bOpened)
        return true;
    // A piece asked for window by window goes on in the file the last window left open.
    if (!m_writer.IsOpen() || !m_attempt.bAppend)
        m_writer.Open(m_attempt.bAppend, End() - m_llOrigin);
    m_attempt.bOpened = true;
    return true;
}

bool CFileTransfer::NoteWriteFailure()
{
    const std::optional<CPieceWriter::Failure> failure = m_writer.Failed();
    if (!failure)
        return false;
    m_nSystemError = failure->nError;
    m_strFailedPath = failure->strPath;
    m_strError = failure->strText;
    return true;
}

bool CFileTransfer::RefuseWrite()
{
    const std::optional<CPieceWriter::Failure> failure = m_writer.Failed();
    if (!failure)
        return false;
    NoteWriteFailure();
    return Refuse(failure->end, failure->strText);
}

void CFileTransfer::WriteIfDue(Clock::time_point now)
{
    if (m_attempt.bAccepted && !m_attempt.bRefused)
        m_writer.WriteIfDue(now);  // a failure ends the attempt at the next callback
}

// Everything received goes to the disk, committed in the background: the next
// attempt or the next run continues from the last byte that arrived. After a
// window of a piece that goes on, the file stays open for the next one.
bool CFileTransfer::FinishFile(bool transferComplete, bool goesOn)
{
    if (transferComplete)
        OpenFile();  // an empty body makes its file all the same
    if (goesOn) {
        m_writer.HandOver();
        return !m_writer.Failed() || RefuseWrite();
    }
    if (!m_writer.IsOpen())
        return true;  // nothing arrived: the local file stays as it was
    m_writer.Close();
    return m_writer.Settle() || RefuseWrite();
}

// A continued file may only grow by the very bytes that follow it, and no file
// beyond its published size. Anything else is refused before a byte is written.
bool CFileTransfer::CheckResponse()
{
    Attempt& attempt = m_attempt;
    attempt.bChecked = true;
    curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &attempt.nStatus);
    curl_off_t length = -1;
    curl_easy_getinfo(m_handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::int64_t whole = length;
    if (attempt.nStatus == 206) {
        if (attempt.llRangeStart < 0)
            return Refuse(AttemptEnd::Transient, "The server sent only part of " + m_file.path +
                                                     "\n when the whole file was asked for");
        long long first = -1, last = -1, total = -1;
        const int fields =
            std::sscanf(attempt.strContentRange.c_str(), "bytes %lld-%lld/%lld", &first, &last, &total);
        if (fields < 2 || first != attempt.llRangeStart)
            return Refuse(m_llOrigin > 0 ? AttemptEnd::NoRanges : AttemptEnd::Restart);
        whole = fields == 3 ? total : -1;
        // From the file's first byte the local file starts over, whatever it held.
        attempt.bAppend = m_llOrigin > 0 || attempt.llRangeStart > 0;
    } else if (m_llOrigin > 0) {
        return Refuse(AttemptEnd::NoRanges, "The server ignored the range asked of " + m_file.path);
    } else {
        attempt.llRangeEnd = -1;  // the whole file comes over this request: none of it is split off
    }
    attempt.llAnnouncedSize = whole;
    if (m_file.size >= 0 && whole >= 0 && whole != m_file.size)
        return Refuse(AttemptEnd::Transient, "The server announced " + Bytes(whole) + " for " + m_file.path +
                                                 "\n the publisher signed " + Bytes(m_file.size));
    if (m_llKnownSize < 0)
        m_llKnownSize = whole;  // the package's total grows by it at once
    m_llPosition = attempt.llStart =
        attempt.llRangeStart >= 0 && attempt.nStatus == 206 ? attempt.llRangeStart : 0;
    attempt.bAccepted = true;
    return true;
}

std::size_t CFileTransfer::OnWrite(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& transfer = *static_cast<CFileTransfer*>(self);
    Attempt& attempt = transfer.m_attempt;
    std::size_t bytes = size * count;
    if (!attempt.bChecked && !transfer.CheckResponse())
        return 0;
    if (!attempt.bAccepted || attempt.bRefused)
        return 0;
    // libcurl keeps the bytes of a pause and hands them over again.
    if (!transfer.m_writer.HasRoom(bytes)) {
        transfer.m_bPaused = transfer.m_bWaitsForRoom = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (transfer.m_pBudget && !transfer.m_pBudget->Take(bytes)) {
        transfer.m_bPaused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // The piece ends where the next one begins; a body longer than the published size ends at
    // that byte: the host misbehaves.
    const std::int64_t published = transfer.m_file.size;
    const std::int64_t limit = transfer.m_llEnd >= 0 ? transfer.m_llEnd : published;
    bool beyond = false;
    if (limit >= 0 && transfer.m_llPosition + static_cast<std::int64_t>(bytes) > limit) {
        bytes = static_cast<std::size_t>(limit - transfer.m_llPosition);
        beyond = true;
    }
    if (!transfer.OpenFile() || !transfer.m_writer.Append(data, bytes))
        return transfer.RefuseWrite(), 0;
    transfer.m_llPosition += static_cast<std::int64_t>(bytes);
    transfer.m_llArrived += static_cast<std::int64_t>(bytes);
    if (beyond && limit == transfer.m_llEnd && (published < 0 || limit < published)) {
        attempt.bReachedEnd = true;  // the rest belongs to the next piece
        return 0;
    }
    if (beyond)
        return transfer.Refuse(AttemptEnd::Transient, "The server sent more than the " + Bytes(published) +
                                                          " of " + transfer.m_file.path +
                                                          "\n that the publisher signed"),
               0;
    return size * count;
}

std::size_t CFileTransfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& transfer = *static_cast<CFileTransfer*>(self);
    const std::size_t bytes = size * count;
    // Header data has no terminating zero, so it is copied before the string functions see it.
    const std::string line(data, bytes);
    static constexpr char kContentRange[] = "content-range:";
    if (line.compare(0, 5, "HTTP/") == 0) {
        transfer.m_attempt.strContentRange.clear();  // a new response (after a redirect)
    } else if (line.size() > sizeof kContentRange - 1 &&
               strncasecmp(line.c_str(), kContentRange, sizeof kContentRange - 1) == 0) {
        // "Content-Range: bytes 300-999/1000" is kept as "bytes 300-999/1000", the form
        // CheckResponse parses.
        const std::size_t begin = line.find_first_not_of(" \t", sizeof kContentRange - 1);
        const std::size_t end = line.find_last_not_of("\r\n");
        if (begin != std::string::npos && end >= begin)
            transfer.m_attempt.strContentRange = line.substr(begin, end - begin + 1);
    }
    return bytes;
}

std::size_t CFileTransfer::OnSizeBody(char*, std::size_t, std::size_t, void* self)
{
    // Tells EndAttempt that the write error caused by the 0 below was intended and the headers
    // have arrived.
    static_cast<CFileTransfer*>(self)->m_attempt.bBodyStarted = true;
    return 0;
}

int CFileTransfer::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<CFileTransfer*>(self)->m_surface.IsStopRequested() ? 1 : 0;
}

AttemptEnd CFileTransfer::EndAttempt(CURLcode result)
{
    Attempt& attempt = m_attempt;
    const bool stop = m_surface.IsStopRequested();
    const HttpOutcome outcome = ReadOutcome(m_handle, result);
    attempt.nStatus = outcome.nStatus;
    attempt.llRetryAfter = outcome.llRetryAfter;
    attempt.nSystemError = outcome.nSystemError;
    if (attempt.bSizeQuery) {
        if (result == CURLE_HTTP_RETURNED_ERROR && (attempt.nStatus == 405 || attempt.nStatus == 501) &&
            !m_bHeadRefused) {
            m_bHeadRefused = true;  // a host without HEAD: asked again with a GET
            return AttemptEnd::SizeKnown;
        }
        if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && attempt.bBodyStarted)) {
            curl_off_t length = -1;
            curl_easy_getinfo(m_handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            m_llKnownSize = length;
            if (m_llKnownSize < 0)
                m_bWhole = true;  // nothing to continue against
            return AttemptEnd::SizeKnown;
        }
        m_strError = RequestErrorText(result, m_errorBuffer) + "\n " + m_file.path;
        return ClassifyRequest(result, attempt.nStatus, stop, attempt.nSystemError);
    }

    if (result == CURLE_OK && !attempt.bChecked)
        CheckResponse();  // an empty body
    const bool transferred =
        (result == CURLE_OK || attempt.bReachedEnd) && attempt.bAccepted && !attempt.bRefused;
    const bool goesOn =
        transferred && attempt.llRangeEnd >= 0 && m_llPosition == attempt.llRangeEnd && m_llPosition < End();
    const bool finished = !attempt.bAccepted || FinishFile(transferred, goesOn);
    attempt.llPosition = m_llPosition;
    if (attempt.bOpened || transferred)
        m_bWhole = false;  // the file now holds the first bytes of the server's
    if (m_llKnownSize < 0)
        m_llKnownSize = attempt.llAnnouncedSize;
    if (!finished)
        return attempt.refusal;
    if (transferred) {
        const bool whole =
            m_llEnd < 0 ? m_file.size < 0 || m_llPosition == m_file.size : m_llPosition == m_llEnd;
        if (whole) {
            m_bComplete = m_llOrigin == 0 && (m_llKnownSize < 0 || m_llPosition == m_llKnownSize);
            return AttemptEnd::Complete;
        }
        if (attempt.llRangeEnd >= 0 && m_llPosition == attempt.llRangeEnd)
            return AttemptEnd::RangeDone;
        m_strError = "The connection closed after " + Bytes(m_llPosition) + " of " + m_file.path;
        return AttemptEnd::Transient;
    }
    if (stop)
        return AttemptEnd::Stopped;
    if (attempt.bRefused) {
        if (m_strError.empty())
            m_strError = RequestErrorText(result, m_errorBuffer);
        if (attempt.refusal == AttemptEnd::Restart)
            m_bWhole = true;
        return attempt.refusal;
    }
    m_strError = RequestErrorText(result, m_errorBuffer) + "\n " + m_file.path;
    const AttemptEnd end = ClassifyRequest(result, attempt.nStatus, stop, attempt.nSystemError);
    if (end == AttemptEnd::Restart)
        m_bWhole = true;
    return end;
}

// Runs between attempts of both pieces, on the loop's thread. The side file goes once the bytes
// taken from it are committed in this one.
bool CFileTransfer::Absorb(CFileTransfer& side)
{
    const std::int64_t already = m_llPosition - side.m_llOrigin;  // side bytes this file holds
    // Never past the side piece's range: the file grows by that piece's bytes and no more.
    std::int64_t held = std::max<std::int64_t>(side.LocalLength(), 0);
    if (side.End() >= 0)
        held = std::min(held, side.End() - side.m_llOrigin);
    m_attempt = Attempt{};
    m_attempt.bAppend = true;
    m_strError.clear();
    m_nSystemError = 0;
    const bool takes = already >= 0 && already < held;
    if (takes) {
        OpenFile();
        m_writer.AppendFrom(side.m_strLocalName, already, held, SidePieceName(m_file.path, side.m_llOrigin));
        m_llPosition += held - already;
        m_writer.Close(
            [dirFd = m_nDirFd, name = side.m_strLocalName] { platform::DeleteFileAt(dirFd, name); });
    }
    if (!m_writer.Settle()) {
        NoteWriteFailure();
        m_llPosition = m_llOrigin + std::max<std::int64_t>(LocalLength(), 0);
        return false;
    }
    m_llEnd = side.m_llEnd;
    m_bWhole = false;
    m_bComplete = m_llOrigin == 0 && m_llEnd < 0 && m_llPosition == m_llKnownSize;
    if (takes) {
        side.ReleaseHandle();
        side.m_llPosition = side.m_llOrigin;
    } else {
        side.DiscardSide();  // nothing in it is needed
    }
    return true;
}

void CFileTransfer::DiscardSide()
{
    platform::DeleteFileAt(m_nDirFd, m_strLocalName);
    ReleaseHandle();
    // Back to the origin, as if nothing of the piece had arrived.
    m_llPosition = m_llOrigin;
}

bool CFileTransfer::HashMatches()
{
    if (!m_bComplete)
        return false;
    if (m_file.sha256.empty())
        return true;
    return m_writer.Settle() && m_writer.Hashed() == m_llPosition &&
           Sha256Equal(m_file.sha256, m_writer.FinalHex());
}

void CFileTransfer::DiscardLocal()
{
    platform::DeleteFileAt(m_nDirFd, m_file.localName);
    m_writer.ForgetHash();
    m_llEnd = -1;
    m_bComplete = false;
    m_llPosition = 0;
}
