/*
 * Keeps the pieces of each file as a chain in offset order, where one piece's end is the next
 * one's origin. Splitting, giving back and joining move those borders and edit the file's list of
 * side pieces. The pieces themselves are never erased, so an Id stays valid as an index.
 */
#include "PieceMap.h"

#include <algorithm>

CPieceMap::Id CPieceMap::AddFile(std::int64_t size, std::int64_t position)
{
    Piece piece;
    piece.nFile = m_files.size();
    piece.llPosition = position;
    m_files.push_back(m_pieces.size());
    m_sides.emplace_back();
    m_sizes.push_back(size);
    m_pieces.push_back(piece);
    return m_files.back();
}

CPieceMap::Id CPieceMap::AddSide(Id file, std::int64_t origin, std::int64_t held)
{
    std::vector<Id>& sides = m_sides[m_pieces[file].nFile];
    // Cuts the last piece so far, so side pieces must be added in ascending offset order.
    m_pieces[sides.empty() ? file : sides.back()].llEnd = origin;
    Piece piece;
    piece.nFile = m_pieces[file].nFile;
    piece.llOrigin = origin;
    piece.llPosition = origin + held;
    sides.push_back(m_pieces.size());
    m_pieces.push_back(piece);
    return sides.back();
}

std::int64_t CPieceMap::End(Id id) const
{
    const Piece& piece = m_pieces[id];
    return piece.llEnd >= 0 ? piece.llEnd : m_sizes[piece.nFile];
}

CPieceMap::Id CPieceMap::Split(Id id, std::int64_t at)
{
    Piece piece;
    piece.nFile = m_pieces[id].nFile;
    piece.llOrigin = piece.llPosition = at;
    // Read before the cut below, or the new piece would end where it starts.
    piece.llEnd = End(id);
    m_pieces[id].llEnd = at;
    std::vector<Id>& sides = m_sides[piece.nFile];
    const auto after = std::find(sides.begin(), sides.end(), id);
    const Id side = m_pieces.size();
    m_pieces.push_back(piece);
    // The file's own piece is not in the list, so its split goes to the front; with sides 3 and 5,
    // splitting 3 gives 3, new, 5.
    sides.insert(after == sides.end() ? sides.begin() : after + 1, side);
    return side;
}

CPieceMap::Id CPieceMap::GiveBack(Id side)
{
    std::vector<Id>& sides = m_sides[m_pieces[side].nFile];
    const auto at = std::find(sides.begin(), sides.end(), side);
    const Id before = at == sides.begin() ? m_files[m_pieces[side].nFile] : *(at - 1);
    // Only the end moves: bytes the side piece held count as missing again.
    m_pieces[before].llEnd = m_pieces[side].llEnd;
    m_pieces[side].state = State::Joined;
    sides.erase(at);
    return before;
}

bool CPieceMap::Join(Id file)
{
    std::vector<Id>& sides = m_sides[m_pieces[file].nFile];
    // Needs at least one side piece.
    Piece& side = m_pieces[sides.front()];
    const bool whole = side.state == State::Done;
    // With the file at 100 and a side from 100 at 130, the file moves to 130 and Held() stays the
    // same.
    m_pieces[file].llPosition = side.llPosition;
    m_pieces[file].llEnd = side.llEnd;
    side.state = State::Joined;
    sides.erase(sides.begin());
    return whole;
}

std::int64_t CPieceMap::Held() const
{
    std::int64_t held = 0;
    for (const Piece& piece : m_pieces) {
        if (piece.IsSide())
            held += piece.state == State::Joined ? 0 : piece.llPosition - piece.llOrigin;
        else
            held += piece.state == State::Done ? std::max(m_sizes[piece.nFile], piece.llPosition)
                                               : piece.llPosition;
    }
    return held;
}

std::int64_t CPieceMap::Total() const
{
    std::int64_t total = 0;
    // An unknown size (-1) loses to the position, so such a file counts as what it holds.
    for (const Id file : m_files)
        total += std::max(m_sizes[m_pieces[file].nFile], m_pieces[file].llPosition);
    return total;
}
