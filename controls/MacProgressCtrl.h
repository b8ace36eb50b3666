#pragma once

#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>

// Progress bar that paints itself from a track picture, a fill picture cut to the position,
// and a centred caption: white with a dark one-pixel shadow over the track, dark over the fill.
// The caption stays inside the visible part of the bar (its mask, if the owner sets one): a font
// too tall for it is drawn smaller.
// UI thread only: the owner hands worker updates over to the UI thread before calling in.
class CMacProgressCtrl : public QWidget {
public:
    static inline const QString kTrackPicture = QStringLiteral(":/res/139.png");
    static inline const QColor kShadowColor = QColor(0, 8, 21);
    static inline const QColor kCaptionColor = QColor(255, 255, 255);
    static inline const QColor kFilledCaptionColor = QColor(0, 8, 21);

    explicit CMacProgressCtrl(QWidget* parent = nullptr);

    // Range as a progress control keeps it: 0..100 until set; the position is clamped into it.
    void SetRange(short lower, short upper);
    void GetRange(int& lower, int& upper) const;
    int SetPos(int pos);  // returns the previous position
    int GetPos() const { return m_nPos; }

    // Columns of the fill picture shown at the current position (0 for an empty range).
    int FillWidth() const;
    // The part of the client area the fill picture covers at the current position.
    QRect FilledArea() const;

    void SetCaption(const QString& text);  // repaints at once, even when the text is unchanged
    QString Caption() const { return m_strCaption; }

    void SetCaptionFont(int pointSize, const QString& face);
    void SetCaptionFont(const QFont& font);
    QFont CaptionFont() const;

    // The part of the client area that shows: the mask's bounds, else the whole bar.
    QRect VisibleArea() const;
    // The caption font, in pixels, made small enough that the caption and its shadow fit
    // VisibleArea() on a device of `density` pixels per logical pixel; rather than go below eight
    // pixels, a caption of figures gives the dot of its "MiB" the shadow's row.
    QFont FittedCaptionFont(qreal density) const;
    // Draws the caption in client coordinates, as every paint does.
    void PaintCaption(QPainter& painter) const;

    // Either picture comes at the screen's density where a name@2x.png is beside it.
    bool SetFillBitmap(const QString& resourcePath);
    bool SetTrackBitmap(const QString& resourcePath);  // kTrackPicture is loaded on construction

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A caption fit and what it was made for; measuring draws text, so it is kept while the
    // font, the density, the shown area and the kind of glyphs stay the same.
    struct CaptionFit {
        QFont fontAsked;
        qreal dDensity = 0;
        QRect rcVisible;
        QString strGlyphs;  // the caption, or empty when it has only the usual glyphs
        QFont fontFitted;
        int nInkAbove = 0;  // device rows of ink above and below the baseline
        int nInkBelow = 0;
    };

    int ClampToRange(int pos) const;
    const CaptionFit& FitCaption(qreal density) const;

    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
    QString m_strCaption;
    QFont m_fontCaption;
    bool m_bHasCaptionFont = false;
    QPixmap m_bmpFill;
    QPixmap m_bmpTrack;  // loaded once; every paint tiles it
    mutable CaptionFit m_fit;
};
