/*
 * Writes the test pictures as PNG, which keeps colours exactly, and reads painted widgets back in
 * a format without transparency. A failed save gives an empty path, which callers pass on to the
 * control under test.
 */
#include "TestPictures.h"

QString TestPictures::Save(const QString& name, const QImage& image)
{
    const QString path = m_dir.filePath(name);
    return image.save(path, "PNG") ? path : QString();
}

QString TestPictures::Solid(const QString& name, QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return Save(name, image);
}

QString TestPictures::Marked(const QString& name, QSize size, QColor color, QColor mark)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    image.setPixelColor(0, 0, mark);
    return Save(name, image);
}

QImage GrabImage(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb PixelAt(const QImage& image, int x, int y)
{
    const QRgb pixel = image.pixel(x, y);
    // Rebuilt with full alpha, because QRgb values compare with their alpha byte included.
    return qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel));
}

std::set<std::pair<int, int>> PixelsOf(const QImage& image, QRgb colour)
{
    std::set<std::pair<int, int>> found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (PixelAt(image, x, y) == colour)
                found.insert({x, y});
    return found;
}
