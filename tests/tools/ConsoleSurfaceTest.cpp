// What fetch-package writes for the engine's reports, on a terminal and elsewhere.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include "ConsoleSurface.h"

namespace {

// The surface writing into a temporary file, read back whole.
class ConsoleSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(m_pStream, nullptr); }
    void TearDown() override { std::fclose(m_pStream); }

    std::string Written() const
    {
        std::fflush(m_pStream);
        std::rewind(m_pStream);
        std::string text;
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, m_pStream)) > 0;)
            text.append(buffer, got);
        return text;
    }

    // One download's reports, as the engine makes them.
    static void Report(CConsoleSurface& surface)
    {
        surface.SetStatusLine(StatusLine::Info, "Language : English ( 77 )");
        surface.UpdateProgress(50, "1 / 2 MB");
        surface.SetStatusLine(StatusLine::File, "File download : Data.7z.001 ( 1/2 )");
        surface.SetStatusLine(StatusLine::Speed, "Download Speed : 1.000 MB/sec");
        surface.SetStatusLine(StatusLine::Speed, "Download waiting : retry 1/6 in 2 sec");
        EXPECT_EQ(surface.ShowMessage(" first\nsecond ", "Caption", MessageButtons::Ok), MessageAnswer::Ok);
        surface.Finish("done");
        surface.UpdateProgress(100, "2 / 2 MB");  // nothing follows the final line
    }

    std::FILE* m_pStream = std::tmpfile();
    std::atomic<bool> m_stop{false};
};

TEST_F(ConsoleSurfaceTest, ElsewhereOnlyTheInfoLineWaitsMessagesAndTheFinalLineAreWritten)
{
    CConsoleSurface surface(m_pStream, false, m_stop, MessageAnswer::Ok);
    Report(surface);
    EXPECT_EQ(Written(), "Language : English ( 77 )\n"
                         "Download waiting : retry 1/6 in 2 sec\n"
                         "Caption: first second\n"
                         "done\n");
}

TEST_F(ConsoleSurfaceTest, OnATerminalTheStatusSharesOneLineRewrittenInPlace)
{
    CConsoleSurface surface(m_pStream, true, m_stop, MessageAnswer::Ok);
    Report(surface);
    // Drawn over the line, cut to the width less one (80 where the width cannot be asked) so that
    // the terminal never wraps it.
    const auto drawn = [](const std::string& line) { return "\r" + line.substr(0, 79) + "\x1b[K"; };
    const std::string progress = "50% 1 / 2 MB | File download : Data.7z.001 ( 1/2 )";
    const std::string waiting = drawn(progress + " | Download waiting : retry 1/6 in 2 sec");
    // Lines of their own clear the progress line first and bring it back after them.
    EXPECT_EQ(Written(), "Language : English ( 77 )\n" + drawn("50% 1 / 2 MB") + drawn(progress) +
                             drawn(progress + " | Download Speed : 1.000 MB/sec") + waiting +
                             "\r\x1b[KCaption: first second\n" + waiting + "\r\x1b[Kdone\n");
}

TEST_F(ConsoleSurfaceTest, TheContinueQuestionGetsTheGivenAnswerAndTheStopFlagIsRead)
{
    struct Case {
        MessageAnswer answer;
        std::string line;
    };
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
