#pragma once
// The speed limit's box, alike in the options dialog and below the main window's bar: off, or
// MiB/s with one decimal; the run's cap is kept in bytes a second.
#include <QString>
#include <cstdint>

class QDoubleSpinBox;

// Range, steps, unit and the text shown for "off".
void SetUpRateLimitBox(QDoubleSpinBox& box, const QString& off);
// Shows `bytesPerSecond` (0: off), rounded up to the box's tenth so a limit is never raised.
void ShowRateLimit(QDoubleSpinBox& box, std::int64_t bytesPerSecond);
// Bytes a second of what the box shows; 0 for off.
std::int64_t RateLimitOf(const QDoubleSpinBox& box);
