// The window's pictures at the screen's density. ctest runs these once at the normal density
// and once with QT_SCALE_FACTOR=2 (app_tests.scale2): on the 2x screen the @2x art shows, pixel
// for pixel, while the window keeps its logical size.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "DensityPicture.h"
#include "HoverButtonCtl.h"
#include "MacProgressCtrl.h"
#include "MainWindowFixture.h"

namespace {

constexpr QSize kWindowSize(545, 350);
constexpr int kBarTop = 306;
const QRect kStrip(8, 1, 528, 8);  // of the bar, as its mask shows it

// The committed picture for `density`, named explicitly rather than through Qt's lookup.
QImage Art(const QString& number, qreal density)
{
    const QString name = density == 2 ? QStringLiteral(":/res/%1@2x.png") : QStringLiteral(":/res/%1.png");
    QImage image(name.arg(number));
    image.setDevicePixelRatio(1);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QRect Scaled(const QRect& logical, qreal density)
{
    return QRect(logical.topLeft() * density, logical.size() * density);
}

int DifferingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

class HighDensityArtTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        CZQ3InstallDownloaderDlg::SetupChoice idle;
        idle.nResult = 0;
        CreateWindow(idle);
    }
};

TEST_F(HighDensityArtTest, PicturesComeAtTheScreensDensityAndTheWindowKeepsItsSize)
{
    const qreal density = qApp->devicePixelRatio();
    ASSERT_TRUE(density == 1 || density == 2) << density;
    for (const char* number : {"139", "140", "141", "142", "143", "144", "146", "153", "154", "155", "156",
                               "157", "158", "159", "160"}) {
        SCOPED_TRACE(number);
        QPixmap picture;
        ASSERT_TRUE(LoadDensityPicture(QStringLiteral(":/res/%1.png").arg(QLatin1String(number)), picture));
        EXPECT_EQ(picture.devicePixelRatio(), density);
        EXPECT_EQ(picture.deviceIndependentSize().toSize(), Art(QLatin1String(number), 1).size());
    }
    EXPECT_EQ(window->size(), kWindowSize);
    EXPECT_EQ(window->ProgressBar()->geometry(), QRect(0, kBarTop, kWindowSize.width(), 10));
}

TEST_F(HighDensityArtTest, BackgroundAndBarShowTheirPicturesPixelForPixel)
{
    const qreal density = qApp->devicePixelRatio();
    window->UpdateProgress(100, "");
    ASSERT_TRUE(PumpUntil([&] { return window->ProgressBar()->GetPos() == 100; }));
    QImage shot = window->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(1);
    ASSERT_EQ(shot.size(), kWindowSize * density);

    // The emblem and the logo, which no control covers: an enlarged 1x picture would differ.
    const QRect art = Scaled(QRect(200, 0, 145, 240), density);
    EXPECT_EQ(DifferingPixels(shot.copy(art), Art("146", density).copy(art)), 0);

    // The full bar: the fill picture over the track, both at the screen's density.
    QImage bar = Art("139", density);
    {
        QPainter painter(&bar);
        painter.drawImage(0, 0, Art("140", density));
    }
    const QRect strip = Scaled(kStrip, density);
    EXPECT_EQ(DifferingPixels(shot.copy(strip.translated(0, qRound(kBarTop * density))), bar.copy(strip)), 0);
}

TEST_F(HighDensityArtTest, CloseButtonShowsItsPicturePixelForPixel)
{
    const qreal density = qApp->devicePixelRatio();
    CHoverButtonCtl* button = window->CloseButton();
    ASSERT_NE(button, nullptr);
    const QImage normal = Art("142", density);
    EXPECT_EQ(button->size() * density, normal.size());
    QImage shot = button->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(1);
    // Only the picture: the keyboard focus frame is not drawn without the focus.
    ASSERT_FALSE(button->hasFocus());
    EXPECT_EQ(DifferingPixels(shot, normal), 0);
}

// Pause while running, resume (play) while paused, the disabled pause once no run is offered it.
TEST_F(HighDensityArtTest, PauseButtonShowsThePictureOfItsStatePixelForPixel)
{
    const qreal density = qApp->devicePixelRatio();
    window.reset();
    CreateWindow(Accepted(), RunUntilStopped);
    CHoverButtonCtl* button = window->PauseButton();
    ASSERT_NE(button, nullptr);
    const auto shown = [&] {
        QImage shot = button->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(1);
        return shot;
    };
    EXPECT_EQ(DifferingPixels(shown(), Art("154", density)), 0);
    button->click();
    EXPECT_EQ(DifferingPixels(shown(), Art("158", density)), 0);
    button->click();
    EXPECT_EQ(DifferingPixels(shown(), Art("154", density)), 0);
    window->OnCloseButton();
    EXPECT_EQ(DifferingPixels(shown(), Art("157", density)), 0);
    ASSERT_FALSE(button->hasFocus());
}

}  // namespace
