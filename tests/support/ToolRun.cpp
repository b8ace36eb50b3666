/*
 * Starts command-line programs and collects their exit status. RunTool puts a time limit around
 * SpawnTool and waits for the process, and MakeMinisignKeyPair uses RunTool to create a key pair
 * before reading the public half back.
 */
#include "ToolRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

extern char** environ;

pid_t SpawnTool(const std::vector<std::string>& argv, const std::string& logPath)
{
    // The spawn call needs writable char pointers, so they point into this copy, which must not
    // change until the call is done.
    std::vector<std::string> command = argv;
    std::vector<char*> args;
    for (std::string& arg : command)
        args.push_back(arg.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Must follow the open of descriptor 1, since stderr becomes a duplicate of whatever stdout is
    // then.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

int RunTool(const std::vector<std::string>& argv, const std::string& logPath)
{
    // timeout ends the tool after 240 seconds, and kills it 10 seconds later if it is still
    // running.
    std::vector<std::string> command = {"timeout", "-k", "10", "240"};
    command.insert(command.end(), argv.begin(), argv.end());
    const pid_t pid = SpawnTool(command, logPath);
    if (pid < 0)
        return -1;

    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    const int code = WEXITSTATUS(status);
    // timeout exits with 124 when the limit was reached, and 137 is 128 + 9 for a forced kill. A
    // tool that itself returns either value is also reported as -1.
    return code == 124 || code == 137 ? -1 : code;
}

bool MakeMinisignKeyPair(const std::string& dir, const std::string& name, MinisignKeyPair& keys)
{
    keys.publicKeyPath = dir + "/" + name + ".pub";
    keys.secretKeyPath = dir + "/" + name + ".key";
    if (RunTool({"minisign", "-G", "-W", "-p", keys.publicKeyPath, "-s", keys.secretKeyPath},
                dir + "/" + name + ".log") != 0)
        return false;
    std::istringstream lines(ReadFile(keys.publicKeyPath));
    std::string comment;
    // The key is on the second line of the file, after a comment line that is read and dropped.
    return std::getline(lines, comment) && std::getline(lines, keys.publicKeyLine) &&
           !keys.publicKeyLine.empty();
}
