#pragma once
// Tips over chosen widgets with their own initial delay, display time, maximum
// width and background colour, independent of the application's tip settings.
#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWidget;

class CToolTipCtrl : public QObject {
    Q_OBJECT
public:
    explicit CToolTipCtrl(QObject* parent = nullptr);

    // Shows `text` over the whole of `tool`; the text also becomes the
    // widget's own tooltip so accessibility tools can read it.
    void AddTool(QWidget* tool, const QString& text);
    void SetInitialDelay(int milliseconds);
    void SetAutoPopDelay(int milliseconds);
    void SetMaxTipWidth(int pixels);
    void SetTipBkColor(const QColor& color);

    int InitialDelay() const { return m_nInitialDelay; }
    int AutoPopDelay() const { return m_nAutoPopDelay; }
    int MaxTipWidth() const { return m_nMaxTipWidth; }
    QColor TipBkColor() const { return m_tipBkColor; }

    // The markup handed to the tip: texts wider than the maximum width are
    // wrapped into a block of exactly that width.
    QString TipMarkup(const QString& text) const;
    // Shows the tip of `tool` now (the initial delay has passed).
    void ShowTip(QWidget* tool);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyTipStyle(QWidget* tool) const;
    void OnInitialDelayElapsed();

    QHash<QWidget*, QString> m_tools;
    QPointer<QWidget> m_pendingTool;
    QTimer m_initialTimer;
    int m_nInitialDelay = 500;
    int m_nAutoPopDelay = 5000;
    int m_nMaxTipWidth = -1;
    QColor m_tipBkColor;
};
