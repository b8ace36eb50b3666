#pragma once
// The download's status on a console: message boxes become one line each on the stream
// ("caption: text"); on a terminal the bar, file and speed figures share one line rewritten in
// place; elsewhere the info line, one line per wait before a retry, the pause and the resume, a
// progress line every half minute and the final line appear. Quiet: only the boxes that end a
// run (errors) are written.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "RunControl.h"
#include "StatusSurface.h"

class CConsoleSurface : public CStatusSurface {
public:
    using Clock = std::chrono::steady_clock;
    // A progress line in a pipe comes this often, as download tools write into logs.
    static constexpr auto kPipeInterval = std::chrono::seconds(30);

    // `stop` is set from outside (a signal handler); `continueAnswer` answers the question
    // whether to continue an earlier download; `clock` times the redraws and the pipe's lines.
    CConsoleSurface(std::FILE* stream, bool terminal, const std::atomic<bool>& stop,
                    MessageAnswer continueAnswer, bool quiet = false,
                    std::function<Clock::time_point()> clock = Clock::now);

    bool IsStopRequested() const override
    {
        return m_stop.load() || (m_pControl && m_pControl->State() == RunState::Stopped);
    }
    CRunControl* RunControl() override { return m_pControl; }
    // Pause, resume and stop through `control` (which must outlive the run).
    void SetRunControl(CRunControl* control) { m_pControl = control; }
    void ReportTransfers(const TransferSnapshot& snapshot) override;
    void SetStatusLine(StatusLine line, const std::string& text) override;
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageButtons buttons,
                              bool owned = true) override;

    // Ends the progress line and writes `line` on its own (nothing more when it is empty).
    void Finish(const std::string& line);
    // The transfers' latest report; none before one.
    std::optional<TransferSnapshot> LastTransfers() const;

    // The progress line: the wait or the pause, the time left, the bar, the speed (or the job's
    // own text `speedText`) and the files; only the files' part is cut to fit `width`, unless the
    // figures alone do not fit.
    static std::string ProgressLine(const TransferSnapshot& snapshot, const std::string& speedText,
                                    const std::string& files, std::size_t width);

private:
    void WriteLine(const std::string& line);  // the progress line is cleared first
    void DrawProgress(bool force);
    void WritePipeLines(const TransferSnapshot& snapshot, RunPhase before);

    std::FILE* m_pStream;
    bool m_bTerminal;
    const std::atomic<bool>& m_stop;
    MessageAnswer m_continueAnswer;
    bool m_bQuiet;
    std::function<Clock::time_point()> m_clock;
    CRunControl* m_pControl = nullptr;

    mutable std::mutex m_mutex;  // the engine may report from more than one thread
    TransferSnapshot m_snapshot;
    bool m_bReported = false;  // m_snapshot holds a report
    std::string m_strSpeedText;
    bool m_bResumed = false;  // no rate since the latest resume
    std::string m_strFiles;
    bool m_bProgressShown = false;
    bool m_bFinished = false;  // the final line is out; no progress line follows it
    Clock::time_point m_lastDrawn;
    std::optional<Clock::time_point> m_nextPipeLine;
};

// A message box's text as one line: line breaks become spaces, blanks at either end go.
std::string FoldedLine(const std::string& text);
