#include <QFontInfo>
#include <QFontMetrics>

#include "HoverButtonCtl.h"
#include "ImageDiff.h"
#include "MacProgressCtrl.h"
#include "MainWindowFixture.h"
#include "StatusText.h"

namespace {

// Antialiased stems of a small font come close to the pen's white without always reaching it.
bool HasWhitePixel(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) >= 220 && qGreen(pixel) >= 220 && qBlue(pixel) >= 220)
                return true;
        }
    return false;
}

class StatusPaintingTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        CZQ3InstallDownloaderDlg::SetupChoice idle;
        idle.nResult = 0;  // neither OK nor Cancel: the window comes up idle
        CreateWindow(idle);
        base = Render();
    }

    QImage Render() const { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QImage RenderWith(StatusLine line, const std::string& text)
    {
        window->SetStatusLine(line, text);
        EXPECT_TRUE(PumpUntil([&] { return window->StatusText(line) == text; }));
        return Render();
    }

    // What a change of the status texts made to the picture, above the progress bar, which
    // paints over everything below its top, and below the buttons, whose focus frame comes with
    // the window's activation.
    QRect Changed(const QImage& before, const QImage& after) const
    {
        return DiffBounds(before, after, window->CloseButton()->geometry().bottom() + 1,
                          window->ProgressBar()->geometry().top());
    }

    // Width of `text` in the status font, as one line.
    int TextWidth(const QString& text) const
    {
        return QFontMetrics(window->StatusFont()).horizontalAdvance(text);
    }

    QImage base;
};

TEST_F(StatusPaintingTest, EachLineIsDrawnWhiteAtTheTopOfItsRectangleBelowTheOneBefore)
{
    const int lineHeight = QFontMetrics(window->StatusFont()).height();
    const int barTop = window->ProgressBar()->geometry().top();
    QRect previous;
    for (StatusLine line : {StatusLine::Info, StatusLine::File, StatusLine::Speed}) {
        SCOPED_TRACE(static_cast<int>(line));
        const QRect rect = window->StatusRect(line);
        const QImage image = RenderWith(line, "Language : Korean ( 7 )");
        const QRect changed = Changed(base, image);
        ASSERT_FALSE(changed.isEmpty());
        EXPECT_TRUE(HasWhitePixel(image, changed));
        EXPECT_NEAR(changed.width(), TextWidth("Language : Korean ( 7 )"), 3);
        // One line at the top of the line's rectangle, starting at its left edge.
        EXPECT_GE(changed.top(), rect.top());
        EXPECT_LE(changed.bottom(), rect.top() + lineHeight);
        EXPECT_GE(changed.left(), rect.left());
        EXPECT_LT(changed.left(), rect.left() + 4);
        // Readable as a whole: inside the window, clear of the bar and of the line above.
        EXPECT_LE(rect.top() + lineHeight, barTop);
        if (!previous.isEmpty()) {
            EXPECT_GT(changed.top(), previous.bottom());
        }
        previous = changed;
        RenderWith(line, "");
    }
}

// Longer than any line the program makes (a path, a server's reason): the middle gives way, the
// end is drawn inside the line.
TEST_F(StatusPaintingTest, LongTextGivesWayInTheMiddleAndEndsInsideItsLine)
{
    const QRect rect = window->StatusRect(StatusLine::File);
    ASSERT_LT(rect.right(), window->width() - 1);
    const std::string text = std::string(60, 'W') + std::string(60, 'i');
    const QRect changed = Changed(base, RenderWith(StatusLine::File, text));
    EXPECT_LE(changed.right(), rect.right());
    EXPECT_GT(changed.right(), rect.right() - TextWidth(QStringLiteral("WW")));  // the line is used up
    EXPECT_EQ(window->StatusText(StatusLine::File), text);  // whole for assistive technology
}

// The file line is read whole, not cut at its end: the counts of a large package and every
// connection a host may get, and the installer's name.
TEST_F(StatusPaintingTest, TheFileLineFitsItsWidth)
{
    const QRect rect = window->StatusRect(StatusLine::File);
    for (const std::string& line : {FormatFileLine(5, 13, 4), FormatFileLine(98, 99, 16),
                                    std::string("File download : ZQ3Setup_Download.exe")}) {
        SCOPED_TRACE(line);
        EXPECT_LT(TextWidth(QString::fromStdString(line)), rect.width());
        const QRect changed = Changed(base, RenderWith(StatusLine::File, line));
        ASSERT_FALSE(changed.isEmpty());
        EXPECT_LT(changed.right(), rect.right());
        EXPECT_NEAR(changed.width(), TextWidth(QString::fromStdString(line)), 3);
    }
}

TEST_F(StatusPaintingTest, AmpersandIsAMnemonicPrefix)
{
    // A doubled ampersand shows one: the line is as wide as "a&b", not as "a&&b".
    ASSERT_GT(TextWidth("a&&b") - TextWidth("a&b"), 4);
    EXPECT_NEAR(Changed(base, RenderWith(StatusLine::Info, "a&&b")).width(), TextWidth("a&b"), 2);

    // A single one is hidden and underlines the next character: same width as the plain
    // character, but not the same picture.
    const QImage plain = RenderWith(StatusLine::Info, "W");
    const QImage prefixed = RenderWith(StatusLine::Info, "&W");
    EXPECT_EQ(Changed(base, prefixed).right(), Changed(base, plain).right());
    EXPECT_NE(prefixed, plain);
    const QRect underline = Changed(plain, prefixed);
    ASSERT_FALSE(underline.isEmpty());
    EXPECT_GT(underline.top(), Changed(base, plain).top() + 5);  // below the glyph's top
}

TEST_F(StatusPaintingTest, EmptyTextLeavesThePictureAlone)
{
    const QImage written = RenderWith(StatusLine::Speed, "Download success!! Please Wait");
    EXPECT_FALSE(Changed(base, written).isEmpty());
    EXPECT_TRUE(Changed(base, RenderWith(StatusLine::Speed, "")).isEmpty());
}

TEST_F(StatusPaintingTest, FontIsTenPointKoreanFace)
{
    const QFont& font = window->StatusFont();
    ASSERT_EQ(window->logicalDpiY(), 96);  // the offscreen screen's
    EXPECT_EQ(font.pixelSize(), 13);       // 10 pt at 96 dpi
    EXPECT_TRUE(QFontInfo(font).family().contains("Nanum", Qt::CaseInsensitive))
        << QFontInfo(font).family().toStdString();
}

}  // namespace
