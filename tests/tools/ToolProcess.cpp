/*
 * Starts a tool with posix_spawn, sends its stdout and stderr to two files and polls waitpid for
 * its end. The shared state is pid_: positive while a started child is held, -1 before Start and
 * once Wait is done with it. Start comes first, then Wait, which stores how the child ended, and
 * only then do the two files hold the whole output. RunTool performs that sequence in one call.
 */
#include "ToolProcess.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "TestFiles.h"

extern char** environ;

ToolProcess::ToolProcess(std::vector<std::string> arguments, std::string folder)
    : arguments_(std::move(arguments)),
      folder_(std::move(folder))
{}

ToolProcess::~ToolProcess()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool ToolProcess::Start()
{
    std::vector<char*> argv;
    // The pointers lead into arguments_, so those strings must stay unchanged until posix_spawn
    // returns. The list ends with a null pointer, as exec requires.
    for (std::string& argument : arguments_)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string out = folder_ + "/tool.out";
    const std::string err = folder_ + "/tool.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, and after a failure the content of pid_ is
    // unspecified. Resetting it keeps the destructor and Signal from using a bogus PID.
    if (rc != 0)
        pid_ = -1;
    return rc == 0;
}

bool ToolProcess::WaitStopped(std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG | WUNTRACED) == pid_)
            return WIFSTOPPED(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool ToolProcess::Wait(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
        int status = 0;
        // Polled before the deadline is looked at, so a child that has already ended is collected
        // even with a limit of 0.
        const pid_t ended = waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            pid_ = -1;
            exited_ = WIFEXITED(status);
            // WEXITSTATUS has a meaning only after a normal exit, so death by a signal leaves -1.
            exitCode_ = exited_ ? WEXITSTATUS(status) : -1;
            return exited_;
        }
        if (ended < 0 || std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Reached without a child: a repeated call gives the stored result again, and a call without a
    // successful Start gives false.
    return exited_;
}

void ToolProcess::Signal(int signal) const
{
    if (pid_ > 0)
        kill(pid_, signal);
}

std::string ToolProcess::Out() const
{
    return ReadFile(folder_ + "/tool.out");
}

std::string ToolProcess::Err() const
{
    return ReadFile(folder_ + "/tool.err");
}

ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& folder,
                std::chrono::milliseconds limit)
{
    ToolProcess process(arguments, folder);
    ToolRun run;
    run.ended = process.Start() && process.Wait(limit);
    run.exitCode = process.ExitCode();
    run.out = process.Out();
    run.err = process.Err();
    return run;
}
