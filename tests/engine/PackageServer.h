#pragma once
// A package laid out on disk the way the package server serves it, and an
// nginx on loopback that serves it.
#include <map>
#include <memory>
#include <string>

#include "EngineTestFiles.h"
#include "NginxServer.h"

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
    for (int i = 1; i <= parts; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Data.7z.%03d", i);
        package.files[name] = RandomBytes(partSize, 100 + i);
    }
    package.info = "[INFO]\nVERSION=" + std::to_string(package.version) + "\nDATA_ZIP_NUM=" +
                   std::to_string(parts) + "\nINSTALL_FILE_NAME=" + package.installerName + "\n";
    return package;
}

// Writes the package below `root` + `prefix` ("" for Full Install, "/ZQ3InstallDownload" for Lite).
inline void PublishPackage(const PackageFiles& package, const std::string& root, const std::string& prefix)
{
    const std::string base = root + prefix;
    WriteFile(base + "/InstallDownInfo.ini", package.info);
    for (const auto& [name, bytes] : package.files)
        WriteFile(base + "/" + std::to_string(package.version) + "/" + name, bytes);
}
