// The engine's texts as a run in an English session shows them, so the tests compare what an
// English user reads; the Korean texts are checked where they are made (StatusTextTest).
#include "StringTable.h"
#include "UiLanguage.h"

namespace {
const bool s_bEnglish = [] {
    SetStringTranslator(&EnglishTableText);
    return true;
}();
}  // namespace
