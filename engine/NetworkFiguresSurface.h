#pragma once
// The job's surface as the transfers see it while a network source took part: every snapshot
// carries the source's figures (what came from PCs nearby, what was given to them), so each
// surface shows them beside the hosts' bytes.
#include "NetworkSource.h"
#include "StatusSurface.h"

class CNetworkFiguresSurface : public CStatusSurface {
public:
    CNetworkFiguresSurface(CStatusSurface& surface, const CNetworkSource& source)
        : m_surface(surface),
          m_source(source)
    {}

    bool IsStopRequested() const override { return m_surface.IsStopRequested(); }
    CRunControl* RunControl() override { return m_surface.RunControl(); }
    void ReportTransfers(const TransferSnapshot& snapshot) override;
    void SetStatusLine(StatusLine line, const std::string& text) override
    {
        m_surface.SetStatusLine(line, text);
    }
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageButtons buttons,
                              bool owned = true) override
    {
        return m_surface.ShowMessage(text, caption, buttons, owned);
    }

private:
    CStatusSurface& m_surface;
    const CNetworkSource& m_source;
};

// `snapshot` with the figures of `figures` filled in.
TransferSnapshot WithNetworkFigures(TransferSnapshot snapshot, const NetworkFigures& figures);
