#pragma once
// While the package hosts are a source, the sharing PCs of a room split the pieces between them:
// each asks the hosts only for its own share (a run of pieces), takes the others' shares from the
// PCs that fetched them, and asks for nothing that no PC has yet and another PC brings. Every PC
// sees the same sharing PCs, so they agree on the shares without a word; a PC that leaves takes
// its share with it and the rest split it again. Pure: no libtorrent.
#include <string>
#include <vector>

struct SharedPiece {
    bool bWanted = false;  // this PC still needs it
    bool bNearby = false;  // a connected PC has it
};

enum class PieceAsk {
    None,    // last: another PC brings it from the hosts
    Nearby,  // from the PCs that have it
    Own,     // this PC's share: from the hosts or anyone
};

// What this PC asks for, one per piece. `sharers`: the ids of the sharing PCs connected now and
// this PC's own `self` among them (in any order).
std::vector<PieceAsk> HostShare(const std::vector<SharedPiece>& pieces, std::vector<std::string> sharers,
                                const std::string& self);
