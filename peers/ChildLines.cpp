/*
 * Runs a child with its stdout on a pipe and cuts what it writes into lines. The constructor sets
 * both the PID and the read end or neither, and the other methods test these instead of an error.
 * Text short of a line break stays buffered between ReadLine calls.
 */
#include "ChildLines.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

CChildLines::CChildLines(const std::vector<std::string>& arguments)
{
    int fds[2];
    if (arguments.empty() || ::pipe2(fds, O_CLOEXEC) != 0)
        return;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The copy on stdout does not inherit close-on-exec, so it outlives the exec while both
    // original pipe ends close. The parent closes its own write end below, since the pipe would
    // otherwise never report its end.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (m_pid > 0)
        m_nFd = fds[0];
    else
        ::close(fds[0]);
}

CChildLines::~CChildLines()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_nFd >= 0)
        ::close(m_nFd);
}

void CChildLines::Signal(int signal) const
{
    if (m_pid > 0)
        ::kill(m_pid, signal);
}

CChildLines::Read CChildLines::ReadLine(std::chrono::milliseconds wait, std::string& line)
{
    for (;;) {
        if (const std::size_t end = m_strBuffer.find('\n'); end != std::string::npos) {
            line = m_strBuffer.substr(0, end);
            m_strBuffer.erase(0, end + 1);
            return Read::Line;
        }
        // Tested after the buffer, so lines already received come out before End.
        if (m_bEnded || m_nFd < 0)
            return Read::End;
        pollfd ready{m_nFd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(wait.count()));
        if (polled < 0 && errno == EINTR)
            return Read::None;
        if (polled == 0)
            return Read::None;
        char chunk[4096];
        const ssize_t got = polled > 0 ? ::read(m_nFd, chunk, sizeof chunk) : -1;
        if (got < 0 && errno == EINTR)
            return Read::None;
        if (got <= 0) {
            m_bEnded = true;
            continue;
        }
        m_strBuffer.append(chunk, static_cast<std::size_t>(got));
        // Only the first poll may wait. If "ab" arrives without a line break, the next poll
        // returns at once, the result is None and "ab" is kept for the next call.
        wait = std::chrono::milliseconds(0);
    }
}

// Unread output can fill the pipe and keep the child from exiting, so read to End or signal it
// first.
bool CChildLines::Wait()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    pid_t ended;
    do
        ended = ::waitpid(m_pid, &status, 0);
    while (ended < 0 && errno == EINTR);
    // Once reaped, the PID may be given to another process, so Signal and the destructor must not
    // use it.
    m_pid = -1;
    return ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
