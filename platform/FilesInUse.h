#pragma once
// The files the user's running processes hold: open descriptors, working folders and mapped
// files, each by device and inode, so a file is found under any of its names.
#include <sys/types.h>

#include <set>
#include <utility>

namespace platform {

using FileIdentity = std::pair<dev_t, ino_t>;

// What the processes of this user that can be looked at hold now, this one included.
std::set<FileIdentity> FilesInUse();

}  // namespace platform
