#pragma once
// Folders and paths of the download, free of Qt so they can be checked by table.
#include <string>

// The first of the three that is an existing folder, or an empty text.
std::string ChooseDownloadFolder(const std::string& desktop, const std::string& downloads,
                                 const std::string& home);

// Where the downloaded installer lies: the parts joined with "/" exactly as given.
std::string InstallerPath(const std::string& folder, const std::string& version,
                          const std::string& installFileName);
