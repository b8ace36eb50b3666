#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QString>

// Push button drawn from one of four pictures by a visual state it tracks itself: normal,
// pressed (left mouse button), hover (pointer over it) and disabled. The click is the standard
// clicked() signal; a press that leaves the button before the release gives no click. Space and
// Enter press it when it has the focus.
class CHoverButtonCtl : public QAbstractButton {
public:
    enum State { kNormal = 0, kPressed = 1, kHover = 2, kDisabled = 3 };

    explicit CHoverButtonCtl(QWidget* parent = nullptr);

    // Resource paths; an empty path leaves that picture empty (not allowed for the normal one).
    // Stops at the first picture that fails to load and leaves it and the later ones empty.
    // Frames the focus that the window's activation brings too, not only the keyboard's: a window
    // whose buttons are all it has shows from the start where Enter goes. A click's focus stays
    // unframed.
    void SetFramedFromTheStart(bool framed) { m_bFramedFromTheStart = framed; }
    bool LoadStateBitmaps(const QString& normal, const QString& pressed, const QString& hover,
                          const QString& disabled);

    // 3 disables the button, any other value enables it; values outside 0..3 mean normal.
    void SetButtonState(int state);
    int ButtonState() const { return m_nState; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void BeginHover();
    void EndHover();
    const QPixmap& PictureForState() const;

    int m_nState = kNormal;
    bool m_bTracking = false;        // set from the hover's start until the pointer leaves
    bool m_bHoverHeld = false;       // the hover owns the pointer; a release hands it back
    bool m_bLeftPressed = false;     // left button went down on us and is not yet released
    bool m_bPressCancelled = false;  // the pointer left while pressed: no click on release
    bool m_bShowFocus = false;       // Tab brought the focus or was pressed here: frame it
    bool m_bFramedFromTheStart = false;
    QPixmap m_bmpNormal;
    QPixmap m_bmpPressed;
    QPixmap m_bmpHover;
    QPixmap m_bmpDisabled;
};
