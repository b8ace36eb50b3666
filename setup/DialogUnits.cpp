/*
 * Converts dialog units to pixels for a given font. FromFont measures the base units, and the
 * mapping methods scale by them with one shared rounding rule.
 */
#include "DialogUnits.h"

#include <QFontMetrics>

namespace {

// Rounds half away from zero like the integer scaling the tables were made for.
int ScaleRounded(int value, int numerator, int denominator)
{
    // Widened before multiplying so the product cannot overflow an int. With base 7, 50 units give
    // 350 / 4 = 87.5 and round to 88; -50 give -88.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : -((-product + half) / denominator));
}

}  // namespace

DialogUnits DialogUnits::FromFont(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return DialogUnits(ScaleRounded(letters, 1, 52), metrics.height());
}

QFont DialogUnits::DialogFont()
{
    QFont font(QStringLiteral("Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

int DialogUnits::ToPixelsX(int du) const
{
    return ScaleRounded(du, m_nBaseX, 4);
}

int DialogUnits::ToPixelsY(int du) const
{
    return ScaleRounded(du, m_nBaseY, 8);
}

QRect DialogUnits::MapRect(int x, int y, int cx, int cy) const
{
    // Size is rounded apart from position, so equal sizes stay equal wherever they lie.
    return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(cx), ToPixelsY(cy));
}
