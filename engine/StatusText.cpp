/*
 * Turns the figures of a transfer snapshot into status texts, worded by the string table.
 * WindowTexts brings them together: it starts with every field empty and fills those the snapshot
 * has figures for, mostly through the smaller formatters. No state is kept between calls, so the
 * caller passes in the phase shown before. FormatWaitLine and IsWaitLine rest on the same table
 * text, one to write the line, the other to recognise it.
 */
#include "StatusText.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include <curl/curl.h>

#include "SizeText.h"
#include "StringTable.h"

namespace {
constexpr double kMebibyte = 1048576.0;

// A table text with printf's directives filled in.
template <typename... Args>
std::string Formatted(int id, Args... args)
{
    // The table text is the printf format, so a translation must keep the directives in the order
    // and types of the arguments. A result over 255 bytes is cut, still terminated.
    char text[256];
    std::snprintf(text, sizeof text, LoadResString(id), args...);
    return text;
}

// The first line of `text` from `from` on with something on it, without its indent.
std::string FirstLine(const std::string& text, std::size_t from)
{
    // A caller may pass npos from a failed find; min turns it into the end of the text, which
    // gives an empty result.
    const std::size_t first = text.find_first_not_of(" \t\n", std::min(from, text.size()));
    if (first == std::string::npos)
        return "";
    const std::size_t end = text.find('\n', first);
    return text.substr(first, end == std::string::npos ? end : end - first);
}

}  // namespace

std::string FormatFileLine(int partsDone, int partCount, int downloading)
{
    return LoadResString(IDS_ST_FILE_LABEL) + FilesDone(partsDone, partCount, downloading);
}

std::string FilesDone(int partsDone, int partCount, int downloading)
{
    std::string line = Formatted(IDS_ST_FILES_DONE, partsDone, partCount);
    if (downloading > 0)
        line += Formatted(IDS_ST_FILES_MOVING, downloading);
    return line;
}

std::string FormatWaitLine(long long seconds, int retry, int maxRetries, const std::string& reason)
{
    std::string line = Formatted(IDS_ST_WAIT, seconds, retry, maxRetries);
    std::string shown = FirstLine(reason, 0);
    // libcurl's text for any refused status says nothing of which; the line below it names it.
    if (shown == curl_easy_strerror(CURLE_HTTP_RETURNED_ERROR)) {
        // Starts at the first line break, itself skipped as blank: a second line "  404" gives
        // "404".
        const std::string detail = FirstLine(reason, reason.find('\n'));
        shown = detail.empty() ? shown : detail;
    }
    // Appended after formatting, so the reason is not cut by the buffer and a percent sign in it
    // stays plain text.
    return shown.empty() ? line : line + ": " + shown;
}

std::string FormatAwaitLine(const std::string& host)
{
    return Formatted(IDS_ST_AWAIT, host.c_str());
}

std::string FilesPart(const TransferSnapshot& snapshot)
{
    if (!snapshot.strFileAlone.empty())
        return snapshot.strFileAlone;
    return FilesDone(snapshot.nPartsDone, snapshot.nPartCount,
                     snapshot.phase == RunPhase::Running ? snapshot.nInFlight : 0);
}

std::string FormatFromNetwork(std::int64_t fromNetwork, std::int64_t total)
{
    // The temporary size texts live until the whole expression ends, so their pointers hold while
    // the line is formatted.
    return Formatted(IDS_ST_FROM_NETWORK, FormatSize(fromNetwork).c_str(), FormatSize(total).c_str());
}

std::string FormatSentToNetwork(std::int64_t sent, int pcs)
{
    return pcs == 1 ? Formatted(IDS_ST_SENT_TO_ONE_PC, FormatSize(sent).c_str())
                    : Formatted(IDS_ST_SENT_TO_PCS, FormatSize(sent).c_str(), pcs);
}

SnapshotTexts WindowTexts(const TransferSnapshot& snapshot, RunPhase before, std::int64_t rateLimit)
{
    SnapshotTexts texts;
    if (snapshot.llTotal > 0) {
        texts.bar =
            ComputeProgress(static_cast<double>(snapshot.llTotal), static_cast<double>(snapshot.llHeld));
        // The files can hold more than the known total; a position of 105 becomes 100, while the
        // caption stays as computed.
        texts.bar->nPosition = std::min(texts.bar->nPosition, 100);
    }
    if (snapshot.bFiles)
        texts.fileLine = LoadResString(IDS_ST_FILE_LABEL) + FilesPart(snapshot);
    if (snapshot.llFromNetwork > 0 && snapshot.llTotal > 0)
        texts.fromNetwork = FormatFromNetwork(snapshot.llFromNetwork, snapshot.llTotal);
    if (snapshot.llSentToNetwork > 0 && snapshot.nPcsSentTo > 0)
        texts.sentToNetwork = FormatSentToNetwork(snapshot.llSentToNetwork, snapshot.nPcsSentTo);
    switch (snapshot.phase) {
    case RunPhase::Paused:
        texts.speedLine = texts.bar ? LoadResString(IDS_ST_PAUSED) + std::string(" : ") + texts.bar->caption
                                    : LoadResString(IDS_ST_PAUSED);
        break;
    case RunPhase::Running:
        // The order decides which text wins: a wait for the next attempt, then a silent host, then
        // the speed. With none of them, a run just resumed says so, and otherwise the line stays
        // empty and the window keeps its old one.
        if (snapshot.wait)
            texts.speedLine = FormatWaitLine(snapshot.wait->llSeconds, snapshot.wait->nRetry,
                                             snapshot.wait->nMaxRetries, snapshot.wait->strReason);
        else if (!snapshot.strAwaitedHost.empty())
            texts.speedLine = FormatAwaitLine(snapshot.strAwaitedHost);
        else if (snapshot.rate)
            texts.speedLine =
                FormatSpeedLine(static_cast<float>(*snapshot.rate / kMebibyte)) +
                (rateLimit > 0 ? FormatRateLimit(rateLimit) : std::string()) +
                (snapshot.secondsLeft ? ", " + FormatTimeLeft(*snapshot.secondsLeft) : std::string());
        else if (before == RunPhase::Paused)
            texts.speedLine = LoadResString(IDS_ST_RESUMED);
        break;
    case RunPhase::Stopped:
    case RunPhase::Failed:
        break;  // the job says how the run ended
    }
    return texts;
}

bool IsWaitLine(const std::string& line)
{
    // The wait's words before its first figure, in the user's language.
    const std::string_view format = LoadResString(IDS_ST_WAIT);
    // A format such as "waiting %lld s" gives "waiting ". A text that begins with a directive
    // gives an empty prefix, which would match every line, so it is refused below.
    const std::string_view prefix = format.substr(0, format.find('%'));
    return !prefix.empty() && line.starts_with(prefix);
}
