#pragma once
// The names of a package's files, shared by the description reader and the job.
#include <string>

extern const char kInstallInfoName[];  // "InstallDownInfo.ini"

// The name of archive part i (1-based): Data.7z.001, ..., Data.7z.1000.
std::string PartName(int i);

// A name that can only ever denote a file directly inside one folder.
bool IsPlainFileName(const std::string& name);
