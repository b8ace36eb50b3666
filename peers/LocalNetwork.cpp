/*
 * Builds one libtorrent filter from a table of address ranges and answers single lookups from the
 * same rules, so the filter and the check cannot disagree.
 */
#include "LocalNetwork.h"

#include <array>

namespace lt = libtorrent;

namespace {
struct AddressRange {
    const char* first;
    const char* last;
};

// Both ends are inclusive. A /12 fixes the upper four bits of the second byte, so 172.16 runs to
// 172.31.
constexpr std::array kLocalRanges = {
    AddressRange{"10.0.0.0", "10.255.255.255"},
    AddressRange{"172.16.0.0", "172.31.255.255"},
    AddressRange{"192.168.0.0", "192.168.255.255"},
    AddressRange{"169.254.0.0", "169.254.255.255"},
    AddressRange{"127.0.0.0", "127.255.255.255"},
    AddressRange{"fc00::", "fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
    AddressRange{"fe80::", "febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
    AddressRange{"::1", "::1"},
};
}  // namespace

lt::ip_filter LocalNetworkFilter()
{
    lt::ip_filter filter;
    // Block everything first: a later rule overrides earlier ones where they overlap, so the local
    // ranges must follow.
    filter.add_rule(lt::make_address("0.0.0.0"), lt::make_address("255.255.255.255"), lt::ip_filter::blocked);
    filter.add_rule(lt::make_address("::"), lt::make_address("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"),
                    lt::ip_filter::blocked);
    for (const AddressRange& range : kLocalRanges)
        filter.add_rule(lt::make_address(range.first), lt::make_address(range.last), 0);
    return filter;
}

bool IsLocalNetworkAddress(const lt::address& address)
{
    // Built once, on the first call.
    static const lt::ip_filter filter = LocalNetworkFilter();
    return filter.access(address) == 0;
}
