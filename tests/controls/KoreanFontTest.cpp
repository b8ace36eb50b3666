/*
 * Checks that a font keeps the family name kGulimFace while Qt's substitute list resolves it to
 * NanumGothic, and that registering the substitutes again adds no second entry.
 */
#include "KoreanFont.h"

#include <QFontInfo>
#include <QStringList>
#include <gtest/gtest.h>

TEST(KoreanFont, GulimFaceResolvesToInstalledKoreanFont)
{
    const QFont font = MakeGulimFont(9);
    EXPECT_EQ(font.family(), kGulimFace);
    EXPECT_EQ(font.pointSize(), 9);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_TRUE(QFont::substitutes(kGulimFace).contains(QStringLiteral("NanumGothic"), Qt::CaseInsensitive));
    // QFontInfo gives the font really matched, so this needs NanumGothic installed.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("NanumGothic"));
}

TEST(KoreanFont, RepeatedRegistrationAddsNoDuplicates)
{
    RegisterKoreanFontSubstitutes();
    RegisterKoreanFontSubstitutes();
    EXPECT_EQ(
        QFont::substitutes(kGulimFace).filter(QStringLiteral("NanumGothic"), Qt::CaseInsensitive).size(), 1);
}
