/*
 * Supplies the shared ground for the progress bar tests: a bar of fixed size, solid track and fill
 * pictures in known colours, and a pixel-by-pixel check of the fill. SetUp leaves the range at 0
 * to 100 with both pictures loaded, and the tests change the bar from there.
 */
#pragma once

#include "MacProgressCtrl.h"
#include "TestPictures.h"

#include <QFont>
#include <gtest/gtest.h>

inline constexpr int kBarWidth = 545;
inline constexpr int kBarHeight = 10;
inline const QRgb kTrack = qRgb(60, 70, 20);
inline const QRgb kFill = qRgb(230, 80, 30);
inline const QRgb kShadow = qRgb(0, 8, 21);
inline const QRgb kWhite = qRgb(255, 255, 255);

// A caption font whose glyph pixels are exactly the pen colour.
inline QFont CrispFont(int pixelSize)
{
    QFont font(QStringLiteral("NanumGothic"));
    // A pixel size keeps the glyphs independent of the screen's DPI.
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

class MacProgressCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pictures.IsValid());
        // Both pictures are 13 rows high, so they cover the 10 rows of the bar without a second
        // tile.
        trackPath = pictures.Solid(QStringLiteral("track.png"), {kBarWidth, 13}, QColor(kTrack));
        fillPath = pictures.Solid(QStringLiteral("fill.png"), {kBarWidth, 13}, QColor(kFill));
        bar.resize(kBarWidth, kBarHeight);
        ASSERT_TRUE(bar.SetTrackBitmap(trackPath));
        ASSERT_TRUE(bar.SetFillBitmap(fillPath));
        bar.SetRange(0, 100);
    }

    // Checks that exactly the left `fillColumns` columns of the first `fillRows` rows show the
    // fill and everything else shows the track.
    void ExpectFill(const QImage& image, int fillColumns, int fillRows = kBarHeight)
    {
        // Must hold before the loop: another image size would make the column limits meaningless.
        ASSERT_EQ(image.size(), QSize(kBarWidth, kBarHeight));
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb expected = (x < fillColumns && y < fillRows) ? kFill : kTrack;
                ASSERT_EQ(PixelAt(image, x, y), expected) << "pixel " << x << "," << y;
            }
    }

    TestPictures pictures;
    QString trackPath;
    QString fillPath;
    CMacProgressCtrl bar;
};
