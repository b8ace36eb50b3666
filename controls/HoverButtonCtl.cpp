#include "HoverButtonCtl.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "DensityPicture.h"

namespace {

// An empty path means "no picture" and is not a failure.
bool LoadOptionalPicture(const QString& path, QPixmap& picture)
{
    return path.isEmpty() || LoadDensityPicture(path, picture);
}

}  // namespace

CHoverButtonCtl::CHoverButtonCtl(QWidget* parent)
    : QAbstractButton(parent)
{
    // Moves without a button down must reach us, so a hover can start again after a click.
    setMouseTracking(true);
}

bool CHoverButtonCtl::LoadStateBitmaps(const QString& normal, const QString& pressed, const QString& hover,
                                       const QString& disabled)
{
    m_bmpNormal = QPixmap();
    m_bmpPressed = QPixmap();
    m_bmpHover = QPixmap();
    m_bmpDisabled = QPixmap();
    update();

    const bool loaded =
        LoadDensityPicture(normal, m_bmpNormal) && LoadOptionalPicture(pressed, m_bmpPressed) &&
        LoadOptionalPicture(hover, m_bmpHover) && LoadOptionalPicture(disabled, m_bmpDisabled);
    if (!loaded)
        return false;
    updateGeometry();
    return true;
}

void CHoverButtonCtl::SetButtonState(int state)
{
    m_nState = (state == kPressed || state == kHover || state == kDisabled) ? state : kNormal;
    setEnabled(m_nState != kDisabled);
    update();
}

QSize CHoverButtonCtl::sizeHint() const
{
    return m_bmpNormal.isNull() ? QSize(21, 22) : m_bmpNormal.deviceIndependentSize().toSize();
}

const QPixmap& CHoverButtonCtl::PictureForState() const
{
    switch (m_nState) {
    case kPressed:
        return m_bmpPressed;
    case kHover:
        return m_bmpHover;
    case kDisabled:
        return m_bmpDisabled;
    default:
        return m_bmpNormal;
    }
}

void CHoverButtonCtl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();

    // The state alone chooses the picture: a keyboard press never shows the pressed one.
    const QPixmap& picture = PictureForState();
    if (!picture.isNull()) {
        // Cut by logical size; a high-density picture keeps all of its pixels.
        const QSizeF logical = picture.deviceIndependentSize();
        const qreal w = std::min<qreal>(client.width(), logical.width());
        const qreal h = std::min<qreal>(client.height(), logical.height());
        const qreal ratio = picture.devicePixelRatio();
        painter.drawPixmap(QRectF(0, 0, w, h), picture, QRectF(0, 0, w * ratio, h * ratio));
    }
    // Keyboard users see where the focus is: a dotted frame just inside the picture's border.
    if (hasFocus() && m_bShowFocus) {
        painter.setPen(QPen(QColor(255, 255, 255), 1, Qt::DotLine));
        painter.drawRect(client.adjusted(2, 2, -3, -3));
    }

    const QString caption = text();
    if (caption.isEmpty())
        return;
    const int flags = Qt::AlignHCenter | Qt::AlignTop;
    painter.setFont(font());
    if (m_nState == kDisabled) {
        painter.setPen(palette().color(QPalette::Light));
        painter.drawText(client.translated(1, 1), flags, caption);
        painter.setPen(palette().color(QPalette::Dark));
    } else {
        painter.setPen(palette().color(QPalette::WindowText));
    }
    painter.drawText(client, flags, caption);
}

void CHoverButtonCtl::focusInEvent(QFocusEvent* event)
{
    // Focus that the keyboard brought is framed; focus from a click or from the window's
    // activation is not, until Tab is pressed.
    const Qt::FocusReason reason = event->reason();
    m_bShowFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                   reason == Qt::ShortcutFocusReason ||
                   (m_bFramedFromTheStart && reason != Qt::MouseFocusReason);
    QAbstractButton::focusInEvent(event);
}

void CHoverButtonCtl::keyPressEvent(QKeyEvent* event)
{
    // Tab on the window's only stop leaves the focus here, now for the keyboard.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && !m_bShowFocus) {
        m_bShowFocus = true;
        update();
    }
    // Enter presses the focused button too, for a window whose Space goes elsewhere.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CHoverButtonCtl::BeginHover()
{
    SetButtonState(kHover);
    m_bTracking = true;
    m_bHoverHeld = true;
    repaint();
}

void CHoverButtonCtl::EndHover()
{
    SetButtonState(kNormal);
    m_bTracking = false;
    m_bHoverHeld = false;
    repaint();
    // Leaving during a press ends it for good: coming back before the release must not click.
    if (m_bLeftPressed) {
        m_bPressCancelled = true;
        setDown(false);
    }
}

void CHoverButtonCtl::enterEvent(QEnterEvent* event)
{
    // A disabled button shows no hover and must not be re-enabled by the pointer.
    if (isEnabled() && m_nState == kNormal)
        BeginHover();
    QAbstractButton::enterEvent(event);
}

void CHoverButtonCtl::leaveEvent(QEvent* event)
{
    if (isEnabled())
        EndHover();
    QAbstractButton::leaveEvent(event);
}

void CHoverButtonCtl::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bPressCancelled)
        QAbstractButton::mouseMoveEvent(event);
    if (!isEnabled())
        return;
    // While the left button is down Qt keeps sending moves from outside and holds back the
    // leave until the release, so the move itself has to end the hover or the press.
    const bool inside = rect().contains(event->position().toPoint());
    if ((m_bTracking && m_bHoverHeld) || m_nState != kNormal) {
        if (!inside)
            EndHover();
    } else if (inside) {
        BeginHover();
    }
}

void CHoverButtonCtl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        SetButtonState(kPressed);
        m_bLeftPressed = true;
        m_bPressCancelled = false;
    }
    QAbstractButton::mousePressEvent(event);
}

void CHoverButtonCtl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        SetButtonState(kNormal);
        m_bLeftPressed = false;
        m_bPressCancelled = false;
        m_bHoverHeld = false;  // the standard press handling took the pointer over
    }
    QAbstractButton::mouseReleaseEvent(event);
}
