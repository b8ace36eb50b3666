#pragma once
// The language the program speaks to its user, by one rule for the window and the command
// line: Korean on a Korean system, English on every other. Plain C++, so the engine's tools
// follow it without Qt.
#include <string>
#include <vector>

enum class UiLanguage { Korean, English };

// The first Korean or English entry of the preferences decides ("ko", "ko_KR.UTF-8", "en-US");
// any other language, or none, gives English.
UiLanguage ChooseUiLanguage(const std::vector<std::string>& preferences);

// The user's preferences as the environment gives them: LANGUAGE's list when it is set, else
// the first of LC_ALL, LC_MESSAGES and LANG that is.
std::vector<std::string> EnvironmentLanguages();

inline UiLanguage EnvironmentUiLanguage()
{
    return ChooseUiLanguage(EnvironmentLanguages());
}

// The string table's English translation, compiled from the translator's file: a
// StringTranslator for programs without Qt.
std::string EnglishTableText(const char* context, const char* sourceText);
