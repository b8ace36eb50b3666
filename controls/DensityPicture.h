#pragma once

#include <QPixmap>
#include <QString>

// Loads `path`, or on a screen of density above 1 the high-density picture beside it
// ("146@2x.png" for "146.png"), marked so that it paints at the plain picture's logical size.
// `density` defaults to the densest screen's. False, with a null picture, when neither loads.
bool LoadDensityPicture(const QString& path, QPixmap& picture, qreal density = 0);

// The name of the high-density picture for `path`.
QString DoubleDensityPath(const QString& path);
