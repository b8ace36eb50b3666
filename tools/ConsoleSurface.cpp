/*
 * Turns transfer snapshots, status texts and messages into console output. A report is merged into
 * m_snapshot, then either redrawn in place on a terminal or passed to WritePipeLines, which writes
 * whole lines sparingly. Whole lines go through WriteLine, which clears the progress line, prints,
 * and lets DrawProgress put the progress back below. The reporting methods lock m_mutex, which is
 * not recursive, so WriteLine, DrawProgress and WritePipeLines rely on the caller holding it and
 * must not lock it themselves.
 */
#include "ConsoleSurface.h"

#include "StringTable.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "ProgressReport.h"
#include "StatusText.h"

namespace {

// Redrawing more often only costs the terminal time.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::size_t TerminalWidth(std::FILE* stream)
{
    winsize size{};
    // A stream that is not a terminal fails the ioctl, and some terminals report 0 columns; both
    // fall back to 80, so the result is at least 1 and a caller may subtract 1.
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// At most `width` bytes, never cutting a UTF-8 sequence in two.
std::string Clipped(const std::string& text, std::size_t width)
{
    if (text.size() <= width)
        return text;
    std::size_t end = width;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to a
    // character's first byte. "aé" is 61 C3 A9: at width 2 the byte at 2 is A9, the cut moves to 1
    // and "a" remains. The width counts bytes, not columns, so accented text may end up shorter
    // than the terminal allows.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// "waiting 4 s before retry 3 of 6: Timeout".
std::string WaitLine(const TransferSnapshot::Wait& wait)
{
    return FormatWaitLine(wait.llSeconds, wait.nRetry, wait.nMaxRetries, wait.strReason);
}

// The countdown of one wait is one wait; another retry or reason, or a count that went up, is new.
bool IsNewWait(const std::optional<TransferSnapshot::Wait>& wait,
               const std::optional<TransferSnapshot::Wait>& shown)
{
    if (!wait)
        return false;
    // With retry and reason unchanged, 4 s going to 3 s is the same countdown, while 1 s going to
    // 5 s means a new wait began.
    return !shown || wait->nRetry != shown->nRetry || wait->strReason != shown->strReason ||
           wait->llSeconds > shown->llSeconds;
}

}  // namespace

std::string CConsoleSurface::ProgressLine(const TransferSnapshot& snapshot, const std::string& speedText,
                                          const std::string& files, std::size_t width)
{
    std::string figures;
    const auto add = [&figures](const std::string& part) {
        if (!part.empty())
            figures += (figures.empty() ? "" : " | ") + part;
    };
    std::string bar;
    // Without a known total there is no percentage; the bar stays empty and add() drops it
    // together with its separator.
    if (snapshot.llTotal > 0) {
        const ProgressFigures progress =
            ComputeProgress(static_cast<double>(snapshot.llTotal), static_cast<double>(snapshot.llHeld));
        bar = std::to_string(std::min(progress.nPosition, 100)) + "% " + progress.caption;
    }
    // The first case that applies decides the line's start: a speed text hides the pause, the wait
    // and the measured rate, and a pause hides a wait.
    if (!speedText.empty()) {
        add(bar);
        add(speedText);
    } else if (snapshot.phase == RunPhase::Paused) {
        add(LoadResString(IDS_ST_PAUSED));
        add(bar);
    } else if (snapshot.wait) {
        add(WaitLine(*snapshot.wait));
        add(bar);
    } else if (!snapshot.strAwaitedHost.empty()) {
        add(FormatAwaitLine(snapshot.strAwaitedHost));
        add(bar);
    } else {
        if (snapshot.rate && snapshot.secondsLeft)
            add(FormatTimeLeft(*snapshot.secondsLeft));
        add(bar);
        if (snapshot.rate) {
            char speed[48];
            // The rate is in bytes per second, so 1572864 prints as "1.500 MiB/s".
            std::snprintf(speed, sizeof speed, "%.3f MiB/s", *snapshot.rate / 1048576.0);
            add(speed);
        }
    }
    if (snapshot.llFromNetwork > 0)
        add(FormatFromNetwork(snapshot.llFromNetwork, snapshot.llTotal));
    if (snapshot.llSentToNetwork > 0)
        add(FormatSentToNetwork(snapshot.llSentToNetwork, snapshot.nPcsSentTo));
    if (files.empty())
        return Clipped(figures, width);
    const std::string separator = figures.empty() ? "" : " | ";
    // The files get what the figures leave: at width 79, figures of 30 bytes and the separator's 3
    // leave 46. Checking first keeps the unsigned subtraction below from wrapping. A width of npos
    // passes through here too and leaves the files uncut.
    if (figures.size() + separator.size() >= width)
        return Clipped(figures, width);
    return figures + separator + Clipped(files, width - figures.size() - separator.size());
}

std::string FoldedLine(const std::string& text)
{
    std::string line;
    for (const char c : text)
        line += (c == '\n' || c == '\r') ? ' ' : c;
    const std::size_t first = line.find_first_not_of(" \t");
    // A text of blanks alone must return here, because substr throws when its start is npos.
    if (first == std::string::npos)
        return "";
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// Quiet also switches off terminal mode, so no progress line is drawn then. `stop` is held by
// reference and must outlive this object.
CConsoleSurface::CConsoleSurface(std::FILE* stream, bool terminal, const std::atomic<bool>& stop,
                                 MessageAnswer continueAnswer, bool quiet,
                                 std::function<Clock::time_point()> clock)
    : m_pStream(stream),
      m_bTerminal(terminal && !quiet),
      m_stop(stop),
      m_continueAnswer(continueAnswer),
      m_bQuiet(quiet),
      m_clock(std::move(clock))
{}

void CConsoleSurface::ReportTransfers(const TransferSnapshot& snapshot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The old values are taken before m_snapshot is overwritten, since the comparisons below need
    // both. Before the first report the phase counts as Running, so a first report that is already
    // paused still writes its pause line.
    const std::optional<TransferSnapshot::Wait> shownWait = m_bReported ? m_snapshot.wait : std::nullopt;
    const RunPhase before = m_bReported ? m_snapshot.phase : RunPhase::Running;
    const std::optional<double> shownRate = m_snapshot.rate;
    const std::optional<std::int64_t> shownLeft = m_snapshot.secondsLeft;
    // A report of a wait alone (a single file's) leaves the bar and the files as they were.
    if (snapshot.llTotal > 0 || snapshot.bFiles || !m_bReported) {
        m_snapshot = snapshot;
    } else {
        m_snapshot.wait = snapshot.wait;
        m_snapshot.phase = snapshot.phase;
        m_snapshot.rate = snapshot.rate;
        m_snapshot.secondsLeft = snapshot.secondsLeft;
    }
    m_bReported = true;
    // After a resume the line says so until the new start's rate is known.
    m_bResumed = snapshot.phase == RunPhase::Running && !snapshot.rate && !snapshot.wait &&
                 (before == RunPhase::Paused || m_bResumed);
    // Replaced at each report, so a text set through StatusLine::Speed lasts only until the next
    // one.
    m_strSpeedText = m_bTerminal && m_bResumed ? LoadResString(IDS_ST_RESUMED) : "";
    if (snapshot.bFiles)
        m_strFiles = FilesPart(snapshot);
    if (m_bTerminal) {
        // A change of phase, wait, rate or time left is drawn at once; a report where only the
        // byte counts moved is subject to kRedrawInterval.
        DrawProgress(snapshot.phase != before || snapshot.wait != shownWait || snapshot.rate != shownRate ||
                     snapshot.secondsLeft != shownLeft);
        return;
    }
    if (m_bQuiet)
        return;
    if (IsNewWait(snapshot.wait, shownWait))
        WriteLine(WaitLine(*snapshot.wait));
    // The merged m_snapshot is passed rather than the report, so the figures survive a report that
    // carried only a wait.
    WritePipeLines(m_snapshot, before);
}

// In a pipe: the pause and the resume once each, and the figures every kPipeInterval while the
// run goes on, the first that long after the first report.
void CConsoleSurface::WritePipeLines(const TransferSnapshot& snapshot, RunPhase before)
{
    // With a first report at 0 s, one at 29 s writes nothing, one at 31 s writes the figures, and
    // the next are due at 61 s. A wait or pause does not move the due time, so an overdue line
    // comes with the first running report after a wait, whereas a resume restarts the interval.
    const Clock::time_point now = m_clock();
    if (!m_nextPipeLine)
        m_nextPipeLine = now + kPipeInterval;
    if (snapshot.phase == RunPhase::Paused && before != RunPhase::Paused) {
        std::string line = LoadResString(IDS_ST_PAUSED);
        if (snapshot.llTotal > 0)
            line += " : " + ComputeProgress(static_cast<double>(snapshot.llTotal),
                                            static_cast<double>(snapshot.llHeld))
                                .caption;
        WriteLine(line);
    } else if (snapshot.phase == RunPhase::Running && before == RunPhase::Paused) {
        WriteLine(LoadResString(IDS_ST_RESUMED));
        m_nextPipeLine = now + kPipeInterval;
    } else if (snapshot.phase == RunPhase::Running && !snapshot.wait && now >= *m_nextPipeLine) {
        WriteLine(ProgressLine(snapshot, "", m_strFiles, std::string::npos));
        m_nextPipeLine = now + kPipeInterval;
    }
}

void CConsoleSurface::SetStatusLine(StatusLine line, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    switch (line) {
    case StatusLine::Info:
        if (!text.empty() && !m_bQuiet)
            WriteLine(text);
        break;
    case StatusLine::File:
        // The file line's label is the window's; the console shows what follows it.
        if (const std::string_view label = LoadResString(IDS_ST_FILE_LABEL); text.starts_with(label))
            m_strFiles = text.substr(label.size());
        else
            m_strFiles = text;
        // Off a terminal this draws nothing; the stored files appear in the next pipe line.
        DrawProgress(true);
        break;
    case StatusLine::Speed:
        m_strSpeedText = text;
        DrawProgress(true);
        break;
    }
}

std::optional<TransferSnapshot> CConsoleSurface::LastTransfers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bReported ? std::optional<TransferSnapshot>(m_snapshot) : std::nullopt;
}

MessageAnswer CConsoleSurface::ShowMessage(const std::string& text, const std::string& caption,
                                           MessageButtons buttons, bool)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Written even when quiet. Questions are never put to the user: the answer fixed at
    // construction is returned, and quiet only suppresses the line about it.
    if (buttons == MessageButtons::Ok) {
        WriteLine(FoldedLine(caption) + ": " + FoldedLine(text));
        return MessageAnswer::Ok;
    }
    // The only question the engine asks: whether to continue what an earlier run left.
    const bool continuing = m_continueAnswer != MessageAnswer::Cancel;
    if (!m_bQuiet)
        WriteLine(FoldedLine(caption) + ": " + FoldedLine(text) +
                  (continuing ? " (continuing)" : " (starting over)"));
    return m_continueAnswer;
}

void CConsoleSurface::Finish(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Must be set before WriteLine, which ends by calling DrawProgress and would otherwise put the
    // progress line back under the final one.
    m_bFinished = true;
    if (!line.empty())
        WriteLine(line);
    else if (m_bProgressShown)
        std::fputs("\r\x1b[K", m_pStream);
}

void CConsoleSurface::WriteLine(const std::string& line)
{
    if (m_bProgressShown)
        std::fputs("\r\x1b[K", m_pStream);  // the terminal's "erase to the end of the line"
    m_bProgressShown = false;
    std::fprintf(m_pStream, "%s\n", line.c_str());
    std::fflush(m_pStream);
    DrawProgress(true);
}

void CConsoleSurface::DrawProgress(bool force)
{
    if (!m_bTerminal || m_bFinished || (!m_bReported && m_strFiles.empty() && m_strSpeedText.empty()))
        return;
    const auto now = m_clock();
    // m_lastDrawn is read only while a progress line is shown, so its initial value never matters,
    // and the first draw after a cleared line is not held back.
    if (!force && m_bProgressShown && now - m_lastDrawn < kRedrawInterval)
        return;
    // One column stays free so that the text does not reach the terminal's edge and wrap; after a
    // wrap, "\r" would return to the wrong row.
    const std::string line =
        ProgressLine(m_snapshot, m_strSpeedText, m_strFiles, TerminalWidth(m_pStream) - 1);
    // The new text overwrites the old and the erase comes last, removing the tail of a longer
    // previous line without blanking the row first.
    std::fprintf(m_pStream, "\r%s\x1b[K", line.c_str());
    std::fflush(m_pStream);
    m_bProgressShown = true;
    m_lastDrawn = now;
}
