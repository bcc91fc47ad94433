// Backgrounds: a seaside town drawn from gradients, noise and soft shapes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "demo/gen/pictures.h"
#include "demo/gen/text_draw.h"

namespace gen {

namespace {

// Paints scenery onto a fresh Canvas layer by layer, so later calls cover earlier ones and the
// order of calls is the depth order. DrawBackground turns an id into a finished picture by calling
// a scene function, which combines shared helpers (sky, clouds, sea, glow, tower, beach) with its
// own Paint lambdas that give a colour and an opacity for a pixel. The helpers share nothing but
// the canvas passed to them. Random details come from seeds fixed in the code and are drawn in
// sequence, so an extra draw shifts the ones after it. Positions are pixels with y growing
// downwards, and many are literals that assume a picture 640 wide.
struct Stop {
    float t;
    Col c;
};

// Needs at least one stop, in ascending t; values outside the range take the nearest end colour. A
// segment is entered only when t lies above its left stop, so two stops at the same t make a hard
// edge rather than a division by zero. With stops at 0.45 and 0.8, t = 0.6 gives u = 0.15 / 0.35,
// about 0.43.
Col Gradient(const std::vector<Stop>& stops, float t) {
    if (t <= stops.front().t) return stops.front().c;
    for (size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].t) {
            float u = (t - stops[i - 1].t) / (stops[i].t - stops[i - 1].t);
            return Mix(stops[i - 1].c, stops[i].c, Smooth(0, 1, u));
        }
    }
    return stops.back().c;
}

// The painted box runs one row past the horizon, where y / horizon may exceed 1 and Gradient holds
// the last colour. The sea is painted afterwards and covers that overlap.
void Sky(Canvas& cv, const std::vector<Stop>& stops, float horizon) {
    cv.Paint([&](float, float y, Col& c, float& a) {
        c = Gradient(stops, y / horizon);
        a = 1;
    }, {0, 0, kW, int(horizon) + 1});
}

// Cumulus: noise thresholded into soft blobs, lit from above, fading towards the horizon.
void Clouds(Canvas& cv, float top, float bottom, float cover, Col lit, Col shade, uint32_t seed, float scale = 1,
            int x0 = 0, int x1 = kW) {
    cv.Paint([&](float x, float y, Col& c, float& a) {
        float v = y / bottom;
        // Dividing x by 170 but y by 70 stretches the noise sideways, so the blobs come out wider
        // than they are tall. A smaller scale shrinks both directions together.
        float n = Fbm(x / (170.f * scale), y / (70.f * scale), seed, 5);
        // A higher cover leaves fewer clouds, because noise below it gives nothing and noise above
        // cover + 0.18 gives full density. The other two factors fade the layer over 40 pixels at
        // the top and 60 at the bottom, so the box edges don't show as straight cuts.
        float dens = Smooth(cover, cover + 0.18f, n) * Smooth(top, top + 40, y) * (1 - Smooth(bottom - 60, bottom, y));
        float n2 = Fbm(x / (170.f * scale), (y + 9) / (70.f * scale), seed, 5);
        float light = Clamp01(0.6f + (n - n2) * 9.f);
        c = Mix(shade, lit, light);
        a = dens * (0.95f - 0.3f * v);
    }, {x0, int(top), x1, int(bottom)});
}

void Stars(Canvas& cv, float bottom, uint32_t seed, int count) {
    uint32_t s = seed;
    for (int i = 0; i < count; ++i) {
        float x = Rand01(s) * kW, y = Rand01(s) * bottom;
        // Multiplying two random numbers favours small values: radii span 0.5 to 1.9 but average
        // about 0.85, so big stars stay rare.
        float r = 0.5f + Rand01(s) * Rand01(s) * 1.4f;
        float b = 0.35f + Rand01(s) * 0.65f;
        // Dims stars towards the horizon, down to 40% of their brightness at the bottom.
        b *= 1 - y / bottom * 0.6f;
        cv.Fill(Circle(x, y, r), Mix(Rgb(200, 210, 255), Rgb(255, 255, 255), Rand01(s)), b, 1.2f);
    }
}

// Gaussian falloff: at one radius the opacity is strength * e^-3, about 5%, and at the box edge of
// 1.5 radii it is about 0.1%, so the square box can't be seen. The box may reach past the canvas,
// as for the sun at (90, 40) with radius 240 in ShoreDay, so clipping is left to Paint. The radius
// must not be zero.
void Glow(Canvas& cv, float cx, float cy, float radius, Col c, float strength) {
    cv.Paint([&](float x, float y, Col& col, float& a) {
        float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) / radius;
        col = c;
        a = strength * std::exp(-d * d * 3.f);
    }, {int(cx - radius * 1.5f), int(cy - radius * 1.5f), int(cx + radius * 1.5f), int(cy + radius * 1.5f)});
}

// Needs bottom below horizon, since their difference is a divisor. The street scene uses this for
// a strip just 14 pixels high.
void Sea(Canvas& cv, float horizon, float bottom, Col far, Col near, Col sparkle, float sparkleAmount, uint32_t seed) {
    cv.Paint([&](float x, float y, Col& c, float& a) {
        // 0 at the horizon and 1 at the bottom. It also sets the size of the ripples, whose noise
        // cells grow from 40 by 1.2 pixels in the distance to 240 by 7.2 in front.
        float t = (y - horizon) / (bottom - horizon);
        c = Mix(far, near, Smooth(0, 1, t));
        // Thin ripple lines that widen towards the viewer.
        float band = Noise2(x / (40.f + 200 * t), (y - horizon) / (1.2f + 6 * t), seed);
        // Sparkle takes the crests of the noise, at full strength on the horizon and 40% of it in
        // front. The next line takes the troughs and darkens them by up to 10%.
        c = Mix(c, sparkle, Smooth(0.72f, 0.95f, band) * sparkleAmount * (0.4f + 0.6f * (1 - t)));
        c = Mix(c, Scale(c, 0.8f), Smooth(0.2f, 0.0f, band) * 0.5f);
        a = 1;
    }, {0, int(horizon), kW, int(bottom)});
}

// Sizes are fractions of h, and w0 and w1 are half-widths at the foot and the top. h measures just
// the tapering body: lamp room and roof stand above it, so the tip is 1.21 h over baseY. Leave
// that room when placing a tower.
void Lighthouse(Canvas& cv, float cx, float baseY, float h, Col body, Col band, Col lamp, float lampGlow) {
    float w0 = h * 0.16f, w1 = h * 0.10f;
    float top = baseY - h;
    cv.Fill(Polygon({{cx - w0, baseY}, {cx + w0, baseY}, {cx + w1, top}, {cx - w1, top}}), body);
    for (int i = 0; i < 3; ++i) {
        // Bands start 22%, 47% and 72% of the way down and are 9% high; for h = 110 the first
        // covers 24 to 34 pixels below the top.
        float y0 = top + h * (0.22f + 0.25f * i), y1 = y0 + h * 0.09f;
        // Interpolates the half-width at the upper and lower edge of the band, so its sides follow
        // the taper of the tower instead of sticking out.
        float wa = w1 + (w0 - w1) * ((y0 - top) / h), wb = w1 + (w0 - w1) * ((y1 - top) / h);
        cv.Fill(Polygon({{cx - wa, y0}, {cx + wa, y0}, {cx + wb, y1}, {cx - wb, y1}}), band);
    }
    // Shaded side.
    cv.Fill(Polygon({{cx + w0 * 0.3f, baseY}, {cx + w0, baseY}, {cx + w1, top}, {cx + w1 * 0.3f, top}}), Rgb(0, 0, 0), 0.22f);
    cv.Fill(RoundRect(cx - w1 * 1.3f, top - h * 0.03f, cx + w1 * 1.3f, top + h * 0.01f, 1), Scale(body, 0.5f));
    cv.Fill(RoundRect(cx - w1 * 0.8f, top - h * 0.13f, cx + w1 * 0.8f, top - h * 0.03f, 1), lamp);
    cv.Fill(Polygon({{cx - w1, top - h * 0.13f}, {cx + w1, top - h * 0.13f}, {cx, top - h * 0.21f}}), Scale(body, 0.45f));
    // Comes last so that the halo also tints the lamp room and roof. Daylight scenes pass 0 to
    // leave it out.
    if (lampGlow > 0) Glow(cv, cx, top - h * 0.08f, h * 0.35f, lamp, lampGlow);
}

Canvas Plain(Col c) {
    Canvas cv(kW, kH);
    cv.Clear(c, 1);
    return cv;
}

// Works from back to front: wall, floor, window view, frame and curtains, furniture, then two
// transparent passes for evening light and vignette. Moving an item changes what hides it.
Canvas Room() {
    Canvas cv(kW, kH);
    Col wall = Rgb(226, 206, 178);
    float floorY = 338;
    // Wall lit warmly from the window on the right.
    cv.Paint([&](float x, float y, Col& c, float& a) {
        // Brightness falls off as a Gaussian around (430, 170), close to the middle of the window:
        // 1 at the centre and about 0.61 at 260 pixels away.
        float light = std::exp(-((x - 430) * (x - 430) + (y - 170) * (y - 170)) / (2 * 260.f * 260.f));
        c = Mix(Scale(wall, 0.62f), Mix(wall, Rgb(255, 214, 170), 0.35f), light);
        float paper = Noise2(x / 3.f, y / 3.f, 11) * 0.04f;
        c = Add(c, {paper, paper, paper});
        a = 1;
    }, {0, 0, kW, int(floorY)});
    // Wooden floor in perspective towards a vanishing point behind the window.
    cv.Paint([&](float x, float y, Col& c, float& a) {
        float t = (y - floorY) / (kH - floorY);
        // Dividing by depth makes the boards converge: a plank of 70 units is 14 pixels wide at
        // the wall (t = 0) and 84 at the front (t = 1).
        float u = (x - 320) / (0.2f + t);  // plank coordinate
        // fmod keeps the sign of its argument, so fabs is needed to hold plank in 0..1 left of the
        // centre. It also mirrors the boards about x = 320.
        float plank = std::fmod(std::fabs(u) / 70.f, 1.f);
        float grain = Fbm(u / 8.f, y / 40.f, 5, 3);
        Col wood = Mix(Rgb(120, 78, 48), Rgb(156, 106, 66), grain);
        // Darkens the first 4% of a plank's width as the gap between boards.
        wood = Mix(wood, Rgb(70, 44, 28), Smooth(0.04f, 0.0f, plank) * 0.8f);
        // A soft column of reflected window light, strongest where the floor meets the wall and
        // gone at the bottom edge.
        float refl = std::exp(-((x - 430) * (x - 430)) / (2 * 90.f * 90.f)) * (1 - t) * 0.35f;
        c = Mix(wood, Rgb(255, 200, 150), refl);
        c = Scale(c, 0.75f + 0.25f * t);
        a = 1;
    }, {0, int(floorY), kW, kH});
    // Overlaps the wall by 10 pixels and the floor by 2, hiding the join between the two paints.
    cv.Fill(RoundRect(0, floorY - 10, kW, floorY + 2, 0), Rgb(140, 110, 84));  // skirting board
    // Window with a sunset sky and the sea at its foot.
    float wx0 = 330, wy0 = 60, wx1 = 560, wy1 = 250;
    cv.Paint([&](float x, float y, Col& c, float& a) {
        float t = (y - wy0) / (wy1 - wy0);
        c = Gradient({{0, Rgb(96, 110, 180)}, {0.45f, Rgb(238, 150, 120)}, {0.72f, Rgb(255, 200, 130)}, {1, Rgb(255, 220, 160)}}, t);
        // The lowest 26% of the opening, from about y = 200.6, replaces the sky with sea; s then
        // runs from 0 at the waterline to 1 at the sill.
        if (y > wy0 + (wy1 - wy0) * 0.74f) {
            float s = (y - (wy0 + (wy1 - wy0) * 0.74f)) / ((wy1 - wy0) * 0.26f);
            c = Mix(Rgb(200, 120, 110), Rgb(90, 70, 110), s);
            float glint = Noise2(x / 6.f, y * 1.3f, 3);
            // Glints are confined to a narrow column around x = 470, with a spread of about 20
            // pixels, so they read as the sun's path on the water.
            c = Mix(c, Rgb(255, 210, 150), Smooth(0.7f, 0.9f, glint) * std::exp(-(x - 470) * (x - 470) / 800.f));
        }
        a = 1;
    }, {int(wx0), int(wy0), int(wx1), int(wy1)});
    Clouds(cv, wy0, wy0 + 110, 0.55f, Rgb(255, 196, 170), Rgb(170, 110, 140), 77, 0.5f, int(wx0), int(wx1));
    // Recover the wall around the window's clouds.
    cv.Paint([&](float x, float y, Col& c, float& a) {
        bool inside = x >= wx0 && x < wx1 && y >= wy0 && y < wy1;
        // Zero opacity leaves the view already painted in the opening untouched; c needs no value
        // then.
        if (inside) { a = 0; return; }
        // Repeats the light formula of the wall. Both copies must change together, or the
        // repainted patch shows up as a rectangle around the window.
        float light = std::exp(-((x - 430) * (x - 430) + (y - 170) * (y - 170)) / (2 * 260.f * 260.f));
        c = Mix(Scale(wall, 0.62f), Mix(wall, Rgb(255, 214, 170), 0.35f), light);
        a = 1;
    }, {int(wx0) - 20, int(wy0) - 20, int(wx1) + 20, int(wy0) + 115});
    Col frame = Rgb(245, 240, 230);
    // The frame has to follow the wall repaint, which reaches 20 pixels beyond the opening and
    // would erase these 8-pixel bars.
    cv.Fill(RoundRect(wx0 - 8, wy0 - 8, wx1 + 8, wy0, 1), frame);
    cv.Fill(RoundRect(wx0 - 8, wy1, wx1 + 8, wy1 + 10, 1), frame);
    cv.Fill(RoundRect(wx0 - 8, wy0 - 8, wx0, wy1 + 10, 1), frame);
    cv.Fill(RoundRect(wx1, wy0 - 8, wx1 + 8, wy1 + 10, 1), frame);
    cv.Fill(RoundRect((wx0 + wx1) / 2 - 3, wy0, (wx0 + wx1) / 2 + 3, wy1, 1), frame);
    cv.Fill(RoundRect(wx0 - 14, wy1 + 8, wx1 + 14, wy1 + 16, 2), Rgb(220, 212, 200));
    // Curtains with soft folds.
    for (int side = 0; side < 2; ++side) {
        // Each curtain overlaps the glass by 6 pixels and hangs 46 over the wall: the left one
        // covers x = 284 to 336, the right one 554 to 606.
        float x0 = side == 0 ? wx0 - 46 : wx1 - 6, x1 = side == 0 ? wx0 + 6 : wx1 + 46;
        std::vector<Pt> pts = {{x0, wy0 - 20}, {x1, wy0 - 20}};
        // For both curtains the right edge is the curved one and the left edge is straight. On the
        // left curtain it starts at x = 336, is pulled towards 316 and ends at 332, 60 pixels
        // below the opening.
        AppendQuad(pts, {x1, wy0 - 20}, {side == 0 ? x1 - 20 : x1 + 10, wy1}, {side == 0 ? x1 - 4 : x1 + 4, wy1 + 60});
        pts.push_back({x0, wy1 + 60});
        cv.FillFn(Polygon(pts), [&](float x, float) {
            // The sine gives one fold about every 31 pixels (2 pi * 5).
            float f = 0.5f + 0.5f * std::sin(x / 5.f);
            return Mix(Rgb(110, 140, 170), Rgb(160, 190, 210), f);
        });
    }
    // The rod spans y = 34 to 42 and is drawn after the curtains, so it covers their top edge at y
    // = 40.
    cv.Fill(RoundRect(wx0 - 60, wy0 - 26, wx1 + 60, wy0 - 18, 3), Rgb(120, 96, 80));
    // Bookshelf on the left.
    float bx0 = 40, bx1 = 200, by0 = 110, by1 = floorY + 4;
    cv.Fill(RoundRect(bx0, by0, bx1, by1, 2), Rgb(112, 76, 52));
    cv.Fill(RoundRect(bx0 + 8, by0 + 8, bx1 - 8, by1 - 8, 1), Rgb(70, 46, 32));
    uint32_t s = 42;
    for (int shelf = 0; shelf < 4; ++shelf) {
        // The y where the books of this shelf stand, and the top of its board: 171, 224, 277 and
        // 330.
        float sy1 = by0 + 8 + (shelf + 1) * 53.f;
        float x = bx0 + 10;
        // Both branches of the loop move x on by at least 7, so the row always ends.
        while (x < bx1 - 14) {
            float bw = 7 + Rand01(s) * 9, bh = 32 + Rand01(s) * 16;
            Col bc = Mix(Mix(Rgb(160, 60, 50), Rgb(60, 90, 140), Rand01(s)), Rgb(200, 180, 120), Rand01(s) * 0.5f);
            // Leaves roughly one slot in eight empty. The test comes after the size and colour
            // draws, so a gap uses up as many random numbers as a book, and changing the threshold
            // keeps the later sizes and colours in step.
            if (Rand01(s) > 0.88f) { x += bw; continue; }
            cv.Fill(RoundRect(x, sy1 - bh, x + bw, sy1, 1), bc);
            cv.Fill(RoundRect(x + 1, sy1 - bh + 5, x + bw - 1, sy1 - bh + 8, 0), Rgb(230, 210, 150), 0.6f);
            x += bw + 1;
        }
        cv.Fill(RoundRect(bx0 + 8, sy1, bx1 - 8, sy1 + 6, 0), Rgb(112, 76, 52));
    }
    // Desk with a lamp and a framed photo under the window.
    cv.Fill(RoundRect(300, 276, 600, 290, 2), Rgb(150, 104, 70));
    cv.Fill(RoundRect(310, 290, 322, floorY + 30, 1), Rgb(110, 76, 52));
    cv.Fill(RoundRect(578, 290, 590, floorY + 30, 1), Rgb(110, 76, 52));
    cv.Fill(RoundRect(330, 290, 450, 320, 2), Rgb(130, 90, 60));
    cv.Fill(Circle(390, 305, 3), Rgb(220, 190, 120));
    cv.Fill(Polygon({{500, 232}, {548, 232}, {560, 256}, {488, 256}}), Rgb(240, 220, 170));
    cv.Fill(RoundRect(521, 256, 527, 274, 1), Rgb(90, 80, 70));
    cv.Fill(Ellipse(524, 275, 18, 4), Rgb(90, 80, 70));
    Glow(cv, 524, 262, 70, Rgb(255, 220, 160), 0.35f);
    // The photo is three nested layers: a frame, a blue picture inset by 5 pixels, and a sandy
    // strip over its lowest 9.
    cv.Fill(RoundRect(380, 238, 420, 276, 2), Rgb(190, 160, 110));
    cv.Fill(RoundRect(385, 243, 415, 271, 1), Rgb(120, 170, 210));
    cv.Fill(RoundRect(385, 262, 415, 271, 0), Rgb(230, 210, 170));
    // Wall clock.
    cv.Fill(Circle(258, 70, 24), Rgb(250, 246, 236));
    // This dark disc of radius 24 and the pale one of radius 21 above it leave a 3-pixel rim.
    cv.Fill(Circle(258, 70, 24), Rgb(120, 90, 70), 1, 1);
    cv.Fill(Circle(258, 70, 21), Rgb(250, 246, 236));
    cv.Fill(Capsule(258, 70, 258, 55, 1.5f), Rgb(60, 50, 50));
    cv.Fill(Capsule(258, 70, 270, 74, 1.5f), Rgb(60, 50, 50));
    // Evening light falling across the floor.
    cv.Paint([&](float x, float y, Col& c, float& a) {
        float t = (y - floorY) / (kH - floorY);
        // The lit patch starts as wide as the window, 330 to 560, and spreads to 250 to 680 at the
        // bottom. These starting values repeat wx0 and wx1, so moving the window means moving them
        // too.
        float l0 = 330 - 80 * t, l1 = 560 + 120 * t;
        c = Rgb(255, 190, 130);
        // The sides of the patch fade in over 30 pixels; the second ramp has its edges reversed so
        // that it falls towards l1.
        a = (x > l0 && x < l1) ? 0.18f * (1 - t * 0.5f) * Smooth(l0, l0 + 30, x) * Smooth(l1, l1 - 30, x) : 0;
    }, {0, int(floorY), kW, kH});
    // Vignette.
    cv.Paint([&](float x, float y, Col& c, float& a) {
        // Darkening starts where the scaled squared distance passes 0.35. Halfway up the left edge
        // dx * dx is about 0.71, giving an opacity of about 0.22. This pass comes last to shade
        // the furniture as well.
        float dx = (x - 320) / 380, dy = (y - 240) / 300;
        c = Rgb(20, 10, 10);
        a = Clamp01((dx * dx + dy * dy) - 0.35f) * 0.6f;
    });
    return cv;
}

// groundNear is the y of the nearest house's foot, and lit is the chance that a window glows. The
// seed fixes heights and windows, so two rows with different seeds don't mirror each other.
void HouseRow(Canvas& cv, bool left, float groundNear, uint32_t seed, Col body, Col roof, Col window, float lit) {
    uint32_t s = seed;
    // Houses recede towards the vanishing point at (320, 230); nearer ones are taller.
    for (int i = 5; i >= 0; --i) {
        // depth goes from 1 to 0 because the farthest house is drawn first and nearer ones must
        // cover it.
        float depth = i / 5.f;
        float xNear = left ? 0 - 40 * (1 - depth) : kW + 40 * (1 - depth);
        float xFar = left ? 250 + 40 * depth : 390 - 40 * depth;
        float xa = xNear + (xFar - xNear) * depth, xb = xNear + (xFar - xNear) * (depth + 0.2f);
        if (!left) std::swap(xa, xb);
        float scale = 1 - 0.85f * depth;
        // The foot slides from y = 230 for the farthest house to groundNear for the closest, while
        // scale shrinks from 1 to 0.15 with distance.
        float base = 230 + (groundNear - 230) * (1 - depth) * 1.0f;
        float hgt = (130 + Rand01(s) * 70) * scale + 20;
        float x0 = std::min(xa, xb), x1 = std::max(xa, xb) + 2;
        Col b = Mix(body, Rgb(40, 30, 60), depth * 0.4f);
        cv.Fill(Polygon({{x0, base}, {x1, base}, {x1, base - hgt}, {x0, base - hgt}}), b);
        float overhang = 8 * scale + 2;
        cv.Fill(Polygon({{x0 - overhang, base - hgt}, {x1 + overhang, base - hgt}, {(x0 + x1) / 2, base - hgt - 30 * scale - 8}}), roof);
        // The minimum of 1 matters because cols is a divisor below. The nearest house is 60 pixels
        // wide and gets int(60 / 40) = 1 column; the farthest is as wide, but its windows are
        // small, so it gets 5.
        int cols = std::max(1, int((x1 - x0) / (34 * scale + 6)));
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < cols; ++c) {
                // Drops about a third of the windows. A dropped one doesn't draw the number for
                // being lit, so changing this chance alters the houses that follow too.
                if (Rand01(s) < 0.35f) continue;
                float ww = 14 * scale + 3, wh = 18 * scale + 3;
                float wxx = x0 + (c + 0.5f) * (x1 - x0) / cols - ww / 2;
                // Window tops sit 35% and 73% of the way up the wall.
                float wyy = base - hgt * (0.35f + 0.38f * r);
                bool on = Rand01(s) < lit;
                cv.Fill(RoundRect(wxx, wyy, wxx + ww, wyy + wh, 1), on ? window : Scale(b, 0.6f));
                if (on) Glow(cv, wxx + ww / 2, wyy + wh / 2, ww * 2.2f, window, 0.25f);
            }
        }
    }
}

Canvas StreetDusk() {
    Canvas cv(kW, kH);
    float horizon = 232;
    Sky(cv, {{0, Rgb(58, 54, 120)}, {0.45f, Rgb(170, 100, 140)}, {0.8f, Rgb(248, 150, 100)}, {1, Rgb(255, 196, 120)}}, horizon);
    Clouds(cv, 20, 170, 0.6f, Rgb(255, 170, 140), Rgb(110, 70, 120), 9);
    Glow(cv, 320, horizon, 160, Rgb(255, 190, 120), 0.5f);
    // A strip of sea at the end of the slope.
    Sea(cv, horizon, horizon + 14, Rgb(170, 110, 140), Rgb(120, 90, 130), Rgb(255, 200, 140), 1, 21);
    // The road runs down towards the sea.
    cv.Paint([&](float x, float y, Col& c, float& a) {
        float t = (y - horizon) / (kH - horizon);
        // Half the road's width: 14 pixels at the horizon, 344 at the bottom. That exceeds half
        // the canvas, so the pavement has left the picture by then.
        float half = 14 + 330 * t;
        float edge = std::fabs(x - 320) - half;
        Col asphalt = Mix(Rgb(90, 76, 100), Rgb(60, 52, 70), t);
        float n = Noise2(x / 2.f, y / 2.f, 31) * 0.05f;
        asphalt = Add(asphalt, {n, n, n});
        float warm = std::exp(-((x - 320) * (x - 320)) / (2 * 60.f * 60.f)) * (1 - t) * 0.4f;
        asphalt = Mix(asphalt, Rgb(250, 170, 120), warm);
        // Using 1 / depth makes the centre dashes grow towards the viewer. One dash is painted
        // while the remainder is below 0.6: the nearest runs from t = 0.47 to 0.71, the one behind
        // it from 0.25 to 0.32.
        float dash = std::fmod(1.f / (t + 0.06f), 1.3f);
        if (std::fabs(x - 320) < 1 + 4 * t && dash < 0.6f) asphalt = Mix(asphalt, Rgb(240, 230, 210), 0.8f);
        c = edge < 0 ? asphalt : Mix(Rgb(120, 100, 110), Rgb(80, 70, 80), t);
        // Leaves the first 12 rows clear so that the strip of sea painted before stays visible;
        // its last 2 rows lie under the road.
        a = y >= horizon + 12 ? 1 : 0;
    }, {0, int(horizon), kW, kH});
    HouseRow(cv, true, 420, 5, Rgb(70, 58, 86), Rgb(44, 36, 58), Rgb(255, 214, 140), 0.55f);
    HouseRow(cv, false, 420, 8, Rgb(76, 60, 90), Rgb(48, 38, 62), Rgb(255, 206, 130), 0.5f);
    // Utility poles and sagging wires.
    Col pole = Rgb(30, 24, 40);
    // Each row holds x, foot y and a size. The pole is 9 sizes high, so the first one stands from
    // y = 470 up to 110, and its width and crossarm scale with the size as well.
    float poles[3][3] = {{120, 470, 40}, {230, 300, 12}, {540, 460, 36}};
    for (auto& p : poles) {
        float x = p[0], base = p[1], topY = base - p[2] * 9;
        cv.Fill(RoundRect(x - p[2] / 12, topY, x + p[2] / 12, base, 1), pole);
        cv.Fill(RoundRect(x - p[2] / 2.5f, topY + p[2] * 0.5f, x + p[2] / 2.5f, topY + p[2] * 0.5f + p[2] / 10, 1), pole);
    }
    for (int k = 0; k < 2; ++k) {
        std::vector<Pt> w;
        // Repeats the crossarm heights from the table by hand: 130 on the first pole, 198 on the
        // second and, in y2 below, 154 on the third. Moving a pole means editing these too, or the
        // wires float free.
        float y0 = 470 - 40 * 9 + 20 + k * 6, y1 = 300 - 12 * 9 + 6 + k * 2;
        // The control point lies 50 below the midpoint of the ends. A quadratic curve goes half as
        // far, so the wire sags about 25 pixels.
        AppendQuad(w, {120, y0}, {180, (y0 + y1) / 2 + 50}, {230, y1});
        cv.Fill(Polyline(w, 0.6f), pole, 0.9f);
        std::vector<Pt> w2;
        float y2 = 460 - 36 * 9 + 18 + k * 6;
        AppendQuad(w2, {230, y1}, {400, (y1 + y2) / 2 + 60}, {540, y2});
        cv.Fill(Polyline(w2, 0.6f), pole, 0.9f);
    }
    // A street lamp just coming on.
    cv.Fill(RoundRect(450, 250, 455, 400, 1), Rgb(40, 34, 50));
    cv.Fill(RoundRect(430, 246, 456, 252, 2), Rgb(40, 34, 50));
    cv.Fill(Ellipse(434, 256, 9, 5), Rgb(255, 236, 190));
    Glow(cv, 434, 258, 80, Rgb(255, 220, 160), 0.45f);
    cv.Paint([&](float x, float y, Col& c, float& a) {
        c = Rgb(255, 220, 170);
        // The cone of light widens by 0.6 pixels a row from a half-width of 30, reaching 120 at y
        // = 410; its opacity falls in a straight line from the axis.
        float dx = (x - 434) / (30 + (y - 260) * 0.6f);
        a = y > 260 ? Clamp01(1 - std::fabs(dx)) * 0.12f : 0;
    }, {360, 260, 520, 410});
    // Vignette.
    cv.Paint([&](float x, float y, Col& c, float& a) {
        float dx = (x - 320) / 360, dy = (y - 220) / 300;
        c = Rgb(20, 10, 30);
        a = Clamp01((dx * dx + dy * dy) - 0.3f) * 0.7f;
    });
    return cv;
}

// Call this after the sea and the cape: it leaves pixels above the waterline untouched and blends
// its edge into what is there.
void Beach(Canvas& cv, float shoreTop, Col sand, Col wet, Col foam, uint32_t seed) {
    cv.Paint([&](float x, float y, Col& c, float& a) {
        // Two sines of unlike wavelength bend the waterline, so the bays don't visibly repeat.
        float edge = shoreTop + 26 * std::sin(x / 110.f + 1.3f) + 10 * std::sin(x / 37.f);
        if (y < edge - 6) { a = 0; return; }
        float grain = Noise2(x / 1.5f, y / 1.5f, seed) * 0.06f;
        // Wet sand dries out over the 30 pixels below the waterline.
        float t = Clamp01((y - edge) / 30);
        c = Mix(wet, sand, t);
        c = Add(c, {grain, grain, grain * 0.8f});
        // Foam reaches 6 pixels either side of the waterline. Its noise varies along x alone, so
        // the line thins and thickens along the shore, and seed + 1 keeps it unrelated to the sand
        // grain.
        float f = Smooth(6, 0, std::fabs(y - edge)) * (0.6f + 0.4f * Noise2(x / 8.f, 0, seed + 1));
        c = Mix(c, foam, f);
        a = Smooth(edge - 6, edge - 2, y);
    }, {0, int(shoreTop) - 40, kW, kH});
}

// Also the source picture for the sepia memory background, so a change here shows in both.
Canvas ShoreDay() {
    Canvas cv(kW, kH);
    float horizon = 236;
    Sky(cv, {{0, Rgb(60, 120, 210)}, {0.6f, Rgb(120, 180, 235)}, {1, Rgb(210, 232, 246)}}, horizon);
    Clouds(cv, 30, 220, 0.5f, Rgb(255, 255, 255), Rgb(170, 190, 215), 123);
    Sea(cv, horizon, kH, Rgb(50, 110, 170), Rgb(60, 170, 190), Rgb(230, 250, 255), 0.9f, 17);
    // A cape with the lighthouse on the right.
    std::vector<Pt> cape = {{420, horizon + 2}};
    AppendCubic(cape, {420, horizon + 2}, {470, horizon - 20}, {540, horizon - 50}, {640, horizon - 60});
    cape.push_back({640, horizon + 40});
    cape.push_back({420, horizon + 40});
    cv.FillFn(Polygon(cape), [](float x, float y) {
        return Mix(Rgb(70, 120, 70), Rgb(110, 150, 90), Fbm(x / 20.f, y / 10.f, 4, 3));
    });
    cv.Fill(Polygon({{430, horizon + 2}, {640, horizon - 8}, {640, horizon + 12}, {450, horizon + 10}}), Rgb(120, 110, 100));
    // The foot at horizon - 52 lies on the cape's curve at x = 585; reshaping the cape means
    // moving the tower.
    Lighthouse(cv, 585, horizon - 52, 110, Rgb(246, 244, 238), Rgb(200, 70, 60), Rgb(255, 250, 220), 0);
    Beach(cv, 378, Rgb(236, 218, 180), Rgb(190, 170, 140), Rgb(255, 255, 255), 7);
    // Sun glare from the upper left.
    Glow(cv, 90, 40, 240, Rgb(255, 250, 230), 0.35f);
    return cv;
}

Canvas ShoreNight() {
    Canvas cv(kW, kH);
    float horizon = 250;
    Sky(cv, {{0, Rgb(6, 8, 30)}, {0.7f, Rgb(20, 30, 70)}, {1, Rgb(50, 60, 110)}}, horizon);
    Stars(cv, horizon, 99, 420);
    cv.Paint([&](float x, float y, Col& c, float& a) {
        // A faint band of the galaxy across the sky.
        float d = std::fabs((y - 40) - (x - 100) * 0.35f) / 70;
        c = Rgb(150, 160, 220);
        // Opacity falls off across the band on a scale of 70 pixels, and the noise breaks it into
        // patches.
        a = std::exp(-d * d) * Fbm(x / 60.f, y / 30.f, 55, 4) * 0.35f;
    }, {0, 0, kW, int(horizon)});
    // The moon follows the stars and the galaxy so that neither shines through it.
    cv.Fill(Circle(160, 80, 18), Rgb(255, 250, 226));
    Glow(cv, 160, 80, 90, Rgb(200, 210, 255), 0.35f);
    Sea(cv, horizon, kH, Rgb(20, 30, 70), Rgb(14, 30, 60), Rgb(200, 210, 255), 0.5f, 18);
    cv.Paint([&](float x, float y, Col& c, float& a) {
        float n = Noise2(x / 4.f, (y - horizon) * 1.4f, 44);
        // The moon's path on the water is 10 pixels wide in spread at the horizon and 70 at y =
        // 400. Its centre, x = 160, must stay below the moon.
        float spread = 10 + (y - horizon) * 0.4f;
        c = Rgb(255, 250, 220);
        a = Smooth(0.5f, 0.85f, n) * std::exp(-(x - 160) * (x - 160) / (2 * spread * spread)) * 0.8f;
    }, {0, int(horizon), kW, 400});
    std::vector<Pt> cape = {{430, horizon + 2}};
    AppendCubic(cape, {430, horizon + 2}, {480, horizon - 20}, {550, horizon - 50}, {640, horizon - 60});
    cape.push_back({640, horizon + 40});
    cape.push_back({430, horizon + 40});
    cv.Fill(Polygon(cape), Rgb(14, 20, 34));
    // The beam sweeping over the sea.
    cv.Paint([&](float x, float y, Col& c, float& a) {
        float lx = 588, ly = horizon - 112;
        float ang = std::atan2(y - ly, x - lx);
        // Angles are in radians with y downwards, so 3.0, just short of pi, points left and
        // slightly down. The beam reaches 0.09 to either side, up to 3.09; nearer to pi, part of
        // it would wrap round to -pi and vanish.
        float target = 3.0f;
        float d = std::fabs(ang - target);
        float dist = std::sqrt((x - lx) * (x - lx) + (y - ly) * (y - ly));
        c = Rgb(255, 246, 200);
        a = Smooth(0.09f, 0.0f, d) * 0.35f * std::exp(-dist / 500);
    }, {0, 0, kW, int(horizon) + 40});
    Lighthouse(cv, 588, horizon - 50, 110, Rgb(80, 90, 120), Rgb(60, 40, 60), Rgb(255, 246, 200), 0.7f);
    Beach(cv, 398, Rgb(60, 64, 90), Rgb(40, 44, 70), Rgb(150, 160, 200), 8);
    return cv;
}

Canvas SummerSky() {
    Canvas cv(kW, kH);
    Sky(cv, {{0, Rgb(30, 90, 200)}, {0.7f, Rgb(90, 160, 230)}, {1, Rgb(190, 225, 250)}}, kH);
    // The large, dense layer goes in first; the smaller, sparser one over it uses a higher cover
    // and another seed so that their shapes don't line up.
    Clouds(cv, 120, 480, 0.46f, Rgb(255, 255, 255), Rgb(160, 180, 210), 501, 1.6f);
    Clouds(cv, 0, 200, 0.62f, Rgb(250, 252, 255), Rgb(190, 205, 230), 502, 0.7f);
    Glow(cv, 520, 60, 260, Rgb(255, 255, 240), 0.35f);
    return cv;
}

Canvas Title() {
    Canvas cv(kW, kH);
    float horizon = 300;
    Sky(cv, {{0, Rgb(20, 26, 70)}, {0.5f, Rgb(90, 70, 130)}, {0.85f, Rgb(230, 130, 120)}, {1, Rgb(255, 190, 130)}}, horizon);
    Stars(cv, 150, 7, 140);
    Clouds(cv, 120, 280, 0.62f, Rgb(255, 170, 150), Rgb(90, 60, 110), 808);
    Glow(cv, 200, horizon, 200, Rgb(255, 180, 120), 0.55f);
    Sea(cv, horizon, kH, Rgb(160, 90, 120), Rgb(30, 30, 70), Rgb(255, 200, 150), 1, 19);
    cv.Paint([&](float x, float y, Col& c, float& a) {
        float n = Noise2(x / 5.f, (y - horizon) * 1.2f, 45);
        // The sun's reflection shares x = 200 with the glow above it and widens from 20 pixels by
        // 0.7 a row.
        float spread = 20 + (y - horizon) * 0.7f;
        c = Rgb(255, 210, 150);
        a = Smooth(0.55f, 0.85f, n) * std::exp(-(x - 200) * (x - 200) / (2 * spread * spread));
    }, {0, int(horizon), kW, kH});
    std::vector<Pt> cape = {{380, horizon + 2}};
    AppendCubic(cape, {380, horizon + 2}, {450, horizon - 30}, {530, horizon - 70}, {640, horizon - 80});
    cape.push_back({640, kH});
    cape.push_back({380, kH});
    cv.Fill(Polygon(cape), Rgb(24, 20, 40));
    Lighthouse(cv, 560, horizon - 70, 150, Rgb(60, 50, 80), Rgb(50, 30, 50), Rgb(255, 240, 190), 0.9f);
    TextStyle title{52, Rgb(255, 250, 240), 1, 3, Rgb(60, 30, 60), 0.55f, 8};
    // Text comes after the scenery so nothing covers it; both lines share x = 230, to the left of
    // the tower at 560.
    DrawTextCentred(cv, "しおさいの灯", 230, 150, title);
    TextStyle sub{16, Rgb(255, 235, 220), 0.9f, 2, Rgb(60, 30, 60), 0.5f, 6};
    DrawTextCentred(cv, "― Shiosai no Akari ―", 230, 196, sub);
    return cv;
}

// A quiet night sea, with nothing in it that belongs to one scene.
Canvas Interlude() {
    Canvas cv(kW, kH);
    const float horizon = 300;
    Sky(cv, {{0, Rgb(8, 10, 28)}, {0.8f, Rgb(24, 30, 64)}, {1, Rgb(44, 50, 90)}}, horizon);
    // Stars stop 40 pixels above the horizon.
    Stars(cv, 260, 11, 80);
    Sea(cv, horizon, kH, Rgb(30, 36, 70), Rgb(8, 12, 30), Rgb(120, 130, 180), 0.4f, 23);
    return cv;
}

// Writes into a second canvas while reading src, so toned pixels are never read back. src must
// cover the full kW by kH area.
Canvas Sepia(Canvas src) {
    Canvas cv(kW, kH);
    cv.Paint([&](float x, float y, Col& c, float& a) {
        Col s = src.ColourAt(int(x), int(y));
        // The weights add up to 1, so a brightness from colours in 0..1 stays in 0..1 and can pick
        // a tone between the brown and the cream.
        float l = 0.3f * s.r + 0.59f * s.g + 0.11f * s.b;
        c = Mix(Rgb(60, 40, 30), Rgb(250, 230, 190), l);
        float dx = (x - 320) / 340, dy = (y - 240) / 260;
        // Edges bleach towards pale paper instead of darkening: about 44% halfway up the left
        // side, and the full 90% in the corners.
        c = Mix(c, Rgb(250, 240, 220), Clamp01(dx * dx + dy * dy - 0.4f) * 0.9f);
        a = 1;
    });
    return cv;
}

Canvas LighthouseDusk() {
    Canvas cv(kW, kH);
    float horizon = 330;
    Sky(cv, {{0, Rgb(40, 40, 100)}, {0.55f, Rgb(150, 90, 140)}, {0.9f, Rgb(250, 160, 110)}, {1, Rgb(255, 200, 140)}}, horizon);
    Clouds(cv, 40, 260, 0.58f, Rgb(255, 180, 150), Rgb(100, 70, 120), 313);
    Sea(cv, horizon, kH, Rgb(200, 120, 120), Rgb(70, 50, 90), Rgb(255, 210, 160), 1, 29);
    // A grassy hill climbing to the tower.
    std::vector<Pt> hill = {{0, 400}};
    // The two curves meet at (420, 290), near the tower's foot. The end of one must stay the start
    // of the next, or the outline breaks.
    AppendCubic(hill, {0, 400}, {200, 380}, {320, 300}, {420, 290});
    AppendCubic(hill, {420, 290}, {520, 284}, {600, 300}, {640, 310});
    hill.push_back({640, kH});
    hill.push_back({0, kH});
    cv.FillFn(Polygon(hill), [](float x, float y) {
        float n = Fbm(x / 12.f, y / 5.f, 61, 4);
        // The lighter grass colour loses weight down the slope, at half strength by y = 440.
        return Mix(Rgb(60, 70, 60), Rgb(120, 110, 80), n * (1 - (y - 290) / 300));
    });
    // Grass tufts along the ridge.
    uint32_t s = 71;
    for (int i = 0; i < 160; ++i) {
        float x = Rand01(s) * kW;
        // Approximates the ridge with two ramps joined at (420, 290) instead of evaluating the
        // curves, so a new hill shape needs new numbers here. The random offset below scatters the
        // tufts up to 60 pixels down the slope.
        float base = x < 420 ? 400 - (400 - 290) * Smooth(0, 420, x) : 290 + 20 * Smooth(420, 640, x);
        base += Rand01(s) * 60;
        float h = 6 + Rand01(s) * 14;
        cv.Fill(Capsule(x, base, x + (Rand01(s) - 0.5f) * 8, base - h, 0.8f), Rgb(50, 60, 50), 0.8f);
    }
    // Follows the tufts so that the tower hides those behind it; the door then has to come after
    // the tower.
    Lighthouse(cv, 430, 296, 230, Rgb(240, 232, 224), Rgb(190, 70, 64), Rgb(255, 240, 200), 0.4f);
    cv.Fill(RoundRect(408, 270, 422, 294, 6), Rgb(110, 80, 60));  // door
    Glow(cv, 120, horizon, 220, Rgb(255, 190, 130), 0.45f);
    return cv;
}

}  // namespace

// Draws the picture anew on each call and returns it by value. Ids without a case come out black,
// so a new scene needs a case here.
Canvas DrawBackground(int id) {
    switch (id) {
        case BgBlack: return Plain({0, 0, 0});
        case BgWhite: return Plain({1, 1, 1});
        case BgRoom: return Room();
        case BgStreetDusk: return StreetDusk();
        case BgShoreDay: return ShoreDay();
        case BgShoreNight: return ShoreNight();
        case BgSummerSky: return SummerSky();
        case BgInterlude: return Interlude();
        case BgTitle: return Title();
        // Paints the day shore again and tones it, so it costs two full pictures.
        case BgMemory: return Sepia(ShoreDay());
        case BgLighthouse: return LighthouseDusk();
        case BgExtras:
        case BgGallery:
        case BgReplay:
        case BgLoadMenu: return DrawMenuBackground(id);
        default: return Plain({0, 0, 0});
    }
}

}  // namespace gen
