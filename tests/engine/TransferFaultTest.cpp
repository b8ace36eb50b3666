// One-file transfers against a scriptable server, for the faults a real
// server does not make.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "FaultResponses.h"
#include "FaultServerJob.h"
#include "StringTable.h"

namespace fs = std::filesystem;

namespace {

class TransferFaultTest : public FaultServerJobTest {
protected:
    // Ranges and sizes below are worked out from this length: the last byte is 99999, so a
    // continuation after 1000 bytes asks for 1000-99999. Change the length and those literals must
    // change too.
    const std::string m_strBody = RandomBytes(100000, 7);
};

// The name is both the path on the server and the trace label, so each must be unique and start
// with a slash.
struct FailureCase {
    const char* name;
    FaultResponse response;
    const char* detail;     // part of the box text
    std::size_t keptBytes;  // of the body, on disk afterwards; 0: the old file stays
};

TEST_F(TransferFaultTest, AFailedTransferShowsTheLibrarysReasonAndKeepsWhatArrived)
{
    FaultResponse dropped = Body(m_strBody);
    dropped.dropAfter = 50000;
    FaultResponse lying = Body(m_strBody);
    // Twice what the body holds: the connection ends 100000 bytes short, although the whole body
    // was sent.
    lying.announcedLength = 200000;
    FaultResponse error500 = Body("oops");
    error500.status = 500;
    const FailureCase cases[] = {
        {"/missing", FaultResponse{404, "no", {}, true, -1, -1, -1, false, false}, "404", 0},
        {"/error", error500, "500", 0},
        {"/dropped", dropped, "Transferred a partial file", 50000},
        {"/lying", lying, "Transferred a partial file", 100000},
        {"/loop", RedirectTo("/loop"), "redirects", 0},
        {"/to-file", RedirectTo("file:///etc/hostname"), "not supported", 0},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.Set(c.name, c.response);
        // Old content on disk shows whether a failure touched the file: an error answer must leave
        // it alone, while a transfer that broke off replaces it with what arrived.
        WriteFile(Local(), "old content");
        m_surface.m_messages.clear();

        EXPECT_FALSE(Fetch(c.name));
        // For /dropped this expects the first 50000 bytes of the body, for /missing the untouched
        // old text. Comparing inside EXPECT_TRUE keeps a failure from printing 100000 random
        // bytes.
        EXPECT_TRUE(ReadFile(Local()) == (c.keptBytes ? m_strBody.substr(0, c.keptBytes) : "old content"));
        ASSERT_EQ(m_surface.m_messages.size(), 1u);
        EXPECT_EQ(m_surface.m_messages[0].caption, LoadResString(IDS_FILE_DOWNLOAD_ERROR));
        EXPECT_NE(m_surface.m_messages[0].text.find(c.detail), std::string::npos)
            << m_surface.m_messages[0].text;
    }
}

TEST_F(TransferFaultTest, AWholeFileArrivesWithoutALengthAndThroughARedirect)
{
    FaultResponse unannounced = Body(m_strBody);
    // With no length announced, the client has no total to check the received bytes against, and
    // that alone must not count as a failure.
    unannounced.announceLength = false;
    m_server.Set("/unannounced", unannounced);
    m_server.Set("/real", Body(m_strBody));
    m_server.Set("/moved", RedirectTo("/real"));
    for (const char* path : {"/unannounced", "/moved"}) {
        SCOPED_TRACE(path);
        // Both paths deliver the same body, so a file left from the first would let the second
        // pass without fetching anything.
        fs::remove(Local());
        ASSERT_TRUE(Fetch(path));
        EXPECT_TRUE(ReadFile(Local()) == m_strBody);
    }
    EXPECT_TRUE(m_surface.m_messages.empty());
}

struct ResumeCase {
    const char* name;
    FaultResponse response;
    bool expectRange;  // a continuation was asked for
};

TEST_F(TransferFaultTest, AContinuedFileOnlyEverGrowsByTheBytesThatFollowIt)
{
    FaultResponse ranged = Body(m_strBody);
    ranged.honourRange = true;
    FaultResponse unannounced = Body(m_strBody);
    unannounced.announceLength = false;
    // Copied from ranged, so it still honours ranges; only the HEAD request is turned down.
    FaultResponse noHead = ranged;
    noHead.refuseHead = true;
    // The order matters: /redirected leads to /ranged, which is on the server only because the
    // first case put it there.
    const ResumeCase cases[] = {
        {"/ranged", ranged, true},
        {"/no-head", noHead, true},                    // the length from a GET's headers instead
        {"/ignores-range", Body(m_strBody), true},     // 200 with the whole file: rewritten, not appended
        {"/redirected", RedirectTo("/ranged"), true},  // the size is that of the file, not the redirect
        {"/unannounced", unannounced, false},          // no length, no range: fetched whole
    };
    m_job->SetResume(true);
    for (const ResumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.Set(c.name, c.response);
        // Otherwise a range recorded for an earlier case would count for this one.
        m_server.ClearRequests();
        WriteFile(Local(), m_strBody.substr(0, 1000));

        ASSERT_TRUE(Fetch(c.name));
        EXPECT_EQ(ReadFile(Local()).size(), m_strBody.size());
        EXPECT_TRUE(ReadFile(Local()) == m_strBody);
        bool sawRange = false;
        // Size queries and redirect hops are recorded too, so one request with the right range
        // among them is enough.
        for (const RecordedRequest& request : m_server.Requests())
            sawRange = sawRange || request.range == "bytes=1000-99999";
        EXPECT_EQ(sawRange, c.expectRange);
    }
    EXPECT_TRUE(m_surface.m_messages.empty());
}

TEST_F(TransferFaultTest, APartialAnswerThatDoesNotStartAtTheLocalEndIsNeverAppended)
{
    // A consistent answer in itself, 99500 bytes from offset 500, but the local file ends at 1000.
    // Appending it would repeat bytes 500 to 999 and give a file of 100500 bytes.
    FaultResponse wrongStart = Body(m_strBody.substr(500));
    wrongStart.status = 206;
    wrongStart.headers = {{"Content-Range", "bytes 500-99999/100000"}};
    m_server.Set("/wrong-start", wrongStart);
    m_job->SetResume(true);
    WriteFile(Local(), m_strBody.substr(0, 1000));

    EXPECT_FALSE(Fetch("/wrong-start"));  // the whole-file retry gets a partial answer too
    EXPECT_TRUE(ReadFile(Local()) == m_strBody.substr(0, 1000));
    const auto requests = m_server.Requests();
    // Stops here when nothing was recorded, since back() on an empty container is undefined.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().range, "");  // retried without a range
}

TEST_F(TransferFaultTest, TheSizeQueryAsksForTheHeadOnlyAndWritesNothingToStandardOutput)
{
    m_server.Set("/real", Body(m_strBody));
    m_server.Set("/moved", RedirectTo("/real"));
    FaultResponse error = Body("gone");
    error.status = 410;
    m_server.Set("/gone", error);

    // Text still buffered from before must go to the real output, or it would land in the capture
    // file and spoil the size check.
    std::fflush(stdout);
    // Keeps the real standard output open under another number, so that it can be put back after
    // the capture.
    const int savedStdout = ::dup(1);
    const std::string capture = m_strFolder + "/stdout.txt";
    std::FILE* captureFile = std::fopen(capture.c_str(), "w");
    ::dup2(::fileno(captureFile), 1);
    std::int64_t moved = 0, unknown = 0, gone = 0;
    const bool movedOk = m_job->GetRemoteFileSize(m_server.Url("/moved"), moved);
    const bool goneOk = m_job->GetRemoteFileSize(m_server.Url("/gone"), gone);
    // Flushed while descriptor 1 still points at the file; later, anything the queries printed
    // would escape the capture.
    std::fflush(stdout);
    ::dup2(savedStdout, 1);
    ::close(savedStdout);
    std::fclose(captureFile);

    // Checked only now that standard output is back, because gtest prints its failures there and
    // they would end up in the capture.
    EXPECT_TRUE(movedOk);
    EXPECT_EQ(moved, 100000);
    // Covers the redirected and the failed query. The query without a length comes after this
    // loop, so its requests are not held to HEAD.
    for (const RecordedRequest& request : m_server.Requests())
        EXPECT_EQ(request.method, "HEAD") << request.path;
    EXPECT_FALSE(goneOk);
    EXPECT_EQ(fs::file_size(capture), 0u);
    FaultResponse unannounced = Body(m_strBody);
    unannounced.announceLength = false;
    m_server.Set("/unannounced", unannounced);
    // An unknown length is a success that reports -1, unlike the 410 above, which makes the query
    // itself fail.
    EXPECT_TRUE(m_job->GetRemoteFileSize(m_server.Url("/unannounced"), unknown));
    EXPECT_EQ(unknown, -1);
}

TEST_F(TransferFaultTest, AStopEndsAStalledTransferWithoutABoxAndKeepsWhatArrived)
{
    FaultResponse stalled = Body(m_strBody);
    stalled.stallAfter = 1000;
    m_server.Set("/stalled", stalled);
    // The stop comes once the first bytes are reported.
    m_surface.m_onProgress = [](RecordingSurface& surface) {
        // Progress may be reported before any byte has come; stopping then would leave nothing to
        // show that arrived bytes are kept.
        if (surface.m_nLastPos > 0)
            surface.RequestStop();
    };
    // Without the stop the transfer would wait out the 60 s stall limit; the
    // test's own time-out bounds it.
    EXPECT_FALSE(Fetch("/stalled"));
    EXPECT_TRUE(m_surface.m_messages.empty());
    EXPECT_TRUE(ReadFile(Local()) == m_strBody.substr(0, 1000));  // what arrived is kept
}

}  // namespace
