#pragma once
// Status texts and progress handed from the worker to the UI thread. Only the latest value
// of each counts, and at most one delivery is on its way, so the worker never waits for
// painting however fast it reports.
#include <mutex>
#include <optional>
#include <string>

#include "StatusSurface.h"

class CStatusUpdateQueue {
public:
    struct Progress {
        int nPos = 0;
        std::string caption;
    };
    struct Updates {
        std::optional<std::string> lines[3];  // indexed by StatusLine
        std::optional<Progress> progress;
        // What came from and went to the PCs of the network (StatusText.h).
        std::optional<std::string> fromNetwork;
        std::optional<std::string> sentToNetwork;
    };

    // Each returns true when the caller has to post a delivery: none is on its way yet.
    bool SetLine(StatusLine line, const std::string& text);
    bool SetProgress(int nPos, const std::string& caption);
    // Either text, when given, replaces the one pending.
    bool SetNetworkTexts(const std::optional<std::string>& fromNetwork,
                         const std::optional<std::string>& sentToNetwork);

    // What arrived since the last call; the next report asks for a new delivery.
    Updates Take();

private:
    bool MarkPosted();

    std::mutex m_mutex;
    Updates m_pending;
    bool m_bDeliveryPosted = false;
};
