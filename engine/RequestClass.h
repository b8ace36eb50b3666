#pragma once
// What the end of one request means for the run: every request of the engine
// (description, size query, file transfer) is judged by this one function.
#include <curl/curl.h>

#include "AttemptEnd.h"

// What libcurl's end of a request means (Complete for success), from its result, the HTTP status
// and `systemError`, the errno libcurl saw on the connection: a reset is not a refusal.
AttemptEnd ClassifyRequest(CURLcode result, long httpStatus, bool stopRequested, long systemError = 0);

// A failure that may pass by itself is tried again; any other ends the file at once.
bool IsTransientFailure(CURLcode result, long httpStatus);
