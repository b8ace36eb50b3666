#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <set>
#include <utility>

// Small synthetic pictures written as PNG files into a temporary folder, so every pixel that a
// control paints from them has a known colour.
class TestPictures {
public:
    bool IsValid() const { return m_dir.isValid(); }
    QString Solid(const QString& name, QSize size, QColor color);
    // Solid picture whose top-left pixel has another colour: shows where a tiling starts.
    QString Marked(const QString& name, QSize size, QColor color, QColor mark);
    QString MissingPath() const { return m_dir.filePath(QStringLiteral("missing.png")); }

private:
    QString Save(const QString& name, const QImage& image);

    QTemporaryDir m_dir;
};

// The widget as it would appear on screen, one image pixel per widget pixel.
QImage GrabImage(QWidget& widget);

// Opaque pixel colour, for exact comparisons with qRgb values.
QRgb PixelAt(const QImage& image, int x, int y);

// Every pixel of one colour, as (x, y) pairs.
std::set<std::pair<int, int>> PixelsOf(const QImage& image, QRgb colour);
