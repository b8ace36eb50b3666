#include "MacProgressCtrl.h"

#include "DensityPicture.h"
#include "KoreanFont.h"
#include "MacProgressAccessible.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <algorithm>
#include <cmath>

// Debug output is off unless QT_LOGGING_RULES="controls.progress.debug=true".
Q_LOGGING_CATEGORY(lcProgress, "controls.progress", QtInfoMsg)

namespace {

// Shadow passes first, the white text last, so a dark edge stays right of and below the glyphs.
constexpr QPoint kShadowOffsets[] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
constexpr int kShadowRows = 1;
// Below this the caption is no longer readable; it is then cut rather than shrunk further.
constexpr int kSmallestCaptionPixels = 6;
// Rather than go below this a caption of the usual glyphs takes the shadow's row for the dot of
// its i: the shadow's row that then falls under the mask is the one below the slash.
constexpr int kReadableCaptionPixels = 8;
// The glyphs of the usual captions ("4 / 8 MB"): fitting the size to them as well keeps the size
// steady while the numbers change. The dot of "MiB" reaches a row higher, so it is fitted too.
const QString kTypicalCaption = QStringLiteral("0123456789 / MB");
const QString kTypicalExtra = QStringLiteral("i");

// Device rows of ink above and below the baseline. Measured by drawing, because hinting and
// smoothing place the ink differently from the outline, and differently at every density.
struct InkRows {
    int nAbove = 0;
    int nBelow = 0;
    int Height() const { return nAbove + nBelow; }
};

InkRows MeasureInk(const QFont& font, const QString& text, qreal density)
{
    const int pixels = std::max(font.pixelSize(), 1);
    const qreal advance = std::max(QFontMetricsF(font).horizontalAdvance(text),
                                   QFontMetricsF(font).horizontalAdvance(kTypicalCaption));
    const QSizeF logical(advance + 2 * pixels, 4 * pixels);
    QImage scratch((logical * density).toSize(), QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(density);
    scratch.fill(Qt::transparent);
    const int baselineRow = qRound(2 * pixels * density);
    {
        QPainter painter(&scratch);
        painter.setFont(font);
        painter.setPen(Qt::white);
        const QPointF origin(pixels, baselineRow / density);
        painter.drawText(origin, text);
        painter.drawText(origin, kTypicalCaption);
    }
    int top = scratch.height();
    int bottom = -1;
    for (int y = 0; y < scratch.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        if (std::any_of(row, row + scratch.width(), [](QRgb pixel) { return qAlpha(pixel) != 0; })) {
            top = std::min(top, y);
            bottom = y;
        }
    }
    if (bottom < 0)
        return {};
    return {baselineRow - top, bottom + 1 - baselineRow};
}

// Device rows from the first whole row of `area` to the last.
int FirstRow(const QRect& area, qreal density)
{
    return static_cast<int>(std::ceil(area.top() * density));
}
int RowsOf(const QRect& area, qreal density)
{
    return static_cast<int>(std::floor((area.bottom() + 1) * density)) - FirstRow(area, density);
}

}  // namespace

CMacProgressCtrl::CMacProgressCtrl(QWidget* parent)
    : QWidget(parent)
{
    // Every paint covers the whole client area, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetTrackBitmap(kTrackPicture);
    CMacProgressAccessible::Install();
}

void CMacProgressCtrl::SetRange(short lower, short upper)
{
    m_nLower = lower;
    m_nUpper = upper;
    m_nPos = ClampToRange(m_nPos);
    update();
}

void CMacProgressCtrl::GetRange(int& lower, int& upper) const
{
    lower = m_nLower;
    upper = m_nUpper;
}

int CMacProgressCtrl::ClampToRange(int pos) const
{
    return std::clamp(pos, std::min(m_nLower, m_nUpper), std::max(m_nLower, m_nUpper));
}

int CMacProgressCtrl::SetPos(int pos)
{
    const int previous = m_nPos;
    m_nPos = ClampToRange(pos);
    update();
    if (m_nPos != previous) {
        QAccessibleValueChangeEvent event(this, m_nPos);
        QAccessible::updateAccessibility(&event);
    }
    return previous;
}

int CMacProgressCtrl::FillWidth() const
{
    if (m_nUpper == m_nLower)
        return 0;
    // Single precision, product before quotient, truncated: the column counts the bar is known by.
    const float product = static_cast<float>(m_nPos - m_nLower) * static_cast<float>(width());
    const float columns = std::trunc(product / static_cast<float>(m_nUpper - m_nLower));
    return std::clamp(static_cast<int>(columns), 0, width());
}

void CMacProgressCtrl::SetCaption(const QString& text)
{
    const bool changed = text != m_strCaption;
    m_strCaption = text;
    repaint();
    if (changed) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void CMacProgressCtrl::SetCaptionFont(int pointSize, const QString& face)
{
    RegisterKoreanFontSubstitutes();
    QFont font(face);
    font.setPointSize(pointSize);
    font.setWeight(QFont::Normal);
    // Character height without internal leading, rounded like a MulDiv by 72.
    const int dpi = logicalDpiY();
    const int pixelHeight = -((pointSize * dpi + (pointSize * dpi >= 0 ? 36 : -36)) / 72);
    qCDebug(lcProgress, "%d", pixelHeight);
    SetCaptionFont(font);
}

void CMacProgressCtrl::SetCaptionFont(const QFont& font)
{
    m_fontCaption = font;
    m_bHasCaptionFont = true;
    update();
}

QFont CMacProgressCtrl::CaptionFont() const
{
    return m_bHasCaptionFont ? m_fontCaption : font();
}

bool CMacProgressCtrl::SetFillBitmap(const QString& resourcePath)
{
    const bool loaded = LoadDensityPicture(resourcePath, m_bmpFill);
    update();
    return loaded;
}

bool CMacProgressCtrl::SetTrackBitmap(const QString& resourcePath)
{
    const bool loaded = LoadDensityPicture(resourcePath, m_bmpTrack);
    update();
    return loaded;
}

QRect CMacProgressCtrl::VisibleArea() const
{
    const QRegion shown = mask();
    return shown.isEmpty() ? rect() : shown.boundingRect() & rect();
}

const CMacProgressCtrl::CaptionFit& CMacProgressCtrl::FitCaption(qreal density) const
{
    QFont font = CaptionFont();
    // At eight pixels the strokes of a normal weight are less than a pixel wide and blend into
    // either part of the bar; bold ones keep whole pixels of the caption's colour.
    font.setWeight(QFont::Bold);
    if (font.pixelSize() <= 0)
        font.setPixelSize(qRound(font.pointSizeF() * logicalDpiY() / 72.0));
    const QRect visible = VisibleArea();
    // A caption of the usual glyphs has their ink, whatever the numbers are.
    const bool usual = std::all_of(m_strCaption.begin(), m_strCaption.end(), [](QChar c) {
        return kTypicalCaption.contains(c) || kTypicalExtra.contains(c);
    });
    const QString glyphs = !usual                                 ? m_strCaption
                           : m_strCaption.contains(kTypicalExtra) ? kTypicalExtra
                                                                  : QString();
    if (m_fit.dDensity == density && m_fit.fontAsked == font && m_fit.rcVisible == visible &&
        m_fit.strGlyphs == glyphs)
        return m_fit;

    m_fit = CaptionFit{font, density, visible, glyphs, font, 0, 0};
    const int rows = RowsOf(visible, density);
    const int shadow = static_cast<int>(std::ceil(kShadowRows * density));
    // Bounded: one pixel smaller per step, from the asked size down to the smallest readable.
    const auto fitTo = [&](int room, QFont& fitted, InkRows& ink) {
        fitted = font;
        ink = MeasureInk(fitted, glyphs, density);
        for (int pixels = fitted.pixelSize(); pixels > kSmallestCaptionPixels && ink.Height() > room;
             --pixels) {
            fitted.setPixelSize(pixels - 1);
            ink = MeasureInk(fitted, glyphs, density);
        }
    };
    InkRows ink;
    fitTo(rows - shadow, m_fit.fontFitted, ink);
    if (usual && m_fit.fontFitted.pixelSize() < kReadableCaptionPixels) {
        QFont larger;
        InkRows largerInk;
        fitTo(rows, larger, largerInk);
        if (larger.pixelSize() >= kReadableCaptionPixels && largerInk.Height() <= rows) {
            m_fit.fontFitted = larger;
            ink = largerInk;
        }
    }
    m_fit.nInkAbove = ink.nAbove;
    m_fit.nInkBelow = ink.nBelow;
    return m_fit;
}

QFont CMacProgressCtrl::FittedCaptionFont(qreal density) const
{
    return FitCaption(density).fontFitted;
}

void CMacProgressCtrl::PaintCaption(QPainter& painter) const
{
    if (m_strCaption.isEmpty())
        return;
    // Device pixels per logical one as this painter paints, also when redirected by render().
    const qreal scale = std::abs(painter.deviceTransform().m22());
    const CaptionFit& fit = FitCaption(scale > 0 ? scale : 1);
    const qreal density = fit.dDensity;
    // Centred on the ink rather than the line box, which reaches far beyond the digits; the
    // baseline on a whole device row, where the ink was measured.
    const int shadow = static_cast<int>(std::ceil(kShadowRows * density));
    const int spare = std::max(RowsOf(fit.rcVisible, density) - shadow - (fit.nInkAbove + fit.nInkBelow), 0);
    const int baselineRow = FirstRow(fit.rcVisible, density) + spare / 2 + fit.nInkAbove;
    const qreal advance = QFontMetricsF(fit.fontFitted).horizontalAdvance(m_strCaption);
    const qreal left = std::round(fit.rcVisible.left() + (fit.rcVisible.width() - advance) / 2);
    const QPointF origin(left, baselineRow / density);

    // White reads on the dark track and not on the bright fill: the caption is drawn twice, split
    // at the fill's edge, white with its shadow over the track and dark over the fill.
    const QRect filled = FilledArea();
    painter.save();
    painter.setFont(fit.fontFitted);
    painter.setClipRegion(QRegion(rect()).subtracted(filled), Qt::IntersectClip);
    painter.setPen(kShadowColor);
    for (const QPoint& offset : kShadowOffsets)
        painter.drawText(origin + offset, m_strCaption);
    painter.setPen(kCaptionColor);
    painter.drawText(origin, m_strCaption);
    painter.restore();
    if (filled.isEmpty())
        return;
    painter.save();
    painter.setFont(fit.fontFitted);
    painter.setClipRect(filled, Qt::IntersectClip);
    painter.setPen(kFilledCaptionColor);
    painter.drawText(origin, m_strCaption);
    painter.restore();
}

QRect CMacProgressCtrl::FilledArea() const
{
    // A fill picture narrower or lower than the bar leaves the track visible beyond its edge.
    // Sizes are logical; a high-density picture has more pixels per column and row.
    const QSize fillSize = m_bmpFill.deviceIndependentSize().toSize();
    return QRect(0, 0, std::min(FillWidth(), fillSize.width()), std::min(height(), fillSize.height()));
}

void CMacProgressCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();

    // Without a track the bar is black, like a fresh off-screen buffer.
    if (m_bmpTrack.isNull())
        painter.fillRect(client, Qt::black);
    else
        painter.drawTiledPixmap(client, m_bmpTrack, QPoint(0, 0));

    const QRect filled = FilledArea();
    if (!filled.isEmpty()) {
        const qreal density = m_bmpFill.devicePixelRatio();
        painter.drawPixmap(QRectF(filled), m_bmpFill,
                           QRectF(0, 0, filled.width() * density, filled.height() * density));
    }

    PaintCaption(painter);
}
