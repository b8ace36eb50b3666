#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct RequestHead;

// What FaultServer answers for one path.
struct FaultResponse {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool announceLength = true;       // false: no Content-Length, the close ends the body
    long long announcedLength = -1;   // >= 0: Content-Length to claim instead of the real one
    long long dropAfter = -1;         // >= 0: close the connection after this many body bytes
    long long stallAfter = -1;        // >= 0: send this many body bytes, then nothing until the
                                      // client hangs up or Stop()
    bool honourRange = false;         // answer "Range: bytes=..." with 206 / 416 (status 200 only)
    bool closeBeforeHeaders = false;  // read the request, then close without a word
    int chunkPauseMs = 0;             // > 0: a pause after every 16 KiB of body, for a slow link
    bool resetAtDrop = false;         // the close after dropAfter is a reset (RST), as a crashed peer's
    bool refuseHead = false;          // HEAD is answered 405, as by a host that only serves GET
    bool refuseRanges = false;        // any "Range" is answered 416; without one the whole file
    bool refuseLaterRanges = false;   // a "Range" that does not start at byte 0 is answered 416
};

// A 302 answer that sends the client to `location`.
inline FaultResponse RedirectTo(const std::string& location)
{
    FaultResponse response;
    response.status = 302;
    response.headers = {{"Location", location}};
    return response;
}

struct RecordedRequest {
    std::string method;
    std::string path;   // request target as sent
    std::string range;  // Range header, empty when absent
};

// A small HTTP/1.1 server on 127.0.0.1 for the faults a real server does not make. Every
// response carries "Connection: close"; each connection gets its own thread.
class FaultServer {
public:
    FaultServer() = default;
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    bool Start();
    void Stop();  // returns promptly even while a connection is stalled

    int Port() const { return port_; }
    std::string Url(const std::string& path) const;

    void Set(const std::string& path, FaultResponse response);  // unknown paths get 404
    // The n-th request for `path` gets the n-th response; the last one repeats.
    void SetSequence(const std::string& path, std::vector<FaultResponse> responses);
    std::vector<RecordedRequest> Requests() const;
    void ClearRequests();
    // More than `perClient` connections at once are answered 503 (0: no limit), the way a host
    // that allows each client a few connections does. A connection counts until its client has
    // the whole answer, however late this server's threads run.
    void SetConnectionLimit(int perClient) { connectionLimit_ = perClient; }
    // Requests answered 503 for that reason so far, and the most served at once.
    int LimitRefusals() const { return limitRefusals_; }
    int MostAtOnce() const { return mostAtOnce_; }
    // Connections open now.
    int OpenConnections() const { return serving_; }
    // The most bodies of 200 or 206 answers that were being sent at once.
    int MostBodiesAtOnce() const { return mostBodiesAtOnce_; }
    // Every response's body goes through one link of this many bytes a second (0: no such link),
    // the way a line that is full already shares itself among more connections.
    void SetSharedRate(long long bytesPerSecond) { sharedRate_ = bytesPerSecond; }
    // Each connection's send buffer in bytes (0: the kernel's, which grows to megabytes), so
    // that the bytes sent are close to the bytes the client has taken.
    void SetSendBuffer(int bytes) { sendBuffer_ = bytes; }
    // Body bytes sent so far, over all responses.
    long long BodyBytesSent() const { return bodyBytesSent_; }

private:
    void AcceptLoop();
    void Serve(int fd);
    bool ReadRequest(int fd, RequestHead& request) const;
    void Respond(int fd, const RequestHead& request, bool& held);
    void Release(bool& held);
    bool SendAll(int fd, const char* data, size_t size) const;
    void WaitForHangUp(int fd) const;
    std::shared_ptr<const FaultResponse> Lookup(const std::string& target);

    struct Script {
        std::vector<std::shared_ptr<const FaultResponse>> responses;
        std::size_t served = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Script> scripts_;
    std::atomic<long long> bodyBytesSent_{0};
    std::atomic<int> connectionLimit_{0};
    std::atomic<long long> sharedRate_{0};
    std::atomic<int> sendBuffer_{0};
    std::chrono::steady_clock::time_point linkFreeAt_;  // under mutex_
    std::atomic<int> serving_{0};
    std::atomic<int> held_{0};  // connections whose client has not had the whole answer yet
    std::atomic<int> limitRefusals_{0};
    std::atomic<int> mostAtOnce_{0};
    std::atomic<int> sendingBodies_{0};
    std::atomic<int> mostBodiesAtOnce_{0};
    std::vector<RecordedRequest> requests_;
    std::vector<std::thread> connections_;  // only touched by the accept thread and Stop()
    std::thread acceptThread_;
    std::atomic<bool> stopping_{false};
    int listenFd_ = -1;
    int port_ = 0;
};
