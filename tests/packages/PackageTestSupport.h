#pragma once
// Temporary folders, file helpers and a way to run the command-line tools
// (minisign, 7z, make-package) that the package tests drive.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

class PackageTempDir : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    std::string m_dir;
};

std::string MakeTempDir(const char* tag);
void RemoveTree(const std::string& path);

bool WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path); // "" when unreadable
// Deterministic, incompressible test content.
std::string PseudoRandomBytes(size_t size, unsigned seed);

// Runs argv[0] found on PATH with stdin from /dev/null and stdout+stderr into
// logPath, killed after a generous time limit. Returns the exit status, or -1
// when it could not run or was killed.
int RunTool(const std::vector<std::string>& argv, const std::string& logPath);

struct MinisignKeyPair {
    std::string publicKeyPath;
    std::string secretKeyPath;
    std::string publicKeyLine; // the base64 line of the public key file
};
// A passwordless key pair made by minisign -G -W inside dir.
bool MakeMinisignKeyPair(const std::string& dir, const std::string& name, MinisignKeyPair& keys);

// Sections and keys of an INI text, names as written, values trimmed.
using IniSections = std::map<std::string, std::map<std::string, std::string>>;
IniSections ParseIni(const std::string& text);
