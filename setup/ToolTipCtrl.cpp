/*
 * Shows tooltips on its own timer. AddTool registers a widget and installs this object as its
 * event filter; entering the widget starts the single-shot timer, and when that runs out ShowTip
 * displays the text for m_nAutoPopDelay. Leaving, hiding or pressing the widget cancels its
 * pending tip and hides a shown one. Delays and width are read at the time of use, so a change
 * applies from the next tip on.
 */
#include "ToolTipCtrl.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

CToolTipCtrl::CToolTipCtrl(QObject* parent)
    : QObject(parent)
{
    m_initialTimer.setSingleShot(true);
    connect(&m_initialTimer, &QTimer::timeout, this, &CToolTipCtrl::OnInitialDelayElapsed);
}

void CToolTipCtrl::AddTool(QWidget* tool, const QString& text)
{
    if (!tool)
        return;
    m_tools.insert(tool, text);
    tool->setToolTip(text);
    tool->installEventFilter(this);
    // The hash holds raw pointers, so a destroyed widget has to leave it, or SetTipBkColor would
    // restyle a dead one.
    connect(tool, &QObject::destroyed, this, [this, tool] { m_tools.remove(tool); });
    ApplyTipStyle(tool);
}

void CToolTipCtrl::SetInitialDelay(int milliseconds)
{
    m_nInitialDelay = milliseconds;
}

void CToolTipCtrl::SetAutoPopDelay(int milliseconds)
{
    m_nAutoPopDelay = milliseconds;
}

void CToolTipCtrl::SetMaxTipWidth(int pixels)
{
    m_nMaxTipWidth = pixels;
}

void CToolTipCtrl::SetTipBkColor(const QColor& color)
{
    m_tipBkColor = color;
    for (auto it = m_tools.cbegin(); it != m_tools.cend(); ++it)
        ApplyTipStyle(it.key());
}

QString CToolTipCtrl::TipMarkup(const QString& text) const
{
    // The default of -1 means no limit. At a limit of 300, a text 300 pixels wide is returned as
    // it is and one of 301 goes into the table, filled in last so that a %1 inside it stays
    // literal.
    if (m_nMaxTipWidth <= 0 || QFontMetrics(QToolTip::font()).horizontalAdvance(text) <= m_nMaxTipWidth)
        return text;
    // A fixed-width table is the one rich-text block whose width a tip keeps.
    return QStringLiteral("<table width='%1' cellspacing='0' cellpadding='0'><tr><td>%2</td></tr></table>")
        .arg(m_nMaxTipWidth)
        .arg(text.toHtmlEscaped());
}

void CToolTipCtrl::ShowTip(QWidget* tool)
{
    const auto it = m_tools.constFind(tool);
    if (it == m_tools.cend() || !tool->isVisible())
        return;
    const QRect area = tool->rect();
    QPoint at = tool->mapFromGlobal(QCursor::pos());
    // The pointer may be elsewhere when ShowTip is called directly; the tip then appears at the
    // widget's centre.
    if (!area.contains(at))
        at = QPoint(area.width() / 2, area.height() / 2);
    QToolTip::showText(tool->mapToGlobal(at), TipMarkup(it.value()), tool, area, m_nAutoPopDelay);
}

bool CToolTipCtrl::eventFilter(QObject* watched, QEvent* event)
{
    auto* tool = qobject_cast<QWidget*>(watched);
    if (!tool || !m_tools.contains(tool))
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        m_pendingTool = tool;
        m_initialTimer.start(m_nInitialDelay);
        break;
    case QEvent::Leave:
    case QEvent::Hide:
    case QEvent::MouseButtonPress:
        // Another widget may already be waiting, and its timer must keep running.
        if (m_pendingTool == tool) {
            m_initialTimer.stop();
            m_pendingTool = nullptr;
        }
        QToolTip::hideText();
        break;
    case QEvent::ToolTip:
        // The application's own, slower tip would repeat ours unstyled.
        ShowTip(tool);
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CToolTipCtrl::ApplyTipStyle(QWidget* tool) const
{
    if (!m_tipBkColor.isValid())
        return;
    // A tip takes its style sheet from the widget it is shown for.
    tool->setStyleSheet(QStringLiteral("QToolTip { background-color: rgb(%1, %2, %3); color: black; "
                                       "border: 1px solid black; }")
                            .arg(m_tipBkColor.red())
                            .arg(m_tipBkColor.green())
                            .arg(m_tipBkColor.blue()));
}

void CToolTipCtrl::OnInitialDelayElapsed()
{
    // m_pendingTool is a QPointer and reads as null if the widget died during the delay.
    if (m_pendingTool)
        ShowTip(m_pendingTool);
}
