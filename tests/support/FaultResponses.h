#pragma once
// The answers the fault tests script, built in one place.
#include <string>
#include <utility>
#include <vector>

#include "FaultServer.h"

// The body with a length, as any server sends it.
inline FaultResponse Body(const std::string& body)
{
    FaultResponse response;
    response.body = body;
    return response;
}

// The body, continued from a requested byte the way a real server does.
inline FaultResponse Whole(const std::string& body)
{
    FaultResponse response = Body(body);
    response.honourRange = true;
    return response;
}

// Every response closes the connection after `bytes` body bytes.
inline FaultResponse CutAfter(const std::string& body, long long bytes)
{
    FaultResponse response = Whole(body);
    response.dropAfter = bytes;
    return response;
}

inline FaultResponse Status(int status, std::vector<std::pair<std::string, std::string>> headers = {})
{
    FaultResponse response;
    response.status = status;
    response.headers = std::move(headers);
    return response;
}

inline FaultResponse ClosedBeforeHeaders()
{
    FaultResponse response;
    response.closeBeforeHeaders = true;
    return response;
}
