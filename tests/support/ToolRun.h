#pragma once
// Runs the command-line tools (minisign, 7z, make-package) that the signature and publisher
// tests drive.

#include <string>
#include <sys/types.h>
#include <vector>

// Starts argv[0] found on PATH with stdin from /dev/null and stdout+stderr appended to logPath;
// returns its PID (the caller waits for it), or -1 when it could not start.
pid_t SpawnTool(const std::vector<std::string>& argv, const std::string& logPath);

// Runs argv[0] found on PATH with stdin from /dev/null and stdout+stderr into
// logPath, killed after a generous time limit. Returns the exit status, or -1
// when it could not run or was killed.
int RunTool(const std::vector<std::string>& argv, const std::string& logPath);

struct MinisignKeyPair {
    std::string publicKeyPath;
    std::string secretKeyPath;
    std::string publicKeyLine;  // the base64 line of the public key file
};
// A passwordless key pair made by minisign -G -W inside dir.
bool MakeMinisignKeyPair(const std::string& dir, const std::string& name, MinisignKeyPair& keys);
