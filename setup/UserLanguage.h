#pragma once
// The language the program speaks to its user: Korean on a Korean system, English on every
// other. The texts are written in Korean (the sources lupdate reads), so Korean needs no
// translation of the program's own and English is the one shipped (:/i18n/...en.qm).
#include <QStringList>
#include <QTranslator>

#include "UiLanguage.h"

class CUserLanguage {
public:
    // The language for the user's languages in order of preference (ChooseUiLanguage).
    static UiLanguage Choose(const QStringList& uiLanguages);
    // The language the environment asks for (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), as the
    // command line reads it.
    static UiLanguage OfSystem();
    // Korean only when an installed font has Hangul: boxes of empty squares say nothing, so
    // English is shown instead and the reason is logged. Needs the application object.
    static UiLanguage Displayable(UiLanguage language);
    static bool HasHangulFont();

    // Installs the program's translation for `language` (the widgets' texts and the string
    // table's), and Qt's own for its standard dialogs when it is installed; the destructor
    // takes all of them back. Needs the application object; one at a time.
    explicit CUserLanguage(UiLanguage language);
    ~CUserLanguage();
    CUserLanguage(const CUserLanguage&) = delete;
    CUserLanguage& operator=(const CUserLanguage&) = delete;

    UiLanguage Language() const { return m_language; }
    // Whether Qt's translation of its standard dialogs was found (none is needed for English).
    bool HasQtTranslation() const { return m_bQtTranslation; }

private:
    UiLanguage m_language;
    QTranslator m_programTranslator;
    QTranslator m_qtTranslator;
    bool m_bProgramTranslation = false;
    bool m_bQtTranslation = false;
};
