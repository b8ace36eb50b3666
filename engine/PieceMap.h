#pragma once
// The byte ranges of a package's files and where each stands. A file is a piece from its first
// byte plus side pieces beyond it, in offset order; each piece is filled from its start, so a
// piece is its origin, its end and how far it got. A side piece is appended to its file once the
// file reached it. No transfer, no disk, no clock here: the scheduler changes the map, the driver
// carries the same changes out on the files.
#include <cstddef>
#include <cstdint>
#include <vector>

class CPieceMap {
public:
    using Id = std::size_t;
    // Missing: nobody fills it now. Claimed: a source fills it. Parked: a file's own piece that
    // reached its end while a side piece after it still comes. Done: whole. Joined: a side piece
    // whose bytes its file took over (or gave back).
    enum class State { Missing, Claimed, Parked, Done, Joined };
    struct Piece {
        std::size_t nFile = 0;
        std::int64_t llOrigin = 0;
        std::int64_t llEnd = -1;  // the first byte after it; -1: the file's end
        std::int64_t llPosition = 0;
        State state = State::Missing;
        bool IsSide() const { return llOrigin > 0; }
    };

    // A file of `size` bytes (-1: not known yet) that holds `position` bytes from its start.
    Id AddFile(std::int64_t size, std::int64_t position);
    // A side piece of `file` that an earlier run left from `origin` on, holding `held` bytes; the
    // pieces before it end there.
    Id AddSide(Id file, std::int64_t origin, std::int64_t held);

    const Piece& operator[](Id id) const { return m_pieces[id]; }
    std::size_t Size() const { return m_pieces.size(); }
    Id FileOf(Id id) const { return m_files[m_pieces[id].nFile]; }
    const std::vector<Id>& Sides(Id file) const { return m_sides[m_pieces[file].nFile]; }
    std::int64_t FileSize(Id id) const { return m_sizes[m_pieces[id].nFile]; }
    void SetFileSize(Id id, std::int64_t size) { m_sizes[m_pieces[id].nFile] = size; }
    // The first byte after the piece, as far as known (-1: not known).
    std::int64_t End(Id id) const;
    std::int64_t Left(Id id) const { return End(id) < 0 ? -1 : End(id) - m_pieces[id].llPosition; }

    void SetState(Id id, State state) { m_pieces[id].state = state; }
    void SetPosition(Id id, std::int64_t position) { m_pieces[id].llPosition = position; }
    // The piece ends at `at` from now on; a new side piece takes the rest. Returns the new piece.
    Id Split(Id id, std::int64_t at);
    // A side piece that cannot be had: the piece before it takes its range back. Returns that one.
    Id GiveBack(Id side);
    // The file's own piece takes over its first side piece's bytes and end. True when that piece
    // was whole.
    bool Join(Id file);
    // The file starts again from nothing.
    void Discard(Id file) { m_pieces[file].llPosition = 0; }

    // The bytes the files hold now, and the package's size as far as known.
    std::int64_t Held() const;
    std::int64_t Total() const;

private:
    std::vector<Piece> m_pieces;
    std::vector<Id> m_files;               // each file's own piece
    std::vector<std::vector<Id>> m_sides;  // each file's side pieces, by offset
    std::vector<std::int64_t> m_sizes;     // each file's size as far as known
};
