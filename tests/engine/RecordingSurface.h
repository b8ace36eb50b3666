/*
 * Turns each transfer snapshot into the texts a window would show and stores them for a test to
 * read. ReportTransfers takes the snapshot and passes the resulting texts to UpdateProgress and
 * SetStatusLine, which record them and then call the test's hooks. One mutex guards the writes and
 * Lines, while the recorded fields are public and reading them directly takes no lock. A stop is
 * seen through either a local flag or the run control, so the engine notices it whichever of the
 * two it polls.
 */
#pragma once
// A status surface that records what the engine reports and answers boxes
// with a preset answer; a stop can be requested after some progress.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "RunControl.h"
#include "StatusSurface.h"
#include "StatusText.h"

struct RecordedMessage {
    std::string text;
    std::string caption;
    MessageButtons buttons;
    bool owned;
};

class RecordingSurface : public CStatusSurface {
public:
    bool IsStopRequested() const override { return m_bStop || m_control.State() == RunState::Stopped; }
    CRunControl* RunControl() override { return &m_control; }
    void UpdateProgress(int nPos, const std::string& caption)
    {
        std::lock_guard lock(m_mutex);
        m_nProgressCalls++;
        m_nLastPos = nPos;
        m_strLastCaption = caption;
        if (m_strFirstCaption.empty())
            m_strFirstCaption = caption;
        // The hook runs with m_mutex held, and the mutex is not recursive: it may call
        // RequestStop, which takes no lock, but not Lines or SetStatusLine.
        if (m_onProgress)
            m_onProgress(*this);
    }
    // Recorded as the snapshot itself and as the window's texts of it (a line only when it changed).
    void ReportTransfers(const TransferSnapshot& snapshot) override
    {
        SnapshotTexts texts;
        {
            // The lock ends with this block because UpdateProgress, Lines and SetStatusLine below
            // each take it themselves.
            std::lock_guard lock(m_mutex);
            m_snapshots.push_back(snapshot);
            texts = WindowTexts(snapshot, m_lastPhase);
            m_lastPhase = snapshot.phase;
        }
        if (texts.bar)
            UpdateProgress(texts.bar->nPosition, texts.bar->caption);
        for (const auto& [line, text] :
             {std::pair{StatusLine::File, texts.fileLine}, std::pair{StatusLine::Speed, texts.speedLine}})
            if (text && (Lines(line).empty() || Lines(line).back() != *text))
                SetStatusLine(line, *text);
    }
    void SetStatusLine(StatusLine line, const std::string& text) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_lines.push_back({line, text});
        }
        // Called after the lock is released, so unlike m_onProgress this hook may call Lines.
        if (m_onLine)
            m_onLine(*this, line, text);
    }
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageButtons buttons,
                              bool owned) override
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back({text, caption, buttons, owned});
        // Sets the flag alone and leaves the run control as it is, unlike RequestStop, which sets
        // both.
        if (m_bStopAtMessage)
            m_bStop = true;
        return m_answer;
    }

    void RequestStop()
    {
        m_bStop = true;
        m_control.Stop();
    }
    std::vector<std::string> Lines(StatusLine which) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> texts;
        for (const auto& [line, text] : m_lines)
            if (line == which)
                texts.push_back(text);
        return texts;
    }

    std::atomic<bool> m_bStop{false};
    CRunControl m_control;
    MessageAnswer m_answer = MessageAnswer::Ok;
    bool m_bStopAtMessage = false;  // the user closes the window while a box is up
    std::function<void(RecordingSurface&)> m_onProgress;
    std::function<void(RecordingSurface&, StatusLine, const std::string&)> m_onLine;
    std::vector<std::pair<StatusLine, std::string>> m_lines;
    std::vector<RecordedMessage> m_messages;
    std::vector<TransferSnapshot> m_snapshots;
    RunPhase m_lastPhase = RunPhase::Running;
    int m_nProgressCalls = 0;
    int m_nLastPos = -1;
    std::string m_strLastCaption;
    std::string m_strFirstCaption;

private:
    mutable std::mutex m_mutex;
};
