#pragma once
// Bytes of a file that arrived in any order (checked, in a staging file of the same layout as the
// file) brought to the transfers' layout: the file holds a prefix, side files
// `<file>.<offset>.part` hold runs from their offsets (FileTransfer.h). A run is appended to the
// file or to a side file it continues, or becomes a new side file, only where nothing on disk
// holds its bytes yet; each file written is committed before the call returns.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct ByteRun {
    std::int64_t llFrom = 0;
    std::int64_t llTo = 0;  // one past the last byte
    bool operator==(const ByteRun&) const = default;
};

// What the folder `dirFd` holds of `localName` (`size` bytes in all): the prefix (from 0, empty
// when there is no file) and each side piece, by offset, with their lengths, cut to `size`.
std::map<std::int64_t, std::int64_t> HeldRuns(int dirFd, const std::string& localName, std::int64_t size);

struct PlaceResult {
    std::int64_t llPlaced = 0;  // bytes written into the file and its side files
    int nError = 0;             // errno of the first failure; 0: every run placed
};

// Places `runs` (sorted, apart, within `size`) of the staging file `stagingFd` into `localName`
// in `dirFd`.
PlaceResult PlaceVerifiedRuns(int stagingFd, int dirFd, const std::string& localName, std::int64_t size,
                              const std::vector<ByteRun>& runs, const std::function<bool()>& stopped);
