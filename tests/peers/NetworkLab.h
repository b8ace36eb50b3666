#pragma once
// PCs of one local network for tests: network namespaces on a bridge that lives in a namespace
// of its own, so nothing touches the machine's own network. Every address is inside them; every
// process started here is stopped by its PID, and the namespaces go with the object.
#include <memory>
#include <string>
#include <vector>

#include "ToolProcess.h"

class CNetworkLab {
public:
    CNetworkLab();
    ~CNetworkLab();
    CNetworkLab(const CNetworkLab&) = delete;
    CNetworkLab& operator=(const CNetworkLab&) = delete;

    // Makes the bridge; false with the reason where namespaces cannot be made (not root, no
    // `ip netns`).
    bool Start(std::string& why);
    // A PC on the bridge at `address`/24 (every other address reached on the link itself);
    // returns its namespace's name, empty on failure.
    std::string AddPc(const std::string& address);

    // Starts `arguments` (the program's path first) inside namespace `pc`; its stdout and stderr go
    // to files in `folder` (ToolProcess). The process is the lab's, stopped at the latest when
    // the lab goes.
    ToolProcess& Spawn(const std::string& pc, std::vector<std::string> arguments, const std::string& folder);
    // Runs a command inside `pc` to its end (at most 20 s); its stdout, empty on failure.
    std::string Run(const std::string& pc, std::vector<std::string> arguments, const std::string& folder);
    // The TCP ports something listens on inside `pc`.
    std::vector<int> ListeningPorts(const std::string& pc, const std::string& folder);

private:
    bool Ip(const std::vector<std::string>& arguments, std::string* error = nullptr);

    std::string m_strPrefix;
    std::string m_strSwitch;
    std::vector<std::string> m_pcs;
    std::vector<std::unique_ptr<ToolProcess>> m_processes;
};
