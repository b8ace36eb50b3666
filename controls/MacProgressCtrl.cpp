#include "MacProgressCtrl.h"

#include "KoreanFont.h"
#include "MacProgressAccessible.h"

#include <QAccessible>
#include <QLoggingCategory>
#include <QPainter>
#include <algorithm>
#include <cmath>

// Debug output is off unless QT_LOGGING_RULES="controls.progress.debug=true".
Q_LOGGING_CATEGORY(lcProgress, "controls.progress", QtInfoMsg)

namespace {

// Shadow passes first, the white text last, so a dark edge stays right of and below the glyphs.
constexpr QPoint kShadowOffsets[] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
constexpr int kCaptionFlags = Qt::AlignCenter | Qt::TextSingleLine;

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
    QPixmap picture;
    const bool loaded = picture.load(resourcePath);
    m_bmpFill = loaded ? picture : QPixmap();
    update();
    return loaded;
}

bool CMacProgressCtrl::SetTrackBitmap(const QString& resourcePath)
{
    QPixmap picture;
    const bool loaded = picture.load(resourcePath);
    m_bmpTrack = loaded ? picture : QPixmap();
    update();
    return loaded;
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

    // A fill picture narrower or lower than the bar leaves the track visible beyond its edge.
    const int fillWidth = std::min(FillWidth(), m_bmpFill.width());
    const int fillHeight = std::min(client.height(), m_bmpFill.height());
    if (fillWidth > 0 && fillHeight > 0)
        painter.drawPixmap(QPoint(0, 0), m_bmpFill, QRect(0, 0, fillWidth, fillHeight));

    if (m_strCaption.isEmpty())
        return;
    painter.setFont(CaptionFont());
    painter.setPen(kShadowColor);
    for (const QPoint& offset : kShadowOffsets)
        painter.drawText(client.translated(offset), kCaptionFlags, m_strCaption);
    painter.setPen(kCaptionColor);
    painter.drawText(client, kCaptionFlags, m_strCaption);
}
