/*
 * Builds a small network out of Linux namespaces by running the ip tool. Start makes the switch
 * namespace with its bridge and has to succeed before AddPc, which plugs each PC into that bridge.
 * The name AddPc returns is what Spawn, Run and ListeningPorts take to run programs inside that
 * PC. The lists of PCs and processes drive the teardown in the destructor.
 */
#include "NetworkLab.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "TestFiles.h"

namespace {
constexpr char kIp[] = "/usr/sbin/ip";
}  // namespace

// The process ID in the prefix keeps the namespace names of test programs running side by side
// apart.
CNetworkLab::CNetworkLab()
    : m_strPrefix("zqlan" + std::to_string(::getpid()) + "-"),
      m_strSwitch(m_strPrefix + "switch")
{}

CNetworkLab::~CNetworkLab()
{
    // Processes first: a namespace goes only with the last process inside it.
    m_processes.clear();
    for (const std::string& pc : m_pcs)
        Ip({"netns", "del", pc});
    Ip({"netns", "del", m_strSwitch});
}

bool CNetworkLab::Ip(const std::vector<std::string>& arguments, std::string* error)
{
    std::vector<std::string> command = {kIp};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::string folder = MakeTempFolder("lab-ip");
    ToolProcess ip(command, folder);
    const bool ok = ip.Start() && ip.Wait(std::chrono::seconds(20)) && ip.ExitCode() == 0;
    // The message reads the first two arguments, so a caller that passes `error` must give at
    // least two.
    if (!ok && error)
        *error = "ip " + arguments[0] + " " + arguments[1] + ": " + ip.Err();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return ok;
}

bool CNetworkLab::Start(std::string& why)
{
    if (::geteuid() != 0) {
        why = "network namespaces need root";
        return false;
    }
    if (::access(kIp, X_OK) != 0) {
        why = std::string(kIp) + " is missing (Debian: iproute2)";
        return false;
    }
    if (!Ip({"netns", "add", m_strSwitch}, &why))
        return false;
    // No snooping: local discovery's multicast reaches every port whoever joined.
    return Ip({"-n", m_strSwitch, "link", "add", "br0", "type", "bridge", "mcast_snooping", "0"}, &why) &&
           Ip({"-n", m_strSwitch, "link", "set", "br0", "up"}, &why);
}

std::string CNetworkLab::AddPc(const std::string& address)
{
    const std::string pc = m_strPrefix + std::to_string(m_pcs.size() + 1);
    const std::string port = "p" + std::to_string(m_pcs.size() + 1);
    if (!Ip({"netns", "add", pc}))
        return "";
    // Recorded before the links are made, so that the destructor also deletes a PC whose setup
    // fails halfway. Its number stays taken then, and the next PC gets the one after it.
    m_pcs.push_back(pc);
    // The cable's one end joins the bridge as p1, p2 and so on, the other appears inside the PC as
    // eth0. The default route comes last because it needs eth0 up.
    const bool ok =
        Ip({"-n", m_strSwitch, "link", "add", port, "type", "veth", "peer", "name", "eth0", "netns", pc}) &&
        Ip({"-n", m_strSwitch, "link", "set", port, "master", "br0", "up"}) &&
        Ip({"-n", pc, "link", "set", "lo", "up"}) &&
        Ip({"-n", pc, "addr", "add", address + "/24", "dev", "eth0"}) &&
        Ip({"-n", pc, "link", "set", "eth0", "up"}) &&
        Ip({"-n", pc, "route", "add", "default", "dev", "eth0"});
    return ok ? pc : "";
}

ToolProcess& CNetworkLab::Spawn(const std::string& pc, std::vector<std::string> arguments,
                                const std::string& folder)
{
    std::vector<std::string> command = {kIp, "netns", "exec", pc};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // `ip netns exec` becomes the program: the PID is the program's own.
    m_processes.push_back(std::make_unique<ToolProcess>(std::move(command), folder));
    m_processes.back()->Start();
    // The list holds pointers, so this reference stays valid when later calls grow it.
    return *m_processes.back();
}

std::string CNetworkLab::Run(const std::string& pc, std::vector<std::string> arguments,
                             const std::string& folder)
{
    std::vector<std::string> command = {kIp, "netns", "exec", pc};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ToolProcess run(std::move(command), folder);
    if (!run.Start() || !run.Wait(std::chrono::seconds(20)) || run.ExitCode() != 0)
        return "";
    return run.Out();
}

std::vector<int> CNetworkLab::ListeningPorts(const std::string& pc, const std::string& folder)
{
    std::istringstream lines(Run(pc, {"/usr/bin/ss", "-Htln"}, folder));
    std::vector<int> ports;
    std::string state, receiveQueue, sendQueue, local;
    while (lines >> state >> receiveQueue >> sendQueue >> local) {
        std::string rest;
        std::getline(lines, rest);
        // The last colon, since IPv6 addresses contain colons too: "[::]:6881" gives 6881.
        const std::size_t colon = local.rfind(':');
        if (colon != std::string::npos)
            ports.push_back(std::atoi(local.c_str() + colon + 1));
    }
    return ports;
}
