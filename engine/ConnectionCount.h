#pragma once
// How many transfers a run keeps going at once. The count starts where most links pay (kStart, or
// what the hosts allow), grows while each addition brings its share, takes back what did not pay
// and tries again later. Decided from what the caller reports at each look, with the time passed
// in: no clock, no connection, no file here.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class CConnectionCount {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kStart = 8;
    // A transfer's first moments carry what a capped server lets through before its cap holds (a
    // second's worth at once, on some) and the connection's slow start: they are left out of a
    // measurement.
    static constexpr auto kSettle = std::chrono::milliseconds(500);
    // Each addition makes the count this many times what it was, as far as the hosts allow; what
    // did not pay of it is taken back at the next measurement.
    static constexpr int kGrowth = 4;
    // A measurement lasts at least this long, and until every running transfer has had its bytes
    // arrive at least twice after a pause (a server that caps each connection may send a piece of
    // its share a few times a second, or once a second), but never longer than kLongestWait.
    static constexpr auto kWindow = std::chrono::milliseconds(500);
    static constexpr auto kLongestWait = std::chrono::seconds(3);
    // The rate a growth starts from is measured sooner: the growth itself is judged on a full
    // measurement, and a rate taken between arrivals does not count bursts.
    static constexpr auto kQuickSettle = std::chrono::milliseconds(250);
    static constexpr auto kQuickWindow = std::chrono::milliseconds(250);
    // Bytes that come after this long without any are a new arrival of a sender's burst.
    static constexpr auto kBurstGap = std::chrono::milliseconds(40);
    // A count that was taken back is tried again after this, then after twice as long each time.
    static constexpr auto kFirstReprobe = std::chrono::seconds(10);
    static constexpr auto kLongestReprobe = std::chrono::seconds(80);
    // An addition pays when each of its transfers raised the combined rate by at least this share
    // of what one transfer brought before it.
    static constexpr double kShareThatPays = 0.75;
    // At the run's own cap more transfers cannot bring more.
    static constexpr double kNearTheCap = 0.9;

    // A transfer that runs on, also over several requests one after another.
    struct Running {
        std::uint64_t nId = 0;  // the caller's name for it, stable while it runs
        std::optional<Clock::time_point> firstByteAt;
        std::int64_t llPosition = 0;  // grows with every byte it receives
    };
    struct Look {
        int nCapacity = 1;          // what the hosts allow now
        bool bMoreWork = false;     // a file or a piece is there for another transfer
        std::int64_t llRunCap = 0;  // the run's bytes per second; 0: no cap
        std::vector<Running> running;
    };

    // A run begins, or goes on after a pause: the count starts again.
    void Begin(int capacity, Clock::time_point now);
    // The transfers to keep going at once.
    int Target(int capacity) const;
    // A host refused a connection: the hosts' own limits fall; no growth until a calm.
    void Refused();
    // A host got its count back after a calm: growth is tried again.
    void Calm(Clock::time_point now);
    // Called at every look of the loop; may change Target().
    void Update(Clock::time_point now, const Look& look);

    bool IsGrowing() const { return m_bGrowing; }

private:
    std::optional<double> Measure(Clock::time_point now, const Look& look);

    int m_nTarget = kStart;
    bool m_bGrowing = true;
    int m_nAdded = 0;   // added at the last change, not yet found worth it
    int m_nBefore = 0;  // running before it
    double m_dRateBefore = -1.0;
    Clock::time_point m_lastChange;
    std::optional<Clock::time_point> m_reprobeAt;
    Clock::duration m_reprobeAfter = kFirstReprobe;

    // One running transfer during a measurement. A sender that sends in bursts is measured from
    // the start of its first burst to the start of its last: the bytes of the bursts between, in
    // the time between, whatever the window's ends cut.
    struct Track {
        std::int64_t llAtStart = 0;  // when the window began
        std::int64_t llLast = 0;     // at the latest look
        std::optional<Clock::time_point> lastChange;
        std::optional<Clock::time_point> firstChange;
        int nArrivals = 0;  // bytes after a pause of kBurstGap or more (or the window's first)
        Clock::time_point firstArrival;
        std::int64_t llBeforeFirst = 0;  // its position just before that arrival
        Clock::time_point lastArrival;
        std::int64_t llBeforeLast = 0;
    };
    // Whether the track can tell its rate yet; its rate in bytes per second.
    static bool Told(const Track& track, Clock::duration window);
    static double RateOf(const Track& track, Clock::time_point now, Clock::time_point start);

    bool m_bMeasuring = false;
    Clock::time_point m_windowStart;
    std::map<std::uint64_t, Track> m_tracks;  // by the transfers' ids
    int m_nWindowCount = 0;
    std::optional<double> m_pendingRate;  // measured when no more work was there
    Clock::time_point m_pendingAt;
};
