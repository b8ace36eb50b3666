/*
 * Opens IPv4 TCP sockets on the loopback address, to find ports for test servers and to see
 * whether one is answering. Binding to port 0 lets the system choose, and getsockname reads the
 * choice back. Descriptors returned by ListenOnLoopback and Connect belong to the caller, who must
 * close them.
 */
#include "PortProbe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace PortProbe {

namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

}  // namespace

int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr = Loopback(0);
    socklen_t length = sizeof addr;
    // Stays 0 unless both calls below succeed, so either failure gives the documented result.
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

int ListenOnLoopback(int& port)
{
    // Close-on-exec keeps a program started by the test from inheriting the socket and holding the
    // port open.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr = Loopback(0);
    socklen_t length = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

int Connect(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in addr = Loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool Accepts(int port)
{
    // The probe is a real connection, so the server sees a client that connects and leaves without
    // sending anything.
    const int fd = Connect(port);
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

}  // namespace PortProbe
