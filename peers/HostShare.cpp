/*
 * Gives each sharer one contiguous run of piece indexes by its rank among the sorted ids, then
 * sorts every wanted piece into own share, nearby or none.
 */
#include "HostShare.h"

#include <algorithm>

std::vector<PieceAsk> HostShare(const std::vector<SharedPiece>& pieces, std::vector<std::string> sharers,
                                const std::string& self)
{
    // Rank must not depend on the order or repeats of the list, or PCs would compute different
    // shares.
    std::sort(sharers.begin(), sharers.end());
    sharers.erase(std::unique(sharers.begin(), sharers.end()), sharers.end());
    const auto found = std::find(sharers.begin(), sharers.end(), self);
    const std::size_t count = pieces.size();
    const std::size_t share = static_cast<std::size_t>(found - sharers.begin());
    // Shares of whole runs: a PC's share lies in few files.
    const std::size_t first = found == sharers.end() ? count : share * count / sharers.size();
    // Ten pieces and three sharers give [0,3), [3,6) and [6,10), without gap or overlap. An absent
    // `self` gets an empty range.
    const std::size_t end = found == sharers.end() ? count : (share + 1) * count / sharers.size();
    std::vector<PieceAsk> asks(count, PieceAsk::None);
    for (std::size_t p = 0; p < count; ++p) {
        const SharedPiece& piece = pieces[p];
        if (!piece.bWanted)
            continue;
        if (p >= first && p < end)
            asks[p] = PieceAsk::Own;
        else if (piece.bNearby)
            asks[p] = PieceAsk::Nearby;
    }
    return asks;
}
