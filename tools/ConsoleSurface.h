#pragma once
// The download's status on a console: message boxes become one line each on the stream
// ("caption: text"); on a terminal the bar, file and speed lines share one line rewritten in
// place, elsewhere only the info line, one line per wait before a retry and the final line
// appear. Quiet: only the boxes that end a run (errors) are written.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "RunControl.h"
#include "StatusSurface.h"

class CConsoleSurface : public CStatusSurface {
public:
    // `stop` is set from outside (a signal handler); `continueAnswer` answers the question
    // whether to continue an earlier download.
    CConsoleSurface(std::FILE* stream, bool terminal, const std::atomic<bool>& stop,
                    MessageAnswer continueAnswer, bool quiet = false);

    bool IsStopRequested() const override
    {
        return m_stop.load() || (m_pControl && m_pControl->State() == RunState::Stopped);
    }
    CRunControl* RunControl() override { return m_pControl; }
    // Pause, resume and stop through `control` (which must outlive the run).
    void SetRunControl(CRunControl* control) { m_pControl = control; }
    void UpdateProgress(int nPos, const std::string& caption) override;
    void SetStatusLine(StatusLine line, const std::string& text) override;
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageButtons buttons,
                              bool owned = true) override;

    // Ends the progress line and writes `line` on its own (nothing more when it is empty).
    void Finish(const std::string& line);
    // MiB already on disk at the first report, from its caption; none before one.
    std::optional<double> FirstReceivedMiB() const
    {
        return m_dFirstReceivedMiB < 0 ? std::nullopt : std::optional<double>(m_dFirstReceivedMiB);
    }

    // The terminal line: time left first, then the bar, the speed and the files; only the
    // files' part is cut to fit `width`, unless the figures alone do not fit.
    static std::string ProgressLine(int position, const std::string& caption, const std::string& fileLine,
                                    const std::string& speedLine, std::size_t width);

private:
    void WriteLine(const std::string& line);  // the progress line is cleared first
    void DrawProgress(bool force);
    bool IsNewWait(const std::string& line) const;

    std::FILE* m_pStream;
    bool m_bTerminal;
    const std::atomic<bool>& m_stop;
    MessageAnswer m_continueAnswer;
    bool m_bQuiet;
    CRunControl* m_pControl = nullptr;
    double m_dFirstReceivedMiB = -1;

    std::mutex m_mutex;  // the engine may report from more than one thread
    int m_nPosition = 0;
    std::string m_strCaption;
    std::string m_strFileLine;
    std::string m_strSpeedLine;
    bool m_bProgressShown = false;
    bool m_bFinished = false;  // the final line is out; no progress line follows it
    std::chrono::steady_clock::time_point m_lastDrawn;
};

// A message box's text as one line: line breaks become spaces, blanks at either end go.
std::string FoldedLine(const std::string& text);
