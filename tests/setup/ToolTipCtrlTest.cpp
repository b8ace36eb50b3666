/*
 * Checks that tip text is turned into escaped markup of fixed width only when it is wider than the
 * limit.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QToolTip>

#include "ToolTipCtrl.h"

namespace {

TEST(ToolTipCtrlTest, WrapsOnlyTextsWiderThanTheMaximumWidth)
{
    CToolTipCtrl tips;
    tips.SetMaxTipWidth(300);
    const QString shortText = QStringLiteral("Lite");
    EXPECT_EQ(tips.TipMarkup(shortText), shortText);

    // Repeated 20 times to exceed 300 pixels, which the next line verifies because the width
    // depends on the font. The tags in it must come out as &lt;b&gt;.
    const QString longText = QString::fromUtf8("긴 설명 <b>&amp;</b> ").repeated(20);
    ASSERT_GT(QFontMetrics(QToolTip::font()).horizontalAdvance(longText), 300);
    const QString markup = tips.TipMarkup(longText);
    EXPECT_TRUE(markup.contains(QStringLiteral("width='300'"))) << markup.toStdString();
    // The text stays text: its own markup characters are escaped.
    EXPECT_TRUE(markup.contains(longText.toHtmlEscaped()));
    EXPECT_FALSE(markup.contains(QStringLiteral("<b>")));
}

TEST(ToolTipCtrlTest, WithoutMaximumWidthTextIsUnchanged)
{
    // No limit is set here.
    CToolTipCtrl tips;
    const QString longText = QStringLiteral("word ").repeated(200);
    EXPECT_EQ(tips.TipMarkup(longText), longText);
}

}  // namespace
