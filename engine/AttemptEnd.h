#pragma once
// What the end of one request means for the run (see RequestClass.h for how it is judged).

enum class AttemptEnd {
    Complete,      // the request succeeded: for a file's piece, the piece is on disk and committed
    RangeDone,     // the range asked for arrived, and the piece has grown since: the next attempt goes on
    SizeKnown,     // only the file's length was asked: the next attempt transfers
    Transient,     // may pass: the connection dropped or was reset, a stall, a server error
    Busy,          // 503 or 429: may pass, or the host allows fewer connections
    Refused,       // the connection was refused: may pass, or a connection limit
    Missing,       // 404 or 410: this host has no such file
    Restart,       // 416: the local file is no prefix of the server's copy: fetch it whole at once
    NoRanges,      // a piece beyond the file's start was answered with the whole file
    Permanent,     // another attempt would fail the same way
    CreateFailed,  // the local file cannot be opened for writing
    WriteFailed,   // the disk refused bytes (full, a size limit)
    Stopped,       // the user asked to stop
};
