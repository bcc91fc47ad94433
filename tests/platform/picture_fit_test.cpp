// The picture's place in a window or on a screen, and pointer positions mapped back through it.
#include <gtest/gtest.h>

#include "platform/picture_fit.h"

namespace {

// Checks how a 640 by 480 picture is placed in an area, centred and in proportion, and how points
// are carried between the two. The rectangle that FitPicture returns is what both mapping
// functions then work from.
TEST(PictureFit, PlaceInTheArea) {
    // The scale is the smaller of the two side ratios: 1920x1080 gives min(3, 2.25), so 1440 by
    // 1080 with (1920 - 1440) / 2 = 240 at the left. At 1300x1000 it is about 2.03, close enough
    // to drop to a whole 2.
    const struct {
        const char* name;
        int ax, ay, aw, ah;
        PictureRect want;
        bool whole;
    } cases[] = {
        {"window at 1x under the menu band", 0, 20, 640, 480, {0, 20, 640, 480}, true},
        {"window at 2x", 0, 20, 1280, 960, {0, 20, 1280, 960}, true},
        {"window at 3x", 0, 20, 1920, 1440, {0, 20, 1920, 1440}, true},
        {"1920x1080 screen: fills the height, centred", 0, 0, 1920, 1080, {240, 0, 1440, 1080}, false},
        {"1280x1024 screen: a whole 2x, boxed top and bottom", 0, 0, 1280, 1024, {0, 32, 1280, 960}, true},
        {"slightly larger than 2x keeps 2x", 0, 0, 1300, 1000, {10, 20, 1280, 960}, true},
        {"wide window boxes left and right", 0, 0, 2000, 480, {680, 0, 640, 480}, true},
        {"smaller than the picture scales down", 0, 0, 320, 240, {0, 0, 320, 240}, false},
        {"empty area", 5, 5, 0, 100, {5, 5, 0, 0}, false},
    };
    for (const auto& c : cases) {
        const PictureRect r = FitPicture(c.ax, c.ay, c.aw, c.ah);
        EXPECT_EQ(r.x, c.want.x) << c.name;
        EXPECT_EQ(r.y, c.want.y) << c.name;
        EXPECT_EQ(r.w, c.want.w) << c.name;
        EXPECT_EQ(r.h, c.want.h) << c.name;
        EXPECT_EQ(r.WholeFactor(), c.whole) << c.name;
        // Never larger than the area, whatever the rounding.
        EXPECT_LE(r.x + r.w, c.ax + std::max(c.aw, 0)) << c.name;
        EXPECT_LE(r.y + r.h, c.ay + std::max(c.ah, 0)) << c.name;
    }
}

TEST(PictureFit, EveryPixelOfTheScaledPictureMapsBackToItsOwnPicturePixel) {
    for (const PictureRect& r : {FitPicture(0, 20, 1280, 960), FitPicture(0, 0, 1920, 1080),
                                 FitPicture(0, 20, 1920, 1440), FitPicture(0, 0, 640, 480)}) {
        // Pixel centres at the borders of the picture and of each row of a choice.
        for (int y : {0, 1, 399, 400, 423, 424, 479}) {
            for (int x : {0, 1, 319, 639}) {
                double px = 0, py = 0;
                MapFromPicture(r, x, y, px, py);
                // -1 lies outside the picture, so an output left unwritten fails the checks.
                int bx = -1, by = -1;
                MapToPicture(r, px, py, bx, by);
                EXPECT_EQ(bx, x) << r.w << " wide, x " << x;
                EXPECT_EQ(by, y) << r.w << " wide, y " << y;
            }
        }
        int x = 0, y = 0;
        // Points outside must be neither clamped nor rounded toward zero: at a scale of 2.25, -0.5
        // becomes about -0.22, which would truncate to 0 and count as the first picture pixel.
        MapToPicture(r, r.x - 0.5, r.y - 0.5, x, y);
        EXPECT_LT(x, 0);
        EXPECT_LT(y, 0);
        MapToPicture(r, r.x + r.w + 0.5, r.y + r.h + 0.5, x, y);
        EXPECT_GE(x, 640);
        EXPECT_GE(y, 480);
    }
}

}  // namespace
