/*
 * Sets up a spin box for a speed limit and converts between its MiB/s and bytes a second.
 */
#include "RateLimitBox.h"

#include <QDoubleSpinBox>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kLargestLimitMiB = 1000.0;
}  // namespace

void SetUpRateLimitBox(QDoubleSpinBox& box, const QString& off)
{
    box.setRange(0.0, kLargestLimitMiB);
    box.setDecimals(1);
    box.setSingleStep(0.5);
    box.setSuffix(QStringLiteral(" MiB/s"));
    // Qt shows this text in place of the number at the range's minimum, so 0.0 reads as `off`.
    box.setSpecialValueText(off);
}

void ShowRateLimit(QDoubleSpinBox& box, std::int64_t bytesPerSecond)
{
    box.setValue(std::ceil(static_cast<double>(std::max<std::int64_t>(bytesPerSecond, 0)) / kMiB * 10.0) /
                 10.0);
}

std::int64_t RateLimitOf(const QDoubleSpinBox& box)
{
    // The cast drops any fraction of a byte: 0.5 gives 524288.
    return static_cast<std::int64_t>(box.value() * kMiB);
}
