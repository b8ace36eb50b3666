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

// The window is shown without a run, so no worker changes the texts while a test reads them; the
// tests set lines and progress themselves.
class MainWindowAccessibilityTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // Any accepted choice would carry kIdOk, as Accepted() does; 0 leaves the window idle.
        CZQ3InstallDownloaderDlg::SetupChoice idle;
        idle.nResult = 0;
        CreateWindow(idle);
    }

    // The window's accessible children with `role`, in the window's order.
    std::vector<QAccessibleInterface*> Children(QAccessible::Role role) const
    {
        // The pointers belong to Qt's accessibility cache and must not be deleted. A window
        // without an interface gives an empty list, which the callers' size checks then report.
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
        // The three status lines, empty before a run, the speed limit's label and the two lines
        // beside the limit, empty unless the network has a part.
        {QAccessible::StaticText, {"", "", "", QString::fromUtf8(LoadResString(IDS_SPEED_LIMIT)), "", ""}},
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
    // Checks the link downwards as well as upwards; indexOfChild gives -1 for an interface that is
    // not a child.
    EXPECT_GE(iface->parent()->indexOfChild(iface), 0);
    // Accessible rectangles are in screen coordinates, hence the mapping of the window's origin.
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
        // The status lines first, then the speed limit's label and the lines beside the limit.
        ASSERT_EQ(lines.size(), 6u);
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

// The network's texts are read where they are drawn: its share of the package on the info line,
// the package line it moved and what was sent beside the limit, in that order; the file and speed
// lines stay as they were.
TEST_F(MainWindowAccessibilityTest, TheNetworkTextsAreReadWhereTheyAreDrawn)
{
    const QString limit = QString::fromUtf8(LoadResString(IDS_SPEED_LIMIT));
    struct Case {
        const char* what;
        std::int64_t from, sent;
        int pcs;
        std::vector<QString> names;
    };
    const Case cases[] = {
        {"none", 0, 0, 0, {"Package : Korean, version 7", "files", "speed", limit, "", ""}},
        {"sent only",
         0,
         300 << 20,
         3,
         {"Package : Korean, version 7", "files", "speed", limit, "sent 300.0 MiB to 3 PCs", ""}},
        {"from the network",
         800 << 20,
         0,
         0,
         {"from this network: 800.0 MiB of 1.0 GiB", "files", "speed", limit, "Package : Korean, version 7",
          ""}},
        {"both",
         900 << 20,
         20 << 20,
         1,
         {"from this network: 900.0 MiB of 1.0 GiB", "files", "speed", limit, "Package : Korean, version 7",
          "sent 20.0 MiB to 1 PC"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.reset();
        CZQ3InstallDownloaderDlg::SetupChoice idle;
        idle.nResult = 0;
        CreateWindow(idle);
        window->SetStatusLine(StatusLine::Info, "Package : Korean, version 7");
        window->SetStatusLine(StatusLine::File, "files");
        window->SetStatusLine(StatusLine::Speed, "speed");
        TransferSnapshot snapshot;
        snapshot.llTotal = 1 << 30;
        snapshot.llFromNetwork = c.from;
        snapshot.llSentToNetwork = c.sent;
        snapshot.nPcsSentTo = c.pcs;
        window->ReportTransfers(snapshot);
        ASSERT_TRUE(PumpPosted());
        std::vector<QString> names;
        for (QAccessibleInterface* line : Children(QAccessible::StaticText))
            names.push_back(line->text(QAccessible::Name));
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(window->StatusText(StatusLine::Info), "Package : Korean, version 7");  // kept, only moved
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
