/*
 * Renders the progress bar into images and reads single pixels back to check the caption: its
 * colours over fill and track, its centring, its one-line layout, its font and its repaints. The
 * fixture tests share a bar that is prepared with solid pictures, so an exact colour tells which
 * layer a pixel came from. A grab paints the bar in its current state, so position, font and
 * caption have to be set first. The last two tests build their own widgets, because they need a
 * shown window that counts paints and an owner window around a masked bar.
 */
#include "MacProgressFixture.h"

#include "KoreanFont.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>
#include <set>

namespace {

TEST_F(MacProgressCtrlTest, EmptyCaptionChangesNoPixel)
{
    bar.SetPos(37);
    const QImage before = GrabImage(bar);
    bar.SetCaption(QString());
    EXPECT_EQ(GrabImage(bar), before);
    // Proves that the comparison can fail: a real caption has to change the picture before
    // clearing it may restore the picture.
    bar.SetCaption(QStringLiteral("12.50 MB / 100.00 MB"));
    EXPECT_NE(GrabImage(bar), before);
    bar.SetCaption(QString());
    EXPECT_EQ(GrabImage(bar), before);
}

// Over the track the white text covers its own shadow at (0, 0); the shadow passes at (1, 1),
// (1, 0) and (0, 1) leave a dark edge one pixel wide right of and below every glyph pixel. Over
// the fill the same glyphs are dark, without a shadow. The split is the fill's edge.
TEST_F(MacProgressCtrlTest, CaptionIsWhiteWithShadowOverTheTrackAndDarkOverTheFill)
{
    // The bar is taller than the 13-row fill picture, so track shows below the fill too, and text
    // centred on 30 rows meets both backgrounds.
    bar.resize(kBarWidth, 30);
    bar.SetCaptionFont(CrispFont(14));
    bar.SetPos(50);
    bar.SetCaption(QStringLiteral("42.17 MB / 84.34 MB"));
    const QImage image = GrabImage(bar);
    EXPECT_EQ(bar.Caption(), QStringLiteral("42.17 MB / 84.34 MB"));
    ASSERT_EQ(bar.FilledArea(), QRect(0, 0, 272, 13));  // the fill picture is 13 rows
    const auto onFill = [](int x, int y) { return x < 272 && y < 13; };

    // The glyphs: white over the track, dark over the fill.
    std::set<std::pair<int, int>> glyphs = PixelsOf(image, kWhite);
    ASSERT_FALSE(glyphs.empty());
    // Shadow-coloured pixels on the fill count as glyphs because no shadow is drawn there. Over
    // the track the same colour means shadow, so those pixels are left out.
    for (const auto& pixel : PixelsOf(image, kShadow))
        if (onFill(pixel.first, pixel.second))
            glyphs.insert(pixel);
    // Without a glyph pixel on the fill, the dark half of the split would go untested.
    ASSERT_TRUE(std::any_of(glyphs.begin(), glyphs.end(), [&](auto p) { return onFill(p.first, p.second); }));

    int shadowPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool glyph = glyphs.count({x, y}) > 0;
            QRgb expected = kFill;
            if (onFill(x, y)) {
                expected = glyph ? kShadow : kFill;
            } else {
                // The shadow is derived from the glyph set on both sides of the edge: a dark glyph
                // pixel at (271, 5) still shades (272, 5), which lies on the track.
                const bool shadowed =
                    glyphs.count({x - 1, y - 1}) || glyphs.count({x - 1, y}) || glyphs.count({x, y - 1});
                expected = glyph ? kWhite : (shadowed ? kShadow : kTrack);
                shadowPixels += !glyph && shadowed;
            }
            ASSERT_EQ(PixelAt(image, x, y), expected) << "pixel " << x << "," << y;
        }
    EXPECT_GT(shadowPixels, 0);

    // Centred both ways on the whole client area.
    int left = kBarWidth, right = -1, top = 30, bottom = -1;
    for (const auto& [x, y] : glyphs) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    // For a centred span the first and last column add up to the width minus one: 172 and 372 give
    // 544. The tolerance of 4 on the sum allows the centre to be 2 pixels off, and 6 below allows
    // 3 rows.
    EXPECT_NEAR(left + right, kBarWidth - 1, 4);
    EXPECT_NEAR(top + bottom, 30 - 1, 6);
}

TEST_F(MacProgressCtrlTest, CaptionWiderThanTheBarStaysOnOneLineCutAtBothEnds)
{
    const QFont font = CrispFont(14);
    // Sixty rows leave room for a second line of 14-pixel text, so a wrapped caption would show up
    // as extra white rows.
    bar.resize(kBarWidth, 60);
    bar.SetCaptionFont(font);
    const QString unit = QStringLiteral("99.99 MB / 99.99 MB ");
    const QString wide = unit.repeated(20);
    ASSERT_GT(QFontMetrics(font).horizontalAdvance(wide), 2 * kBarWidth);

    // Returns the rows that hold white pixels and sets the outermost white columns. The position
    // is still 0, so the whole bar is track and the glyphs are white throughout. With no white
    // pixel, left stays at the image width and right at -1.
    auto whiteRows = [this](const QString& caption, int& left, int& right) {
        bar.SetCaption(caption);
        const QImage image = GrabImage(bar);
        std::set<int> rows;
        left = image.width();
        right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (PixelAt(image, x, y) == kWhite) {
                    rows.insert(y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return rows;
    };
    int left = 0;
    int right = 0;
    const std::set<int> oneLine = whiteRows(unit.trimmed(), left, right);
    const std::set<int> wideRows = whiteRows(wide, left, right);
    ASSERT_FALSE(oneLine.empty());
    // The same rows for the short and the long text mean one line at the same height.
    EXPECT_EQ(wideRows, oneLine);
    EXPECT_LE(left, 10);
    EXPECT_GE(right, kBarWidth - 11);
}

TEST_F(MacProgressCtrlTest, DefaultCaptionFontIsTheWidgetFontUntilSet)
{
    EXPECT_EQ(bar.CaptionFont(), bar.font());
    bar.SetCaptionFont(9, kGulimFace);
    EXPECT_EQ(bar.CaptionFont().family(), kGulimFace);
    EXPECT_EQ(bar.CaptionFont().pointSize(), 9);
    // family() gives back the requested name, while QFontInfo reports the font that was really
    // matched, here through a substitution.
    EXPECT_EQ(QFontInfo(bar.CaptionFont()).family(), QStringLiteral("NanumGothic"));
}

TEST_F(MacProgressCtrlTest, KoreanCaptionFontShowsWhiteTextAndDarkShadowOnTheRealBar)
{
    bar.SetCaptionFont(9, kGulimFace);
    bar.SetPos(50);
    bar.SetCaption(QStringLiteral("0.00 MB / 0.00 MB"));
    const QImage image = GrabImage(bar);
    // Anti-aliased glyphs: look for nearly white and nearly shadow coloured pixels.
    int bright = 0;
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = PixelAt(image, x, y);
            // Neither background can be counted by mistake: the track has red 60 and green 70, the
            // fill has green 80, all too low for bright and too high for dark.
            bright += qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
            dark += qRed(p) < 25 && qGreen(p) < 30 && qBlue(p) < 45;
        }
    EXPECT_GT(bright, 0);
    EXPECT_GT(dark, 0);
}

// Counts paints, to tell a repaint at once from a scheduled one.
class CountingBar : public CMacProgressCtrl {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        CMacProgressCtrl::paintEvent(event);
    }
};

TEST(MacProgressRepaint, SetCaptionRepaintsAtOnceEvenForTheSameTextAndSetPosLater)
{
    CountingBar bar;
    bar.resize(kBarWidth, kBarHeight);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // Delivers paints still pending from showing the window, so that the baseline below does not
    // move by itself.
    QCoreApplication::processEvents();

    const int start = bar.paints;
    bar.SetCaption(QStringLiteral("1.00 MB / 2.00 MB"));
    EXPECT_EQ(bar.paints, start + 1);
    bar.SetCaption(QStringLiteral("1.00 MB / 2.00 MB"));
    EXPECT_EQ(bar.paints, start + 2);

    bar.SetPos(50);
    // The new position has only scheduled a paint; it arrives when the event loop runs.
    EXPECT_EQ(bar.paints, start + 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.paints, start + 3);
}

// The owner restricts the bar to a strip; outside it the owner's own pixels show, and the
// owner also gets the mouse there.
TEST(MacProgressMask, OnlyTheStripOfTheBarShowsInTheOwner)
{
    TestPictures pictures;
    ASSERT_TRUE(pictures.IsValid());
    const QRgb owner = qRgb(20, 120, 220);
    QWidget window;
    window.resize(kBarWidth, 350);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(owner));
    window.setPalette(palette);
    window.setAutoFillBackground(true);

    // Declared after its parent, so it is destroyed first and the window does not try to delete an
    // object on the stack.
    CMacProgressCtrl bar(&window);
    bar.setGeometry(0, 306, kBarWidth, kBarHeight);
    ASSERT_TRUE(
        bar.SetTrackBitmap(pictures.Solid(QStringLiteral("track.png"), {kBarWidth, 13}, QColor(kTrack))));
    // The mask is in the bar's own coordinates. With the bar at y 306, rows 1 to 8 become window
    // rows 307 to 314, and columns 8 to 535 stay as they are.
    bar.setMask(QRegion(8, 1, 528, 8));

    const QImage image = GrabImage(window);
    for (int y = 296; y < 326; ++y)
        for (int x = 0; x < kBarWidth; ++x) {
            const bool inStrip = x >= 8 && x <= 535 && y >= 307 && y <= 314;
            ASSERT_EQ(PixelAt(image, x, y), inStrip ? kTrack : owner) << "pixel " << x << "," << y;
        }
    EXPECT_EQ(window.childAt(8, 307), &bar);
    EXPECT_EQ(window.childAt(535, 314), &bar);
    // The points just outside the strip still lie within the bar's rectangle, so a null child here
    // comes from the mask and not from the geometry.
    EXPECT_EQ(window.childAt(7, 307), nullptr);
    EXPECT_EQ(window.childAt(536, 310), nullptr);
    EXPECT_EQ(window.childAt(100, 306), nullptr);
    EXPECT_EQ(window.childAt(100, 315), nullptr);
}

}  // namespace
