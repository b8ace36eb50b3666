/*
 * Converts between a package language and its stored index and gives its name; the names must
 * stand in enum order, as the enum value indexes them.
 */
#include "PackageChoice.h"

#include <iterator>

namespace {
const char* const kLanguageNames[] = {"English", "Korean", "Chinese", "Thailand", "Turkey"};
}  // namespace

std::optional<PackageLanguage> PackageLanguageAt(int index)
{
    if (index < 0 || index >= static_cast<int>(std::size(kLanguageNames)))
        return std::nullopt;
    return static_cast<PackageLanguage>(index);
}

int IndexOf(PackageLanguage language)
{
    return static_cast<int>(language);
}

const char* PackageLanguageName(PackageLanguage language)
{
    return kLanguageNames[IndexOf(language)];
}
