/*
 * Fills one queue with many progress, line and network reports without taking any, then checks
 * that a single Take returns the last value of each kind and leaves the queue ready to ask for a
 * delivery again.
 */
#include <gtest/gtest.h>

#include "StatusUpdateQueue.h"

TEST(StatusUpdateQueueTest, AsksForOneDeliveryPerBatchAndKeepsTheLatestValues)
{
    CStatusUpdateQueue queue;
    // True only for the report that finds the queue empty; everything up to the Take below joins
    // that same batch and gets false.
    EXPECT_TRUE(queue.SetProgress(1, "1 MB"));
    for (int i = 2; i <= 1000; ++i) {
        // The remainder keeps positions within 0 to 100, so they also fall back: i = 101 reports
        // 0.
        EXPECT_FALSE(queue.SetProgress(i % 101, std::to_string(i) + " MB"));
        EXPECT_FALSE(queue.SetLine(StatusLine::Speed, std::to_string(i) + " KB/s"));
    }
    EXPECT_FALSE(queue.SetLine(StatusLine::File, "File download : Data.7z.002 ( 2/3 )"));
    // The network's texts: the latest of each, one left unset keeps what came before it.
    EXPECT_FALSE(queue.SetNetworkTexts("from 1", "sent 1"));
    EXPECT_FALSE(queue.SetNetworkTexts("from 2", std::nullopt));

    CStatusUpdateQueue::Updates updates = queue.Take();
    ASSERT_TRUE(updates.progress.has_value());
    // 1000 - 9 * 101 = 91, the last position reported, not the highest.
    EXPECT_EQ(updates.progress->nPos, 1000 % 101);
    EXPECT_EQ(updates.progress->caption, "1000 MB");
    EXPECT_FALSE(updates.lines[static_cast<int>(StatusLine::Info)].has_value());
    EXPECT_EQ(updates.lines[static_cast<int>(StatusLine::File)], "File download : Data.7z.002 ( 2/3 )");
    EXPECT_EQ(updates.lines[static_cast<int>(StatusLine::Speed)], "1000 KB/s");
    EXPECT_EQ(updates.fromNetwork, "from 2");
    EXPECT_EQ(updates.sentToNetwork, "sent 1");

    // Delivered: nothing is left over, and the next report asks for a new delivery.
    CStatusUpdateQueue::Updates empty = queue.Take();
    EXPECT_FALSE(empty.progress.has_value());
    EXPECT_FALSE(empty.fromNetwork.has_value());
    EXPECT_FALSE(empty.sentToNetwork.has_value());
    // An empty text still counts as a report: it asks for a delivery and arrives as a set value,
    // unlike a line never reported.
    EXPECT_TRUE(queue.SetLine(StatusLine::Info, ""));
    EXPECT_EQ(queue.Take().lines[static_cast<int>(StatusLine::Info)], "");
}
