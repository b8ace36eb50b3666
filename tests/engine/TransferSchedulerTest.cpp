// The scheduler's decisions, driven by scripted hosts and a clock that the test moves: every
// request, split and end it commands is seen here, no server and no sleep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "TransferScheduler.h"

namespace {

using Clock = CTransferScheduler::Clock;
using State = CPieceMap::State;
using std::chrono::milliseconds;
constexpr std::int64_t kMiB = 1024 * 1024;
constexpr auto kStep = milliseconds(50);

// How a scripted host answers.
struct HostScript {
    double dPerConnection = 8.0 * kMiB;  // bytes/s each connection gets
    double dShared = 0.0;                // bytes/s all its connections get together; 0: no cap
    int nMaxConnections = 1000;          // more at once are refused
    bool bIgnoresRanges = false;         // a side piece gets the whole file: NoRanges
    bool bRefusesSideRanges = false;     // a side piece's range is answered 416
    bool bMissing = false;               // 404 for every file
    bool bSilent = false;                // accepts, sends nothing, ends as a transient failure
    bool bAltered = false;               // its copies fail the hash
};

// The driver's side as the scheduler sees it: pieces fill at the scripted hosts' rates.
class ScriptedHosts : public CTransferActions {
public:
    struct Piece {
        bool bRunning = false;
        std::size_t nHost = 0;
        std::int64_t llPosition = 0;
        std::int64_t llArrived = 0;
        std::int64_t llRequestStart = 0;
        std::int64_t llRequestEnd = 0;
        Clock::time_point startedAt;
        std::set<std::size_t> hosts;  // whose bytes the file's copy holds
    };

    std::vector<HostScript> hosts;
    std::vector<Piece> pieces;
    std::vector<std::string> log;
    std::int64_t llRequested = 0;  // bytes asked of the hosts in all
    std::int64_t llTwice = 0;      // bytes a request brought beyond its piece's end
    int nStalledSplits = 0;        // splits of a piece whose request had brought nothing
    struct SplitSeen {
        std::int64_t llPosition, llRequestEnd, llAt;
        double dPieceRate, dFreeRate;  // as the scheduler measured them
    };
    std::vector<SplitSeen> splits;
    const CTransferScheduler* pScheduler = nullptr;
    Clock::time_point now;

    Piece& At(PieceId id)
    {
        if (pieces.size() <= id)
            pieces.resize(id + 1);
        return pieces[id];
    }
    Standing StandingOf(PieceId id)
    {
        return {At(id).llPosition, At(id).llArrived, pScheduler->Map().FileSize(id)};
    }
    int OpenOn(std::size_t host) const
    {
        return static_cast<int>(std::count_if(pieces.begin(), pieces.end(), [&](const Piece& piece) {
            return piece.bRunning && piece.nHost == host;
        }));
    }

    Started Start(PieceId id, std::size_t host, std::int64_t window) override
    {
        Piece& piece = At(id);
        const std::int64_t end = pScheduler->Map().End(id);
        log.push_back("start " + std::to_string(id) + " on " + std::to_string(host));
        piece.bRunning = true;
        piece.nHost = host;
        piece.startedAt = now;
        piece.llRequestStart = piece.llPosition;
        piece.llRequestEnd = window > 0 ? std::min(piece.llPosition + window, end) : end;
        llRequested += piece.llRequestEnd - piece.llPosition;
        return {Begin::Started, StandingOf(id), piece.llRequestEnd};
    }
    Standing End(PieceId id) override
    {
        log.push_back("end " + std::to_string(id));
        At(id).bRunning = false;
        // What the request did not bring was never sent.
        llRequested -= At(id).llRequestEnd - At(id).llPosition;
        return StandingOf(id);
    }
    void Split(PieceId piece, PieceId side, std::int64_t at) override
    {
        log.push_back("split " + std::to_string(piece) + " at " + std::to_string(at / kMiB) + " MiB");
        // The piece's rate in its request; the free connection's host's rate as the host table has it
        // (the piece's own host when there is one).
        const Piece& split = At(piece);
        const double pieceRate = static_cast<double>(split.llPosition - split.llRequestStart) /
                                 std::chrono::duration<double>(now - split.startedAt).count();
        const std::size_t free = hosts.size() > 1 ? 1 - split.nHost : split.nHost;
        splits.push_back(
            {split.llPosition, split.llRequestEnd, at, pieceRate, pScheduler->Hosts().Rate(free)});
        if (At(piece).llPosition == At(piece).llRequestStart)
            ++nStalledSplits;
        At(side).llPosition = at;
        At(side).hosts.clear();
    }
    void GiveBack(PieceId side, PieceId before, std::int64_t) override
    {
        log.push_back("give back " + std::to_string(side) + " to " + std::to_string(before));
    }
    bool Join(PieceId file, PieceId side) override
    {
        log.push_back("join " + std::to_string(side) + " to " + std::to_string(file));
        At(file).llPosition = At(side).llPosition;
        At(file).hosts.insert(At(side).hosts.begin(), At(side).hosts.end());
        return true;
    }
    bool HashMatches(PieceId file) override
    {
        const bool ok = std::none_of(At(file).hosts.begin(), At(file).hosts.end(),
                                     [&](std::size_t host) { return hosts[host].bAltered; });
        log.push_back(std::string(ok ? "hash ok " : "hash bad ") + std::to_string(file));
        return ok;
    }
    void Discard(PieceId file) override
    {
        log.push_back("discard " + std::to_string(file));
        At(file).llPosition = 0;
        At(file).hosts.clear();
    }
    void Release(PieceId) override {}
};

struct Sim {
    explicit Sim(std::vector<HostScript> scripts, int maxPerHost = 32, std::int64_t cap = 0,
                 milliseconds unit = milliseconds(100))
    {
        settings.nHostCount = scripts.size();
        settings.nMaxConnectionsPerHost = maxPerHost;
        settings.llMaxBytesPerSecond = cap;
        settings.retry.unit = unit;
        hosts.hosts = std::move(scripts);
        scheduler = std::make_unique<CTransferScheduler>(settings, hosts, random);
        hosts.pScheduler = scheduler.get();
    }

    PieceId AddFile(std::int64_t size, std::int64_t position = 0)
    {
        PackageFile file;
        file.name = file.localName = "part" + std::to_string(nFiles++);
        for (std::size_t h = 0; h < hosts.hosts.size(); ++h)
            file.urls.push_back("http://host" + std::to_string(h) + "/" + file.name);
        file.size = size;
        const PieceId id = scheduler->AddFile(file, position, size);
        hosts.At(id).llPosition = position;
        total += size;
        return id;
    }
    PieceId AddSide(PieceId file, std::int64_t origin, std::int64_t held)
    {
        const PieceId id = scheduler->AddSide(file, origin, held);
        hosts.At(id).llPosition = origin + held;
        return id;
    }

    // The ends the scripts give a running piece now, if any.
    std::optional<AttemptEnd> ScriptedEnd(PieceId id, const ScriptedHosts::Piece& piece)
    {
        const HostScript& host = hosts.hosts[piece.nHost];
        const bool side = scheduler->Map()[id].IsSide();
        if (host.bMissing)
            return AttemptEnd::Missing;
        if (side && host.bIgnoresRanges)
            return AttemptEnd::NoRanges;
        if (side && host.bRefusesSideRanges)
            return AttemptEnd::Restart;
        if (hosts.OpenOn(piece.nHost) > host.nMaxConnections)
            return AttemptEnd::Refused;
        if (host.bSilent && hosts.now - piece.startedAt >= milliseconds(1000))
            return AttemptEnd::Transient;
        return std::nullopt;
    }

    void End(PieceId id, AttemptEnd end)
    {
        ScriptedHosts::Piece& piece = hosts.At(id);
        piece.bRunning = false;
        hosts.llRequested -= piece.llRequestEnd - piece.llPosition;
        RequestEnded ended;
        ended.end = end;
        ended.standing = hosts.StandingOf(id);
        ended.llAdded = piece.llPosition - piece.llRequestStart;
        ended.strError = "scripted";
        hosts.log.push_back("ended " + std::to_string(id));
        if (PieceFailure f = scheduler->Ended(id, ended, hosts.now))
            failure = f;
    }

    // One look of the loop, then kStep of transfer.
    void Step()
    {
        if (failure || scheduler->AllDone())
            return;
        if (PieceFailure f = scheduler->StartWhatFits(hosts.now)) {
            failure = f;
            return;
        }
        // Bytes of the time the loop slept since its last look.
        const double seconds = std::chrono::duration<double>(slept).count();
        const std::size_t endsBefore = hosts.log.size();
        for (PieceId id = 0; id < hosts.pieces.size() && !failure; ++id) {
            ScriptedHosts::Piece& piece = hosts.pieces[id];
            if (!piece.bRunning)
                continue;
            if (const std::optional<AttemptEnd> end = ScriptedEnd(id, piece)) {
                End(id, *end);
                continue;
            }
            const HostScript& host = hosts.hosts[piece.nHost];
            double rate = host.bSilent ? 0.0 : host.dPerConnection;
            if (host.dShared > 0.0)
                rate = std::min(rate, host.dShared / hosts.OpenOn(piece.nHost));
            const auto bytes =
                std::min(static_cast<std::int64_t>(rate * seconds), piece.llRequestEnd - piece.llPosition);
            // Bytes past where the piece ends now come a second time with the piece after it.
            const std::int64_t end = scheduler->Map().End(id);
            hosts.llTwice +=
                std::max<std::int64_t>(0, piece.llPosition + bytes - std::max(piece.llPosition, end));
            piece.llPosition += bytes;
            piece.llArrived += bytes;
            if (bytes > 0)
                hosts.At(scheduler->Map().FileOf(id)).hosts.insert(piece.nHost),
                    piece.hosts.insert(piece.nHost);
            if (piece.llPosition == piece.llRequestEnd)
                End(id, piece.llPosition == scheduler->Map().End(id) ? AttemptEnd::Complete
                                                                     : AttemptEnd::RangeDone);
        }
        for (PieceId id = 0; id < hosts.pieces.size(); ++id)
            if (hosts.pieces[id].bRunning)
                scheduler->Progress(id, hosts.StandingOf(id), false, hosts.now);
        if (PieceFailure f = scheduler->Tick(hosts.now); f && !failure)
            failure = f;
        most = std::max(most, scheduler->Running());
        // The loop sleeps as long as the scheduler says (at most a step); a look at once stays
        // bounded.
        const bool ended =
            std::any_of(hosts.log.begin() + static_cast<std::ptrdiff_t>(endsBefore), hosts.log.end(),
                        [](const std::string& line) { return line.starts_with("ended"); });
        slept = ++nLooksAtOnce > 50 ? kStep
                                    : std::min<milliseconds>(kStep, scheduler->WakeAfter(hosts.now, ended));
        if (slept.count() > 0)
            nLooksAtOnce = 0;
        hosts.now += slept;
    }
    void Begin() { scheduler->BeginRun(hosts.now); }
    // Runs until every file is done, the run failed or `limit` passed; returns the seconds it took.
    double Run(milliseconds limit = milliseconds(120000))
    {
        const Clock::time_point start = hosts.now;
        while (!failure && !scheduler->AllDone() && hosts.now - start < limit)
            Step();
        return std::chrono::duration<double>(hosts.now - start).count();
    }
    void RunFor(milliseconds span)
    {
        const Clock::time_point until = hosts.now + span;
        while (hosts.now < until && !failure && !scheduler->AllDone())
            Step();
    }
    int Count(const std::string& prefix) const
    {
        return static_cast<int>(
            std::count_if(hosts.log.begin(), hosts.log.end(),
                          [&](const std::string& line) { return line.starts_with(prefix); }));
    }

    SchedulerSettings settings;
    std::mt19937 random{7};
    ScriptedHosts hosts;
    std::unique_ptr<CTransferScheduler> scheduler;
    PieceFailure failure;
    int nFiles = 0;
    std::int64_t total = 0;
    int most = 0;
    milliseconds slept{0};
    int nLooksAtOnce = 0;
};

// The count on one host: per-connection caps pay for more connections (files split over them),
// a shared cap does not; every byte is asked once whatever the count did.
struct GrowthCase {
    const char* name;
    double dPerConnection;  // MiB/s
    double dShared;         // MiB/s; 0: none
    int nFiles;
    std::int64_t llFileMiB;
    int nMaxPerHost;
    int nLeastAt2s;       // running at once within the first 2 s at least
    int nMostSettled;     // the count at the end at most
    double dMostSeconds;  // the whole run within (the ideal plus the growth and the tail)
};

class SchedulerGrowthTest : public testing::TestWithParam<GrowthCase> {};

TEST_P(SchedulerGrowthTest, TheCountGrowsWhereItPaysAndEveryByteIsAskedOnce)
{
    const GrowthCase& c = GetParam();
    HostScript host;
    host.dPerConnection = c.dPerConnection * kMiB;
    host.dShared = c.dShared * kMiB;
    Sim sim({host}, c.nMaxPerHost);
    for (int i = 0; i < c.nFiles; ++i)
        sim.AddFile(c.llFileMiB * kMiB);
    sim.Begin();
    sim.RunFor(milliseconds(2000));
    EXPECT_GE(sim.most, c.nLeastAt2s);
    sim.Run();
    const double seconds = std::chrono::duration<double>(sim.hosts.now - Clock::time_point{}).count();
    ASSERT_FALSE(sim.failure);
    EXPECT_TRUE(sim.scheduler->AllDone());
    EXPECT_LE(sim.scheduler->Target(), std::max(c.nMostSettled, 1));
    EXPECT_LE(seconds, c.dMostSeconds);
    EXPECT_EQ(sim.hosts.llRequested, sim.total);  // no byte asked twice
    EXPECT_EQ(sim.hosts.llTwice, 0);
    EXPECT_EQ(sim.scheduler->Map().Held(), sim.total);
}

INSTANTIATE_TEST_SUITE_P(
    Links, SchedulerGrowthTest,
    testing::Values(
        // 8 x 64 MiB at 8 MiB/s each: the files split over up to 32 connections.
        GrowthCase{"PerConnectionCap", 8.0, 0.0, 8, 64, 32, 8, 32, 3.6},
        // 8 x 48 MiB at 6 MiB/s: 8 at once from the start.
        GrowthCase{"EightFilesAtOnce", 6.0, 0.0, 8, 48, 32, 8, 32, 3.1},
        // One file on a per-connection cap: the tail split fills the free connections.
        GrowthCase{"OneFile", 8.0, 0.0, 1, 64, 16, 8, 16, 2.2},
        // A shared cap of 40 MiB/s: more connections bring nothing; the link's time is the bound.
        GrowthCase{"SharedCap", 100.0, 40.0, 8, 32, 32, 8, 8, 6.8},
        // At most 4 per host by setting: never more.
        GrowthCase{"FourPerHost", 8.0, 0.0, 8, 16, 4, 4, 4, 4.6},
        // One connection by setting: one file after the other.
        GrowthCase{"OneConnection", 8.0, 0.0, 3, 8, 1, 1, 1, 3.5}),
    [](const testing::TestParamInfo<GrowthCase>& row) { return std::string(row.param.name); });

TEST(SchedulerTest, AHostThatRefusesMoreThanItAllowsSettlesThereAndProbesAgainAfterACalm)
{
    HostScript host;
    host.nMaxConnections = 5;
    Sim sim({host});
    for (int i = 0; i < 12; ++i)
        sim.AddFile(16 * kMiB);
    sim.Begin();
    // Refused before anything was served: the host's count halves for a while, not for good.
    while (sim.scheduler->Refusals() == 0 && sim.hosts.now < Clock::time_point{} + std::chrono::seconds(1))
        sim.Step();
    ASSERT_GE(sim.scheduler->Refusals(), 1);
    EXPECT_LT(sim.scheduler->Hosts()[0].nLimit, 8);
    EXPECT_EQ(sim.scheduler->Hosts()[0].nCeiling, 32);
    // After a calm with bytes flowing it is tried again, and refused while serving it keeps the
    // count it served for good.
    int highest = 0;
    while (!sim.failure && !sim.scheduler->AllDone() &&
           sim.hosts.now < Clock::time_point{} + std::chrono::seconds(30)) {
        sim.Step();
        highest = std::max(highest, sim.scheduler->Hosts()[0].nLimit);
    }
    ASSERT_FALSE(sim.failure);
    EXPECT_TRUE(sim.scheduler->AllDone());
    EXPECT_GT(highest, 5);
    EXPECT_LE(sim.scheduler->Hosts()[0].nCeiling, 5);
    EXPECT_EQ(sim.scheduler->Hosts()[0].nLimit, sim.scheduler->Hosts()[0].nCeiling);
    // The refusals are few: the limit holds once found.
    EXPECT_LE(sim.scheduler->Refusals(), 8);
}

TEST(SchedulerTest, ASilentHostIsLeftAndTheOtherServesEveryFile)
{
    HostScript silent;
    silent.bSilent = true;
    Sim sim({HostScript{}, silent}, 2, 0, milliseconds(20));
    for (int i = 0; i < 4; ++i)
        sim.AddFile(8 * kMiB);
    sim.Begin();
    sim.Run();
    ASSERT_FALSE(sim.failure);
    EXPECT_TRUE(sim.scheduler->Hosts()[1].bSilent || sim.scheduler->AllDone());
    EXPECT_TRUE(sim.scheduler->AllDone());
    for (PieceId id = 0; id < 4; ++id)
        EXPECT_EQ(sim.hosts.pieces[id].hosts, std::set<std::size_t>{0}) << id;
}

TEST(SchedulerTest, AHostSilentForItsUnitsGetsNoMoreRequests)
{
    HostScript silent;
    silent.bSilent = true;
    Sim sim({silent, silent}, 2, 0, milliseconds(10));
    sim.AddFile(8 * kMiB);
    sim.Begin();
    sim.Run(milliseconds(60000));
    ASSERT_TRUE(sim.failure);
    EXPECT_EQ(sim.failure.kind, TransferFailure::Kind::Download);
    EXPECT_TRUE(sim.scheduler->Hosts()[0].bSilent && sim.scheduler->Hosts()[1].bSilent);
}

// The tail: a file left and a free connection; the split point follows the rates (the piece keeps
// what it brings while the new piece brings the rest at its host's rate) and never lies inside what
// the running request brings. Rates in MiB/s; the free host's rate is known from a small file it
// served first.
struct SplitCase {
    const char* name;
    double dPieceRate;
    double dFreeRate;  // 0: one host, the piece's own
    std::int64_t llFileMiB;
    bool bSplits;
};

class SchedulerSplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SchedulerSplitTest, TheTailSplitsWhereTheRatesSay)
{
    const SplitCase& c = GetParam();
    HostScript piece, free;
    piece.dPerConnection = c.dPieceRate * kMiB;
    free.dPerConnection = c.dFreeRate * kMiB;
    const bool two = c.dFreeRate > 0.0;
    Sim sim(two ? std::vector<HostScript>{piece, free} : std::vector<HostScript>{piece}, two ? 1 : 2);
    sim.AddFile(c.llFileMiB * kMiB);
    if (two)
        sim.AddFile(4 * kMiB);
    sim.Begin();
    sim.RunFor(milliseconds(3000));
    ASSERT_FALSE(sim.failure);
    if (!c.bSplits) {
        EXPECT_EQ(sim.Count("split"), 0);
        EXPECT_EQ(sim.hosts.llRequested, sim.total);
        return;
    }
    ASSERT_GE(sim.hosts.splits.size(), 1u);
    const ScriptedHosts::SplitSeen& split = sim.hosts.splits.front();
    // The scheduler's own measurements of the scripted rates.
    EXPECT_NEAR(split.dPieceRate, c.dPieceRate * kMiB, 0.25 * c.dPieceRate * kMiB);
    if (two) {
        EXPECT_NEAR(split.dFreeRate, c.dFreeRate * kMiB, 0.25 * c.dFreeRate * kMiB);
    }
    const double rate = split.dPieceRate, other = std::max(split.dFreeRate, split.dPieceRate);
    const auto keep = static_cast<std::int64_t>(static_cast<double>(c.llFileMiB * kMiB - split.llPosition) *
                                                rate / (rate + other));
    const std::int64_t wanted = std::max(split.llPosition + keep, split.llRequestEnd);
    EXPECT_NEAR(static_cast<double>(split.llAt), static_cast<double>(wanted), 65536.0);  // the alignment
    EXPECT_GE(split.llAt, split.llRequestEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, SchedulerSplitTest,
    testing::Values(
        // One host: the rest halves.
        SplitCase{"EvenRates", 8.0, 0.0, 256, true},
        // A piece on a slow host keeps only what it brings while the fast host brings the rest.
        SplitCase{"SlowPieceFastHost", 2.0, 16.0, 256, true},
        // A fast piece whose request already asks for most of what is left: split beyond it.
        SplitCase{"BeyondTheRequest", 64.0, 0.0, 160, true},
        // Less than the least new piece beyond the running request: no split, no byte asked twice.
        SplitCase{"NothingLeftToSplit", 64.0, 0.0, 6, false}),
    [](const testing::TestParamInfo<SplitCase>& row) { return std::string(row.param.name); });

TEST(SchedulerTest, APieceTooShortToSplitOnASlowHostMovesToAMuchFasterOne)
{
    HostScript slow, fast;
    slow.dPerConnection = 0.5 * kMiB;
    fast.dPerConnection = 16.0 * kMiB;
    Sim sim({slow, fast}, 1);
    const PieceId piece = sim.AddFile(6 * kMiB);  // no 4 MiB piece fits beyond its first request
    sim.AddFile(4 * kMiB);                        // tells the fast host's rate
    sim.Begin();
    sim.Run();
    ASSERT_FALSE(sim.failure);
    EXPECT_EQ(sim.Count("split"), 0);
    const auto moved = std::find(sim.hosts.log.begin(), sim.hosts.log.end(), "end " + std::to_string(piece));
    ASSERT_NE(moved, sim.hosts.log.end());
    EXPECT_EQ(*std::next(moved), "start " + std::to_string(piece) + " on 1");
    // It went on from what it had: nothing asked twice.
    EXPECT_EQ(sim.hosts.llRequested, sim.total);
    EXPECT_LT(sim.hosts.now - Clock::time_point{}, std::chrono::seconds(3));  // 12 s on the slow host
}

TEST(SchedulerTest, APieceThatBringsNothingIsNeverSplitAndIsAskedElsewhere)
{
    HostScript stalls;
    stalls.bSilent = true;  // accepts and sends nothing, ends after a second
    Sim sim({stalls, HostScript{}}, 4);
    sim.AddFile(64 * kMiB);
    sim.Begin();
    sim.Run();
    ASSERT_FALSE(sim.failure);
    EXPECT_GE(sim.Count("split"), 1);
    EXPECT_EQ(sim.hosts.nStalledSplits, 0);
    EXPECT_EQ(sim.hosts.pieces[0].hosts, std::set<std::size_t>{1});
    EXPECT_EQ(sim.scheduler->Map().Held(), sim.total);
}

TEST(SchedulerTest, AHostThatIgnoresRangesGivesTheSidePieceBackAndGetsNoMoreSides)
{
    HostScript whole;
    whole.bIgnoresRanges = true;
    Sim sim({HostScript{}, whole}, 1);
    sim.AddFile(64 * kMiB);
    sim.Begin();
    sim.Run();
    ASSERT_FALSE(sim.failure);
    EXPECT_TRUE(sim.scheduler->Hosts()[1].bIgnoresRanges);
    EXPECT_EQ(sim.Count("give back"), 1);
    EXPECT_EQ(sim.hosts.llRequested, sim.total);
}

TEST(SchedulerTest, ASideRangeAnswered416GoesBackAndTheFileIsNotSplitAgain)
{
    HostScript host;
    host.bRefusesSideRanges = true;
    Sim sim({host}, 4);
    sim.AddFile(128 * kMiB);
    sim.Begin();
    sim.Run();
    ASSERT_FALSE(sim.failure);
    // The pieces of the one split go back, and no split follows.
    const auto firstBack =
        std::find_if(sim.hosts.log.begin(), sim.hosts.log.end(),
                     [](const std::string& line) { return line.starts_with("give back"); });
    EXPECT_GE(sim.Count("split"), 1);
    EXPECT_EQ(sim.Count("give back"), sim.Count("split"));
    EXPECT_TRUE(std::none_of(firstBack, sim.hosts.log.end(),
                             [](const std::string& line) { return line.starts_with("split"); }));
    EXPECT_EQ(sim.scheduler->Map().Held(), sim.total);
}

// A copy that fails its hash comes again whole from one host; refused when every host's failed.
struct MismatchCase {
    const char* name;
    bool bFirstAltered;
    bool bSecondAltered;
    bool bRejected;
};

class SchedulerMismatchTest : public testing::TestWithParam<MismatchCase> {};

TEST_P(SchedulerMismatchTest, TheCopyComesFromAnotherHostUntilEveryHostFailed)
{
    const MismatchCase& c = GetParam();
    HostScript first, second;
    first.bAltered = c.bFirstAltered;
    second.bAltered = c.bSecondAltered;
    Sim sim({first, second}, 1);
    sim.scheduler->MarkHostFailed(1);
    sim.AddFile(2 * kMiB);
    sim.Begin();
    sim.Run();
    if (c.bRejected) {
        ASSERT_TRUE(sim.failure);
        EXPECT_EQ(sim.failure.kind, TransferFailure::Kind::Rejected);
        // The first copy, then one whole copy from each host.
        EXPECT_EQ(sim.Count("hash bad"), 3);
    } else {
        ASSERT_FALSE(sim.failure);
        EXPECT_EQ(sim.Count("hash ok"), 1);
        EXPECT_EQ(sim.Count("hash bad"), c.bFirstAltered ? 1 : 0);
        EXPECT_EQ(sim.Count("discard"), c.bFirstAltered ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Copies, SchedulerMismatchTest,
                         testing::Values(MismatchCase{"Good", false, false, false},
                                         MismatchCase{"FirstAltered", true, false, false},
                                         MismatchCase{"BothAltered", true, true, true}),
                         [](const testing::TestParamInfo<MismatchCase>& row) {
                             return std::string(row.param.name);
                         });

TEST(SchedulerTest, AFileMissingOnTheDescriptionsHostIsAskedOnceMoreThenMissing)
{
    HostScript missing;
    missing.bMissing = true;
    Sim sim({missing});
    sim.AddFile(kMiB);
    sim.Begin();
    sim.Run();
    ASSERT_TRUE(sim.failure);
    EXPECT_EQ(sim.failure.kind, TransferFailure::Kind::Missing);
    EXPECT_EQ(sim.failure.cause, PieceFailure::Cause::Missing);
    EXPECT_EQ(sim.Count("start"), 2);
}

TEST(SchedulerTest, AFileMissingOnAMirrorComesFromTheOtherAndTheMirrorLags)
{
    HostScript missing;
    missing.bMissing = true;
    Sim sim({HostScript{}, missing}, 1);
    sim.scheduler->MarkHostFailed(0);
    for (int i = 0; i < 3; ++i)
        sim.AddFile(2 * kMiB);
    sim.Begin();
    sim.Run();
    ASSERT_FALSE(sim.failure);
    EXPECT_TRUE(sim.scheduler->Hosts()[1].bLagging);
}

TEST(SchedulerTest, EndingEveryRequestForAPauseKeepsTheBytesAndTheRunGoesOnFromThem)
{
    Sim sim({HostScript{}});
    for (int i = 0; i < 4; ++i)
        sim.AddFile(32 * kMiB);
    sim.Begin();
    sim.RunFor(milliseconds(1000));
    const std::int64_t held = sim.scheduler->Map().Held();
    ASSERT_GT(held, 0);
    sim.scheduler->EndAll();
    EXPECT_EQ(sim.scheduler->Running(), 0);
    EXPECT_EQ(sim.scheduler->Map().Held(), held);
    sim.hosts.now += std::chrono::seconds(30);  // the pause
    sim.Begin();
    sim.Run();
    ASSERT_FALSE(sim.failure);
    EXPECT_EQ(sim.hosts.llRequested, sim.total);
    EXPECT_EQ(sim.scheduler->Map().Held(), sim.total);
}

TEST(SchedulerTest, SidePiecesAnEarlierRunLeftAreContinuedAndJoinedInOrder)
{
    Sim sim({HostScript{}}, 4);
    const PieceId file = sim.AddFile(64 * kMiB, 10 * kMiB);
    const PieceId first = sim.AddSide(file, 32 * kMiB, 8 * kMiB);
    const PieceId second = sim.AddSide(file, 48 * kMiB, 16 * kMiB);  // whole already
    EXPECT_EQ(sim.scheduler->Map().End(file), 32 * kMiB);
    EXPECT_EQ(sim.scheduler->Map().End(first), 48 * kMiB);
    sim.Begin();
    sim.Run();
    ASSERT_FALSE(sim.failure);
    EXPECT_EQ(sim.Count("join " + std::to_string(first)), 1);
    EXPECT_EQ(sim.Count("join " + std::to_string(second)), 1);
    EXPECT_LT(std::find(sim.hosts.log.begin(), sim.hosts.log.end(), "join 1 to 0"),
              std::find(sim.hosts.log.begin(), sim.hosts.log.end(), "join 2 to 0"));
    // Only what was missing was asked for.
    EXPECT_EQ(sim.hosts.llRequested, (32 - 10 + 48 - 40) * kMiB);
}

}  // namespace
