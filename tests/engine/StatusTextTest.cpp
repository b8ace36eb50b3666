/*
 * Checks the texts a download shows its user: lines made straight from numbers and reasons, and
 * the set WindowTexts derives from a TransferSnapshot, the phase before it and an optional speed
 * cap. Most tests are tables of rows, each run through the same call and compared with the exact
 * text expected. The language is state shared by the whole program: SetStringTranslator(nullptr)
 * gives the Korean table texts and &EnglishTableText the English ones. The tests that expect
 * English do not set it themselves, so a test that switches to Korean has to switch back before it
 * ends.
 */
#include <gtest/gtest.h>

#include <curl/curl.h>

#include "ProgressReport.h"
#include "StatusText.h"
#include "StringTable.h"
#include "UiLanguage.h"

namespace {

TEST(StatusText, TheFileLineCountsThePartsDoneAndInFlight)
{
    EXPECT_EQ(FormatFileLine(5, 13, 4), "File download : 5 of 13 done, 4 downloading");
    // With nothing in flight the "downloading" clause is dropped, not shown as 0.
    EXPECT_EQ(FormatFileLine(13, 13, 0), "File download : 13 of 13 done");
}

// The wait line names its reason in one line: the status where libcurl only says there was one.
TEST(StatusText, TheWaitLineNamesTheReason)
{
    // Taken from libcurl at run time, so the expected lines hold whatever wording the linked
    // version uses.
    const std::string httpError = curl_easy_strerror(CURLE_HTTP_RETURNED_ERROR);
    const std::string noHost = curl_easy_strerror(CURLE_COULDNT_CONNECT);
    struct Case {
        std::string reason, line;
    };
    // A reason may span several lines. Its first line is normally the one shown, but after the
    // generic HTTP error text the second line, which carries the status such as 503, takes its
    // place. If that second line is blank, the generic text stays. A reason of nothing but white
    // space leaves out the colon as well.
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
        // IsWaitLine has to recognise whatever FormatWaitLine makes, with or without a reason.
        EXPECT_TRUE(IsWaitLine(line));
    }
    EXPECT_FALSE(IsWaitLine("Download Speed : 1.0 MiB/s"));
}

// The window's lines of a snapshot: the bar and the pause line show one figure, and only a
// running run has files downloading.
TEST(StatusText, TheWindowsLinesShowTheSnapshotsFiguresAsTheRunStands)
{
    struct Case {
        const char* name;
        // The phase before matters in the "resumed" row: it differs from "no rate yet" only in
        // coming from Paused, and that alone yields "Download resumed".
        RunPhase phase, before;
        std::optional<double> rate;
        std::optional<TransferSnapshot::Wait> wait;
        std::string awaited;
        std::string fileLine;
        // nullopt expects no speed line at all, which is different from an empty one.
        std::optional<std::string> speedLine;
        // In bytes per second; 0 means no cap, so only the capped row sets it: 4194304 / 1048576 =
        // 4, shown as "limit 4 MiB/s".
        std::int64_t cap = 0;
    };
    const std::string running = "File download : 5 of 13 done, 8 downloading";
    // Every row's snapshot has 8 files in flight, so this text proves that the phase, not the
    // count, removes the clause.
    const std::string holding = "File download : 5 of 13 done";
    const Case cases[] = {
        {"rate and time left",
         RunPhase::Running,
         RunPhase::Running,
         16.0 * 1048576,
         {},
         "",
         running,
         "Download Speed : 16.0 MiB/s, 51 sec left"},
        {"under a cap",
         RunPhase::Running,
         RunPhase::Running,
         3.2 * 1048576,
         {},
         "",
         running,
         "Download Speed : 3.2 MiB/s (limit 4 MiB/s), 51 sec left",
         4194304},
        {"no rate yet", RunPhase::Running, RunPhase::Running, {}, {}, "", running, std::nullopt},
        {"resumed", RunPhase::Running, RunPhase::Paused, {}, {}, "", running, "Download resumed"},
        {"a silent host",
         RunPhase::Running,
         RunPhase::Running,
         {},
         {},
         "http://127.0.0.1:8080",
         running,
         "waiting for http://127.0.0.1:8080 to answer"},
        {"waiting",
         RunPhase::Running,
         RunPhase::Running,
         {},
         TransferSnapshot::Wait{4, 3, 6, "Timeout"},
         "",
         running,
         "waiting 4 s before retry 3 of 6: Timeout"},
        {"paused", RunPhase::Paused, RunPhase::Running, {}, {}, "", holding, "Paused : 312 / 1279 MiB"},
        {"stopped", RunPhase::Stopped, RunPhase::Running, {}, {}, "", holding, std::nullopt},
        {"failed", RunPhase::Failed, RunPhase::Running, {}, {}, "", holding, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferSnapshot snapshot;
        snapshot.phase = c.phase;
        // The odd 1000 bytes are less than a MiB and must not change the caption, which stays at
        // 312.
        snapshot.llHeld = std::int64_t{312} * 1048576 + 1000;
        snapshot.llTotal = std::int64_t{1279} * 1048576;
        snapshot.bFiles = true;
        snapshot.nPartsDone = 5;
        snapshot.nPartCount = 13;
        snapshot.nInFlight = 8;
        snapshot.rate = c.rate;
        // A fixed figure, not one worked out from the rate: the remaining 967 MiB at 16 MiB/s
        // would take about 60 seconds. Seeing 51 in the line shows that the snapshot's own value
        // is used.
        snapshot.secondsLeft = c.rate ? std::optional<std::int64_t>(51) : std::nullopt;
        snapshot.wait = c.wait;
        snapshot.strAwaitedHost = c.awaited;
        const SnapshotTexts texts = WindowTexts(snapshot, c.before, c.cap);
        // Must be an ASSERT, as the next lines dereference the bar.
        ASSERT_TRUE(texts.bar);
        EXPECT_EQ(texts.bar->caption, "312 / 1279 MiB");
        // A percentage: 312 of 1279 MiB is 24.4, shown as 24.
        EXPECT_EQ(texts.bar->nPosition, 24);
        EXPECT_EQ(texts.fileLine, c.fileLine);
        EXPECT_EQ(texts.speedLine, c.speedLine);
    }
    // A single named file shows its name in place of the part counts.
    TransferSnapshot alone;
    alone.bFiles = true;
    alone.strFileAlone = "Game Setup.exe";
    EXPECT_EQ(WindowTexts(alone, RunPhase::Running).fileLine, "File download : Game Setup.exe");
    EXPECT_FALSE(WindowTexts(alone, RunPhase::Running).bar);  // nothing known of the size yet
}

// What came from the PCs nearby, of the package, and what went to them: shown once there is any,
// one PC named as one, in both languages; no share of an unknown total.
TEST(StatusText, TheNetworkFiguresAreShownOnceThereAreAny)
{
    struct Case {
        const char* name;
        std::int64_t from, total, sent;
        int pcs;
        std::optional<std::string> english, englishSent, korean, koreanSent;
    };
    constexpr std::int64_t kMiB = 1048576;
    // Sizes go to GiB from 1024 MiB up, with one decimal: 1126 / 1024 gives 1.1 and 1331 / 1024
    // gives 1.3, while 512 stays in MiB. The last two rows have bytes to report but lack the total
    // or the PC count their sentence needs, so no line appears.
    const Case cases[] = {
        {"nothing", 0, 1331 * kMiB, 0, 0, {}, {}, {}, {}},
        {"from the network",
         1126 * kMiB,
         1331 * kMiB,
         0,
         0,
         "from this network: 1.1 GiB of 1.3 GiB",
         {},
         "이 네트워크에서 받음: 1.1 GiB / 1.3 GiB",
         {}},
        {"sent to several",
         0,
         1331 * kMiB,
         300 * kMiB,
         3,
         {},
         "sent 300.0 MiB to 3 PCs",
         {},
         "PC 3대에 300.0 MiB 보냄"},
        {"sent to one", 512 * kMiB, 1331 * kMiB, 20 * kMiB, 1, "from this network: 512.0 MiB of 1.3 GiB",
         "sent 20.0 MiB to 1 PC", "이 네트워크에서 받음: 512.0 MiB / 1.3 GiB", "PC 1대에 20.0 MiB 보냄"},
        {"a total not known yet", 5 * kMiB, 0, 0, 0, {}, {}, {}, {}},
        {"bytes sent, no PC counted", 0, 1331 * kMiB, 5 * kMiB, 0, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferSnapshot snapshot;
        snapshot.llHeld = c.total / 2;
        snapshot.llTotal = c.total;
        snapshot.llFromNetwork = c.from;
        snapshot.llSentToNetwork = c.sent;
        snapshot.nPcsSentTo = c.pcs;
        const SnapshotTexts english = WindowTexts(snapshot, RunPhase::Running);
        // The same snapshot is formatted again in Korean. English is put back before the checks,
        // so the next row starts from it.
        SetStringTranslator(nullptr);
        const SnapshotTexts korean = WindowTexts(snapshot, RunPhase::Running);
        SetStringTranslator(&EnglishTableText);
        EXPECT_EQ(english.fromNetwork, c.english);
        EXPECT_EQ(english.sentToNetwork, c.englishSent);
        EXPECT_EQ(korean.fromNetwork, c.korean);
        EXPECT_EQ(korean.sentToNetwork, c.koreanSent);
    }
}

// A Korean session reads every line in Korean: the same figures, the table's Korean texts.
TEST(StatusText, AKoreanSessionReadsTheLinesInKorean)
{
    SetStringTranslator(nullptr);  // the table's own texts, as a Korean session shows them
    TransferSnapshot snapshot;
    snapshot.llHeld = std::int64_t{312} * 1048576;
    snapshot.llTotal = std::int64_t{1279} * 1048576;
    snapshot.bFiles = true;
    snapshot.nPartsDone = 5;
    snapshot.nPartCount = 13;
    snapshot.nInFlight = 8;
    snapshot.rate = 3.2 * 1048576;
    // 200 seconds is 3 minutes 20 seconds, the "3분 20초" expected below.
    snapshot.secondsLeft = 200;
    const SnapshotTexts running = WindowTexts(snapshot, RunPhase::Running, 4194304);
    // The paused line comes from a copy that differs only in its phase, so the snapshot itself
    // stays as it was. value_or turns a missing line into a failed comparison instead of reading
    // an empty optional.
    const std::string paused = WindowTexts(
                                   [&] {
                                       TransferSnapshot held = snapshot;
                                       held.phase = RunPhase::Paused;
                                       return held;
                                   }(),
                                   RunPhase::Running)
                                   .speedLine.value_or("");
    const std::string wait = FormatWaitLine(4, 3, 6, "Timeout");
    // All the lines are made while Korean is in force; the checks only compare the stored strings.
    // 7500 seconds is 2 hours 5 minutes.
    const std::string lines[] = {running.fileLine.value_or(""), running.speedLine.value_or(""), paused, wait,
                                 FormatTimeLeft(7500)};
    SetStringTranslator(&EnglishTableText);
    EXPECT_EQ(lines[0], "파일 다운로드 : 5/13 완료, 8개 받는 중");
    EXPECT_EQ(lines[1], "다운로드 속도 : 3.2 MiB/s (제한 4 MiB/s), 3분 20초 남음");
    EXPECT_EQ(lines[2], "일시 정지됨 : 312 / 1279 MiB");
    EXPECT_EQ(lines[3], "재시도 대기 중 4초 (3/6): Timeout");
    EXPECT_EQ(lines[4], "2시간 5분 남음");
    // The wait is told apart in either language.
    SetStringTranslator(nullptr);
    EXPECT_TRUE(IsWaitLine(lines[3]));
    EXPECT_FALSE(IsWaitLine(lines[1]));
    // Leaves English in force for the tests that run after this one.
    SetStringTranslator(&EnglishTableText);
}

}  // namespace
