// What fetch-package writes for the engine's reports, on a terminal and elsewhere.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "ConsoleSurface.h"
#include "StatusText.h"

namespace {

// Feeds CConsoleSurface hand-made snapshots and compares what it writes with the exact text
// expected. The fixture holds a temporary stream and a stop flag, and Report plays one fixed
// sequence of calls into it, so that the pipe, quiet and terminal modes can be compared on the
// same input. Tests about time hand the surface a clock of their own, which they move or leave
// standing. ProgressLine and FoldedLine only turn values into text, so tables of cases check them
// without a stream.
constexpr double kMebibyte = 1048576.0;

// A run of `totalMiB` holding `heldMiB`, the second of two parts moving in `inFlight` transfers.
TransferSnapshot Figures(std::int64_t heldMiB, std::int64_t totalMiB, int inFlight)
{
    // The rate, the time left and the wait are left as they come, so a test sets only what its own
    // line should show.
    TransferSnapshot snapshot;
    snapshot.llHeld = heldMiB * 1048576;
    snapshot.llTotal = totalMiB * 1048576;
    snapshot.bFiles = true;
    snapshot.nPartsDone = 1;
    snapshot.nPartCount = 2;
    snapshot.nInFlight = inFlight;
    return snapshot;
}

// The surface writing into a temporary file, read back whole.
class ConsoleSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(m_pStream, nullptr); }
    // The surface is a local of the test body, so it is gone before the stream it writes to is
    // closed.
    void TearDown() override { std::fclose(m_pStream); }

    std::string Written() const
    {
        // C wants a flush or a reposition between writing a stream and reading it back.
        std::fflush(m_pStream);
        std::rewind(m_pStream);
        std::string text;
        char buffer[4096];
        // Reads in blocks until fread returns 0, so output longer than the buffer still comes back
        // whole.
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, m_pStream)) > 0;)
            text.append(buffer, got);
        return text;
    }

    // One download's reports, as the engine makes them.
    static void Report(CConsoleSurface& surface)
    {
        surface.SetStatusLine(StatusLine::Info, "Language : English, package version 77");
        TransferSnapshot running = Figures(1, 2, 1);
        surface.ReportTransfers(running);
        // Only the rate is new here: a terminal shows it in a redrawn line, a pipe writes nothing
        // for it.
        running.rate = kMebibyte;
        surface.ReportTransfers(running);
        TransferSnapshot waiting = Figures(1, 2, 0);
        // The wait holds the seconds left, the retry's number, the number of retries and the
        // reason: "waiting 2 s before retry 1 of 6: Timeout".
        waiting.wait = TransferSnapshot::Wait{2, 1, 6, "Timeout"};
        surface.ReportTransfers(waiting);
        // The same wait one second later, which a pipe must not repeat and a terminal must redraw.
        waiting.wait->llSeconds = 1;
        surface.ReportTransfers(waiting);
        // The blanks at the ends and the line break inside are there to be folded: the box comes
        // out as "Caption: first second".
        EXPECT_EQ(surface.ShowMessage(" first\nsecond ", "Caption", MessageButtons::Ok), MessageAnswer::Ok);
        surface.Finish("done");
        surface.ReportTransfers(Figures(2, 2, 0));  // nothing follows the final line
    }

    // GoogleTest builds a new fixture object for each test, so a test starts with an empty stream
    // and a cleared flag. The file of tmpfile() goes away when it is closed.
    std::FILE* m_pStream = std::tmpfile();
    std::atomic<bool> m_stop{false};
};

// The progress figures are missing from the expected text because the whole sequence takes far
// less than the half minute a pipe waits between them.
TEST_F(ConsoleSurfaceTest, ElsewhereOnlyTheInfoLineWaitsMessagesAndTheFinalLineAreWritten)
{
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
    using Wait = TransferSnapshot::Wait;
    // The surface gets one report per element of `waits`, in order, and must have written exactly
    // `written` at the end.
    struct Case {
        std::vector<std::optional<Wait>> waits;  // none: bytes move
        std::string written;
    };
    // The letter tells the waits apart and the digit is the seconds left: a2 is a3 a second later,
    // b8 belongs to the next retry, c2 has a2's numbers but another reason.
    const Wait a3{3, 1, 6, "Timeout"}, a2{2, 1, 6, "Timeout"}, b8{8, 2, 6, "Timeout"},
        c2{2, 1, 6, "HTTP 503"};
    const std::string a3Line = "waiting 3 s before retry 1 of 6: Timeout\n";
    // A wait counts as the same one while the retry and the reason stay and the seconds fall. So
    // a3, a2 give one line, but a3, c2 give two, and so do a3, a2 with moving bytes between them.
    const Case cases[] = {
        {{a3, a2}, a3Line},
        {{a3, a2, b8}, a3Line + "waiting 8 s before retry 2 of 6: Timeout\n"},
        {{a3, c2}, a3Line + "waiting 2 s before retry 1 of 6: HTTP 503\n"},
        {{a2, a3}, "waiting 2 s before retry 1 of 6: Timeout\n" + a3Line},  // the count went up: another wait
        {{a3, std::nullopt, a2}, a3Line + "waiting 2 s before retry 1 of 6: Timeout\n"},
        {{std::nullopt}, ""},
    };
    for (const Case& c : cases) {
        // The surface remembers the last wait it wrote, so each case needs a new one, with a
        // stream of its own.
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        CConsoleSurface surface(stream, false, m_stop, MessageAnswer::Ok);
        for (const std::optional<Wait>& wait : c.waits) {
            TransferSnapshot snapshot = Figures(1, 2, 0);
            snapshot.wait = wait;
            surface.ReportTransfers(snapshot);
        }
        std::rewind(stream);
        char buffer[512] = {};
        EXPECT_EQ(std::string(buffer, std::fread(buffer, 1, sizeof buffer - 1, stream)), c.written);
        std::fclose(stream);
    }
}

// In a pipe the figures come every half minute of the run, the pause and the resume once each.
TEST_F(ConsoleSurfaceTest, ElsewhereTheFiguresComeEveryHalfMinuteAndThePauseOnce)
{
    // The clock handed over reads `now` by reference, so assigning to it moves the surface's time.
    auto now = CConsoleSurface::Clock::time_point{};
    CConsoleSurface surface(m_pStream, false, m_stop, MessageAnswer::Ok, false, [&now] { return now; });
    struct Step {
        int tenths;  // of a second into the run
        RunPhase phase;
        std::int64_t heldMiB;
    };
    // 29.9 s is still silent and 30 s writes 3 of 10 MiB; 45 s is silent and 60.5 s writes 5. The
    // second paused report, at 90 s, adds nothing. At 120 s there is silence although 59.5 s have
    // passed since the last figures, as the pause does not count; 125 s, half a minute after the
    // resume, writes 7.
    const Step steps[] = {
        {0, RunPhase::Running, 0},    {100, RunPhase::Running, 1},  {299, RunPhase::Running, 2},
        {300, RunPhase::Running, 3},  {450, RunPhase::Running, 4},  {605, RunPhase::Running, 5},
        {610, RunPhase::Paused, 5},   {900, RunPhase::Paused, 5},   {950, RunPhase::Running, 5},
        {1200, RunPhase::Running, 6}, {1250, RunPhase::Running, 7},
    };
    for (const Step& step : steps) {
        now = CConsoleSurface::Clock::time_point{} + std::chrono::milliseconds(100 * step.tenths);
        TransferSnapshot snapshot = Figures(step.heldMiB, 10, step.phase == RunPhase::Running ? 2 : 0);
        snapshot.phase = step.phase;
        if (step.phase == RunPhase::Running && step.tenths > 0)
            snapshot.rate = 0.5 * kMebibyte;
        surface.ReportTransfers(snapshot);
    }
    EXPECT_EQ(Written(), "30% 3 / 10 MiB | 0.500 MiB/s | 1 of 2 done, 2 downloading\n"
                         "50% 5 / 10 MiB | 0.500 MiB/s | 1 of 2 done, 2 downloading\n"
                         "Paused : 5 / 10 MiB\n"
                         "Download resumed\n"
                         "70% 7 / 10 MiB | 0.500 MiB/s | 1 of 2 done, 2 downloading\n");
}

// The terminal flag is set as well, so this also shows that quiet wins over the line rewritten in
// place.
TEST_F(ConsoleSurfaceTest, QuietWritesOnlyTheBoxes)
{
    CConsoleSurface surface(m_pStream, true, m_stop, MessageAnswer::Ok, true);
    Report(surface);
    // The question gets its answer, yet the expected output below has no line for it.
    EXPECT_EQ(surface.ShowMessage("continue?", "Confirm", MessageButtons::OkCancel), MessageAnswer::Ok);
    EXPECT_EQ(Written(), "Caption: first second\ndone\n");  // the caller's final line is its own
}

// The progress line: time left first, the numbers whole, the files' part cut to the width; only
// a running run shows files downloading.
TEST(ConsoleProgressLineTest, TimeLeftComesFirstAndOnlyTheFilesAreCut)
{
    // `shape` is a plain function pointer, so the lambdas in the table cannot capture anything.
    struct Case {
        const char* name;
        void (*shape)(TransferSnapshot&);
        std::string speedText;
        std::size_t width;
        std::string line;
    };
    // 200 seconds left read as 3 min 20 sec, and 119 of 200 MiB, 59.5%, is cut down to 59%.
    const std::string figures = "3 min 20 sec left | 59% 119 / 200 MiB | 23.700 MiB/s";
    const auto same = [](TransferSnapshot&) {};
    // The widths are counted out: 3 for " | " and 12 for "5 of 13 done" leave no room for ", 4
    // downloading". With 2 to spare not even the separator fits, so the files' part goes entirely.
    // At 20 the figures themselves are cut.
    const Case cases[] = {
        {"wide", same, "", 200, figures + " | 5 of 13 done, 4 downloading"},
        {"files cut", same, "", figures.size() + 3 + 12, figures + " | 5 of 13 done"},
        {"no room for files", same, "", figures.size() + 2, figures},
        {"figures cut", same, "", 20, figures.substr(0, 20)},
        {"the installer alone",
         [](TransferSnapshot& s) {
             // The lone file's name takes the place of the counts. The figures, the rate and two
             // separators use 34 of the 40 columns, which leaves six for "Game S".
             s.strFileAlone = "Game Setup.exe";
             s.rate = kMebibyte;
             s.secondsLeft.reset();
         },
         "", 40, "59% 119 / 200 MiB | 1.000 MiB/s | Game S"},
        {"waiting",
         [](TransferSnapshot& s) {
             // The wait takes the place of the time left, and the rate is not shown although the
             // snapshot still has one.
             s.wait = TransferSnapshot::Wait{4, 3, 6, "Timeout"};
             s.nInFlight = 0;
         },
         "", 200, "waiting 4 s before retry 3 of 6: Timeout | 59% 119 / 200 MiB | 5 of 13 done"},
        {"paused", [](TransferSnapshot& s) { s.phase = RunPhase::Paused; }, "", 200,
         "Paused | 59% 119 / 200 MiB | 5 of 13 done"},
        {"failed", [](TransferSnapshot& s) { s.phase = RunPhase::Failed; }, "Download failed", 200,
         "59% 119 / 200 MiB | Download failed | 5 of 13 done"},
        {"no rate yet",
         [](TransferSnapshot& s) {
             s.rate.reset();
             s.secondsLeft.reset();
             s.bFiles = false;
         },
         "", 200, "59% 119 / 200 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferSnapshot snapshot = Figures(119, 200, 4);
        snapshot.nPartsDone = 5;
        snapshot.nPartCount = 13;
        snapshot.rate = 23.7 * kMebibyte;
        snapshot.secondsLeft = 200;
        // The case's change comes last, so it can override or reset the common figures set above.
        c.shape(snapshot);
        const std::string line = CConsoleSurface::ProgressLine(
            snapshot, c.speedText, snapshot.bFiles ? FilesPart(snapshot) : "", c.width);
        EXPECT_EQ(line, c.line);
        // Checks the bound on its own, so a wrong expected line in the table cannot hide an
        // overlong one.
        EXPECT_LE(line.size(), c.width);
    }
}

// The info line comes before any progress line is drawn, so nothing has to be cleared for it.
TEST_F(ConsoleSurfaceTest, OnATerminalTheStatusSharesOneLineRewrittenInPlace)
{
    CConsoleSurface surface(m_pStream, true, m_stop, MessageAnswer::Ok);
    Report(surface);
    // Drawn over the line, cut to the width less one (80 where the width cannot be asked) so that
    // the terminal never wraps it.
    const auto drawn = [](const std::string& line) { return "\r" + line.substr(0, 79) + "\x1b[K"; };
    // Drawn twice: when the countdown reaches 1 s, and again below the message that pushed it
    // away.
    const std::string waiting =
        drawn("waiting 1 s before retry 1 of 6: Timeout | 50% 1 / 2 MiB | 1 of 2 done");
    // Lines of their own clear the progress line first and bring it back after them.
    EXPECT_EQ(Written(), "Language : English, package version 77\n" +
                             drawn("50% 1 / 2 MiB | 1 of 2 done, 1 downloading") +
                             drawn("50% 1 / 2 MiB | 1.000 MiB/s | 1 of 2 done, 1 downloading") +
                             drawn("waiting 2 s before retry 1 of 6: Timeout | 50% 1 / 2 MiB | 1 of 2 done") +
                             waiting + "\r\x1b[KCaption: first second\n" + waiting + "\r\x1b[Kdone\n");
}

// On a terminal a pause and a resume show in the line: the resume until the new rate is known.
TEST_F(ConsoleSurfaceTest, OnATerminalThePauseAndTheResumeShowUntilTheRateIsKnown)
{
    // The clock stands still: only what forces a redraw is drawn.
    CConsoleSurface surface(m_pStream, true, m_stop, MessageAnswer::Ok, false,
                            [] { return CConsoleSurface::Clock::time_point{}; });
    TransferSnapshot snapshot = Figures(1, 2, 0);
    snapshot.phase = RunPhase::Paused;
    surface.ReportTransfers(snapshot);
    snapshot.phase = RunPhase::Running;
    snapshot.nInFlight = 1;
    surface.ReportTransfers(snapshot);
    // 1.5 of 2 MiB are held now.
    snapshot.llHeld += 1048576 / 2;
    surface.ReportTransfers(snapshot);  // bytes alone wait for the redraw interval
    // The first rate takes the place of "Download resumed" at once and brings the held-back bytes
    // along: 75%, but still 1 / 2 because only whole MiB are shown.
    snapshot.rate = kMebibyte;
    surface.ReportTransfers(snapshot);
    const auto drawn = [](const std::string& line) { return "\r" + line + "\x1b[K"; };
    EXPECT_EQ(Written(), drawn("Paused | 50% 1 / 2 MiB | 1 of 2 done") +
                             drawn("50% 1 / 2 MiB | Download resumed | 1 of 2 done, 1 downloading") +
                             drawn("75% 1 / 2 MiB | 1.000 MiB/s | 1 of 2 done, 1 downloading"));
}

TEST_F(ConsoleSurfaceTest, TheContinueQuestionGetsTheGivenAnswerAndTheStopFlagIsRead)
{
    struct Case {
        MessageAnswer answer;
        std::string line;
    };
    // The words in brackets follow the answer given to the constructor, so the reader of a log
    // sees which way the run went.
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
    // Set after the surface was built, so the surface has to read the shared flag itself and not a
    // value taken at construction.
    m_stop = true;
    EXPECT_TRUE(surface.IsStopRequested());
}

TEST(FoldedLineTest, LineBreaksBecomeSpacesAndBlanksAtTheEndsGo)
{
    // Each break character becomes one space, so "\r\n" leaves two. Runs of blanks inside stay as
    // they are; only those at the ends go.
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
