#pragma once
// Geometry of the main window, free of Qt so it can be checked by table.

struct WindowOrigin {
    int x = 0;
    int y = 0;
};

// Top-left corner that centres a width x height window on a screen; half of an odd
// difference is dropped, and a screen smaller than the window gives negative values.
WindowOrigin CenteredWindowOrigin(int screenWidth, int screenHeight, int width, int height);

// Pixel height of a font of `points` at `dpi`, rounded as a MulDiv by 72.
int PointsToPixels(int points, int dpi);
