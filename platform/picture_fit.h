#pragma once
// Where the 640x480 picture sits in a window or on a screen, and how a point there maps back to
// picture pixels. Pure arithmetic, shared by the SDL window and the headless runner, so a click
// lands on the same picture pixel in both at every scale.

struct PictureRect {
    int x = 0, y = 0, w = 640, h = 480;
    // The picture is drawn at a whole-number factor: plain pixel replication, no filter needed.
    bool WholeFactor() const;
};

// The largest rectangle of the picture's aspect that fits the area, centred in it. A whole
// factor is taken when it covers nearly as much (crisp pixels matter more than a thin border).
PictureRect FitPicture(int areaX, int areaY, int areaW, int areaH);

// A point in the rectangle's coordinates (window or screen pixels, fractions allowed) to picture
// pixels; the result lies outside 0..639 / 0..479 when the point is beside the picture.
void MapToPicture(const PictureRect& r, double px, double py, int& x, int& y);
// The centre of a picture pixel in the rectangle's coordinates.
void MapFromPicture(const PictureRect& r, int x, int y, double& px, double& py);

// Window scale settings: 1, 2, 3, or 0 for "fit" (as large as the desktop allows).
constexpr int kScaleFit = 0;
constexpr int kMaxWindowScale = 3;
