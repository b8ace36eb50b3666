/*
 * Builds the Korean UI font after making sure its substitute family is registered, once per
 * process even when threads call together.
 */
#include "KoreanFont.h"

#include <mutex>

void RegisterKoreanFontSubstitutes()
{
    static std::once_flag s_registered;
    std::call_once(s_registered,
                   [] { QFont::insertSubstitution(kGulimFace, QStringLiteral("NanumGothic")); });
}

QFont MakeGulimFont(int pointSize)
{
    RegisterKoreanFontSubstitutes();
    QFont font(kGulimFace);
    font.setPointSize(pointSize);
    font.setWeight(QFont::Normal);
    return font;
}
