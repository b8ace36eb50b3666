#pragma once
// What the user chooses a package by: its install type and its language. The options dialog, the
// remembered choices, the command line and the engine share these; numbers appear only where a
// choice is stored or read as text.
#include <optional>

enum class InstallType { Full, Lite };

// The languages a package can be in, in the order of their stored index (0..4).
enum class PackageLanguage { English, Korean, Chinese, Thailand, Turkey };

// The language with the stored `index`; none outside 0..4.
std::optional<PackageLanguage> PackageLanguageAt(int index);
// The stored index of `language`.
int IndexOf(PackageLanguage language);
// The language's name as the package line shows it ("Thailand").
const char* PackageLanguageName(PackageLanguage language);
