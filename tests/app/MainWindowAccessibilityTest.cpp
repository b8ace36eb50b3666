// What a screen reader and a keyboard user get from the main window, through Qt's
// accessibility interfaces.
#include <QAccessible>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QTest>

#include "HoverButtonCtl.h"
#include "MainWindowFixture.h"
#include "StringTable.h"

namespace {

class MainWindowAccessibilityTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        CZQ3InstallDownloaderDlg::SetupChoice idle;
        idle.nResult = 0;
        CreateWindow(idle);
    }

    // The window's accessible children with `role`, in the window's order.
    std::vector<QAccessibleInterface*> Children(QAccessible::Role role) const
    {
        std::vector<QAccessibleInterface*> found;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window.get());
        for (int i = 0; iface && i < iface->childCount(); ++i)
            if (iface->child(i)->role() == role)
                found.push_back(iface->child(i));
        return found;
    }
};

TEST_F(MainWindowAccessibilityTest, EveryControlHasARoleAndAName)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window.get());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), "ZQ3InstallDownloader");
    struct Case {
        QAccessible::Role role;
        std::vector<QString> names;
    };
    const Case cases[] = {
        {QAccessible::Button,
         {QString::fromUtf8(LoadResString(IDS_PAUSE)), QString::fromUtf8(LoadResString(IDS_CLOSE))}},
        {QAccessible::ProgressBar, {QString::fromUtf8(LoadResString(IDS_PROGRESS_NAME))}},
        // The three status lines, empty before a run, and the speed limit's label.
        {QAccessible::StaticText, {"", "", "", QString::fromUtf8(LoadResString(IDS_SPEED_LIMIT))}},
        {QAccessible::SpinBox, {QString::fromUtf8(LoadResString(IDS_SPEED_LIMIT))}},
    };
    int children = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        std::vector<QString> names;
        for (QAccessibleInterface* child : Children(c.role))
            names.push_back(child->text(QAccessible::Name));
        EXPECT_EQ(names, c.names);
        children += int(c.names.size());
    }
    EXPECT_EQ(iface->childCount(), children);  // nothing else, nothing unnamed
}

// Borderless and self-painted, the window is still announced as the program's window, with its
// title, under the application, and it keeps its controls as children.
TEST_F(MainWindowAccessibilityTest, TheWindowIsAnnouncedAsAWindow)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window.get());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Window);
    EXPECT_EQ(iface->text(QAccessible::Name), "ZQ3InstallDownloader");
    EXPECT_EQ(iface->object(), window.get());
    ASSERT_NE(iface->parent(), nullptr);
    EXPECT_EQ(iface->parent()->role(), QAccessible::Application);
    EXPECT_GE(iface->parent()->indexOfChild(iface), 0);
    EXPECT_EQ(iface->rect(), QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
    ASSERT_NE(window->CloseButton(), nullptr);
    QAccessibleInterface* close = QAccessible::queryAccessibleInterface(window->CloseButton());
    EXPECT_GE(iface->indexOfChild(close), 0);
    EXPECT_EQ(close->parent(), iface);
}

TEST_F(MainWindowAccessibilityTest, StatusLinesAndProgressReadAsTheyChange)
{
    struct Step {
        StatusLine line;
        const char* text;
        int pos;
        const char* caption;
    };
    const Step steps[] = {
        {StatusLine::Info, "Language : Korean ( 7 )", 0, ""},
        {StatusLine::File, "File download : Data.7z.001", 12, "12 / 100 MB"},
        {StatusLine::Speed, "Speed : 2.5 MB/s", 40, "40 / 100 MB"},
        {StatusLine::File, "File download : Data.7z.002", 100, "100 / 100 MB"},
    };
    std::vector<QString> expected(3);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        window->SetStatusLine(step.line, step.text);
        window->UpdateProgress(step.pos, step.caption);
        expected[static_cast<std::size_t>(step.line)] = step.text;
        ASSERT_TRUE(PumpUntil([&] { return window->StatusText(step.line) == step.text; }));

        const std::vector<QAccessibleInterface*> lines = Children(QAccessible::StaticText);
        ASSERT_EQ(lines.size(), 4u);  // the status lines first, then the speed limit's label
        for (StatusLine line : {StatusLine::Info, StatusLine::File, StatusLine::Speed}) {
            EXPECT_EQ(lines[static_cast<std::size_t>(line)]->text(QAccessible::Name),
                      expected[static_cast<std::size_t>(line)]);
            // Where the line is painted, one text line high.
            const QRect rect = lines[static_cast<std::size_t>(line)]->rect();
            EXPECT_EQ(rect.topLeft(), window->mapToGlobal(window->StatusRect(line).topLeft()));
            EXPECT_LT(rect.height(), 30);
        }
        const std::vector<QAccessibleInterface*> bars = Children(QAccessible::ProgressBar);
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_EQ(bars[0]->valueInterface(), nullptr);  // and so no Increase or Decrease
        EXPECT_EQ(bars[0]->text(QAccessible::Description), step.caption);
    }
}

// Space is the pause key now (not offered without a run): Enter presses the close button, which
// has the focus from the start; Tab goes on to the speed limit and back.
TEST_F(MainWindowAccessibilityTest, TabReachesTheCloseButtonAndEnterClosesTheIdleWindow)
{
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_EQ(QApplication::focusWidget(), window->CloseButton());
    QTest::keyClick(window->CloseButton(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window->RateLimitBox());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window->CloseButton());
    QTest::keyClick(window->CloseButton(), Qt::Key_Space);
    EXPECT_EQ(quitPosts, 0);
    QTest::keyClick(window->CloseButton(), Qt::Key_Return);
    EXPECT_EQ(quitPosts, 1);
}

}  // namespace
