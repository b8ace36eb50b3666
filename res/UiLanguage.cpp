/*
 * Picks the user interface language from locale names and supplies English texts without Qt.
 * EnvironmentLanguages collects the names in order of preference, ChooseUiLanguage takes the first
 * it knows, and EnglishTableText searches the generated table.
 */
#include "UiLanguage.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "EnglishTable.h"

UiLanguage ChooseUiLanguage(const std::vector<std::string>& preferences)
{
    for (const std::string& entry : preferences) {
        // Cuts region, encoding and modifier: "ko_KR.UTF-8" becomes "ko". Without a separator the
        // whole entry is kept.
        std::string language = entry.substr(0, entry.find_first_of("-_.@"));
        for (char& c : language)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (language == "ko")
            return UiLanguage::Korean;
        if (language == "en")
            return UiLanguage::English;
    }
    return UiLanguage::English;
}

std::vector<std::string> EnvironmentLanguages()
{
    std::vector<std::string> preferences;
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        const std::string_view text(list);
        for (std::size_t start = 0; start <= text.size();) {
            const std::size_t colon = std::min(text.find(':', start), text.size());
            // Skips empty items: "ko::en" yields "ko" and "en".
            if (colon > start)
                preferences.emplace_back(text.substr(start, colon - start));
            start = colon + 1;
        }
        // A non-empty LANGUAGE replaces the other variables even if it named no language.
        return preferences;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value && *value) {
            preferences.emplace_back(value);
            break;
        }
    return preferences;
}

std::string EnglishTableText(const char* context, const char* sourceText)
{
    for (const EnglishText& text : kEnglishTexts)
        if (std::strcmp(text.context, context) == 0 && std::strcmp(text.source, sourceText) == 0)
            return text.translation;
    // Empty tells LoadResString to show the source text.
    return "";
}
