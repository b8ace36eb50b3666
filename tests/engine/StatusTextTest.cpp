/*
 * Pins the exact wording of two status lines, the count of files done and in flight and the wait
 * before a retry, by comparing the formatted strings with literals.
 */
#include <gtest/gtest.h>

#include <curl/curl.h>

#include "StatusText.h"

namespace {

TEST(StatusText, TheFileLineCountsThePartsDoneAndInFlight)
{
    EXPECT_EQ(FormatFileLine(5, 13, 4), "File download : 5 of 13 done, 4 downloading");
    // With nothing in flight the comma and the downloading count are left out, not shown as 0.
    EXPECT_EQ(FormatFileLine(13, 13, 0), "File download : 13 of 13 done");
}

// The wait line names its reason in one line: the status where libcurl only says there was one.
TEST(StatusText, TheWaitLineNamesTheReason)
{
    // Both texts are asked of libcurl at run time, so the cases hold whatever wording the
    // installed library uses.
    const std::string httpError = curl_easy_strerror(CURLE_HTTP_RETURNED_ERROR);
    const std::string noHost = curl_easy_strerror(CURLE_COULDNT_CONNECT);
    struct Case {
        std::string reason, line;
    };
    // A blank reason gives no colon. Otherwise the first line is shown, except that libcurl's
    // general HTTP error gives way to the trimmed second line, if that has any text.
    const Case cases[] = {
        {"", "waiting 4 s before retry 3 of 6"},
        {" \n ", "waiting 4 s before retry 3 of 6"},
        {httpError + "\n The requested URL returned error: 503\n /1234/Data.7z.001",
         "waiting 4 s before retry 3 of 6: The requested URL returned error: 503"},
        {httpError + "\n ", "waiting 4 s before retry 3 of 6: " + httpError},
        {noHost + "\n Failed to connect to 127.0.0.1 port 9\n /f",
         "waiting 4 s before retry 3 of 6: " + noHost},
        {"The connection closed after 1.0 MiB of /f",
         "waiting 4 s before retry 3 of 6: The connection closed after "
         "1.0 MiB of /f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string line = FormatWaitLine(4, 3, 6, c.reason);
        EXPECT_EQ(line, c.line);
        EXPECT_TRUE(IsWaitLine(line));
    }
    // A speed line has to be told apart from a wait line by its text alone.
    EXPECT_FALSE(IsWaitLine("Download Speed : 1.000 MiB/s"));
}

}  // namespace
