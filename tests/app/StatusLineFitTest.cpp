// Every status line fits its width in both languages, at 1x and (app_tests.scale2) at 2x: the
// longest text each line can take is drawn whole inside its rectangle, by the pixels; only a
// path or a server's reason, which have no longest, gives way in the middle.
#include <QFontMetrics>
#include <QImage>

#include <cstdio>

#include "HoverButtonCtl.h"
#include "ImageDiff.h"
#include "MacProgressCtrl.h"
#include "MainWindowFixture.h"
#include "ProgressReport.h"
#include "StatusText.h"
#include "StringTable.h"
#include "UiLanguage.h"

namespace {

std::string Formatted(int id, long long value)
{
    char text[256];
    std::snprintf(text, sizeof text, LoadResString(id), value);
    return text;
}

// The longest texts of each line in the language the table speaks now.
std::vector<std::pair<StatusLine, std::string>> LongestLines()
{
    char info[256];
    std::snprintf(info, sizeof info, LoadResString(IDS_PACKAGE_LINE), LoadResString(IDS_LANGUAGE_KOREAN),
                  2147483647);
    return {
        {StatusLine::Info, info},
        {StatusLine::File, FormatFileLine(9999, 9999, 32)},
        {StatusLine::File, LoadResString(IDS_ST_CHECKING) + std::string("Data.7z.9999")},
        {StatusLine::Speed, FormatSpeedLine(9999.9f) + FormatRateLimit(std::int64_t{1000} << 20) + ", " +
                                FormatTimeLeft(359999)},
        {StatusLine::Speed, FormatWaitLine(3600, 99, 99, "Couldn't connect to server")},
        {StatusLine::Speed, LoadResString(IDS_ST_PAUSED) + std::string(" : 99999 / 99999 MiB")},
        {StatusLine::Speed, LoadResString(IDS_ST_SUCCESS)},
        {StatusLine::Speed, LoadResString(IDS_ST_RESUMED)},
        {StatusLine::Speed, LoadResString(IDS_ST_STARTING)},
        {StatusLine::Speed, LoadResString(IDS_ST_NOT_STARTED)},
        {StatusLine::Speed, Formatted(IDS_ST_LEFT_MINUTES, 59)},
    };
}

class StatusLineFitTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        CZQ3InstallDownloaderDlg::SetupChoice idle;
        idle.nResult = 0;
        CreateWindow(idle);
    }
    void TearDown() override
    {
        SetStringTranslator(&EnglishTableText);
        MainWindowFixture::TearDown();
    }
    QImage Render() const { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The drawn part of `text` on `line`, in logical pixels.
    QRect Drawn(StatusLine line, const std::string& text)
    {
        window->SetStatusLine(line, "");
        EXPECT_TRUE(PumpUntil([&] { return window->StatusText(line).empty(); }));
        const QImage before = Render();
        window->SetStatusLine(line, text);
        EXPECT_TRUE(PumpUntil([&] { return window->StatusText(line) == text; }));
        const QImage after = Render();
        const qreal scale = after.devicePixelRatio();
        const QRect rect = window->StatusRect(line);
        const int lineHeight = QFontMetrics(window->StatusFont()).height();
        const QRect changed = DiffBounds(before, after, static_cast<int>(rect.top() * scale),
                                         static_cast<int>((rect.top() + lineHeight) * scale));
        window->SetStatusLine(line, "");
        return QRect(static_cast<int>(changed.left() / scale), static_cast<int>(changed.top() / scale),
                     static_cast<int>(std::ceil(changed.width() / scale)),
                     static_cast<int>(std::ceil(changed.height() / scale)));
    }
};

TEST_F(StatusLineFitTest, TheLongestLinesOfBothLanguagesAreDrawnWholeInsideTheirWidth)
{
    for (const bool korean : {false, true}) {
        SetStringTranslator(korean ? nullptr : &EnglishTableText);
        for (const auto& [line, text] : LongestLines()) {
            SCOPED_TRACE(text);
            const QRect rect = window->StatusRect(line);
            const int width =
                QFontMetrics(window->StatusFont()).horizontalAdvance(QString::fromStdString(text));
            EXPECT_LE(width, rect.width());
            const QRect drawn = Drawn(line, text);
            ASSERT_FALSE(drawn.isEmpty());
            EXPECT_GE(drawn.left(), rect.left());
            EXPECT_LE(drawn.right(), rect.right());
            // Drawn whole: as wide as the text, nothing left out in the middle.
            EXPECT_NEAR(drawn.width(), width, 4);
        }
    }
}

// The lines are clear of the emblem, the buttons and the bar, in the panel below the picture.
TEST_F(StatusLineFitTest, TheLinesKeepToThePanel)
{
    const QRect bar = window->ProgressBar()->geometry();
    const int lineHeight = QFontMetrics(window->StatusFont()).height();
    for (StatusLine line : {StatusLine::Info, StatusLine::File, StatusLine::Speed}) {
        const QRect rect = window->StatusRect(line);
        EXPECT_LE(rect.top() + lineHeight, bar.top());
        EXPECT_LE(rect.right(), 455);  // the faded emblem on the panel's right starts there
        EXPECT_GE(rect.left(), 8);
    }
}

// A path has no longest: its middle gives way and the line's end stays inside, readable.
TEST_F(StatusLineFitTest, APathTooLongForTheLineGivesWayInTheMiddle)
{
    const std::string text =
        LoadResString(IDS_ST_INSTALL_WINE) + std::string("/home/user/") + std::string(300, 'x') + "/Setup";
    const QRect rect = window->StatusRect(StatusLine::Speed);
    const QRect drawn = Drawn(StatusLine::Speed, text);
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_LE(drawn.right(), rect.right());
    EXPECT_GT(drawn.width(), rect.width() * 3 / 4);
}

}  // namespace
