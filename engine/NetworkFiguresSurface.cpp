/*
 * Puts the source's current figures into a copy of each snapshot before the wrapped surface gets
 * it.
 */
#include "NetworkFiguresSurface.h"

#include <algorithm>

TransferSnapshot WithNetworkFigures(TransferSnapshot snapshot, const NetworkFigures& figures)
{
    // Filled 100, received 20 and 30 from hosts give 90; a larger host count gives 0.
    snapshot.llFromNetwork =
        std::max<std::int64_t>(figures.llFilled + figures.llReceived - figures.llFromHosts, 0);
    snapshot.llSentToNetwork = figures.llSent;
    snapshot.nPcsSentTo = figures.nPcsSentTo;
    return snapshot;
}

void CNetworkFiguresSurface::ReportTransfers(const TransferSnapshot& snapshot)
{
    m_surface.ReportTransfers(WithNetworkFigures(snapshot, m_source.Figures()));
}
