#pragma once
// A package laid out on disk the way the package server serves it, and an
// nginx on loopback that serves it.
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "EngineTestFiles.h"
#include "FaultResponses.h"
#include "InstallDownloader.h"
#include "NginxServer.h"
#include "Sha256.h"

// A passwordless minisign key pair made once per test run.
struct TestKeys {
    std::string folder;
    std::string secretKey;
    std::string publicKeyLine;
};

inline TestKeys MakeTestKeys(const char* tag)
{
    TestKeys keys;
    keys.folder = MakeTempFolder(tag);
    keys.secretKey = keys.folder + "/test.key";
    const std::string command =
        "minisign -G -W -p " + keys.folder + "/test.pub -s " + keys.secretKey + " >/dev/null";
    if (std::system(command.c_str()) != 0)
        return keys;
    const std::string pub = ReadFile(keys.folder + "/test.pub");
    keys.publicKeyLine = pub.substr(pub.find('\n') + 1, 56);
    return keys;
}

struct RemovedAtExit {
    const std::string& folder;
    ~RemovedAtExit() { std::filesystem::remove_all(folder); }
};

inline const TestKeys& PublisherKeys()
{
    static const TestKeys keys = MakeTestKeys("publisher-keys");
    static const RemovedAtExit cleanup{keys.folder};
    return keys;
}

inline const TestKeys& OtherKeys()
{
    static const TestKeys keys = MakeTestKeys("other-keys");
    static const RemovedAtExit cleanup{keys.folder};
    return keys;
}

inline bool SignFile(const std::string& path, const TestKeys& keys = PublisherKeys())
{
    const std::string command = "minisign -S -s " + keys.secretKey + " -m " + path + " >/dev/null";
    return std::system(command.c_str()) == 0;
}

// Signs with a trusted comment of our own: "timestamp:<signedAt>" and the
// file's name as the signing tool writes them, or without a timestamp when
// signedAt is negative.
inline bool SignFileAt(const std::string& path, long long signedAt, const TestKeys& keys = PublisherKeys())
{
    const std::string comment = signedAt >= 0
                                    ? "timestamp:" + std::to_string(signedAt) + "\\tfile:InstallDownInfo.ini"
                                    : "file:InstallDownInfo.ini";
    const std::string command =
        "minisign -S -s " + keys.secretKey + " -m " + path + " -t \"$(printf '" + comment + "')\" >/dev/null";
    return std::system(command.c_str()) == 0;
}

inline std::string Sha256Of(const std::string& bytes)
{
    CSha256 hash;
    hash.Update(bytes.data(), bytes.size());
    return hash.FinalHex();
}

struct PackageFiles {
    std::string installerName = "Setup.exe";
    int version = 1234;
    std::map<std::string, std::string> files;  // server name -> bytes, installer included
    std::string info;                          // the description file's text
};

// installer of `installerSize` bytes and `parts` archive parts of `partSize` bytes.
inline PackageFiles MakePackage(int parts, std::size_t installerSize = 300000, std::size_t partSize = 200000)
{
    PackageFiles package;
    package.files[package.installerName] = RandomBytes(installerSize, 1);
    for (int i = 1; i <= parts; ++i)
        package.files[PartName(i)] = RandomBytes(partSize, static_cast<unsigned>(100 + i));
    package.info = "[INFO]\nVERSION=" + std::to_string(package.version) +
                   "\nDATA_ZIP_NUM=" + std::to_string(parts) +
                   "\nINSTALL_FILE_NAME=" + package.installerName + "\n[SHA256]\n";
    for (const auto& [name, bytes] : package.files)
        package.info += name + "=" + Sha256Of(bytes) + "\n";
    package.info += "[SIZE]\n";
    for (const auto& [name, bytes] : package.files)
        package.info += name + "=" + std::to_string(bytes.size()) + "\n";
    return package;
}

// A site folder for the server and an empty download folder, per test.
class PackageFolderTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_strRoot = m_strFolder + "/www";
        m_strTarget = m_strFolder + "/downloads";
        std::filesystem::create_directories(m_strRoot);
        std::filesystem::create_directories(m_strTarget);
    }

    std::string m_strRoot;
    std::string m_strTarget;
};

// Writes the package, its description file signed with the publisher's key,
// below `root` + `prefix` ("" for Full Install, "/ZQ3InstallDownload" for Lite).
inline void PublishPackage(const PackageFiles& package, const std::string& root, const std::string& prefix)
{
    const std::string base = root + prefix;
    WriteFile(base + "/InstallDownInfo.ini", package.info);
    ASSERT_TRUE(SignFile(base + "/InstallDownInfo.ini"));
    for (const auto& [name, bytes] : package.files)
        WriteFile(base + "/" + std::to_string(package.version) + "/" + name, bytes);
}

// The package published below `root` + "/ZQ3InstallDownload", answered by a FaultServer: the
// description and its signature as they are, each file continued from a requested byte and sent in
// pieces of 16 KiB with `chunkPauseMs` after each (0: at once).
inline void ServePackage(FaultServer& server, const PackageFiles& package, const std::string& root,
                         int chunkPauseMs)
{
    const std::string base = "/ZQ3InstallDownload";
    for (const std::string name : {"InstallDownInfo.ini", "InstallDownInfo.ini.minisig"})
        server.Set(base + "/" + name, Body(ReadFile(root + base + "/" + name)));
    for (const auto& [name, bytes] : package.files) {
        FaultResponse paced = Whole(bytes);
        paced.chunkPauseMs = chunkPauseMs;
        server.Set(base + "/" + std::to_string(package.version) + "/" + name, paced);
    }
}
