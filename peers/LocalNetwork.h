#pragma once
// Which addresses belong to the local network: the only ones peers are reached at or accepted
// from, so what is shared never crosses the line out.
#include <libtorrent/address.hpp>
#include <libtorrent/ip_filter.hpp>

// Private (10/8, 172.16/12, 192.168/16, fc00::/7), link-local (169.254/16, fe80::/10) and
// loopback (127/8, ::1) addresses.
bool IsLocalNetworkAddress(const libtorrent::address& address);

// An IP filter that blocks every address but the ones above, in both directions.
libtorrent::ip_filter LocalNetworkFilter();
