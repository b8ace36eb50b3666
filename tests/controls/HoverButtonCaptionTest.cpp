/*
 * Checks the text a hover button draws over its state picture by finding pixels of exact colours
 * in a grab of the button. The set-up makes the button larger than its 21 by 22 picture and gives
 * the text, light and dark roles their own colours, so a pixel can be told to be caption, emboss,
 * picture or owner.
 */
#include "HoverButtonFixture.h"

namespace {

class HoverButtonCaption : public HoverButtonCtlTest {
protected:
    void SetUp() override
    {
        HoverButtonCtlTest::SetUp();
        ASSERT_TRUE(button.LoadStateBitmaps(normal, pressed, hover, disabled));
        button.resize(60, 40);
        QFont font(QStringLiteral("NanumGothic"));
        font.setPixelSize(12);
        // Smoothed glyph edges would blend with the picture and match none of the exact colours
        // the tests look for.
        font.setStyleStrategy(QFont::NoAntialias);
        button.setFont(font);
        QPalette palette = button.palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::WindowText, QColor(kText));
            palette.setColor(group, QPalette::Light, QColor(kLight));
            palette.setColor(group, QPalette::Dark, QColor(kDark));
        }
        button.setPalette(palette);
        button.setText(QStringLiteral("II"));
    }

    const QRgb kText = qRgb(0, 200, 0);
    const QRgb kLight = qRgb(255, 255, 210);
    const QRgb kDark = qRgb(60, 0, 60);
};

TEST_F(HoverButtonCaption, CaptionIsCentredAcrossAtTheTopOverThePicture)
{
    const QImage image = GrabImage(button);
    const auto text = PixelsOf(image, kText);
    ASSERT_FALSE(text.empty());
    int left = image.width(), right = -1, bottom = -1;
    for (const auto& [x, y] : text) {
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    // left + right is twice the middle column, so text centred in columns 0 to 59 gives 59. The 3
    // lets the middle be off by 1.5 pixels.
    EXPECT_NEAR(left + right, 60 - 1, 3);
    EXPECT_LT(bottom, 20);
    // Everything else is the picture where it reaches, and the owner beyond it.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!text.count({x, y})) {
                ASSERT_EQ(PixelAt(image, x, y), (x < 21 && y < 22) ? kNormal : kOwner) << x << "," << y;
            }
}

TEST_F(HoverButtonCaption, DisabledCaptionIsEmbossed)
{
    const auto enabledText = PixelsOf(GrabImage(button), kText);
    button.SetButtonState(CHoverButtonCtl::kDisabled);
    const QImage image = GrabImage(button);
    const auto dark = PixelsOf(image, kDark);
    const auto light = PixelsOf(image, kLight);
    EXPECT_EQ(dark, enabledText);
    ASSERT_FALSE(light.empty());
    for (const auto& [x, y] : light) {
        // The light copy is the glyph moved one pixel right and down, and it shows only where the
        // dark copy does not cover it.
        EXPECT_TRUE(dark.count({x - 1, y - 1})) << x << "," << y;
        EXPECT_FALSE(dark.count({x, y})) << x << "," << y;
    }
}

}  // namespace
