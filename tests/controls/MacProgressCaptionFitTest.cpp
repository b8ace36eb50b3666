// The caption of the bar as the main window sets it up: 10 rows high, of which the mask shows
// rows 1 to 8, and a 9 point caption font. Every glyph pixel must land inside the shown strip,
// at the normal density and on a high-density screen alike.
#include "MacProgressFixture.h"

#include "KoreanFont.h"

#include <QFontInfo>
#include <QPainter>
#include <ostream>

namespace {

const QRect kStrip(8, 1, 528, 8);  // the part of the bar the main window's mask shows
constexpr int kMargin = 12;        // room above and below the bar, where cut glyphs would land

struct FitCase {
    qreal scale;
    const char* caption;
    int smallestPixels;  // the caption stays readable
};

void PrintTo(const FitCase& c, std::ostream* out)
{
    *out << "scale " << c.scale << " \"" << c.caption << "\"";
}

class MacProgressCaptionFit : public ::testing::TestWithParam<FitCase> {
protected:
    void SetUp() override
    {
        bar.resize(kBarWidth, kBarHeight);
        bar.setMask(QRegion(kStrip));
        bar.SetCaptionFont(9, kGulimFace);
        bar.SetCaption(QString::fromUtf8(GetParam().caption));
    }

    // An image of the bar's size plus kMargin above and below, at `scale` device pixels per
    // logical one, filled with `background`; the painter's origin is the bar's top-left corner.
    static QImage Canvas(qreal scale, QColor background)
    {
        const QSize logical(kBarWidth, kBarHeight + 2 * kMargin);
        QImage image((QSizeF(logical) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(background);
        return image;
    }

    CMacProgressCtrl bar;
};

TEST_P(MacProgressCaptionFit, EveryGlyphPixelIsInsideTheShownStrip)
{
    const qreal scale = GetParam().scale;
    QImage image = Canvas(scale, Qt::transparent);
    {
        QPainter painter(&image);
        painter.translate(0, kMargin);
        bar.PaintCaption(painter);  // unclipped: glyphs outside the strip would show here
    }
    const QRect strip(kStrip.translated(0, kMargin).topLeft() * scale, kStrip.size() * scale);
    int inked = 0;
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 0)
                continue;
            ASSERT_TRUE(strip.contains(x, y))
                << "device pixel " << x << "," << y << " outside " << strip.top() << ".." << strip.bottom();
            ++inked;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    ASSERT_GT(inked, 0);
    // Still readable: the digits keep most of the strip's height rather than shrinking away.
    EXPECT_GE(bottom - top + 1, strip.height() * 3 / 4);
    EXPECT_GE(bar.FittedCaptionFont(scale).pixelSize(), GetParam().smallestPixels);
}

// What the bar paints is the caption PaintCaption draws, over its track, inside the strip.
TEST_P(MacProgressCaptionFit, ThePaintedBarShowsTheFittedCaption)
{
    const qreal scale = GetParam().scale;
    QImage painted = Canvas(scale, Qt::black);
    // As the bar paints itself; render() would otherwise move the mask's corner to the offset.
    bar.render(&painted, QPoint(0, kMargin), QRegion(), QWidget::DrawWindowBackground | QWidget::IgnoreMask);
    QImage expected = Canvas(scale, Qt::black);
    {
        QPainter painter(&expected);
        painter.translate(0, kMargin);
        painter.fillRect(bar.rect(), Qt::black);  // no track picture is set
        bar.PaintCaption(painter);
    }
    const QRect strip(kStrip.translated(0, kMargin).topLeft() * scale, kStrip.size() * scale);
    int white = 0;
    for (int y = strip.top(); y <= strip.bottom(); ++y)
        for (int x = strip.left(); x <= strip.right(); ++x) {
            ASSERT_EQ(painted.pixel(x, y), expected.pixel(x, y)) << "device pixel " << x << "," << y;
            white += qRed(painted.pixel(x, y)) > 200;
        }
    EXPECT_GT(white, 0);
}

// The engine's captions, and one with taller glyphs than they have.
INSTANTIATE_TEST_SUITE_P(Scales, MacProgressCaptionFit,
                         ::testing::Values(FitCase{1, "4 / 8 MB", 8}, FitCase{1, "12345 / 67890 MB", 8},
                                           FitCase{1, "0 / 0 MB", 8}, FitCase{2, "4 / 8 MB", 8},
                                           FitCase{2, "12345 / 67890 MB", 8}, FitCase{1, "다운로드 8 MB", 6},
                                           FitCase{2, "다운로드 8 MB", 6}));

// The engine's "MiB" captions: the dot of the i needs a row more than the digits. The caption
// keeps a readable size and takes the shadow's row for it; its own ink stays inside the strip.
TEST(MacProgressCaptionFitMiB, TheCaptionKeepsAReadableSizeAndItsInkStaysInTheStrip)
{
    TestPictures pictures;
    ASSERT_TRUE(pictures.IsValid());
    CMacProgressCtrl bar;
    bar.resize(kBarWidth, kBarHeight);
    bar.setMask(QRegion(kStrip));
    bar.SetCaptionFont(9, kGulimFace);
    // Under a full fill the caption is drawn without its shadow: only its own ink shows.
    ASSERT_TRUE(
        bar.SetFillBitmap(pictures.Solid(QStringLiteral("fill.png"), {kBarWidth, 13}, QColor(kFill))));
    bar.SetPos(100);
    bar.SetCaption(QStringLiteral("119 / 200 MiB"));
    for (const qreal scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        EXPECT_GE(bar.FittedCaptionFont(scale).pixelSize(), 8);
        const QSize logical(kBarWidth, kBarHeight + 2 * kMargin);
        QImage image((QSizeF(logical) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.translate(0, kMargin);
            bar.PaintCaption(painter);
        }
        const QRect strip(kStrip.translated(0, kMargin).topLeft() * scale, kStrip.size() * scale);
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0) {
                    ASSERT_TRUE(strip.contains(x, y)) << "device pixel " << x << "," << y;
                    ++inked;
                }
        EXPECT_GT(inked, 0);
    }
}

// A caption font that fits is drawn at the size asked for; only a taller one is reduced.
TEST(MacProgressCaptionFitSize, OnlyAFontTallerThanTheShownPartIsReduced)
{
    struct Case {
        int barHeight;
        QRect mask;  // empty: none
        int askedPixels;
        bool reduced;
    };
    const Case cases[] = {
        {30, {}, 14, false},
        {10, {}, 7, false},
        {10, {}, 14, true},
        {30, QRect(0, 10, kBarWidth, 8), 14, true},
        {30, QRect(0, 0, kBarWidth, 30), 14, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.barHeight << " rows, font " << c.askedPixels);
        CMacProgressCtrl bar;
        bar.resize(kBarWidth, c.barHeight);
        if (!c.mask.isEmpty())
            bar.setMask(QRegion(c.mask));
        bar.SetCaptionFont(CrispFont(c.askedPixels));
        bar.SetCaption(QStringLiteral("42.17 MB / 84.34 MB"));
        const int fitted = bar.FittedCaptionFont(1).pixelSize();
        if (c.reduced)
            EXPECT_LT(fitted, c.askedPixels);
        else
            EXPECT_EQ(fitted, c.askedPixels);
        EXPECT_EQ(bar.VisibleArea(), c.mask.isEmpty() ? bar.rect() : c.mask);
    }
}

}  // namespace

// One bar changed step by step: every change the fit depends on gives a new fit.
TEST(MacProgressCaptionFitSize, TheFitFollowsFontMaskAndCaption)
{
    struct Step {
        int askedPixels;
        QRect mask;  // empty: none
        const char* caption;
        bool reduced;
    };
    const Step steps[] = {
        {14, {}, "4 / 8 MB", false},
        {14, QRect(0, 10, kBarWidth, 8), "4 / 8 MB", true},
        {7, QRect(0, 10, kBarWidth, 8), "4 / 8 MB", false},
        {14, {}, "4 / 8 MB", false},
        {14, QRect(0, 0, kBarWidth, 13), "4 / 8 MB", false},
        {14, QRect(0, 0, kBarWidth, 13), "다운로드 8 MB", true},
        {14, QRect(0, 0, kBarWidth, 13), "48 / 84 MB", false},
    };
    CMacProgressCtrl bar;
    bar.resize(kBarWidth, 30);
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message()
                     << step.askedPixels << " " << step.mask.height() << " " << step.caption);
        bar.SetCaptionFont(CrispFont(step.askedPixels));
        if (step.mask.isEmpty())
            bar.clearMask();
        else
            bar.setMask(QRegion(step.mask));
        bar.SetCaption(QString::fromUtf8(step.caption));
        const int fitted = bar.FittedCaptionFont(1).pixelSize();
        if (step.reduced)
            EXPECT_LT(fitted, step.askedPixels);
        else
            EXPECT_EQ(fitted, step.askedPixels);
    }
}
