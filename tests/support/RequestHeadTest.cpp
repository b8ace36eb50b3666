/*
 * Feeds fixed strings to ParseRequestHead and FitRange and compares the results, with no server or
 * socket involved. The range cases cover each of the three RangeFit outcomes.
 */
#include "RequestHead.h"

#include <gtest/gtest.h>

TEST(RequestHeadTest, ParsesRequestLineAndRangeInAnyCase)
{
    RequestHead request;
    // The header name has mixed case and its value has spaces on both sides, so this checks both
    // the lowercasing and the trimming.
    ASSERT_TRUE(ParseRequestHead("GET /a/b?x=1 HTTP/1.1\nHost: h\nrAnGe:  bytes=5-9 \nAccept: */*", request));
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/a/b?x=1");
    EXPECT_EQ(request.range, "bytes=5-9");

    RequestHead broken;
    // A single word leaves no target or version to read, which makes the request line invalid.
    EXPECT_FALSE(ParseRequestHead("GARBAGE", broken));
}

TEST(RequestHeadTest, FitsRangesAgainstBodySize)
{
    struct Case {
        const char* header;
        long long size;
        RangeFit fit;
        long long from, to;
    };
    // With 100 bytes the last position is 99, so "90-500" is cut to 90-99 while "100-" starts just
    // past the end. The zeros in the Unsatisfiable and Ignored rows are placeholders that are not
    // compared.
    const Case cases[] = {
        {"bytes=0-9", 100, RangeFit::Satisfiable, 0, 9},
        {"bytes=90-", 100, RangeFit::Satisfiable, 90, 99},
        {"bytes=90-500", 100, RangeFit::Satisfiable, 90, 99},
        {"bytes=-10", 100, RangeFit::Satisfiable, 90, 99},
        {"bytes=-500", 100, RangeFit::Satisfiable, 0, 99},
        {"bytes=100-", 100, RangeFit::Unsatisfiable, 0, 0},
        {"bytes=-0", 100, RangeFit::Unsatisfiable, 0, 0},
        {"bytes=0-", 0, RangeFit::Unsatisfiable, 0, 0},
        {"bytes=9-5", 100, RangeFit::Ignored, 0, 0},
        {"bytes=0-1,5-6", 100, RangeFit::Ignored, 0, 0},
        {"bytes=x-5", 100, RangeFit::Ignored, 0, 0},
        {"items=0-5", 100, RangeFit::Ignored, 0, 0},
        {"bytes=5", 100, RangeFit::Ignored, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        long long from = 0, to = 0;
        // A wrong outcome ends the whole test here, so later rows are not tried; the trace names
        // the header that failed.
        ASSERT_EQ(FitRange(c.header, c.size, from, to), c.fit);
        if (c.fit == RangeFit::Satisfiable) {
            EXPECT_EQ(from, c.from);
            EXPECT_EQ(to, c.to);
        }
    }
}
