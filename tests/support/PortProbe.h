#pragma once

// Loopback port helpers for the test servers.
namespace PortProbe {

// A port that was free a moment ago (bound to 0 and released); 0 on failure.
int FreePort();

// A listening socket on 127.0.0.1 at a port the system picks; -1 on failure.
int ListenOnLoopback(int& port);

// A socket connected to 127.0.0.1:port; -1 when nothing accepts there.
int Connect(int port);

// True when something accepts TCP connections on 127.0.0.1:port.
bool Accepts(int port);

}  // namespace PortProbe
