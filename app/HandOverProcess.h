#pragma once
// A program started to hand the installer over (the desktop's "open", wine), watched for a while
// and then left to itself. It is spawned directly (not through QProcess, which kills its child
// when it goes away) in a session of its own, so it outlives this program and no signal meant
// for our terminal reaches it. Its stdout and stderr go to a file that is unlinked at once: we
// read its last lines if it fails early, it can write on after we have gone without ever meeting
// a closed pipe (SIGPIPE), and the space is freed when it ends.
#include <functional>

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>

// How the program fared while it was watched.
struct HandOverResult {
    enum class State { NotStarted, StillRunning, Ended };
    State state = State::NotStarted;
    int nExitCode = -1;  // when Ended; -1 when a signal ended it
    QString strOutput;   // its last lines of output, bounded (when Ended)
    qint64 llPid = -1;   // when started
    bool Succeeded() const
    {
        return state == State::StillRunning || (state == State::Ended && nExitCode == 0);
    }
};
using HandOverDone = std::function<void(const HandOverResult&)>;

class CHandOverProcess : public QObject {
public:
    // At most this much of the end of the output is kept, and at most kMaxOutputLines lines.
    static constexpr int kMaxOutputBytes = 4096;
    static constexpr int kMaxOutputLines = 8;

    // Starts `program` (an absolute path) with `arguments` in `workingFolder`, with stdin from
    // /dev/null and `environment`, and calls `done` once from the event loop: when it ends within
    // `watchMs`, or with StillRunning after that. The object deletes itself after `done`; when it
    // is deleted before, the program runs on unwatched.
    static void Start(const QString& program, const QStringList& arguments, const QString& workingFolder,
                      const QProcessEnvironment& environment, int watchMs, HandOverDone done);

    ~CHandOverProcess() override;

private:
    CHandOverProcess(int outputFd, qint64 pid, int watchMs, HandOverDone done);
    void Poll();
    void Finish(const HandOverResult& result);
    QString OutputTail() const;

    int m_nOutputFd;
    qint64 m_llPid;
    HandOverDone m_done;
    QTimer m_poll;
    qint64 m_llDeadline;
};
