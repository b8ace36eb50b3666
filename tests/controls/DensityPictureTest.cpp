/*
 * Checks how a picture path becomes the name of its double-density twin and which of the two files
 * is loaded for a given screen density. The second test writes pictures of a single colour, so one
 * pixel tells which file was used.
 */
#include "DensityPicture.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

namespace {

TEST(DensityPicture, TheDenseNameGoesBeforeTheLastSuffix)
{
    // Only a suffix in the last path part counts: the dot in the folder a.b is left alone, and
    // without a suffix the mark goes at the end.
    const std::pair<const char*, const char*> cases[] = {
        {":/res/146.png", ":/res/146@2x.png"},
        {"/tmp/a.b/fill.png", "/tmp/a.b/fill@2x.png"},
        {"/tmp/a.b/fill", "/tmp/a.b/fill@2x"},
        {"bar.tar.png", "bar.tar@2x.png"},
    };
    for (const auto& [path, dense] : cases)
        EXPECT_EQ(DoubleDensityPath(QString::fromUtf8(path)), QString::fromUtf8(dense));
}

TEST(DensityPicture, TheDensePictureServesDenseScreensAtTheSameLogicalSize)
{
    TestPictures pictures;
    ASSERT_TRUE(pictures.IsValid());
    const QString both = pictures.Solid(QStringLiteral("both.png"), {4, 3}, Qt::red);
    pictures.Solid(QStringLiteral("both@2x.png"), {8, 6}, Qt::blue);
    const QString plainOnly = pictures.Solid(QStringLiteral("plain.png"), {4, 3}, Qt::red);
    struct Case {
        QString path;
        qreal density;
        bool loads;
        qreal pictureDensity;
        QRgb colour;
    };
    // Density 1.5 already takes the dense file, with ratio 2. Where there is no dense file, the
    // plain one loads with ratio 1 even at density 2.
    const Case cases[] = {
        {both, 1, true, 1, qRgb(255, 0, 0)},      {both, 2, true, 2, qRgb(0, 0, 255)},
        {both, 1.5, true, 2, qRgb(0, 0, 255)},    {plainOnly, 2, true, 1, qRgb(255, 0, 0)},
        {pictures.MissingPath(), 2, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path.toStdString() << " at " << c.density);
        QPixmap picture(2, 2);  // a failed load must not leave the old picture
        ASSERT_EQ(LoadDensityPicture(c.path, picture, c.density), c.loads);
        if (!c.loads) {
            EXPECT_TRUE(picture.isNull());
            continue;
        }
        EXPECT_EQ(picture.devicePixelRatio(), c.pictureDensity);
        // 8 by 6 at ratio 2 and 4 by 3 at ratio 1 both come to 4 by 3 logical pixels.
        EXPECT_EQ(picture.deviceIndependentSize().toSize(), QSize(4, 3));
        EXPECT_EQ(PixelAt(picture.toImage(), 0, 0), c.colour);
    }
}

}  // namespace
