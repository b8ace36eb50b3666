// fault-server FILE URL_PATH CUT_AFTER_BYTES
// Serves FILE at URL_PATH on 127.0.0.1 with byte ranges and cuts every
// response after CUT_AFTER_BYTES body bytes, for benchmarks of flaky links.
// Prints "port N", runs until SIGTERM or SIGINT, then prints "body-bytes N".
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "FaultServer.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: fault-server FILE URL_PATH CUT_AFTER_BYTES\n");
        return 2;
    }
    // Signals are taken by sigwait below, not by the server's threads.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    FaultResponse response;
    response.body.resize(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(response.body.data(), static_cast<std::streamsize>(response.body.size()));
    response.honourRange = true;
    response.dropAfter = std::atoll(argv[3]);
    if (!in || response.body.empty()) {
        std::fprintf(stderr, "fault-server: cannot read %s\n", argv[1]);
        return 1;
    }

    FaultServer server;
    server.Set(argv[2], std::move(response));
    if (!server.Start())
        return 1;
    std::printf("port %d\n", server.Port());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
    std::printf("body-bytes %lld\n", server.BodyBytesSent());
    return 0;
}
