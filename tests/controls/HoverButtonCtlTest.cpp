/*
 * Drives the hover button through picture loading, direct state changes, mouse and keyboard, and
 * compares the state it reports with the colour it paints. Each state's picture has one colour of
 * its own, so ShownColour tells which picture is visible, and the owner's colour means that none
 * is drawn. Tests with pointer or key input load the pictures and call ShowWindow first, so that
 * the pointer starts away from the button.
 */
#include "HoverButtonFixture.h"

#include <QSignalSpy>

namespace {

// The indices follow the argument order of LoadStateBitmaps, 0 normal, 1 pressed, 2 hover, 3
// disabled, which are also the numbers SetButtonState takes.
struct LoadCase {
    const char* name;
    int missingIndex;  // which picture path points to no file, -1 for none
    int emptyIndex;    // which picture path is empty, -1 for none
    bool expectedResult;
    QRgb shown[4];  // colour per state 0..3; kOwner where no picture is drawn
};

class HoverButtonLoad : public HoverButtonCtlTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(HoverButtonLoad, EachStateShowsItsPictureOrNothing)
{
    const LoadCase c = GetParam();
    QString paths[4] = {normal, pressed, hover, disabled};
    if (c.missingIndex >= 0)
        paths[c.missingIndex] = pictures.MissingPath();
    if (c.emptyIndex >= 0)
        paths[c.emptyIndex] = QString();
    // Pictures from an earlier load must not survive a new one.
    ASSERT_TRUE(button.LoadStateBitmaps(normal, pressed, hover, disabled));
    EXPECT_EQ(button.LoadStateBitmaps(paths[0], paths[1], paths[2], paths[3]), c.expectedResult);
    for (int state = 0; state < 4; ++state) {
        button.SetButtonState(state);
        EXPECT_EQ(ShownColour(), c.shown[state]) << "state " << state;
    }
}

// An empty path is accepted for the pressed, hover and disabled pictures and just leaves that
// state without one; for the normal picture it fails the load. A path to a missing file ends the
// load at that point: with pressed missing, normal is kept, but hover and disabled stay empty
// although their files exist.
INSTANTIATE_TEST_SUITE_P(
    Pictures, HoverButtonLoad,
    ::testing::Values(LoadCase{"AllFour", -1, -1, true, {kNormal, kPressed, kHover, kDisabled}},
                      LoadCase{"NoHover", -1, 2, true, {kNormal, kPressed, kOwner, kDisabled}},
                      LoadCase{"NoPressed", -1, 1, true, {kNormal, kOwner, kHover, kDisabled}},
                      LoadCase{"NoDisabled", -1, 3, true, {kNormal, kPressed, kHover, kOwner}},
                      LoadCase{"EmptyNormalFails", -1, 0, false, {kOwner, kOwner, kOwner, kOwner}},
                      LoadCase{"MissingNormal", 0, -1, false, {kOwner, kOwner, kOwner, kOwner}},
                      LoadCase{"MissingPressedStops", 1, -1, false, {kNormal, kOwner, kOwner, kOwner}},
                      LoadCase{"MissingHoverStops", 2, -1, false, {kNormal, kPressed, kOwner, kOwner}},
                      LoadCase{"MissingDisabled", 3, -1, false, {kNormal, kPressed, kHover, kOwner}}),
    [](const ::testing::TestParamInfo<LoadCase>& testInfo) { return std::string(testInfo.param.name); });

// A number given to SetButtonState and what must come of it. Numbers outside 0..3, here 4 and -1,
// count as 0.
struct StateCase {
    int given;
    int expectedState;
    bool expectedEnabled;
    QRgb expectedColour;
};

class HoverButtonState : public HoverButtonCtlTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(HoverButtonState, SetButtonStateChoosesPictureAndEnabledState)
{
    const StateCase c = GetParam();
    ASSERT_TRUE(button.LoadStateBitmaps(normal, pressed, hover, disabled));
    // Starting from disabled makes the rows that expect state 0 prove something: a new button is
    // already normal, so they would pass even if the call did nothing. It also shows that leaving
    // state 3 enables the button again.
    button.SetButtonState(3);
    button.SetButtonState(c.given);
    EXPECT_EQ(button.ButtonState(), c.expectedState);
    EXPECT_EQ(button.isEnabled(), c.expectedEnabled);
    EXPECT_EQ(ShownColour(), c.expectedColour);
}

INSTANTIATE_TEST_SUITE_P(States, HoverButtonState,
                         ::testing::Values(StateCase{0, 0, true, kNormal}, StateCase{1, 1, true, kPressed},
                                           StateCase{2, 2, true, kHover}, StateCase{3, 3, false, kDisabled},
                                           StateCase{4, 0, true, kNormal}, StateCase{-1, 0, true, kNormal}));

TEST_F(HoverButtonCtlTest, PointerEnteringShowsHoverAndLeavingShowsNormal)
{
    ASSERT_TRUE(button.LoadStateBitmaps(normal, pressed, hover, disabled));
    ShowWindow();
    EXPECT_EQ(ShownColour(), kNormal);

    QTest::mouseMove(&button, kInside);
    EXPECT_EQ(button.ButtonState(), CHoverButtonCtl::kHover);
    EXPECT_EQ(ShownColour(), kHover);

    // A further move within the button must keep the hover state that the entry set.
    QTest::mouseMove(&button, QPoint(3, 4));
    EXPECT_EQ(button.ButtonState(), CHoverButtonCtl::kHover);

    QTest::mouseMove(&window, QPoint(2, 2));
    EXPECT_EQ(button.ButtonState(), CHoverButtonCtl::kNormal);
    EXPECT_EQ(ShownColour(), kNormal);
}

TEST_F(HoverButtonCtlTest, PressAndReleaseInsideClicksOnceThenHoverReturnsOnTheNextMove)
{
    ASSERT_TRUE(button.LoadStateBitmaps(normal, pressed, hover, disabled));
    ShowWindow();
    QSignalSpy clicks(&button, &QAbstractButton::clicked);

    QTest::mouseMove(&button, kInside);
    QTest::mousePress(&button, Qt::LeftButton, {}, kInside);
    EXPECT_EQ(button.ButtonState(), CHoverButtonCtl::kPressed);
    EXPECT_EQ(ShownColour(), kPressed);
    EXPECT_EQ(clicks.count(), 0);

    QTest::mouseRelease(&button, Qt::LeftButton, {}, kInside);
    EXPECT_EQ(button.ButtonState(), CHoverButtonCtl::kNormal);
    EXPECT_EQ(ShownColour(), kNormal);
    EXPECT_EQ(clicks.count(), 1);

    // This is another point than kInside, so it is a real move. The release left the button normal
    // with the pointer still over it, and hover needs this move to return.
    QTest::mouseMove(&button, QPoint(11, 12));
    EXPECT_EQ(button.ButtonState(), CHoverButtonCtl::kHover);
    EXPECT_EQ(ShownColour(), kHover);
    EXPECT_EQ(clicks.count(), 1);
}

// The two ways a press can end after the pointer has left the button with the mouse button held.
struct DragCase {
    const char* name;
    bool comeBack;         // pointer returns over the button before the release
    QRgb colourAtRelease;  // what the button shows just before the release
};

class HoverButtonDragOff : public HoverButtonCtlTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(HoverButtonDragOff, PressThatLeavesTheButtonGivesNoClick)
{
    const DragCase c = GetParam();
    ASSERT_TRUE(button.LoadStateBitmaps(normal, pressed, hover, disabled));
    ShowWindow();
    QSignalSpy clicks(&button, &QAbstractButton::clicked);

    QTest::mouseMove(&button, kInside);
    QTest::mousePress(&button, Qt::LeftButton, {}, kInside);
    // Leaving cancels the press at once: isDown turns false while the mouse button is still held,
    // so the later release has nothing to click.
    QTest::mouseMove(&button, kOutside);
    EXPECT_EQ(button.ButtonState(), CHoverButtonCtl::kNormal);
    EXPECT_FALSE(button.isDown());
    EXPECT_EQ(ShownColour(), kNormal);

    const QPoint releaseAt = c.comeBack ? kInside : kOutside;
    if (c.comeBack)
        QTest::mouseMove(&button, releaseAt);
    // Coming back with the mouse button held shows hover and not pressed, since the press was
    // dropped on the way out.
    EXPECT_EQ(ShownColour(), c.colourAtRelease);
    EXPECT_FALSE(button.isDown());
    QTest::mouseRelease(&button, Qt::LeftButton, {}, releaseAt);
    EXPECT_EQ(clicks.count(), 0);
    // The release ends in the normal state in both rows, even where the pointer is over the button
    // and hover was showing.
    EXPECT_EQ(button.ButtonState(), CHoverButtonCtl::kNormal);

    // The cancelled press leaves the button usable.
    QTest::mouseMove(&button, kInside);
    QTest::mouseClick(&button, Qt::LeftButton, {}, kInside);
    EXPECT_EQ(clicks.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Paths, HoverButtonDragOff,
                         ::testing::Values(DragCase{"ReleaseOutside", false, kNormal},
                                           DragCase{"ComeBackAndReleaseInside", true, kHover}),
                         [](const ::testing::TestParamInfo<DragCase>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

TEST_F(HoverButtonCtlTest, SpaceBarClicksWithoutThePressedPicture)
{
    ASSERT_TRUE(button.LoadStateBitmaps(normal, pressed, hover, disabled));
    ShowWindow();
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    button.setFocus();

    // The key press sets isDown but leaves the button's own state alone, so the picture stays
    // normal. The click comes only with the release.
    QTest::keyPress(&button, Qt::Key_Space);
    EXPECT_TRUE(button.isDown());
    EXPECT_EQ(button.ButtonState(), CHoverButtonCtl::kNormal);
    EXPECT_EQ(ShownColour(), kNormal);
    EXPECT_EQ(clicks.count(), 0);

    QTest::keyRelease(&button, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(ShownColour(), kNormal);
}

TEST_F(HoverButtonCtlTest, EnterClicksTheFocusedButtonOnceUnlessDisabled)
{
    ASSERT_TRUE(button.LoadStateBitmaps(normal, pressed, hover, disabled));
    ShowWindow();
    struct Case {
        Qt::Key key;
        bool enabled;
        int clicks;
    };
    // Key_Enter is the keypad's key and counts like Return; Escape stands for a key that must not
    // click.
    const Case cases[] = {
        {Qt::Key_Return, true, 1},
        {Qt::Key_Enter, true, 1},
        {Qt::Key_Return, false, 0},
        {Qt::Key_Escape, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // This also enables the button again after the disabled row. It comes before setFocus
        // because a disabled widget does not take the focus.
        button.SetButtonState(c.enabled ? CHoverButtonCtl::kNormal : CHoverButtonCtl::kDisabled);
        button.setFocus();
        // A new spy for each row starts counting from zero.
        QSignalSpy clicks(&button, &QAbstractButton::clicked);
        QTest::keyClick(&button, c.key);
        EXPECT_EQ(clicks.count(), c.clicks);
        // The button must not stay held down after the key is released.
        EXPECT_FALSE(button.isDown());
    }
}

TEST_F(HoverButtonCtlTest, DisabledButtonIgnoresThePointer)
{
    ASSERT_TRUE(button.LoadStateBitmaps(normal, pressed, hover, disabled));
    ShowWindow();
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    button.SetButtonState(CHoverButtonCtl::kDisabled);

    // Entering, clicking and leaving would each change the state of an enabled button; here the
    // disabled state must outlast all three.
    QTest::mouseMove(&button, kInside);
    QTest::mouseClick(&button, Qt::LeftButton, {}, kInside);
    QTest::mouseMove(&window, QPoint(2, 2));
    EXPECT_EQ(button.ButtonState(), CHoverButtonCtl::kDisabled);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(ShownColour(), kDisabled);
    EXPECT_EQ(clicks.count(), 0);
}

}  // namespace
