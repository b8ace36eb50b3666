/*
 * Runs a real nginx as a child process for tests and turns its access log into records. Start
 * makes a temp folder, then repeats choosing a port, writing the config and launching until the
 * port accepts; Stop ends the process and deletes the folder, logs included. Log readers first
 * send a marker request and wait for its line, which puts the lines of requests answered earlier
 * in the file before it is parsed or truncated. The process id and the folder name are the shared
 * state: a positive pid_ means a child not yet reaped.
 */
#include "NginxServer.h"

#include "PortProbe.h"
#include "TestFiles.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string_view>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kNginx = "/usr/sbin/nginx";
// Another process can take the port between the probe and nginx's own bind, so a failed launch is
// retried with a newly chosen port.
constexpr int kLaunchAttempts = 5;
constexpr std::string_view kMarkerPrefix = "/.access-log-marker-";

// Reaps the child if it has exited; true while it still runs.
bool StillRunning(pid_t pid)
{
    // waitpid returns 0 only while the child runs. Once this function has returned false the pid
    // may be reused by the system, so callers must stop using it for signals.
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

// Asks for `target` and reads the answer until the server closes, at most 5 s.
void RequestOnce(int port, const std::string& target)
{
    const int fd = PortProbe::Connect(port);
    if (fd < 0)
        return;
    // With HTTP/1.0 and no keep-alive header the server closes after its answer, and that close is
    // what ends the read loop below.
    const std::string request = "GET " + target + " HTTP/1.0\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        char buffer[4096];
        pollfd ready{fd, POLLIN, 0};
        // Polling in 100 ms slices lets the deadline be checked even when no data arrives.
        while (Clock::now() < deadline)
            if (poll(&ready, 1, 100) > 0 && recv(fd, buffer, sizeof buffer, 0) <= 0)
                break;
    }
    close(fd);
}

}  // namespace

// The root is made absolute because nginx would resolve a relative one against the -p prefix,
// which is the temp folder, not the test's working directory.
NginxServer::NginxServer(std::string root, std::string extraServerConfig)
    : root_(std::filesystem::absolute(root).string()),
      extraServerConfig_(std::move(extraServerConfig))
{}

NginxServer::~NginxServer()
{
    Stop();
}

std::string NginxServer::HostPort() const
{
    return "127.0.0.1:" + std::to_string(port_);
}

std::string NginxServer::Url(const std::string& path) const
{
    return "http://" + HostPort() + (path.starts_with('/') ? "" : "/") + path;
}

// Opening the file truncates it, so each launch attempt replaces the previous port. "daemon off"
// keeps the spawned process as the master, so pid_ stays valid for signals. Under root the worker
// must stay root as well, or it would switch to an unprivileged account that may be unable to read
// the served files. The temp paths point into dir_ so that an ordinary user can run nginx without
// write access to system folders.
bool NginxServer::WriteConfig(int port) const
{
    std::ofstream conf(dir_ + "/nginx.conf");
    // Tabs separate the fields; nginx escapes control characters inside values.
    conf << (geteuid() == 0 ? "user root;\n" : "")
         << "daemon off;\n"
            "worker_processes 1;\n"
            "pid "
         << dir_
         << "/nginx.pid;\n"
            "error_log "
         << dir_
         << "/error.log info;\n"
            "events { worker_connections 64; }\n"
            "http {\n"
            "  default_type application/octet-stream;\n"
            "  log_format testlog "
            "'$request_method\\t$request_uri\\t$status\\t$body_bytes_sent\\t$http_range\\t$connection\\t$"
            "msec\\t"
            "$request_time';\n"
            "  access_log "
         << dir_
         << "/access.log testlog;\n"
            "  client_body_temp_path "
         << dir_
         << "/client_body;\n"
            "  proxy_temp_path "
         << dir_
         << "/proxy;\n"
            "  fastcgi_temp_path "
         << dir_
         << "/fastcgi;\n"
            "  uwsgi_temp_path "
         << dir_
         << "/uwsgi;\n"
            "  scgi_temp_path "
         << dir_
         << "/scgi;\n"
            "  sendfile on;\n"
         << (connectionLimit_ > 0 ? "  limit_conn_zone $binary_remote_addr zone=perclient:1m;\n" : "")
         << "  server {\n"
            "    listen 127.0.0.1:"
         << port
         << ";\n"
            "    root "
         << root_ << ";\n"
         << (rateLimit_.empty() ? "" : "    limit_rate " + rateLimit_ + ";\n")
         << (connectionLimit_ > 0 ? "    limit_conn perclient " + std::to_string(connectionLimit_) +
                                        ";\n    limit_conn_status 503;\n"
                                  : "")
         << extraServerConfig_
         << "\n"
            "  }\n"
            "}\n";
    return conf.good();
}

// Returns true once the port accepts. After false, pid_ is -1 if the child is gone, but still set
// if it ran for 5 s without listening; Start relies on that to know whether there is something to
// kill.
bool NginxServer::Launch()
{
    const std::string conf = dir_ + "/nginx.conf";
    const std::string errorLog = dir_ + "/error.log";
    const std::string output = dir_ + "/output.log";
    const char* argv[] = {kNginx, "-c", conf.c_str(), "-p", dir_.c_str(), "-e", errorLog.c_str(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    // O_APPEND keeps the output of earlier attempts, which Start prints if all of them fail.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    // File actions run in the order they were added, so stdout already points to the log when
    // stderr is copied from it.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_init(&attr);
    // Own process group: master and worker can be killed together by the master's PID.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 means the child's own pid becomes the group id, which is what makes kill(-pid_)
    // reach the worker too.
    posix_spawnattr_setpgroup(&attr, 0);
    const int rc = posix_spawn(&pid_, kNginx, &actions, &attr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        pid_ = -1;
        return false;
    }

    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        if (!StillRunning(pid_)) {  // typically the port was taken meanwhile
            pid_ = -1;
            return false;
        }
        // Tested after the liveness check, because a foreign process holding the port would accept
        // connections as well.
        if (PortProbe::Accepts(port_))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool NginxServer::Start()
{
    // A second call while running keeps the same process, port and folder, so changed limits have
    // no effect until a Stop and a new Start.
    if (pid_ > 0)
        return true;
    dir_ = MakeTempFolder("nginx-test");
    if (dir_.empty())
        return false;
    for (int attempt = 0; attempt < kLaunchAttempts; ++attempt) {
        port_ = PortProbe::FreePort();
        if (port_ > 0 && WriteConfig(port_) && Launch())
            return true;
        if (pid_ > 0) {  // running but never listened
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    // Must come before Stop, which deletes the folder holding both logs.
    std::fprintf(stderr, "nginx did not start:\n%s%s", ReadFile(dir_ + "/output.log").c_str(),
                 ReadFile(dir_ + "/error.log").c_str());
    Stop();
    return false;
}

// Can be called repeatedly or without a Start, since each part checks whether there is anything to
// undo. The process is ended before its folder is removed, so nginx is not still writing there.
void NginxServer::Stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);  // the master stops its worker before it exits
        const auto deadline = Clock::now() + std::chrono::seconds(3);
        bool running = StillRunning(pid_);
        while (running && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            running = StillRunning(pid_);
        }
        if (running) {  // unreaped, so the group id is still ours
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        dir_.clear();
    }
    port_ = 0;
}

// Merges each connection's requests into one span, then sweeps over the span ends. Requests at
// 10.0-10.2 and 10.5-10.9 on one connection give the span 10.0-10.9, so the idle gap counts as
// open. If another connection spans 10.9-11.0, the changes sort as +1, -1, +1, -1 and the result
// is 1. No entries give 0.
int MostConnectionsAtOnce(const std::vector<AccessLogEntry>& entries)
{
    std::map<long long, std::pair<double, double>> open;  // by connection: first start, last end
    for (const AccessLogEntry& entry : entries) {
        // The log holds only the end time and the duration, so the start has to be derived.
        const double start = entry.dEnd - entry.dSeconds;
        const auto [at, added] = open.emplace(entry.connection, std::make_pair(start, entry.dEnd));
        if (!added)
            at->second = {std::min(at->second.first, start), std::max(at->second.second, entry.dEnd)};
    }
    std::vector<std::pair<double, int>> changes;  // an end before a start at the same moment
    for (const auto& [connection, span] : open) {
        changes.emplace_back(span.first, 1);
        changes.emplace_back(span.second, -1);
    }
    std::sort(changes.begin(), changes.end());
    int now = 0, most = 0;
    for (const auto& change : changes)
        most = std::max(most, now += change.second);
    return most;
}

std::vector<AccessLogEntry> NginxServer::ReadAccessLog() const
{
    std::vector<AccessLogEntry> entries;
    std::string text = ReadFile(dir_ + "/access.log");
    // Without any newline find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // dropped.
    text.erase(text.find_last_of('\n') + 1);  // drop a line still being written
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        AccessLogEntry entry;
        std::string status, bytes, connection, end, seconds;
        // A line with fewer than eight fields is skipped instead of yielding a half-filled entry.
        // The order must match log_format in WriteConfig.
        if (!std::getline(fields, entry.method, '\t') || !std::getline(fields, entry.uri, '\t') ||
            !std::getline(fields, status, '\t') || !std::getline(fields, bytes, '\t') ||
            !std::getline(fields, entry.range, '\t') || !std::getline(fields, connection, '\t') ||
            !std::getline(fields, end, '\t') || !std::getline(fields, seconds))
            continue;
        entry.status = std::atoi(status.c_str());
        entry.bodyBytes = std::atoll(bytes.c_str());
        entry.connection = std::atoll(connection.c_str());
        entry.dEnd = std::atof(end.c_str());
        entry.dSeconds = std::atof(seconds.c_str());
        // nginx logs "-" for a header that was not sent.
        if (entry.range == "-")
            entry.range.clear();
        if (!entry.uri.starts_with(kMarkerPrefix))
            entries.push_back(std::move(entry));
    }
    return entries;
}

// Gives up silently after 5 s, so callers go on with whatever has been logged by then.
void NginxServer::WaitForLoggedMarker() const
{
    if (pid_ <= 0)
        return;
    // The single worker finishes requests one at a time and logs each as it finishes, so
    // the marker's entry comes after those of every request answered before it.
    const std::string marker = std::string(kMarkerPrefix) + std::to_string(++markers_);
    RequestOnce(port_, marker);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // The tabs on both sides make the match exact: marker 1 is not found inside marker 10. The
    // counter keeps rising, so a marker from an earlier call cannot satisfy this wait.
    while (ReadFile(dir_ + "/access.log").find("\t" + marker + "\t") == std::string::npos &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void NginxServer::ClearAccessLog() const
{
    // Without this wait, the line of a request already answered could be written after the
    // truncation and show up among the new entries.
    WaitForLoggedMarker();
    std::error_code ignored;  // nginx appends, so it goes on writing at the new end
    std::filesystem::resize_file(dir_ + "/access.log", 0, ignored);
}

std::vector<AccessLogEntry> NginxServer::AccessLog(size_t atLeast) const
{
    WaitForLoggedMarker();
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    std::vector<AccessLogEntry> entries = ReadAccessLog();
    // With atLeast 0 the loop is skipped. On timeout the shorter list is returned, so a caller
    // that needs the full count must check the size.
    while (entries.size() < atLeast && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        entries = ReadAccessLog();
    }
    return entries;
}
