#include "WindowPlacement.h"

WindowOrigin CenteredWindowOrigin(int screenWidth, int screenHeight, int width, int height)
{
    // Single-precision halves truncated toward zero, as the window was always placed.
    const float dx = static_cast<float>(screenWidth - width);
    const float dy = static_cast<float>(screenHeight - height);
    return {static_cast<int>(dx * 0.5f), static_cast<int>(dy * 0.5f)};
}

int PointsToPixels(int points, int dpi)
{
    const long long product = static_cast<long long>(points) * dpi;
    return static_cast<int>(product >= 0 ? (product + 36) / 72 : (product - 36) / 72);
}
