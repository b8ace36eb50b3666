/*
 * Compares every file a description lists with the disk, cheapest test first: recorded values,
 * then presence, type and length, and last the hash, which needs the whole content. The first
 * mismatch fills `problem` and ends the check, so a file of the wrong length is never read.
 */
#include "PackageFolderCheck.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "Sha256.h"

bool HoldsSignedPackage(const std::string& versionFolder, const PackageDescription& description,
                        std::string& problem)
{
    for (const std::string& name : description.FileNames()) {
        const std::string path = versionFolder + "/" + name;
        const auto size = description.sizes.find(name);
        const auto hash = description.hashes.find(name);
        // A description read as unsigned may lack either value; such a package cannot count as the
        // signed one.
        if (size == description.sizes.end() || hash == description.hashes.end()) {
            problem = name + ": no signed length or SHA-256";
            return false;
        }
        struct stat status {};
        // lstat looks at the name itself, so a link fails the regular-file test even when its
        // target has the right content.
        if (::lstat(path.c_str(), &status) != 0) {
            problem = path + ": " + std::strerror(errno);
            return false;
        }
        if (!S_ISREG(status.st_mode)) {
            problem = path + ": not a regular file";
            return false;
        }
        if (status.st_size != size->second) {
            problem = path + ": " + std::to_string(status.st_size) + " bytes, signed " +
                      std::to_string(size->second);
            return false;
        }
        std::string actual, error;
        if (!Sha256File(path, actual, error)) {
            problem = error;
            return false;
        }
        if (!Sha256Equal(actual, hash->second)) {
            problem = path + ": SHA-256 differs from the signed one";
            return false;
        }
    }
    problem.clear();
    return true;
}
