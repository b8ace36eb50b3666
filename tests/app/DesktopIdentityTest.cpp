/*
 * Opens the main window on a running job, then checks that the application's desktop file name
 * equals APP_ID and that the window's icon has a true square picture at six sizes, from 16 to 256
 * pixels.
 */
#include <QGuiApplication>
#include <QIcon>

#include "MainWindowFixture.h"

namespace {

class DesktopIdentityTest : public MainWindowFixture {};

TEST_F(DesktopIdentityTest, WindowCarriesTheIconAndTheDesktopKnowsTheProgramByItsId)
{
    CreateWindow(Accepted(), RunUntilStopped);
    EXPECT_EQ(QGuiApplication::desktopFileName(), APP_ID);
    const QList<QSize> sizes = window->windowIcon().availableSizes();
    for (int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(sizes.contains(QSize(size, size)));
        EXPECT_EQ(window->windowIcon().pixmap(size, size).size(), QSize(size, size));
    }
}

}  // namespace
