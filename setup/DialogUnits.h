#pragma once
// Dialog units of a dialog font: the layout tables give positions and sizes in
// them; a horizontal unit is a quarter, a vertical one an eighth, of the
// font's base units (average character width, character height).
#include <QFont>
#include <QRect>

class DialogUnits {
public:
    DialogUnits(int baseX, int baseY)
        : m_nBaseX(baseX),
          m_nBaseY(baseY)
    {}

    // Base units measured from `font`: the rounded average width of the 52
    // Latin letters and the font's line height.
    static DialogUnits FromFont(const QFont& font);

    // The 8 pt sans-serif font that the dialogs are laid out with.
    static QFont DialogFont();

    int BaseX() const { return m_nBaseX; }
    int BaseY() const { return m_nBaseY; }
    int ToPixelsX(int du) const;
    int ToPixelsY(int du) const;
    QRect MapRect(int x, int y, int cx, int cy) const;

private:
    int m_nBaseX;
    int m_nBaseY;
};
