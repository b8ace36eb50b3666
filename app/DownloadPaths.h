#pragma once
// Folders and paths of the download, free of Qt so they can be checked by table.
#include <string>

// The first of the three that is an existing folder, or an empty text.
std::string ChooseDownloadFolder(const std::string& desktop, const std::string& downloads,
                                 const std::string& home);

// The user's home folder: $HOME when set to an absolute path, else, when HOME is unset, the user
// database's entry (as other desktop programs do); "" when neither gives one.
std::string UserHomeFolder();

// Where the downloaded installer lies: the parts joined with "/" exactly as given.
std::string InstallerPath(const std::string& folder, const std::string& version,
                          const std::string& installFileName);
