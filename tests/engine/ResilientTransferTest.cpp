// One file over a link that fails in the ways real networks do: the transfer
// carries on by itself, continues from the last byte received and never
// fetches a byte twice.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "FaultResponses.h"
#include "FaultServerJob.h"
#include "HttpSession.h"
#include "PortProbe.h"
#include "RequestClass.h"
#include "StatusText.h"
#include "StringTable.h"

namespace {

class ResilientTransferTest : public FaultServerJobTest {
protected:
    // The length fixes the request counts below: cuts after 100000 bytes need three requests, and
    // cuts after 120000 bytes need three as well (120000 + 120000 + 60000).
    const std::string m_strBody = RandomBytes(300000, 11);
};

TEST_F(ResilientTransferTest, TransientFailuresAreRiddenOutAndNothingIsFetchedTwice)
{
    const long long size = static_cast<long long>(m_strBody.size());
    FaultResponse ignoresRanges = CutAfter(m_strBody, 100000);
    ignoresRanges.honourRange = false;
    struct Case {
        const char* name;
        std::vector<FaultResponse> responses;
        bool complete;
        std::size_t requests;
        long long maxBytes;  // body bytes the server sent in all
    };
    // The last response of a sequence is served again for each further request, so a single entry
    // stands for a server that keeps behaving that way. Seven requests are the first attempt plus
    // six retries. With maxBytes equal to the file's size, a byte sent twice would break the
    // limit.
    const Case cases[] = {
        {"every response cut after 100000 bytes", {CutAfter(m_strBody, 100000)}, true, 3, size},
        {"503 with Retry-After", {Status(503, {{"Retry-After", "2"}}), Whole(m_strBody)}, true, 2, size},
        {"closed before the headers",
         {ClosedBeforeHeaders(), ClosedBeforeHeaders(), Whole(m_strBody)},
         true,
         3,
         size},
        {"busy statuses",
         {Status(408), Status(429), Status(500), Status(502), Status(503), Status(504), Whole(m_strBody)},
         true,
         7,
         size},
        {"always busy", {Status(503)}, false, 7, 0},
        {"not found, confirmed by one more request", {Status(404)}, false, 2, 0},
        {"not found once", {Status(404), Whole(m_strBody)}, true, 2, size},
        {"forbidden", {Status(403)}, false, 1, 0},
        // Each attempt starts again from byte 0 and ends at the same byte: no progress.
        {"cut and ranges ignored", {ignoresRanges}, false, 7, 7 * 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file left by the previous row would change what this row has to fetch.
        std::filesystem::remove(Local());
        m_surface.m_messages.clear();
        m_server.ClearRequests();
        // The server's counter runs on over all rows, so each row is measured by the difference.
        const long long before = m_server.BodyBytesSent();
        m_server.SetSequence("/file.bin", c.responses);

        EXPECT_EQ(Fetch("/file.bin"), c.complete);
        EXPECT_EQ(m_server.Requests().size(), c.requests);
        EXPECT_LE(m_server.BodyBytesSent() - before, c.maxBytes);
        if (c.complete) {
            EXPECT_TRUE(ReadFile(Local()) == m_strBody);
            EXPECT_TRUE(m_surface.m_messages.empty());
        } else {
            ASSERT_EQ(m_surface.m_messages.size(), 1u);
            EXPECT_EQ(m_surface.m_messages[0].caption, LoadResString(IDS_FILE_DOWNLOAD_ERROR));
        }
    }
}

TEST_F(ResilientTransferTest, ARetryContinuesFromTheLastByteReceived)
{
    // The pieces received are 0-119999, 120000-239999 and 240000-299999. Each retry asks from the
    // number of bytes already held up to the last byte of the file.
    m_server.Set("/file.bin", CutAfter(m_strBody, 120000));
    ASSERT_TRUE(Fetch("/file.bin"));
    const std::vector<RecordedRequest> requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].range, "");
    EXPECT_EQ(requests[1].range, "bytes=120000-299999");
    EXPECT_EQ(requests[2].range, "bytes=240000-299999");
}

TEST_F(ResilientTransferTest, ALocalFileTheServerCannotContinueIsFetchedWhole)
{
    // With 1000 bytes on disk and resume on, the run asks for the rest from byte 1000. The 416
    // answer makes it drop that start and fetch from byte 0, and the comparison with the whole
    // body shows that nothing was appended to the old 1000 bytes.
    WriteFile(Local(), m_strBody.substr(0, 1000));
    m_job->SetResume(true);
    FaultResponse unsatisfiable = Status(416, {{"Content-Range", "bytes */300000"}});
    m_server.SetSequence("/file.bin", {Whole(m_strBody), unsatisfiable, Whole(m_strBody)});

    ASSERT_TRUE(Fetch("/file.bin"));
    EXPECT_TRUE(ReadFile(Local()) == m_strBody);
    const std::vector<RecordedRequest> requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 3u);  // the size, the refused range, the whole file
    EXPECT_EQ(requests[1].range, "bytes=1000-299999");
    EXPECT_EQ(requests[2].range, "");
    EXPECT_TRUE(m_surface.m_messages.empty());
}

TEST_F(ResilientTransferTest, TheWaitIsShownAndAStopEndsItAtOnce)
{
    m_job->SetRetryPolicy(RetryPolicy{});  // waits of real seconds
    // The 100 seconds are below the 120 second cap on Retry-After, so the wait is announced in
    // full. Finishing within 30 seconds is then possible only if the stop interrupts it.
    m_server.Set("/file.bin", Status(503, {{"Retry-After", "100"}}));
    m_surface.m_onLine = [](RecordingSurface& surface, StatusLine line, const std::string& text) {
        if (line == StatusLine::Speed && IsWaitLine(text))
            surface.RequestStop();
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Fetch("/file.bin"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    const std::vector<std::string> speed = m_surface.Lines(StatusLine::Speed);
    ASSERT_FALSE(speed.empty());
    // The reason names the status, not only that there was one.
    EXPECT_TRUE(speed.front().starts_with("waiting 100 s before retry 1 of 6: ")) << speed.front();
    EXPECT_TRUE(speed.front().ends_with(" 503")) << speed.front();
    // A run ended by a stop is no error, so no box appears.
    EXPECT_TRUE(m_surface.m_messages.empty());
}

TEST_F(ResilientTransferTest, ARefusedConnectionCostsAnAttemptAndEndsWithTheLibrarysReason)
{
    // The port is free when it is probed and nothing is started on it, so the connection is
    // refused. Zero means that no port was found.
    const int deadPort = PortProbe::FreePort();
    ASSERT_NE(deadPort, 0);
    EXPECT_FALSE(
        m_job->DownloadFile("http://127.0.0.1:" + std::to_string(deadPort) + "/file.bin", "file.bin"));
    ASSERT_EQ(m_surface.m_messages.size(), 1u);
    // One reason, once: libcurl's detail repeats its general text.
    const std::string& box = m_surface.m_messages[0].text;
    EXPECT_NE(box.find("Couldn't connect"), std::string::npos) << box;
    // The first and the last occurrence are at the same place only when the text occurs exactly
    // once.
    EXPECT_EQ(box.find("Couldn't connect"), box.rfind("Couldn't connect")) << box;
    std::set<std::string> retries;
    const std::vector<std::string> lines = m_surface.Lines(StatusLine::Speed);
    for (const std::string& line : lines)
        if (IsWaitLine(line)) {
            // Cuts out "retry N of 6", whose length is the same for every one-digit N. The set
            // folds repeated lines of the same wait into one entry.
            retries.insert(line.substr(line.find("retry "), std::string("retry 1 of 6").size()));
            EXPECT_NE(line.find(": Couldn't connect"), std::string::npos) << line;
        }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Download failed");  // no longer waiting once the retries are spent
    EXPECT_EQ(retries, (std::set<std::string>{"retry 1 of 6", "retry 2 of 6", "retry 3 of 6", "retry 4 of 6",
                                              "retry 5 of 6", "retry 6 of 6"}));
}

TEST(RetryPolicyTest, WaitsDoubleUpToTheCapWithJitterAndHonourRetryAfter)
{
    RetryPolicy policy;
    std::mt19937 random(5);
    // Milliseconds before jitter, which only shortens a wait, by a fifth at most: the third wait
    // lies between 3200 and 4000. The sixth would be 32000 by doubling and is capped at 30000.
    const int expected[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000};
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        for (int sample = 0; sample < 20; ++sample) {
            const auto delay = policy.Delay(n, -1, random).count();
            EXPECT_LE(delay, expected[n - 1]);
            EXPECT_GE(delay, expected[n - 1] * 8 / 10);
        }
    }
    // A Retry-After value, in seconds, replaces the doubling and gets no jitter: 7 gives exactly
    // 7000 ms although the first wait would be 1000 at most. 600 is cut to 120000 ms.
    EXPECT_EQ(policy.Delay(1, 7, random).count(), 7000);
    EXPECT_EQ(policy.Delay(1, 600, random).count(), 120000);
}

TEST(RetryPolicyTest, OnlyFailuresThatMayPassAreTransient)
{
    struct Case {
        CURLcode result;
        long status;
        bool transient;
    };
    // For CURLE_HTTP_RETURNED_ERROR the status decides: 503 and 429 may pass, 404 and 401 do not.
    // For the other codes the kind of failure decides, so a partial file is retried even with
    // status 200, while a local write error is not.
    const Case cases[] = {
        {CURLE_COULDNT_CONNECT, 0, true},        {CURLE_COULDNT_RESOLVE_HOST, 0, true},
        {CURLE_OPERATION_TIMEDOUT, 0, true},     {CURLE_PARTIAL_FILE, 200, true},
        {CURLE_RECV_ERROR, 200, true},           {CURLE_GOT_NOTHING, 0, true},
        {CURLE_HTTP_RETURNED_ERROR, 503, true},  {CURLE_HTTP_RETURNED_ERROR, 429, true},
        {CURLE_HTTP_RETURNED_ERROR, 404, false}, {CURLE_HTTP_RETURNED_ERROR, 401, false},
        {CURLE_TOO_MANY_REDIRECTS, 302, false},  {CURLE_UNSUPPORTED_PROTOCOL, 302, false},
        {CURLE_WRITE_ERROR, 200, false},         {CURLE_PEER_FAILED_VERIFICATION, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(curl_easy_strerror(c.result));
        EXPECT_EQ(IsTransientFailure(c.result, c.status), c.transient) << c.status;
    }
}

TEST(RequestErrorTextTest, LibcurlsGeneralTextComesOnceWithTheDetailBelowIt)
{
    const std::string refused = curl_easy_strerror(CURLE_COULDNT_CONNECT);
    struct Case {
        std::string buffer, text;
    };
    // The general text is cut from the end of the buffer together with the ": " before it, and put
    // on top. A buffer that holds nothing beyond the general text, or nothing at all, gives one
    // line without a detail.
    const Case cases[] = {
        {"Failed to connect to 127.0.0.1 port 1 after 0 ms: " + refused,
         refused + "\n Failed to connect to 127.0.0.1 port 1 after 0 ms"},
        {"Failed to connect to 127.0.0.1 port 1", refused + "\n Failed to connect to 127.0.0.1 port 1"},
        {refused, refused},
        {"", refused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RequestErrorText(CURLE_COULDNT_CONNECT, c.buffer.c_str()), c.text) << c.buffer;
}

}  // namespace
