/*
 * Starts a program with its output going to an unlinked file, then watches it by timer. Start
 * opens the file and spawns the program; on success a CHandOverProcess takes over the descriptor,
 * the pid and the callback. Poll looks for the program's end or the deadline, and Finish reports
 * the result and schedules the object's deletion. A failed start creates no object but still
 * reports through the event loop.
 */
#include "HandOverProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

namespace {

// An end is noticed up to about this much late.
constexpr int kPollMs = 100;

// A file for the program's output that no other program can open: made private and unlinked.
int OpenOutputFile()
{
    QByteArray name = QDir::tempPath().toLocal8Bit() + "/zq3-handover-XXXXXX";
    // mkostemp replaces the X's in the buffer itself. O_CLOEXEC keeps this descriptor out of
    // spawned programs; the copies made by dup2 in Spawn do not inherit the flag.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.constData());
    return fd;
}

// Spawns the program; -1 when it could not be started.
pid_t Spawn(const QString& program, const QStringList& arguments, const QString& workingFolder,
            const QProcessEnvironment& environment, int outputFd)
{
    std::vector<QByteArray> argumentBytes{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    std::vector<QByteArray> environmentBytes;
    for (const QString& variable : environment.toStringList())
        environmentBytes.push_back(variable.toLocal8Bit());
    // These point into the byte arrays above, which must stay unchanged and alive until
    // posix_spawn returns.
    std::vector<char*> argv, envp;
    for (QByteArray& bytes : argumentBytes)
        argv.push_back(bytes.data());
    // Both lists must end with a null pointer, which is how the called program finds their end.
    argv.push_back(nullptr);
    for (QByteArray& bytes : environmentBytes)
        envp.push_back(bytes.data());
    envp.push_back(nullptr);
    const QByteArray folder = workingFolder.toLocal8Bit();

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    // Its own session; the signals the program blocks or ignores are not passed on.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, and pid is meaningful only when that is 0.
    const int error = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}

}  // namespace

void CHandOverProcess::Start(const QString& program, const QStringList& arguments,
                             const QString& workingFolder, const QProcessEnvironment& environment,
                             int watchMs, HandOverDone done)
{
    // An empty path, which is how a program that was not found arrives, skips the file and the
    // spawn and is reported as NotStarted.
    const int outputFd = program.isEmpty() ? -1 : OpenOutputFile();
    const pid_t pid = outputFd < 0 ? -1 : Spawn(program, arguments, workingFolder, environment, outputFd);
    if (pid < 0) {
        if (outputFd >= 0)
            ::close(outputFd);
        // Reported from the event loop like every other outcome.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done] { done(HandOverResult{}); }, Qt::QueuedConnection);
        return;
    }
    // No pointer is kept: the application object is the parent, and Finish schedules the deletion.
    new CHandOverProcess(outputFd, pid, watchMs, std::move(done));
}

CHandOverProcess::CHandOverProcess(int outputFd, qint64 pid, int watchMs, HandOverDone done)
    : QObject(QCoreApplication::instance()),
      m_nOutputFd(outputFd),
      m_llPid(pid),
      m_done(std::move(done)),
      m_llDeadline(QDateTime::currentMSecsSinceEpoch() + watchMs)
{
    QObject::connect(&m_poll, &QTimer::timeout, this, [this] { Poll(); });
    m_poll.start(kPollMs);
}

CHandOverProcess::~CHandOverProcess()
{
    // Closes our descriptor only; the program keeps its own copies and can write on.
    if (m_nOutputFd >= 0)
        ::close(m_nOutputFd);
}

void CHandOverProcess::Poll()
{
    HandOverResult result;
    result.llPid = m_llPid;
    int status = 0;
    // WNOHANG returns 0 while the program runs, so the UI thread does not block. Matching the pid
    // also reaps the program, so it leaves no zombie.
    const pid_t ended = ::waitpid(static_cast<pid_t>(m_llPid), &status, WNOHANG);
    if (ended == static_cast<pid_t>(m_llPid)) {
        result.state = HandOverResult::State::Ended;
        // Exit status 3 is reported as 3, while death by a signal gives -1, which Succeeded()
        // counts as a failure.
        result.nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.strOutput = OutputTail();
        Finish(result);
    } else if (ended < 0 || QDateTime::currentMSecsSinceEpoch() >= m_llDeadline) {
        // Still at work (or reaped elsewhere): it has been handed over.
        result.state = HandOverResult::State::StillRunning;
        Finish(result);
    }
}

void CHandOverProcess::Finish(const HandOverResult& result)
{
    m_poll.stop();
    // The callback moves to a local, so calling it does not depend on this object's member. The
    // timer is stopped first, so no later poll can report again.
    const HandOverDone done = std::move(m_done);
    deleteLater();
    done(result);
}

QString CHandOverProcess::OutputTail() const
{
    struct stat status {};
    if (::fstat(m_nOutputFd, &status) != 0)
        return {};
    // With 10000 bytes written, reading starts at 5904 and takes the last 4096; with 1000 it
    // starts at 0.
    const off_t start = std::max<off_t>(0, status.st_size - kMaxOutputBytes);
    QByteArray bytes(static_cast<qsizetype>(status.st_size - start), '\0');
    // pread leaves the file offset alone. The program's stdout and stderr share that offset, so
    // moving it would change where a surviving child process writes.
    const ssize_t got = ::pread(m_nOutputFd, bytes.data(), static_cast<size_t>(bytes.size()), start);
    // Cuts the buffer to what was really read; a failed read leaves it empty.
    bytes.resize(got > 0 ? static_cast<qsizetype>(got) : 0);
    QStringList lines = QString::fromLocal8Bit(bytes).split(u'\n', Qt::SkipEmptyParts);
    if (start > 0 && !lines.isEmpty())
        lines.removeFirst();  // cut somewhere in the middle
    // Of 12 lines, the last 8 remain.
    if (lines.size() > kMaxOutputLines)
        lines = lines.mid(lines.size() - kMaxOutputLines);
    return lines.join(u'\n');
}
