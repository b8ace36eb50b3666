/*
 * Checks a real nginx from both ends: what a libcurl client receives, and what the access log says
 * about the same requests. The fixture writes a file of known bytes into a temporary root and
 * starts a new server over it for each test, so the log counts begin at zero. The tests then fetch
 * through Fetch and read the log through AccessLog, which waits for entries because nginx logs a
 * request only after answering it.
 */
#include "NginxServer.h"
#include "PortProbe.h"
#include "TestClient.h"
#include "TestFiles.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

class NginxServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        root_ = MakeTempFolder("nginx-root");
        ASSERT_FALSE(root_.empty());
        // 7 and 251 share no factor, so the pattern repeats only every 251 bytes (0, 7, 14, ...
        // and 1 at i = 36). A range served from a slightly wrong offset therefore differs from the
        // expected bytes.
        for (int i = 0; i < 200000; ++i)
            content_.push_back(static_cast<char>(i * 7 % 251));
        ASSERT_TRUE(WriteFile(root_ + "/file.bin", content_));
        server_ = std::make_unique<NginxServer>(root_, "location = /moved { return 302 /file.bin; }");
        ASSERT_TRUE(server_->Start());
    }

    void TearDown() override
    {
        // The server goes first, while the root it serves still exists. The pointer is still null
        // if SetUp stopped early, and reset then does nothing.
        server_.reset();
        std::filesystem::remove_all(root_);
    }

    std::string root_;
    std::string content_;
    std::unique_ptr<NginxServer> server_;
};

TEST_F(NginxServerTest, ServesWholeFileAndLogsIt)
{
    const FetchResult result = Fetch(server_->Url("/file.bin"));
    ASSERT_EQ(result.code, CURLE_OK);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, content_);

    const std::vector<AccessLogEntry> log = server_->AccessLog(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].uri, "/file.bin");
    EXPECT_EQ(log[0].status, 200);
    EXPECT_EQ(log[0].bodyBytes, static_cast<long long>(content_.size()));
    EXPECT_EQ(log[0].range, "");
}

TEST_F(NginxServerTest, HonoursRangesAndLogsThem)
{
    struct Case {
        const char* range;
        size_t from, length;
    };
    // Both ends of a range are inclusive, so "0-0" is one byte, and "199990-" leaves the last
    // 200000 - 199990 = 10.
    const Case cases[] = {{"1000-1999", 1000, 1000}, {"199990-", 199990, 10}, {"0-0", 0, 1}};
    size_t requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        const FetchResult result = Fetch(server_->Url("/file.bin"), Ranged(c.range));
        ASSERT_EQ(result.code, CURLE_OK);
        EXPECT_EQ(result.status, 206);
        EXPECT_EQ(result.body, content_.substr(c.from, c.length));

        // Nothing clears the log between rounds, so the expected count grows by one each time and
        // the newest entry is the last.
        const std::vector<AccessLogEntry> log = server_->AccessLog(++requests);
        ASSERT_EQ(log.size(), requests);
        EXPECT_EQ(log.back().status, 206);
        EXPECT_EQ(log.back().range, std::string("bytes=") + c.range);
        EXPECT_EQ(log.back().bodyBytes, static_cast<long long>(c.length));
    }
}

TEST_F(NginxServerTest, ExtraConfigRedirectIsFollowed)
{
    const FetchResult result = Fetch(server_->Url("moved"));
    ASSERT_EQ(result.code, CURLE_OK);
    EXPECT_EQ(result.body, content_);

    // Following the redirect takes two requests, so one Fetch leaves two entries, the 302 first.
    const std::vector<AccessLogEntry> log = server_->AccessLog(2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].uri, "/moved");
    EXPECT_EQ(log[0].status, 302);
    EXPECT_EQ(log[1].uri, "/file.bin");
}

TEST_F(NginxServerTest, MissingFileFailsWith404)
{
    // The status is filled in even though curl reports the transfer as failed.
    const FetchResult result = Fetch(server_->Url("/absent.bin"), FailingOnError());
    EXPECT_EQ(result.code, CURLE_HTTP_RETURNED_ERROR);
    EXPECT_EQ(result.status, 404);
    const std::vector<AccessLogEntry> log = server_->AccessLog(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].status, 404);
}

TEST_F(NginxServerTest, ClearedLogHoldsOnlyLaterRequests)
{
    ASSERT_EQ(Fetch(server_->Url("/file.bin")).code, CURLE_OK);
    server_->ClearAccessLog();
    EXPECT_TRUE(server_->AccessLog().empty());

    // Without failOnError a 404 is still a completed transfer, and its different URI tells this
    // entry from the cleared one.
    ASSERT_EQ(Fetch(server_->Url("/absent.bin")).code, CURLE_OK);
    const std::vector<AccessLogEntry> log = server_->AccessLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].uri, "/absent.bin");
}

TEST_F(NginxServerTest, StopClosesPortAndRemovesItsFolder)
{
    // Copied before Stop, as both are needed to check what is left afterwards.
    const int port = server_->Port();
    const std::string dir = server_->Dir();
    EXPECT_EQ(server_->HostPort(), "127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(std::filesystem::exists(dir + "/nginx.conf"));

    server_->Stop();
    EXPECT_FALSE(PortProbe::Accepts(port));
    EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST_F(NginxServerTest, SecondServerRunsAlongside)
{
    // Shares the root with the fixture's server; as a local it is destroyed before TearDown
    // deletes that folder.
    NginxServer other(root_);
    ASSERT_TRUE(other.Start());
    EXPECT_NE(other.Port(), server_->Port());
    EXPECT_EQ(Fetch(other.Url("/file.bin")).body, content_);
}

}  // namespace
