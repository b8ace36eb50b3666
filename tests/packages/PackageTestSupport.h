#pragma once
// A way to run the command-line tools (minisign, 7z, make-package) that the package tests
// drive, with the shared temporary-folder fixture and file helpers.
#include "TempFolderTest.h"

#include <map>
#include <string>
#include <vector>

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

// Sections and keys of an INI text, names as written, values trimmed.
using IniSections = std::map<std::string, std::map<std::string, std::string>>;
IniSections ParseIni(const std::string& text);
