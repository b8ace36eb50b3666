/*
 * Turns the INI text of a package description into checked values, in stages: the two counts, the
 * installer's name, each file's hash and size, then the peers' info-hash. Each stage leans on the
 * one before: the part count bounds the list of names, and only those names are looked up in
 * [SHA256] and [SIZE]. A refusal returns at once and can leave the output half filled, so it is
 * for use only after Ok.
 */
#include "PackageDescription.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <optional>

#include "IniText.h"
#include "PackageNames.h"
#include "Sha256.h"

namespace {
constexpr char kDefaultInstallFileName[] = "ZQ3Setup_Download.exe";

// A decimal number from 0 to `max`, digits only.
std::optional<std::int64_t> Decimal(const std::string& text, std::int64_t max)
{
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars takes a leading minus, so that is refused by hand, "-0" included. It stops at the
    // first other character, so "12x" fails on stop != end, and a number too large for 64 bits
    // comes back as an error.
    if (text.empty() || text[0] == '-' || error != std::errc() || stop != end || value > max)
        return std::nullopt;
    return value;
}

// An absent or empty key takes its default; a present one must be in range.
std::optional<int> Count(const CIniText& ini, const char* key, int max)
{
    const std::optional<std::string> value = ini.Get("INFO", key);
    if (!value || value->empty())
        return 0;
    const std::optional<std::int64_t> number = Decimal(*value, max);
    // Both callers pass a `max` that fits an int, so the cast keeps the value.
    return number ? std::optional<int>(static_cast<int>(*number)) : std::nullopt;
}
}  // namespace

std::vector<std::string> PackageDescription::FileNames() const
{
    // The installer must stay at index 0: ReadDescription compares the names from index 1 on with
    // it. Two parts give the installer, Data.7z.001 and Data.7z.002.
    std::vector<std::string> names{strInstallFileName};
    for (int i = 1; i <= nDataZipNum; ++i)
        names.push_back(PartName(i));
    return names;
}

DescriptionCheck ReadDescription(const std::string& text, bool signedPackage, PackageDescription& description,
                                 std::string& problem)
{
    const CIniText ini(text);
    const auto refuse = [&problem](const std::string& what) {
        problem = what;
        return DescriptionCheck::Unreadable;
    };
    const std::optional<int> version = Count(ini, "VERSION", std::numeric_limits<std::int32_t>::max());
    if (!version)
        return refuse("VERSION=" + ini.Get("INFO", "VERSION").value_or("") + ": not a number from 0 to " +
                      std::to_string(std::numeric_limits<std::int32_t>::max()));
    const std::optional<int> parts = Count(ini, "DATA_ZIP_NUM", kMaxPackageParts);
    if (!parts)
        return refuse("DATA_ZIP_NUM=" + ini.Get("INFO", "DATA_ZIP_NUM").value_or("") +
                      ": not a number from 0 to " + std::to_string(kMaxPackageParts));
    // Reset only once both counts are good: a bad count leaves the caller's description as it was,
    // and a good one clears what an earlier read left in it.
    description = PackageDescription{};
    description.nVersion = *version;
    description.nDataZipNum = *parts;
    description.strInstallFileName = ini.Get("INFO", "INSTALL_FILE_NAME").value_or("");
    if (description.strInstallFileName.empty())
        description.strInstallFileName = kDefaultInstallFileName;

    // The name comes from the server and becomes a path: a plain name inside
    // the version folder, and none of the package's other files.
    const std::string& installer = description.strInstallFileName;
    // The description file's own name is barred as well, since the installer would otherwise share
    // a path with it.
    if (!IsPlainFileName(installer) || installer == kInstallInfoName)
        return refuse("INSTALL_FILE_NAME=" + installer + ": not a plain file name of its own");
    const std::vector<std::string> names = description.FileNames();
    for (std::size_t i = 1; i < names.size(); ++i)
        if (names[i] == installer)
            return refuse("INSTALL_FILE_NAME=" + installer + ": the name of a data part");

    for (const std::string& name : names) {
        // A missing or malformed hash is no refusal at this point: it is stored as written, and
        // only a signed package is held to it below.
        if (const std::optional<std::string> hash = ini.Get("SHA256", name))
            description.hashes[name] = *hash;
        if (const std::optional<std::string> size = ini.Get("SIZE", name)) {
            const std::optional<std::int64_t> bytes =
                Decimal(*size, std::numeric_limits<std::int64_t>::max());
            if (!bytes)
                return refuse("[SIZE] " + name + "=" + *size + ": not a number of bytes");
            description.sizes[name] = *bytes;
        }
    }
    if (const std::optional<std::string> infoHash = ini.Get("PEERS", "BTV2");
        infoHash && IsSha256Hex(*infoHash)) {
        description.strPeersInfoHash = *infoHash;
        // The cast to unsigned char is needed because tolower is undefined for negative char
        // values.
        for (char& c : description.strPeersInfoHash)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (!signedPackage)
        return DescriptionCheck::Ok;
    for (const std::string& name : names) {
        // Set before the checks, so that either return below already names the file; cleared once
        // all have passed.
        problem = name;
        const auto hash = description.hashes.find(name);
        if (hash == description.hashes.end() || !IsSha256Hex(hash->second))
            return DescriptionCheck::HashMissing;
        if (!description.sizes.contains(name))
            return DescriptionCheck::SizeMissing;
    }
    problem.clear();
    return DescriptionCheck::Ok;
}
