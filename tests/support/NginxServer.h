#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// One line of the server's access log.
struct AccessLogEntry {
    std::string method;
    std::string uri;    // request target as sent, query included
    std::string range;  // Range request header, empty when absent
    int status = 0;
    long long bodyBytes = 0;   // body bytes actually sent
    long long connection = 0;  // nginx's serial number of the connection
    double dEnd = 0.0;         // seconds (since the epoch) when the answer was whole
    double dSeconds = 0.0;     // from the request's first byte to then
};

// The most client connections the entries show open at once: a connection is open from the
// start of its first logged request to the end of its last.
int MostConnectionsAtOnce(const std::vector<AccessLogEntry>& entries);

// A real nginx on 127.0.0.1 with its own config, logs and temp files in a fresh folder under
// /tmp. Serves `root` with range support; `extraServerConfig` is pasted into the server block.
class NginxServer {
public:
    explicit NginxServer(std::string root, std::string extraServerConfig = "");
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Before Start: each response sent at most `rate` (nginx's limit_rate, e.g. "1m"),
    // and at most `perClient` connections at once from one address (more get 503).
    void SetRateLimit(std::string rate) { rateLimit_ = std::move(rate); }
    void SetConnectionLimit(int perClient) { connectionLimit_ = perClient; }

    bool Start();  // true once the port accepts connections
    void Stop();   // stops the process it started and removes its folder

    int Port() const { return port_; }
    std::string HostPort() const;                    // "127.0.0.1:PORT"
    std::string Url(const std::string& path) const;  // "http://127.0.0.1:PORT/path"
    const std::string& Dir() const { return dir_; }  // config, logs and temp files

    // Every request answered before the call, in the order the server finished them: nginx
    // logs a request just after its last byte has gone out, so this first waits (up to 5 s)
    // for a marker request sent now to be logged behind them; marker entries are left out.
    // With atLeast > 0 it also waits up to 2 s for that many entries (requests still running).
    std::vector<AccessLogEntry> AccessLog(size_t atLeast = 0) const;
    // Forgets the entries so far, those of requests answered before the call included.
    void ClearAccessLog() const;

private:
    bool WriteConfig(int port) const;
    bool Launch();
    std::vector<AccessLogEntry> ReadAccessLog() const;
    void WaitForLoggedMarker() const;

    std::string root_;
    std::string extraServerConfig_;
    std::string rateLimit_;
    int connectionLimit_ = 0;
    std::string dir_;
    pid_t pid_ = -1;
    int port_ = 0;
    mutable int markers_ = 0;
};
