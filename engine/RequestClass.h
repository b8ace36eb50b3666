#pragma once
// What the end of one request means for the run: every request of the engine
// (description, size query, file transfer) is judged by this one function.
#include <curl/curl.h>

enum class RequestClass {
    Ok,
    Stopped,    // the user asked to stop
    Transient,  // may pass: a dropped connection, a stall, a server error
    Busy,       // 503 or 429: may pass, or the host allows fewer connections
    Refused,    // the connection was refused: may pass, or a connection limit
    Missing,    // 404 or 410: this host does not have the file
    Restart,    // 416: the local file is no prefix of the server's copy
    Permanent,  // another attempt would fail the same way
};

// `systemError`: the errno libcurl saw on the connection; a reset is not a refusal.
RequestClass ClassifyRequest(CURLcode result, long httpStatus, bool stopRequested, long systemError = 0);

// A failure that may pass by itself is tried again; any other ends the file at once.
bool IsTransientFailure(CURLcode result, long httpStatus);
