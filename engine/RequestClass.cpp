/*
 * Sorts the end of a request into an AttemptEnd in a fixed order: success first, then a stop, then
 * libcurl's result, and the HTTP status only where libcurl reports an HTTP error.
 * IsTransientFailure reduces the same sorting to a yes or no.
 */
#include "RequestClass.h"

#include <cerrno>

AttemptEnd ClassifyRequest(CURLcode result, long httpStatus, bool stopRequested, long systemError)
{
    // Checked before the stop, so a request that finished while a stop came in still counts as
    // complete.
    if (result == CURLE_OK)
        return AttemptEnd::Complete;
    if (stopRequested)
        return AttemptEnd::Stopped;
    switch (result) {
    case CURLE_COULDNT_CONNECT:
        return AttemptEnd::Refused;
    case CURLE_RECV_ERROR:  // a reset or a cut: the transfer failed, the host did not refuse it
    case CURLE_SEND_ERROR:
        return systemError == ECONNREFUSED ? AttemptEnd::Refused : AttemptEnd::Transient;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_OPERATION_TIMEDOUT:  // connect time-out or the stall rule
    case CURLE_PARTIAL_FILE:        // closed before the announced end
    case CURLE_GOT_NOTHING:         // closed before the headers
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return AttemptEnd::Transient;
    case CURLE_HTTP_RETURNED_ERROR:
        switch (httpStatus) {
        case 429:
        case 503:
            return AttemptEnd::Busy;
        case 408:
        case 500:
        case 502:
        case 504:
            return AttemptEnd::Transient;
        case 404:
        case 410:
            return AttemptEnd::Missing;
        case 416:
            return AttemptEnd::Restart;
        default:
            return AttemptEnd::Permanent;
        }
    default:
        return AttemptEnd::Permanent;
    }
}

bool IsTransientFailure(CURLcode result, long httpStatus)
{
    // No errno is passed, so a refusal seen while receiving comes out as Transient here; the
    // answer is true either way.
    const AttemptEnd kind = ClassifyRequest(result, httpStatus, false);
    return kind == AttemptEnd::Transient || kind == AttemptEnd::Busy || kind == AttemptEnd::Refused;
}
