// The bar's caption against what lies under it, on the orange fill and on the dark track, as the
// window paints it. ctest runs this at the normal density and on a 2x screen (app_tests.scale2).
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cmath>

#include "MacProgressCtrl.h"
#include "MainWindowFixture.h"

namespace {

constexpr int kBarRow = 306;
const QRect kShownStrip(8, 1, 528, 8);  // of the bar, as its mask shows it
// Text of normal size needs this much contrast to its background to be read at all (WCAG AA).
constexpr double kReadableContrast = 4.5;

double RelativeLuminance(QRgb pixel)
{
    const auto linear = [](int channel) {
        const double value = channel / 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
}

double ContrastRatio(QRgb a, QRgb b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast below which a tenth of the caption's pixels stay: its strokes, while the
// smoothed edges and the shadow below them blend into the background by design.
double StrokeContrast(std::vector<double> ratios)
{
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() * 9 / 10];
}

class CaptionContrastTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        CZQ3InstallDownloaderDlg::SetupChoice idle;
        idle.nResult = 0;
        CreateWindow(idle);
    }

    // The window in device pixels once the bar shows `position` and `caption`.
    QImage Shot(int position, const std::string& caption)
    {
        window->UpdateProgress(position, caption);
        EXPECT_TRUE(PumpUntil([&] {
            return window->ProgressBar()->GetPos() == position &&
                   window->ProgressBar()->Caption() == QString::fromStdString(caption);
        }));
        QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        shot.setDevicePixelRatio(1);
        return shot;
    }
};

TEST_F(CaptionContrastTest, TheCaptionReadsOnTheFillAndOnTheTrack)
{
    const qreal density = qApp->devicePixelRatio();
    ASSERT_TRUE(density == 1 || density == 2) << density;
    const std::string caption = "119 / 200 MiB";
    struct Case {
        int position;
        bool onFill, onTrack;  // where the centred caption has pixels
    };
    for (const Case& c : {Case{0, false, true}, Case{50, true, true}, Case{100, true, false}}) {
        SCOPED_TRACE(testing::Message() << "at " << c.position << "%, density " << density);
        const QImage plain = Shot(c.position, "");
        const QImage shot = Shot(c.position, caption);
        ASSERT_EQ(shot.size(), plain.size());
        const int fillEdge = qRound(window->ProgressBar()->FilledArea().width() * density);
        const QRect strip(
            QPoint(qRound(kShownStrip.left() * density), qRound((kBarRow + kShownStrip.top()) * density)),
            kShownStrip.size() * density);
        // Every pixel the caption changed, against the bar's own pixel there.
        std::vector<double> fill, track;
        for (int y = strip.top(); y <= strip.bottom(); ++y)
            for (int x = strip.left(); x <= strip.right(); ++x)
                if (shot.pixel(x, y) != plain.pixel(x, y)) {
                    const double ratio = ContrastRatio(shot.pixel(x, y), plain.pixel(x, y));
                    (x < fillEdge ? fill : track).push_back(ratio);
                }
        ASSERT_EQ(!fill.empty(), c.onFill);
        ASSERT_EQ(!track.empty(), c.onTrack);
        if (c.onFill) {
            EXPECT_GE(StrokeContrast(fill), kReadableContrast) << fill.size() << " pixels on the fill";
        }
        if (c.onTrack) {
            EXPECT_GE(StrokeContrast(track), kReadableContrast) << track.size() << " pixels on the track";
        }
    }
}

}  // namespace
