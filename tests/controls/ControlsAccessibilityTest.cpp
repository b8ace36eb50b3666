// What assistive technology and keyboard users get from the skinned controls: the progress
// bar through Qt's accessibility interfaces, the close button's focus frame in its pixels.
#include <QAccessible>
#include <QApplication>

#include "HoverButtonFixture.h"
#include "MacProgressFixture.h"

namespace {

using ProgressAccessibilityTest = MacProgressCtrlTest;

// A value interface would bring Increase and Decrease actions with it (Qt's bridge adds them to
// any object that has one): the bar reads its value as text only.
TEST_F(ProgressAccessibilityTest, ReadsAsAProgressBarWithItsValueAndCaptionAndNoActions)
{
    struct Case {
        short lower, upper;
        int pos;
        const char* caption;
        const char* valueText;
    };
    const Case cases[] = {
        {0, 100, 0, "", "0"},          {0, 100, 42, "420 / 1000 MB", "420 / 1000 MB"},
        {0, 100, 150, "done", "done"}, {0, 100, 150, "", "100"},  // clamped as the bar shows it
        {10, 20, 15, "", "15"},
    };
    bar.setAccessibleName("Download progress");
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::ProgressBar);
    EXPECT_EQ(iface->text(QAccessible::Name), "Download progress");
    EXPECT_EQ(iface->valueInterface(), nullptr);
    if (QAccessibleActionInterface* actions = iface->actionInterface()) {
        EXPECT_TRUE(actions->actionNames().isEmpty()) << actions->actionNames().join(' ').toStdString();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        bar.SetRange(c.lower, c.upper);
        bar.SetCaption(QString::fromUtf8(c.caption));
        bar.SetPos(c.pos);
        EXPECT_EQ(iface->text(QAccessible::Value), QString::fromUtf8(c.valueText));
        EXPECT_EQ(iface->text(QAccessible::Description), QString::fromUtf8(c.caption));
    }
}

class HoverButtonFocusTest : public HoverButtonCtlTest {
protected:
    // White pixels on the frame two pixels inside the picture; -1 when anything else differs
    // from the normal picture.
    int FramePixels()
    {
        const QImage image = GrabImage(window).copy(QRect(kButtonOrigin, QSize(21, 22)));
        // Two pixels in from each side: 21 - 4 = 17 wide and 22 - 4 = 18 high. Its outline has 2 *
        // 17 + 2 * 18 - 4 = 66 pixels, as each corner belongs to two sides.
        const QRect frame(2, 2, 17, 18);
        int white = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = PixelAt(image, x, y);
                // Inside the rectangle but outside the same one shrunk by a pixel leaves an
                // outline one pixel thick.
                const bool onFrame = frame.contains(x, y) && !frame.adjusted(1, 1, -1, -1).contains(x, y);
                if (onFrame && pixel == qRgb(255, 255, 255))
                    ++white;
                else if (pixel != kNormal)
                    return -1;
            }
        }
        return white;
    }
};

TEST_F(HoverButtonFocusTest, KeyboardFocusShowsADottedFrameAndSpaceClicks)
{
    ASSERT_TRUE(button.LoadStateBitmaps(normal, pressed, hover, disabled));
    ShowWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(button.hasFocus());  // the window's only stop takes the focus on activation

    enum class Way { Activation, TabOnTheOnlyStop, TabReason, MouseReason, ActivationFramed };
    struct Case {
        Way way;
        bool framed;
    };
    const Case cases[] = {
        {Way::Activation, false},  {Way::TabOnTheOnlyStop, true}, {Way::TabReason, true},
        {Way::MouseReason, false}, {Way::ActivationFramed, true},  // a window that frames its focus from the
                                                                   // start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.way));
        switch (c.way) {
        case Way::Activation:
            break;
        case Way::TabOnTheOnlyStop:
            QTest::keyClick(&button, Qt::Key_Tab);
            break;
        case Way::ActivationFramed:
            button.SetFramedFromTheStart(true);
            button.clearFocus();
            button.setFocus(Qt::ActiveWindowFocusReason);
            break;
        case Way::TabReason:
        case Way::MouseReason:
            button.clearFocus();
            EXPECT_EQ(FramePixels(), 0);
            button.setFocus(c.way == Way::TabReason ? Qt::TabFocusReason : Qt::MouseFocusReason);
            break;
        }
        ASSERT_TRUE(button.hasFocus());
        const int white = FramePixels();
        if (c.framed) {
            // Dotted: about every other one of the frame's 66 pixels.
            EXPECT_GT(white, 20);
            EXPECT_LT(white, 66);
        } else {
            EXPECT_EQ(white, 0);
        }
    }

    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::keyClick(&button, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
