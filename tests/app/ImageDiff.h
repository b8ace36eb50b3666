#pragma once
// Where two pictures of the window differ, for tests that check what a change drew.
#include <QImage>
#include <QRect>

#include <algorithm>

// Bounding box of the pixels that differ between two images from row `top` to above row `bottom`;
// empty when none.
inline QRect DiffBounds(const QImage& a, const QImage& b, int top, int bottom)
{
    QRect bounds;
    for (int y = std::max(top, 0); y < std::min(bottom, a.height()); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}
