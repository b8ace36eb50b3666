/*
 * Chooses between a plain picture and its @2x neighbour by screen density, and falls back to the
 * plain one when the dense one is absent or fails to load.
 */
#include "DensityPicture.h"

#include <QFile>
#include <QGuiApplication>

QString DoubleDensityPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot counts only after the last slash: in "a.b/pic" the dot is at 1 and the slash at 3, so
    // the result is "a.b/pic@2x".
    const qsizetype end = dot > slash ? dot : path.size();
    return path.left(end) + QStringLiteral("@2x") + path.mid(end);
}

bool LoadDensityPicture(const QString& path, QPixmap& picture, qreal density)
{
    if (density <= 0)
        density = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Qt's own lookup of name@2x files serves icons only; plain pictures are looked up here.
    if (density > 1) {
        const QString dense = DoubleDensityPath(path);
        if (QFile::exists(dense) && picture.load(dense)) {
            picture.setDevicePixelRatio(2);
            return true;
        }
    }
    if (picture.load(path))
        return true;
    picture = QPixmap();
    return false;
}
