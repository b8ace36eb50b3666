/*
 * Shows a byte count in GiB from 1024 MiB up and in MiB below, a negative count as 0.0 MiB.
 */
#include "SizeText.h"

#include <algorithm>
#include <cstdio>

std::string FormatSize(std::int64_t bytes)
{
    const double mib = static_cast<double>(std::max<std::int64_t>(bytes, 0)) / (1024.0 * 1024.0);
    char text[32];
    if (mib >= 1024.0)
        std::snprintf(text, sizeof text, "%.1f GiB", mib / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.1f MiB", mib);
    return text;
}
