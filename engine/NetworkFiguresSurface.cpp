#include "NetworkFiguresSurface.h"

TransferSnapshot WithNetworkFigures(TransferSnapshot snapshot, const NetworkFigures& figures)
{
    snapshot.llFromNetwork = figures.llFilled + figures.llReceived;
    snapshot.llSentToNetwork = figures.llSent;
    snapshot.nPcsSentTo = figures.nPcsSentTo;
    return snapshot;
}

void CNetworkFiguresSurface::ReportTransfers(const TransferSnapshot& snapshot)
{
    m_surface.ReportTransfers(WithNetworkFigures(snapshot, m_source.Figures()));
}
