#pragma once
// What the download reports to the user, and the stop request it obeys.
// The main window implements it; it may be called from the worker thread, so
// an implementation hands texts and progress to its own thread (latest value
// wins) and never lets the caller wait for painting. Only message boxes wait,
// for the user's answer.
#include <string>

class CRunControl;

enum class StatusLine { Info, File, Speed };

// ContinueOrStartOver asks whether to continue an earlier download: Ok continues,
// Cancel starts over (deletes what is there), Dismissed continues.
enum class MessageButtons { Ok, OkCancel, ContinueOrStartOver };
// Dismissed: the box was closed without a button (Escape, the window's close,
// or a stop request), which is no answer to act on.
enum class MessageAnswer { Ok, Cancel, Dismissed };

class CStatusSurface {
public:
    virtual ~CStatusSurface() = default;

    // True once the user asked to stop; never goes back to false.
    virtual bool IsStopRequested() const = 0;
    // The run's Running, Paused and Stopped where the surface offers a pause (its stop is then
    // the control's too); nullptr: only IsStopRequested.
    virtual CRunControl* RunControl() { return nullptr; }
    // Caption first, then the position (a percentage for the bar's range 0..100).
    virtual void UpdateProgress(int nPos, const std::string& caption) = 0;
    // Replaces one status line and repaints its rectangle, even for an equal text.
    virtual void SetStatusLine(StatusLine line, const std::string& text) = 0;
    // Shows a message box and returns the user's answer. `owned` is false for
    // boxes that have no owner window.
    virtual MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                                      MessageButtons buttons, bool owned = true) = 0;
};
