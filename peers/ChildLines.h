#pragma once
// A helper program run by its path (no shell), read line by line from its stdout; its stdin is
// /dev/null, its stderr the caller's. Killed and reaped by its PID at the latest when the object
// goes.
#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

class CChildLines {
public:
    explicit CChildLines(const std::vector<std::string>& arguments);
    ~CChildLines();
    CChildLines(const CChildLines&) = delete;
    CChildLines& operator=(const CChildLines&) = delete;

    bool Started() const { return m_pid > 0; }
    void Signal(int signal) const;

    enum class Read { Line, None, End };
    // The next whole line (without its line break), waiting at most `wait`; None: none yet; End:
    // the program closed its stdout.
    Read ReadLine(std::chrono::milliseconds wait, std::string& line);
    // Waits for the end; true when the program exited with status 0.
    bool Wait();

private:
    pid_t m_pid = -1;
    int m_nFd = -1;
    std::string m_strBuffer;
    bool m_bEnded = false;
};
