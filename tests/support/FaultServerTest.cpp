/*
 * Checks FaultServer from the client's side: a shared fixture scripts one fault per path on a
 * fresh server, and the tests compare what libcurl reports with the bytes that path should yield.
 * One test runs a table of single fetches, and others look at the request log, at stalls and at
 * the connection limit. Where a connection has to stay open in mid-answer, OpenStalled replaces
 * libcurl with a raw socket and returns only once the stall point has been reached, so the next
 * step needs no sleep.
 */
#include "FaultServer.h"
#include "TestClient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Byte i is 'a' + i % 26, so byte 100 is 'w' (100 % 26 = 22). A slice taken from the wrong offset
// therefore differs from the expected one unless the error is a multiple of 26.
const std::string& Body()
{
    static const std::string body = [] {
        std::string text;
        for (int i = 0; i < 50000; ++i)
            text.push_back(static_cast<char>('a' + i % 26));
        return text;
    }();
    return body;
}

FaultResponse Plain()
{
    FaultResponse response;
    response.body = Body();
    return response;
}

class FaultServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.Start());
        server_.Set("/file", Plain());
        FaultResponse response = Plain();
        response.dropAfter = 20000;  // past the first write chunk
        server_.Set("/drop", response);
        response = Plain();
        // Claims 10000 bytes more than the 50000 in the body, so the client gets the whole body
        // and still reports a partial file.
        response.announcedLength = 60000;
        server_.Set("/longer", response);
        response = Plain();
        response.announceLength = false;
        server_.Set("/nolength", response);
        response = Plain();
        response.honourRange = true;
        server_.Set("/ranged", response);
        response = Plain();
        response.status = 500;
        server_.Set("/error", response);
        response = Plain();
        response.stallAfter = 20000;
        server_.Set("/stall", response);
        server_.Set("/moved", RedirectTo("/file"));
        // Redirects to itself, so the fetch ends only when the client's own redirect limit is hit;
        // the last status it saw is then 302.
        server_.Set("/loop", RedirectTo("/loop"));
    }

    FaultServer server_;
};

TEST_F(FaultServerTest, AnswersEachConfiguredFault)
{
    struct Case {
        const char* path;
        FetchOptions options;
        CURLcode code;
        long status;
        std::string body;
    };
    // The ranges probe both sides of the end of the 50000-byte body: "49990-" yields its last ten
    // bytes, while "50000-" starts one past the last byte and gets 416.
    const Case cases[] = {
        {"/file", {}, CURLE_OK, 200, Body()},
        {"/file", HeadOnly(), CURLE_OK, 200, ""},
        {"/file", Ranged("100-199"), CURLE_OK, 200, Body()},  // range ignored
        {"/absent", {}, CURLE_OK, 404, "not found\n"},
        {"/drop", {}, CURLE_PARTIAL_FILE, 200, Body().substr(0, 20000)},
        {"/longer", {}, CURLE_PARTIAL_FILE, 200, Body()},
        {"/nolength", {}, CURLE_OK, 200, Body()},
        {"/ranged", Ranged("100-199"), CURLE_OK, 206, Body().substr(100, 100)},
        {"/ranged", Ranged("49990-"), CURLE_OK, 206, Body().substr(49990)},
        {"/ranged", Ranged("50000-"), CURLE_OK, 416, ""},
        {"/error", FailingOnError(), CURLE_HTTP_RETURNED_ERROR, 500, ""},
        {"/moved", {}, CURLE_OK, 200, Body()},
        {"/loop", {}, CURLE_TOO_MANY_REDIRECTS, 302, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " range=" + c.options.range);
        const FetchResult result = Fetch(server_.Url(c.path), c.options);
        EXPECT_EQ(result.code, c.code) << curl_easy_strerror(result.code);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.body, c.body);
    }
}

TEST_F(FaultServerTest, RecordsRequestsIncludingRedirectHops)
{
    Fetch(server_.Url("/ranged"), Ranged("5-9"));
    Fetch(server_.Url("/moved?x=1"));
    const std::vector<RecordedRequest> requests = server_.Requests();
    // Asserted rather than expected, because the lines below index the vector. The second fetch
    // adds two entries, the redirect and its target.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/ranged");
    EXPECT_EQ(requests[0].range, "bytes=5-9");
    EXPECT_EQ(requests[1].path, "/moved?x=1");
    EXPECT_EQ(requests[1].range, "");
    EXPECT_EQ(requests[2].path, "/file");

    server_.ClearRequests();
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(FaultServerTest, StallIsSeenByLowSpeedTimeoutAndServerCarriesOn)
{
    const FetchResult stalled = Fetch(server_.Url("/stall"), LowSpeedTimeout(1));
    EXPECT_EQ(stalled.code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(stalled.body, Body().substr(0, 20000));

    // A fetch after the abandoned one shows that the stalled connection did not block the server
    // for other clients.
    const FetchResult next = Fetch(server_.Url("/file"));
    EXPECT_EQ(next.code, CURLE_OK);
    EXPECT_EQ(next.body, Body());
}

// A raw connection that asks for /stall and has read up to the stall: the head and the first
// 20000 body bytes. -1 when that did not come.
int OpenStalled(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request = "GET /stall HTTP/1.1\r\nHost: x\r\n\r\n";
    // A short send counts as failure too, since the server would wait for the rest of the request.
    // MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE that would end the
    // test program.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return -1;
    }
    // Starting at the blank line that ends the headers lets the match ignore how long the head is,
    // and also proves that the body holds exactly these 20000 bytes.
    const std::string expected = "\r\n\r\n" + Body().substr(0, 20000);
    std::string received;
    char buffer[4096];
    pollfd ready{fd, POLLIN, 0};
    for (int reads = 0; reads < 1000 && !received.ends_with(expected) && poll(&ready, 1, 5000) == 1;
         ++reads) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        received.append(buffer, static_cast<size_t>(got));
    }
    // A timeout, an early close and surplus bytes all end up here, so the socket is closed before
    // failure is reported.
    if (!received.ends_with(expected)) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(FaultServerTest, StopEndsStalledConnection)
{
    const int fd = OpenStalled(server_.Port());
    ASSERT_GE(fd, 0);

    server_.Stop();  // must not wait for this client, which never hangs up

    char buffer[4096];
    pollfd ready{fd, POLLIN, 0};
    // A closed connection also makes the socket readable, so poll succeeds here without any data
    // having come.
    ASSERT_EQ(poll(&ready, 1, 5000), 1);
    EXPECT_EQ(recv(fd, buffer, sizeof buffer, 0), 0);  // closed, nothing past the stall point
    close(fd);
}

TEST_F(FaultServerTest, AConnectionCountsAgainstTheLimitUntilItsAnswerIsWhole)
{
    server_.SetConnectionLimit(1);
    // Each request as soon as the answer before it is whole: none meets the count of the one
    // before, however late the server's threads run.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(Fetch(server_.Url("/file")).status, 200) << "request " << i;
    EXPECT_EQ(server_.LimitRefusals(), 0);

    // An answer still coming holds its connection.
    const int fd = OpenStalled(server_.Port());
    ASSERT_GE(fd, 0);
    // The stalled client still holds the single slot, so this second connection is one too many.
    EXPECT_EQ(Fetch(server_.Url("/file")).status, 503);
    EXPECT_EQ(server_.LimitRefusals(), 1);
    close(fd);
}

}  // namespace
