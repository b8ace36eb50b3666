#include "ConsoleSurface.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Redrawing more often only costs the terminal time.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::size_t TerminalWidth(std::FILE* stream)
{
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
    std::size_t end = width;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

}  // namespace

std::string FoldedLine(const std::string& text)
{
    std::string line;
    for (const char c : text)
        line += (c == '\n' || c == '\r') ? ' ' : c;
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

CConsoleSurface::CConsoleSurface(std::FILE* stream, bool terminal, const std::atomic<bool>& stop,
                                 MessageAnswer continueAnswer)
    : m_pStream(stream),
      m_bTerminal(terminal),
      m_stop(stop),
      m_continueAnswer(continueAnswer)
{}

void CConsoleSurface::UpdateProgress(int nPos, const std::string& caption)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nPosition = nPos;
    m_strCaption = caption;
    DrawProgress(false);
}

void CConsoleSurface::SetStatusLine(StatusLine line, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    switch (line) {
    case StatusLine::Info:
        if (!text.empty())
            WriteLine(text);
        break;
    case StatusLine::File:
        m_strFileLine = text;
        DrawProgress(true);
        break;
    case StatusLine::Speed:
        m_strSpeedLine = text;
        if (m_bTerminal)
            DrawProgress(true);
        else if (text.starts_with("Download waiting"))
            WriteLine(text);
        break;
    }
}

MessageAnswer CConsoleSurface::ShowMessage(const std::string& text, const std::string& caption,
                                           MessageButtons buttons, bool)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (buttons == MessageButtons::Ok) {
        WriteLine(FoldedLine(caption) + ": " + FoldedLine(text));
        return MessageAnswer::Ok;
    }
    // The only question the engine asks: whether to continue what an earlier run left.
    const bool continuing = m_continueAnswer != MessageAnswer::Cancel;
    WriteLine(FoldedLine(caption) + ": " + FoldedLine(text) +
              (continuing ? " (continuing)" : " (starting over)"));
    return m_continueAnswer;
}

void CConsoleSurface::Finish(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bFinished = true;
    WriteLine(line);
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
    if (!m_bTerminal || m_bFinished ||
        (m_strCaption.empty() && m_strFileLine.empty() && m_strSpeedLine.empty()))
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && m_bProgressShown && now - m_lastDrawn < kRedrawInterval)
        return;
    std::string line = m_strCaption.empty() ? "" : std::to_string(m_nPosition) + "% " + m_strCaption;
    for (const std::string* part : {&m_strFileLine, &m_strSpeedLine})
        if (!part->empty())
            line += (line.empty() ? "" : " | ") + *part;
    std::fprintf(m_pStream, "\r%s\x1b[K", Clipped(line, TerminalWidth(m_pStream) - 1).c_str());
    std::fflush(m_pStream);
    m_bProgressShown = true;
    m_lastDrawn = now;
}
