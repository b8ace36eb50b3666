#include "FaultServer.h"

#include "PortProbe.h"
#include "RequestHead.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sstream>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kPollMs = 50;  // how often blocked loops look at the stop flag
constexpr size_t kChunk = 16 * 1024;
// Checked before each read, so a head can pass this by at most one read buffer before it is given
// up.
constexpr size_t kMaxHead = 64 * 1024;
constexpr auto kHeadTimeout = std::chrono::seconds(5);

// A scripted status outside this list still gets a complete status line, with a neutral word after
// the number.
const char* Reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

}  // namespace

FaultServer::~FaultServer()
{
    Stop();
}

// Valid only while the server runs, since Stop() sets the port to 0. A path "a" and a path "/a"
// give the same URL.
std::string FaultServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + (path.starts_with('/') ? "" : "/") + path;
}

bool FaultServer::Start()
{
    if (listenFd_ >= 0)
        return true;
    listenFd_ = PortProbe::ListenOnLoopback(port_);
    if (listenFd_ < 0)
        return false;
    // Must come before the thread starts: Stop() leaves the flag set, and the accept loop would
    // end at once.
    stopping_ = false;
    acceptThread_ = std::thread(&FaultServer::AcceptLoop, this);
    return true;
}

// The order matters. The accept thread is joined first, because it alone adds to connections_,
// which has no lock; only then can the list be walked. The listening socket is closed last, when
// nobody polls it any more. A second call, such as the destructor's, finds nothing left to do.
// Scripts and recorded requests are kept.
void FaultServer::Stop()
{
    stopping_ = true;
    if (acceptThread_.joinable())
        acceptThread_.join();
    for (std::thread& connection : connections_)
        connection.join();
    connections_.clear();
    if (listenFd_ >= 0)
        close(listenFd_);
    listenFd_ = -1;
    port_ = 0;
}

void FaultServer::Set(const std::string& path, FaultResponse response)
{
    SetSequence(path, {std::move(response)});
}

// Replaces what the path had, along with its count of answers served. The responses are shared and
// constant, so a connection still sending an old one keeps it alive without holding the lock.
void FaultServer::SetSequence(const std::string& path, std::vector<FaultResponse> responses)
{
    Script script;
    for (FaultResponse& response : responses)
        script.responses.push_back(std::make_shared<const FaultResponse>(std::move(response)));
    std::lock_guard lock(mutex_);
    scripts_[path] = std::move(script);
}

std::vector<RecordedRequest> FaultServer::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void FaultServer::ClearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

std::shared_ptr<const FaultResponse> FaultServer::Lookup(const std::string& target)
{
    std::lock_guard lock(mutex_);
    // The full target goes first, so a script can be set for one particular query. Failing that,
    // "/a?x=1" is looked up as "/a".
    auto found = scripts_.find(target);
    if (found == scripts_.end())
        found = scripts_.find(target.substr(0, target.find('?')));
    if (found != scripts_.end() && !found->second.responses.empty()) {
        Script& script = found->second;
        // Each request takes the next answer and the last one repeats: with three answers the
        // indexes run 0, 1, 2, 2. An empty sequence is left out above, as size() - 1 would wrap
        // round; it gets the 404 like an unknown path.
        const std::size_t index = std::min(script.served++, script.responses.size() - 1);
        return script.responses[index];
    }
    FaultResponse missing;
    missing.status = 404;
    missing.body = "not found\n";
    return std::make_shared<const FaultResponse>(std::move(missing));
}

void FaultServer::AcceptLoop()
{
    while (!stopping_) {
        pollfd ready{listenFd_, POLLIN, 0};
        if (poll(&ready, 1, kPollMs) <= 0)
            continue;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        // Set before the connection's thread starts, so the size holds from the first byte sent.
        if (const int size = sendBuffer_; fd >= 0 && size > 0)
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        if (fd >= 0)
            connections_.emplace_back(&FaultServer::Serve, this, fd);
    }
}

// True means the system took all the bytes, not that the client has read them. It gives false on a
// stop or a broken connection.
bool FaultServer::SendAll(int fd, const char* data, size_t size) const
{
    while (size > 0) {
        if (stopping_)
            return false;
        pollfd ready{fd, POLLOUT, 0};
        if (poll(&ready, 1, kPollMs) <= 0)
            continue;
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could
        // end the whole test program. MSG_DONTWAIT keeps a full buffer from blocking past the stop
        // flag, so a send may be partial and the loop goes on from there.
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (sent > 0) {
            data += sent;
            size -= static_cast<size_t>(sent);
        }
    }
    return true;
}

// Keeps a stalled connection open without sending more. Whatever the client still sends is read
// and dropped, since only a read can show that it has hung up.
void FaultServer::WaitForHangUp(int fd) const
{
    char scratch[4096];
    while (!stopping_) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, kPollMs) <= 0)
            continue;
        const ssize_t got = recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            return;
    }
}

bool FaultServer::ReadRequest(int fd, RequestHead& request) const
{
    std::string head;
    char buffer[4096];
    // One deadline for the whole head, so a client that sends a byte now and then does not extend
    // it.
    const auto deadline = std::chrono::steady_clock::now() + kHeadTimeout;
    size_t headEnd = std::string::npos;
    while ((headEnd = head.find("\r\n\r\n")) == std::string::npos) {
        if (stopping_ || head.size() > kMaxHead || std::chrono::steady_clock::now() > deadline)
            return false;
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, kPollMs) <= 0)
            continue;
        const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            return false;
        if (got > 0)
            head.append(buffer, static_cast<size_t>(got));
    }
    // Cuts the blank line and anything read after it, then the carriage returns, so the parser
    // gets lines parted by '\n' alone.
    head.erase(headEnd);
    std::erase(head, '\r');
    return ParseRequestHead(head, request);
}

void FaultServer::Serve(int fd)
{
    ++serving_;
    // Counted against the limit and in the most at once until the client can see the answer end.
    const int atOnce = ++held_;
    int most = mostAtOnce_;
    // Raises the maximum without a lock. A failed exchange reloads `most`, so the loop ends as
    // soon as another thread has stored a value at least as high.
    while (atOnce > most && !mostAtOnce_.compare_exchange_weak(most, atOnce)) {
    }
    bool held = true;
    RequestHead request;
    if (ReadRequest(fd, request)) {
        {
            std::lock_guard lock(mutex_);
            // Recorded before the limit is checked, so requests turned away with 503 are in the
            // list too.
            requests_.push_back({request.method, request.target, request.range});
        }
        const int limit = connectionLimit_;
        // atOnce includes this connection: with a limit of 2, the third one held at the same time
        // is refused. A limit of 0 means none.
        if (limit > 0 && atOnce > limit) {
            ++limitRefusals_;
            static constexpr char kBusy[] =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            Release(held);
            SendAll(fd, kBusy, sizeof kBusy - 1);
        } else {
            Respond(fd, request, held);
        }
    }
    // Does nothing if the count was dropped earlier. It covers the ways out that did not, and
    // comes before the close, which is where such a client sees the end.
    Release(held);
    --serving_;
    close(fd);
}

// A client that has a whole answer may open its next connection at once, before this thread
// runs again: the count is dropped before the last byte goes out, so it never meets a stale one.
void FaultServer::Release(bool& held)
{
    // The flag belongs to one connection and lets its count be dropped once only, however often
    // this is called.
    if (held)
        --held_;
    held = false;
}

void FaultServer::Respond(int fd, const RequestHead& request, bool& held)
{
    const std::shared_ptr<const FaultResponse> script = Lookup(request.target);
    const FaultResponse& response = *script;
    // Nothing is sent, and Serve() closes the connection. The look-up has already used one answer
    // of the sequence.
    if (response.closeBeforeHeaders)
        return;
    if (response.refuseHead && request.method == "HEAD") {
        static constexpr char kNotAllowed[] =
            "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        Release(held);
        SendAll(fd, kNotAllowed, sizeof kNotAllowed - 1);
        return;
    }
    const long long size = static_cast<long long>(response.body.size());
    int status = response.status;
    long long from = 0, to = size - 1;
    std::string contentRange;
    const bool refused =
        response.refuseRanges || (response.refuseLaterRanges && !request.range.starts_with("bytes=0-"));
    if (refused && status == 200 && !request.range.empty()) {
        status = 416;
        // An end one below the start makes the length to - from + 1 zero, so a 416 goes out with
        // an empty body.
        from = 0, to = -1;
        contentRange = "bytes */" + std::to_string(size);
    } else if (response.honourRange && status == 200 && !request.range.empty()) {
        switch (FitRange(request.range, size, from, to)) {
        case RangeFit::Satisfiable:
            // With from 4 and to 9 in a body of 10 bytes, the header says "bytes 4-9/10" and 6
            // bytes are sent.
            status = 206;
            contentRange =
                "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" + std::to_string(size);
            break;
        case RangeFit::Unsatisfiable:
            status = 416;
            from = 0, to = -1;
            contentRange = "bytes */" + std::to_string(size);
            break;
        case RangeFit::Ignored:
            break;
        }
    }
    const std::string_view body =
        std::string_view(response.body)
            .substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from + 1));

    std::ostringstream out;
    out << "HTTP/1.1 " << status << ' ' << Reason(status) << "\r\n";
    // A scripted length replaces the real one, so the two can disagree on purpose. A HEAD answer
    // announces the length of the body it leaves out.
    if (response.announceLength)
        out << "Content-Length: "
            << (response.announcedLength >= 0 ? response.announcedLength
                                              : static_cast<long long>(body.size()))
            << "\r\n";
    if (!contentRange.empty())
        out << "Content-Range: " << contentRange << "\r\n";
    for (const auto& [name, value] : response.headers)
        out << name << ": " << value << "\r\n";
    out << "Connection: close\r\n\r\n";
    const std::string headers = out.str();

    // Bytes of the selected range to send. A negative cut is unset and the smaller one wins: for
    // 100 bytes, a drop after 60 and a stall after 40, it is 40.
    long long limit = request.method == "HEAD" ? 0 : static_cast<long long>(body.size());
    for (long long cut : {response.dropAfter, response.stallAfter})
        if (cut >= 0)
            limit = std::min(limit, cut);
    // Otherwise the client sees the end only at the close.
    const bool endsWithItsLastByte =
        response.announceLength && response.announcedLength < 0 &&
        (request.method == "HEAD" || limit == static_cast<long long>(body.size()));
    // No body follows, so the headers hold the answer's last byte and the count must drop before
    // them.
    if (endsWithItsLastByte && limit == 0)
        Release(held);
    bool sent = SendAll(fd, headers.data(), headers.size());
    // Only 200 and 206 answers with something to send count as bodies under way; the text of a 404
    // does not.
    const bool servesBody = (status == 200 || status == 206) && limit > 0;
    if (servesBody) {
        const int atOnce = ++sendingBodies_;
        int most = mostBodiesAtOnce_;
        while (atOnce > most && !mostBodiesAtOnce_.compare_exchange_weak(most, atOnce)) {
        }
    }
    for (long long offset = 0; sent && offset < limit; offset += static_cast<long long>(kChunk)) {
        const size_t chunk = static_cast<size_t>(std::min<long long>(kChunk, limit - offset));
        if (const long long rate = sharedRate_; rate > 0) {
            // The chunk takes the link's next free moment; the connections take turns on it.
            std::chrono::steady_clock::time_point start;
            {
                // Only the booking is done under the lock; the sleep comes after it, so others can
                // book meanwhile. At 32768 bytes a second a full chunk takes 0.5 s: of two
                // connections arriving together on a free link, one starts now and the other 0.5 s
                // later. Taking the later of the two times means an idle link saves up nothing.
                const std::lock_guard lock(mutex_);
                start = std::max(std::chrono::steady_clock::now(), linkFreeAt_);
                linkFreeAt_ =
                    start + std::chrono::microseconds(static_cast<long long>(chunk) * 1000000 / rate);
            }
            if (!stopping_)
                std::this_thread::sleep_until(start);
        }
        if (endsWithItsLastByte && offset + static_cast<long long>(chunk) == limit)
            Release(held);
        sent = SendAll(fd, body.data() + offset, chunk);
        // Counts whole chunks only; one that broke off midway is left out.
        if (sent)
            bodyBytesSent_ += static_cast<long long>(chunk);
        if (sent && response.chunkPauseMs > 0 && !stopping_)
            std::this_thread::sleep_for(std::chrono::milliseconds(response.chunkPauseMs));
    }
    if (servesBody)
        --sendingBodies_;
    if (sent && response.resetAtDrop && response.dropAfter >= 0) {
        const linger abort{1, 0};  // the close that follows sends a reset
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    // A HEAD answer is complete without a body, so it has nothing to stall.
    if (sent && response.stallAfter >= 0 && request.method != "HEAD")
        WaitForHangUp(fd);
}
