#pragma once
// The suites that fetch a package run twice: with the build's number of
// files at once per host, and with one file after another.
#include <gtest/gtest.h>

#include <string>

#include "TransferLimits.h"

inline TransferLimits ConnectionLimit(int perHost)
{
    TransferLimits limits;
    limits.nMaxConnectionsPerHost = perHost;
    return limits;
}

inline auto ConnectionCounts()
{
    return ::testing::Values(TransferLimits::DefaultMaxConnections(), 1);
}

inline std::string ConnectionCountName(const ::testing::TestParamInfo<int>& info)
{
    return info.param == 1 ? "OneAtATime" : "Default" + std::to_string(info.param);
}

// A fixture mix-in: the connection count of the running instance.
class WithConnectionCount : public ::testing::WithParamInterface<int> {
protected:
    static int Connections() { return GetParam(); }
    static bool OneAtATime() { return GetParam() == 1; }
};
