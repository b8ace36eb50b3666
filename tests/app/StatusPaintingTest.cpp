#include <QFontInfo>
#include <QFontMetrics>

#include "MainWindowFixture.h"

namespace {

constexpr int kBarTop = 306;  // the progress bar paints over everything below

// Bounding box of the pixels that differ between two images above the bar; empty when none.
QRect DiffBounds(const QImage& a, const QImage& b)
{
    QRect bounds;
    for (int y = 0; y < std::min(kBarTop, a.height()); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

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

    // Width of `text` in the status font, as one line.
    int TextWidth(const QString& text) const
    {
        return QFontMetrics(window->StatusFont()).horizontalAdvance(text);
    }

    QImage base;
};

TEST_F(StatusPaintingTest, EachLineIsDrawnWhiteAtTheTopOfItsRectangle)
{
    struct Case {
        StatusLine line;
        int top;
    };
    const Case cases[] = {{StatusLine::Info, 259}, {StatusLine::File, 275}, {StatusLine::Speed, 291}};
    const int lineHeight = QFontMetrics(window->StatusFont()).height();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        EXPECT_EQ(window->StatusRect(c.line).topLeft(), QPoint(12, c.top));
        const QImage image = RenderWith(c.line, "Language : Korean ( 7 )");
        const QRect changed = DiffBounds(base, image);
        ASSERT_FALSE(changed.isEmpty());
        EXPECT_GE(changed.top(), c.top);
        EXPECT_LE(changed.bottom(), c.top + lineHeight);
        EXPECT_GE(changed.left(), 12);
        EXPECT_LT(changed.left(), 16);
        EXPECT_TRUE(HasWhitePixel(image, changed));
        EXPECT_NEAR(changed.width(), TextWidth("Language : Korean ( 7 )"), 3);
        RenderWith(c.line, "");
    }
}

TEST_F(StatusPaintingTest, LongTextIsCutOffAtX320)
{
    const QImage image = RenderWith(StatusLine::File, std::string(120, 'W'));
    const QRect changed = DiffBounds(base, image);
    EXPECT_EQ(changed.right(), 319);  // reaches the edge and stops there, no ellipsis
    EXPECT_EQ(window->StatusRect(StatusLine::File).right(), 319);
}

TEST_F(StatusPaintingTest, AmpersandIsAMnemonicPrefix)
{
    // A doubled ampersand shows one: the line is as wide as "a&b", not as "a&&b".
    ASSERT_GT(TextWidth("a&&b") - TextWidth("a&b"), 4);
    EXPECT_NEAR(DiffBounds(base, RenderWith(StatusLine::Info, "a&&b")).width(), TextWidth("a&b"), 2);

    // A single one is hidden and underlines the next character: same width as the plain
    // character, but not the same picture.
    const QImage plain = RenderWith(StatusLine::Info, "W");
    const QImage prefixed = RenderWith(StatusLine::Info, "&W");
    EXPECT_EQ(DiffBounds(base, prefixed).right(), DiffBounds(base, plain).right());
    EXPECT_NE(prefixed, plain);
    const QRect underline = DiffBounds(plain, prefixed);
    ASSERT_FALSE(underline.isEmpty());
    EXPECT_GT(underline.top(), DiffBounds(base, plain).top() + 5);  // below the glyph's top
}

TEST_F(StatusPaintingTest, EmptyTextLeavesThePictureAlone)
{
    const QImage written = RenderWith(StatusLine::Speed, "Download success!! Please Wait");
    EXPECT_NE(written, base);
    EXPECT_EQ(RenderWith(StatusLine::Speed, ""), base);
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
