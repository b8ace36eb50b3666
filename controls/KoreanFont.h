#pragma once

#include <QFont>
#include <QString>

// The Korean UI face the windows ask for by name; it is not installed on Linux desktops.
inline const QString kGulimFace = QStringLiteral("굴림");

// Maps the Korean UI face to an installed Korean font; safe to call any number of times.
void RegisterKoreanFontSubstitutes();

// The Korean UI face at the given point size, normal weight.
QFont MakeGulimFont(int pointSize);
