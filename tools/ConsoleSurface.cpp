/*
 * Shows a download's status on a stream. Reports store the latest position and texts under one
 * mutex, and DrawProgress composes them into a single line that is rewritten in place on a
 * terminal. Lasting lines go through WriteLine, which erases the progress line, prints, and draws
 * the progress again below. Finish comes last: it sets a flag that keeps progress from being drawn
 * again.
 */
#include "ConsoleSurface.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "StatusText.h"

namespace {

// Redrawing more often only costs the terminal time.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::size_t TerminalWidth(std::FILE* stream)
{
    // Asked again for each drawing, so a resized window takes effect at once. 80 columns stand in
    // when the stream is no terminal or reports no width.
    winsize size{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// At most `width` bytes, never cutting a UTF-8 sequence in two.
std::string Clipped(const std::string& text, std::size_t width)
{
    if (text.size() <= width)
        return text;
    // text[end] is the first byte cut off; while it continues a character, the cut moves left to
    // that character's start. For the bytes 61 C3 A9 and width 2, A9 moves the cut to 1, and only
    // 61 is kept.
    std::size_t end = width;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// "Paused : 12.0 / 200.0 MiB": the run holds until it is resumed.
bool IsPauseLine(const std::string& line)
{
    return line == "Paused" || line.starts_with("Paused : ");
}

// "Download Speed : 1.000 MiB/s, 3 min 20 sec left" as its two figures.
std::pair<std::string, std::string> SpeedAndLeft(const std::string& speedLine)
{
    std::string speed = speedLine;
    const std::string label = "Download Speed : ";
    if (speed.starts_with(label))
        speed.erase(0, label.size());
    std::string left;
    // The last comma separates the two figures, and only if the text ends in " left". Otherwise
    // the whole text is the speed and the time left stays empty.
    if (const std::size_t comma = speed.rfind(", "); comma != std::string::npos && speed.ends_with(" left")) {
        left = speed.substr(comma + 2);
        speed.erase(comma);
    }
    return {speed, left};
}

// The number of seconds a wait line counts down from, and what follows them.
std::pair<long long, std::string> WaitParts(const std::string& line)
{
    // "Retry in 12 s" gives 12 and " s"; what stands before the number is dropped. A line without
    // digits gives -1 and the whole line.
    const std::size_t number = line.find_first_of("0123456789");
    if (number == std::string::npos)
        return {-1, line};
    char* end = nullptr;
    const long long seconds = std::strtoll(line.c_str() + number, &end, 10);
    return {seconds, std::string(end)};
}

}  // namespace

std::string CConsoleSurface::ProgressLine(int position, const std::string& caption,
                                          const std::string& fileLine, const std::string& speedLine,
                                          std::size_t width)
{
    std::string figures;
    // Skips empty parts, so no separator stands at the start or twice in a row.
    const auto add = [&figures](const std::string& part) {
        if (!part.empty())
            figures += (figures.empty() ? "" : " | ") + part;
    };
    if (IsWaitLine(speedLine)) {
        add(speedLine);
        add(caption.empty() ? "" : std::to_string(position) + "% " + caption);
    } else if (IsPauseLine(speedLine)) {
        // Only the word is kept; the amounts that may follow it are left out.
        add("Paused");
        add(caption.empty() ? "" : std::to_string(position) + "% " + caption);
    } else {
        const auto [speed, left] = SpeedAndLeft(speedLine);
        // The time left goes first because clipping cuts from the right.
        add(left);
        add(caption.empty() ? "" : std::to_string(position) + "% " + caption);
        add(speed);
    }
    std::string files = fileLine;
    const std::string label = "File download : ";
    if (files.starts_with(label))
        files.erase(0, label.size());
    if (files.empty())
        return Clipped(figures, width);
    const std::string separator = figures.empty() ? "" : " | ";
    // Leaves unless at least one byte remains for the files; otherwise the unsigned subtraction
    // below could wrap round. With width 40, figures of 30 and a separator of 3, the files get 7
    // bytes.
    if (figures.size() + separator.size() >= width)
        return Clipped(figures, width);
    return figures + separator + Clipped(files, width - figures.size() - separator.size());
}

std::string FoldedLine(const std::string& text)
{
    std::string line;
    for (const char c : text)
        line += (c == '\n' || c == '\r') ? ' ' : c;
    // A text of blanks only must leave here, since substr would throw on npos.
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// Quiet also switches the terminal mode off, which stops all progress drawing. The stop flag is
// held by reference and must outlive this object.
CConsoleSurface::CConsoleSurface(std::FILE* stream, bool terminal, const std::atomic<bool>& stop,
                                 MessageAnswer continueAnswer, bool quiet)
    : m_pStream(stream),
      m_bTerminal(terminal && !quiet),
      m_stop(stop),
      m_continueAnswer(continueAnswer),
      m_bQuiet(quiet)
{}

void CConsoleSurface::UpdateProgress(int nPos, const std::string& caption)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nPosition = nPos;
    m_strCaption = caption;
    // Only the first report sets this: strtod reads the number the caption starts with, 12.0 from
    // "12.0 / 200.0 MiB", or 0 if there is none.
    if (m_dFirstReceivedMiB < 0)
        m_dFirstReceivedMiB = std::strtod(caption.c_str(), nullptr);
    DrawProgress(false);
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
        m_strFileLine = text;
        DrawProgress(true);
        break;
    case StatusLine::Speed: {
        // Must be worked out before the stored line is replaced, because IsNewWait compares the
        // two.
        const bool newWait = IsNewWait(text);
        m_strSpeedLine = text;
        if (m_bTerminal)
            DrawProgress(true);
        else if ((newWait || IsPauseLine(text) || text == "Download resumed") && !m_bQuiet)
            WriteLine(text);
        break;
    }
    }
}

MessageAnswer CConsoleSurface::ShowMessage(const std::string& text, const std::string& caption,
                                           MessageButtons buttons, bool)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Written even when quiet, unlike the question below.
    if (buttons == MessageButtons::Ok) {
        WriteLine(FoldedLine(caption) + ": " + FoldedLine(text));
        return MessageAnswer::Ok;
    }
    // The only question the engine asks: whether to continue what an earlier run left.
    const bool continuing = m_continueAnswer != MessageAnswer::Cancel;
    if (!m_bQuiet)
        WriteLine(FoldedLine(caption) + ": " + FoldedLine(text) +
                  (continuing ? " (continuing)" : " (starting over)"));
    // Nobody is asked: the answer fixed at construction is returned, whether or not a line was
    // written.
    return m_continueAnswer;
}

void CConsoleSurface::Finish(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set before WriteLine, which would otherwise draw the progress again below the final line.
    m_bFinished = true;
    if (!line.empty())
        WriteLine(line);
    else if (m_bProgressShown)
        std::fputs("\r\x1b[K", m_pStream);
}

// The countdown of one wait repeats its line each second; a new wait is another retry or
// reason, or a count that went up.
bool CConsoleSurface::IsNewWait(const std::string& line) const
{
    if (!IsWaitLine(line))
        return false;
    if (!IsWaitLine(m_strSpeedLine))
        return true;
    // Going from 5 to 4 seconds with the same text after the number is the same wait; going from 1
    // to 5 is a new one.
    const auto [seconds, rest] = WaitParts(line);
    const auto [shownSeconds, shownRest] = WaitParts(m_strSpeedLine);
    return rest != shownRest || seconds > shownSeconds;
}

// The caller holds m_mutex, which is not recursive, so neither this method nor DrawProgress may
// lock it.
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
    if (!m_bTerminal || m_bFinished ||
        (m_strCaption.empty() && m_strFileLine.empty() && m_strSpeedLine.empty()))
        return;
    const auto now = std::chrono::steady_clock::now();
    // A skipped drawing loses nothing: the values are already stored and the next drawing shows
    // them.
    if (!force && m_bProgressShown && now - m_lastDrawn < kRedrawInterval)
        return;
    // One column stays free, as filling the last one can make a terminal wrap, and "\r" would then
    // return to the wrong row.
    const std::string line =
        ProgressLine(m_nPosition, m_strCaption, m_strFileLine, m_strSpeedLine, TerminalWidth(m_pStream) - 1);
    // The erase code removes the tail of a longer earlier line. Without a line break the text may
    // stay in the buffer, hence the flush.
    std::fprintf(m_pStream, "\r%s\x1b[K", line.c_str());
    std::fflush(m_pStream);
    m_bProgressShown = true;
    m_lastDrawn = now;
}
