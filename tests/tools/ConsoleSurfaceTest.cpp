// What fetch-package writes for the engine's reports, on a terminal and elsewhere.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "ConsoleSurface.h"

namespace {

// The surface writing into a temporary file, read back whole.
class ConsoleSurfaceTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps gtest from running the test body, so no surface is built on a
    // null stream.
    void SetUp() override { ASSERT_NE(m_pStream, nullptr); }
    void TearDown() override { std::fclose(m_pStream); }

    // The surface writes to the same stream that is read here. The flush and the rewind are both
    // needed before reading: the first pushes buffered text to the file, the second moves the
    // position back to the start. The read leaves the position at the end of the file.
    std::string Written() const
    {
        std::fflush(m_pStream);
        std::rewind(m_pStream);
        std::string text;
        char buffer[4096];
        // A short read is still appended by its count, so the text needs no terminator; a count of
        // 0 ends the loop.
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, m_pStream)) > 0;)
            text.append(buffer, got);
        return text;
    }

    // One download's reports, as the engine makes them.
    static void Report(CConsoleSurface& surface)
    {
        // The order matters to the terminal test: the info line comes before any progress is
        // drawn, so nothing has to be cleared for it, and the progress line then grows with each
        // report. The two waits differ only in their seconds, which makes them one countdown. The
        // message carries blanks at both ends and a line break, to show that it is folded.
        surface.SetStatusLine(StatusLine::Info, "Language : English, package version 77");
        surface.UpdateProgress(50, "1 / 2 MiB");
        surface.SetStatusLine(StatusLine::File, "File download : 1 of 2 done, 1 downloading");
        surface.SetStatusLine(StatusLine::Speed, "Download Speed : 1.000 MiB/s");
        surface.SetStatusLine(StatusLine::Speed, "waiting 2 s before retry 1 of 6: Timeout");
        surface.SetStatusLine(StatusLine::Speed, "waiting 1 s before retry 1 of 6: Timeout");
        EXPECT_EQ(surface.ShowMessage(" first\nsecond ", "Caption", MessageButtons::Ok), MessageAnswer::Ok);
        surface.Finish("done");
        surface.UpdateProgress(100, "2 / 2 MiB");  // nothing follows the final line
    }

    std::FILE* m_pStream = std::tmpfile();
    // Tests change this flag after a surface is built and expect the surface to see the change, so
    // it must outlive the surface.
    std::atomic<bool> m_stop{false};
};

TEST_F(ConsoleSurfaceTest, ElsewhereOnlyTheInfoLineWaitsMessagesAndTheFinalLineAreWritten)
{
    // The second argument chooses between the terminal's rewritten line (true) and plain lines
    // (false).
    CConsoleSurface surface(m_pStream, false, m_stop, MessageAnswer::Ok);
    Report(surface);
    EXPECT_EQ(Written(), "Language : English, package version 77\n"
                         "waiting 2 s before retry 1 of 6: Timeout\n"
                         "Caption: first second\n"
                         "done\n");
}

// In a pipe a wait is one line, however many seconds it counts down; a new one is another line.
TEST_F(ConsoleSurfaceTest, ElsewhereEachWaitIsOneLine)
{
    struct Case {
        std::vector<std::string> speedLines;
        std::string written;
    };
    // The letter stands for one wait and the digit for its seconds. b8 differs from a3 in the
    // retry number, c2 only in the reason, so a lower count alone does not make c2 a continuation
    // of a3.
    const std::string a3 = "waiting 3 s before retry 1 of 6: Timeout";
    const std::string a2 = "waiting 2 s before retry 1 of 6: Timeout";
    const std::string b8 = "waiting 8 s before retry 2 of 6: Timeout";
    const std::string c2 = "waiting 2 s before retry 1 of 6: HTTP 503";
    const std::string speed = "Download Speed : 1.000 MiB/s";
    // In the row with the speed line between two waits, a2 is written although its count is lower
    // than a3's: the speed report ended the first wait.
    const Case cases[] = {
        {{a3, a2}, a3 + "\n"},
        {{a3, a2, b8}, a3 + "\n" + b8 + "\n"},
        {{a3, c2}, a3 + "\n" + c2 + "\n"},
        {{a2, a3}, a2 + "\n" + a3 + "\n"},  // the count went up: another file's wait
        {{a3, speed, a2}, a3 + "\n" + a2 + "\n"},
        {{speed}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.speedLines));
        // Each row needs a new stream and surface, because a surface remembers the last wait it
        // was given.
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        CConsoleSurface surface(stream, false, m_stop, MessageAnswer::Ok);
        for (const std::string& line : c.speedLines)
            surface.SetStatusLine(StatusLine::Speed, line);
        // Rewinding also flushes what was written, so no separate flush is needed. The longest row
        // writes two lines of 41 bytes, well within the buffer.
        std::rewind(stream);
        char buffer[512] = {};
        EXPECT_EQ(std::string(buffer, std::fread(buffer, 1, sizeof buffer - 1, stream)), c.written);
        std::fclose(stream);
    }
}

TEST_F(ConsoleSurfaceTest, QuietWritesOnlyTheBoxes)
{
    CConsoleSurface surface(m_pStream, true, m_stop, MessageAnswer::Ok, true);
    Report(surface);
    // Asked after Finish, the question still returns the given answer, but none of its text
    // reaches the stream.
    EXPECT_EQ(surface.ShowMessage("continue?", "Confirm", MessageButtons::OkCancel), MessageAnswer::Ok);
    EXPECT_EQ(Written(), "Caption: first second\ndone\n");  // the caller's final line is its own
}

// The terminal line: time left first, the numbers whole, the files' part cut to the width.
TEST(ConsoleProgressLineTest, TimeLeftComesFirstAndOnlyTheFilesAreCut)
{
    struct Case {
        std::string fileLine, speedLine;
        std::size_t width;
        std::string line;
    };
    const std::string files = "File download : 5 of 13 done, 4 downloading";
    const std::string speed = "Download Speed : 23.700 MiB/s, 3 min 20 sec left";
    const std::string figures = "3 min 20 sec left | 59% 119 / 200 MiB | 23.700 MiB/s";
    // The figures take 52 characters. A width of 67 leaves 3 for the separator and 12 for "5 of 13
    // done"; a width of 54 has no room for any of the files' part, so the separator goes too. Only
    // at 20 are the figures themselves cut. Empty status lines leave no separators behind.
    const Case cases[] = {
        {files, speed, 200, figures + " | 5 of 13 done, 4 downloading"},
        {files, speed, figures.size() + 3 + 12, figures + " | 5 of 13 done"},
        {files, speed, figures.size() + 2, figures},
        {files, speed, 20, figures.substr(0, 20)},
        {"File download : Game Setup.exe", "Download Speed : 1.000 MiB/s", 40,
         "59% 119 / 200 MiB | 1.000 MiB/s | Game S"},
        {files, "waiting 4 s before retry 3 of 6: Timeout", 200,
         "waiting 4 s before retry 3 of 6: Timeout | 59% 119 / 200 MiB | 5 of 13 done, 4 downloading"},
        {"", "", 200, "59% 119 / 200 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string line =
            CConsoleSurface::ProgressLine(59, "119 / 200 MiB", c.fileLine, c.speedLine, c.width);
        EXPECT_EQ(line, c.line);
        EXPECT_LE(line.size(), c.width);
    }
}

TEST_F(ConsoleSurfaceTest, OnATerminalTheStatusSharesOneLineRewrittenInPlace)
{
    CConsoleSurface surface(m_pStream, true, m_stop, MessageAnswer::Ok);
    Report(surface);
    // Drawn over the line, cut to the width less one (80 where the width cannot be asked) so that
    // the terminal never wraps it.
    const auto drawn = [](const std::string& line) { return "\r" + line.substr(0, 79) + "\x1b[K"; };
    const std::string files = " | 1 of 2 done, 1 downloading";
    // Uncut this line has 85 characters, 40 for the wait, 16 for the progress and 29 for the
    // files, so the cut to 79 drops the last six. It is expected twice: once when the count
    // reaches 1 and once when the message has been written. After "done" it is not drawn again.
    const std::string waiting = drawn("waiting 1 s before retry 1 of 6: Timeout | 50% 1 / 2 MiB" + files);
    // Lines of their own clear the progress line first and bring it back after them.
    EXPECT_EQ(Written(), "Language : English, package version 77\n" + drawn("50% 1 / 2 MiB") +
                             drawn("50% 1 / 2 MiB" + files) + drawn("50% 1 / 2 MiB | 1.000 MiB/s" + files) +
                             drawn("waiting 2 s before retry 1 of 6: Timeout | 50% 1 / 2 MiB" + files) +
                             waiting + "\r\x1b[KCaption: first second\n" + waiting + "\r\x1b[Kdone\n");
}

TEST_F(ConsoleSurfaceTest, TheContinueQuestionGetsTheGivenAnswerAndTheStopFlagIsRead)
{
    struct Case {
        MessageAnswer answer;
        std::string line;
    };
    // The answer comes from the constructor, not from any input, and the words in brackets tell
    // the reader which one was taken.
    const Case cases[] = {
        {MessageAnswer::Ok, "Confirm: continue? (continuing)\n"},
        {MessageAnswer::Cancel, "Confirm: continue? (starting over)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        CConsoleSurface surface(stream, false, m_stop, c.answer);
        EXPECT_EQ(surface.ShowMessage("continue?", "Confirm", MessageButtons::OkCancel), c.answer);
        std::rewind(stream);
        char buffer[256] = {};
        EXPECT_EQ(std::string(buffer, std::fread(buffer, 1, sizeof buffer - 1, stream)), c.line);
        std::fclose(stream);
    }
    CConsoleSurface surface(m_pStream, false, m_stop, MessageAnswer::Ok);
    EXPECT_FALSE(surface.IsStopRequested());
    m_stop = true;
    EXPECT_TRUE(surface.IsStopRequested());
}

TEST(FoldedLineTest, LineBreaksBecomeSpacesAndBlanksAtTheEndsGo)
{
    // Each line break character becomes a space of its own, so "\r\n" gives two. Blanks inside the
    // text are not merged; only those at the ends go.
    const std::pair<std::string, std::string> cases[] = {
        {"one", "one"},
        {"a\nb", "a b"},
        {"a\r\nb", "a  b"},
        {" \t x y \n", "x y"},
        {"\n\n", ""},
        {"", ""},
        {"  Couldn't connect\n to server", "Couldn't connect  to server"},
    };
    for (const auto& [text, line] : cases)
        EXPECT_EQ(FoldedLine(text), line) << testing::PrintToString(text);
}

}  // namespace
