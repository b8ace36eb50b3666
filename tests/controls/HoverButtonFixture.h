/*
 * Shared base of the hover button tests: a coloured window with one button on it, and a solid
 * picture file for each of its four states. SetUp makes the files and the layout but neither loads
 * the pictures nor shows the window, so a test calls LoadStateBitmaps itself, and ShowWindow when
 * it needs real input. ShownColour then reads back the button's part of the window.
 */
#pragma once

#include "HoverButtonCtl.h"
#include "TestPictures.h"

#include <QTest>
#include <gtest/gtest.h>

// The colours are opaque and all different, so none can be mistaken for another or for the 0 that
// ShownColour returns for mixed pixels.
inline const QRgb kNormal = qRgb(180, 110, 40);
inline const QRgb kPressed = qRgb(90, 50, 20);
inline const QRgb kHover = qRgb(250, 190, 90);
inline const QRgb kDisabled = qRgb(128, 128, 128);
inline const QRgb kOwner = qRgb(10, 30, 200);
inline const QPoint kButtonOrigin(40, 30);
// Both points are in the button's own coordinates. kOutside is at x = 40 - 15 = 25 in the window,
// off the button but still on the window.
inline const QPoint kInside(10, 11);
inline const QPoint kOutside(-15, 11);

class HoverButtonCtlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pictures.IsValid());
        normal = pictures.Solid(QStringLiteral("normal.png"), {21, 22}, QColor(kNormal));
        pressed = pictures.Solid(QStringLiteral("pressed.png"), {21, 22}, QColor(kPressed));
        hover = pictures.Solid(QStringLiteral("hover.png"), {21, 22}, QColor(kHover));
        disabled = pictures.Solid(QStringLiteral("disabled.png"), {21, 22}, QColor(kDisabled));

        window.resize(120, 90);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(kOwner));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        button.setGeometry(QRect(kButtonOrigin, QSize(21, 22)));
    }

    void ShowWindow()
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Start with the pointer away from the button.
        QTest::mouseMove(&window, QPoint(2, 2));
    }

    // Colour shown over the whole button, or 0 when the button's pixels differ.
    QRgb ShownColour()
    {
        const QImage image = GrabImage(window).copy(QRect(kButtonOrigin, QSize(21, 22)));
        const QRgb first = PixelAt(image, 0, 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (PixelAt(image, x, y) != first)
                    return 0;
        return first;
    }

    TestPictures pictures;
    QString normal, pressed, hover, disabled;
    QWidget window;
    // Declared after its parent window, so it is destroyed first and the window does not delete it
    // a second time.
    CHoverButtonCtl button{&window};
};
