#pragma once

#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

// Progress bar that paints itself from a track picture, a fill picture cut to the position,
// and a centred caption with a dark one-pixel shadow. UI thread only: the owner hands worker
// updates over to the UI thread before calling in.
class CMacProgressCtrl : public QWidget {
public:
    static inline const QString kTrackPicture = QStringLiteral(":/res/139.png");
    static inline const QColor kShadowColor = QColor(0, 8, 21);
    static inline const QColor kCaptionColor = QColor(255, 255, 255);

    explicit CMacProgressCtrl(QWidget* parent = nullptr);

    // Range as a progress control keeps it: 0..100 until set; the position is clamped into it.
    void SetRange(short lower, short upper);
    void GetRange(int& lower, int& upper) const;
    int SetPos(int pos);  // returns the previous position
    int GetPos() const { return m_nPos; }

    // Columns of the fill picture shown at the current position (0 for an empty range).
    int FillWidth() const;

    void SetCaption(const QString& text);  // repaints at once, even when the text is unchanged
    QString Caption() const { return m_strCaption; }

    void SetCaptionFont(int pointSize, const QString& face);
    void SetCaptionFont(const QFont& font);
    QFont CaptionFont() const;

    bool SetFillBitmap(const QString& resourcePath);
    bool SetTrackBitmap(const QString& resourcePath);  // kTrackPicture is loaded on construction

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int ClampToRange(int pos) const;

    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
    QString m_strCaption;
    QFont m_fontCaption;
    bool m_bHasCaptionFont = false;
    QPixmap m_bmpFill;
    QPixmap m_bmpTrack;  // loaded once; every paint tiles it
};
