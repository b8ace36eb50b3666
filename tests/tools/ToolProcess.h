#pragma once
// A command-line tool started by a test, its output kept in files; stopped by its own PID at the
// latest when the object goes.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

class ToolProcess {
public:
    // `arguments` includes the program's path first; stdout and stderr go to files in `folder`.
    ToolProcess(std::vector<std::string> arguments, std::string folder);
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool Start();
    // Waits at most `limit` for the end; false (and the process killed) when it did not end.
    bool Wait(std::chrono::milliseconds limit);
    void Signal(int signal) const;
    // Waits at most `limit` until the process is stopped (as by SIGSTOP); false when it was not.
    bool WaitStopped(std::chrono::milliseconds limit) const;

    bool Exited() const { return exited_; }  // ended by exit rather than by a signal
    int ExitCode() const { return exitCode_; }
    std::string Out() const;
    std::string Err() const;

private:
    std::vector<std::string> arguments_;
    std::string folder_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
};

struct ToolRun {
    bool ended = false;  // within the time limit, by exit
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the tool to its end, at most `limit`.
ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& folder,
                std::chrono::milliseconds limit = std::chrono::seconds(60));
