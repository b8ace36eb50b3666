/*
 * Runs one table of addresses through IsLocalNetworkAddress and LocalNetworkFilter and expects the
 * same verdict from both.
 */
#include "LocalNetwork.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalNetworkTest, OnlyPrivateLinkLocalAndLoopbackAddressesPass)
{
    struct Case {
        const char* address;
        bool local;
    } const cases[] = {
        {"10.0.0.1", true},         {"10.255.255.255", true},   {"172.16.0.1", true},
        {"172.31.255.254", true},   {"192.168.1.20", true},     {"169.254.7.7", true},
        {"127.0.0.1", true},        {"127.8.9.10", true},       {"::1", true},
        {"fe80::1", true},          {"febf::1", true},          {"fd12:3456::1", true},
        {"fc00::1", true},          {"9.255.255.255", false},   {"11.0.0.0", false},
        {"172.15.255.255", false},  {"172.32.0.0", false},      {"192.167.255.255", false},
        {"192.169.0.0", false},     {"169.253.255.255", false}, {"100.64.0.1", false},
        {"8.8.8.8", false},         {"203.0.113.7", false},     {"0.0.0.0", false},
        {"255.255.255.255", false}, {"224.0.0.1", false},       {"2001:db8::1", false},
        {"::ffff:10.0.0.1", false}, {"fec0::1", false},         {"::", false},
        {"ff02::1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(IsLocalNetworkAddress(libtorrent::make_address(c.address)), c.local);
        // access() returns the filter's flags for the address; 0 means not blocked, so it must be
        // 0 exactly where the row says local.
        EXPECT_EQ(LocalNetworkFilter().access(libtorrent::make_address(c.address)) == 0, c.local);
    }
}

}  // namespace
