// Every status line fits its width in both languages, at 1x and (app_tests.scale2) at 2x: the
// longest text each line can take is drawn whole inside its rectangle, by the pixels; only a
// path or a server's reason, which have no longest, gives way in the middle.
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QImage>

#include <cstdio>

#include "HoverButtonCtl.h"
#include "ImageDiff.h"
#include "MacProgressCtrl.h"
#include "MainWindowFixture.h"
#include "PackageChoice.h"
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

    // What changed between two pictures in the band of `rect`'s first text line, in logical pixels.
    QRect Changed(const QImage& before, const QImage& after, const QRect& rect) const
    {
        const qreal scale = after.devicePixelRatio();
        const int lineHeight = QFontMetrics(window->StatusFont()).height();
        const QRect changed = DiffBounds(before, after, static_cast<int>(rect.top() * scale),
                                         static_cast<int>((rect.top() + lineHeight) * scale));
        return QRect(static_cast<int>(changed.left() / scale), static_cast<int>(changed.top() / scale),
                     static_cast<int>(std::ceil(changed.width() / scale)),
                     static_cast<int>(std::ceil(changed.height() / scale)));
    }

    // The drawn part of `text` on `line`, in logical pixels.
    QRect Drawn(StatusLine line, const std::string& text)
    {
        window->SetStatusLine(line, "");
        EXPECT_TRUE(PumpUntil([&] { return window->StatusText(line).empty(); }));
        const QImage before = Render();
        window->SetStatusLine(line, text);
        EXPECT_TRUE(PumpUntil([&] { return window->StatusText(line) == text; }));
        const QImage after = Render();
        window->SetStatusLine(line, "");
        return Changed(before, after, window->StatusRect(line));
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

// The network's share of the package takes the info line and moves the package line beside the
// speed limit, above what was sent: the longest of each, in both languages, drawn whole in its
// place, clear of the limit box, the logo and the window's edge.
TEST_F(StatusLineFitTest, TheNetworkTextsAndTheLineTheyMoveAreDrawnWholeInBothLanguages)
{
    const std::int64_t largest = static_cast<std::int64_t>(9999.9 * 1073741824.0);
    for (const bool korean : {false, true}) {
        SetStringTranslator(korean ? nullptr : &EnglishTableText);
        window.reset();  // the limit box's width, and so where the lines beside it start, is the language's
        CZQ3InstallDownloaderDlg::SetupChoice idle;
        idle.nResult = 0;
        CreateWindow(idle);
        char package[256];
        std::snprintf(package, sizeof package, LoadResString(IDS_PACKAGE_LINE),
                      PackageLanguageName(PackageLanguage::Thailand), 2147483647);
        TransferSnapshot snapshot;
        snapshot.llTotal = largest;
        snapshot.llFromNetwork = largest;
        snapshot.llSentToNetwork = largest;
        snapshot.nPcsSentTo = 999;
        const std::string from = FormatFromNetwork(largest, largest);
        const std::string sent = FormatSentToNetwork(largest, 999);
        const QImage before = Render();
        window->SetStatusLine(StatusLine::Info, package);
        window->ReportTransfers(snapshot);
        ASSERT_TRUE(PumpUntil([&] { return window->InfoLineShown() == from; }));
        ASSERT_EQ(window->BesideLimitTexts(), (std::array<std::string, 2>{package, sent}));
        const QImage after = Render();

        const QRect box = window->RateLimitBox()->geometry();
        // One text line of each (the info line's rectangle reaches far below its text).
        const int lineHeight = QFontMetrics(window->StatusFont()).height();
        const QRect info = window->StatusRect(StatusLine::Info);
        const QRect places[] = {QRect(info.topLeft(), QSize(info.width(), lineHeight)),
                                window->BesideLimitRect(0), window->BesideLimitRect(1)};
        const std::string texts[] = {from, package, sent};
        for (std::size_t i = 0; i < std::size(places); ++i) {
            SCOPED_TRACE(texts[i]);
            const QRect& rect = places[i];
            EXPECT_TRUE(window->rect().contains(rect));
            EXPECT_FALSE(rect.intersects(box));
            EXPECT_LE(rect.right(), 455);  // the logo below the bar starts beyond, as the emblem above
            const QRect drawn = Changed(before, after, rect);
            ASSERT_FALSE(drawn.isEmpty());
            EXPECT_GE(drawn.left(), rect.left());
            EXPECT_LE(drawn.right(), rect.right());
            EXPECT_NEAR(
                drawn.width(),
                QFontMetrics(window->StatusFont()).horizontalAdvance(QString::fromStdString(texts[i])), 4);
        }
        // The two beside the limit one above the other, both within the window's height.
        EXPECT_LE(places[1].bottom(), places[2].top());
        EXPECT_LE(places[2].top() + lineHeight, window->height());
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
