// Character sprite sheets: bust-up figures built from soft shapes, one pose per sheet.
#include <algorithm>
#include <cmath>
#include <vector>

#include "demo/gen/pictures.h"

namespace gen {

namespace {

enum class Hair { LongStraight, Bob, Short };
enum class Outfit { Sailor, Dress, Shirt };
enum class Face { Normal, Smile, Sad, Surprised };

// All that tells one character from another. The pose functions take the mood separately, so one
// Look serves every sheet of a character.
struct Look {
    Hair hair;
    Outfit outfit;
    Col hairColour, hairLight, eyeColour, skin;
    uint32_t seed;
};

// The figure's own width, which puts its centre line at x 140. The coordinates below are written
// around that line, so changing this value alone would pull mirrored and hand-placed parts apart.
constexpr float kPoseW = 280;

// Lets the drawing functions work in the figure's own coordinates while the result lands ox
// further right on the canvas. It refers to the canvas without owning it, so the canvas must
// outlive it.
struct Painter {
    Canvas& cv;
    float ox;
    Sdf Off(Sdf s) const {
        // Copies of the offset and the function go into the lambda instead of `this`, so the
        // shifted shape does not depend on the Painter staying alive.
        float dx = ox;
        auto fn = s.fn;
        // The function subtracts the offset while the bounds add it: with ox 100, canvas x 240
        // asks the original shape about x 140. Both must move together, or the bounds would no
        // longer enclose the shape.
        return {[fn, dx](float x, float y) { return fn(x - dx, y); }, s.x0 + dx, s.y0, s.x1 + dx, s.y1};
    }
    void Fill(Sdf s, Col c, float a = 1, float feather = 1) { cv.Fill(Off(std::move(s)), c, a, feather); }
    void FillFn(Sdf s, std::function<Col(float, float)> f, float a = 1, float feather = 1) {
        // The colour function gets figure coordinates too, so shading measured from x 140 moves
        // with the body.
        float dx = ox;
        cv.FillFn(Off(std::move(s)), [f, dx](float x, float y) { return f(x - dx, y); }, a, feather);
    }
};

// Walks the half outline forwards, then backwards with x turned into 280 - x, which gives one
// continuous loop: a point at x 122 returns at 158. The half should run from the top centre
// outwards and down. Empty input gives an empty outline.
std::vector<Pt> Mirror(const std::vector<Pt>& half) {
    std::vector<Pt> out = half;
    for (size_t i = half.size(); i-- > 0;) out.push_back({kPoseW - half[i].x, half[i].y});
    return out;
}

void Torso(Painter& p, const Look& l) {
    // Shoulders and chest, mirrored about the centre line.
    std::vector<Pt> half;
    AppendCubic(half, {122, 236}, {110, 250}, {70, 252}, {52, 272});
    AppendCubic(half, {52, 272}, {30, 300}, {22, 380}, {16, 480});
    // Each outfit sets both colours in the switch. A new outfit needs a case here and a branch
    // below, where anything but Sailor and Dress is drawn as the shirt.
    Col base, shade;
    switch (l.outfit) {
        case Outfit::Sailor: base = Rgb(246, 246, 250); shade = Rgb(196, 200, 220); break;
        case Outfit::Dress: base = Rgb(176, 206, 226); shade = Rgb(120, 150, 180); break;
        case Outfit::Shirt: base = Rgb(70, 110, 160); shade = Rgb(44, 70, 110); break;
    }
    Sdf body = Polygon(Mirror(half));
    p.FillFn(body, [=](float x, float y) {
        // This is 0 on the centre line and 1 at x 16 and 264, where the outline is widest, so the
        // shade gathers at the arms and sides.
        float side = std::fabs(x - 140) / 124;
        return Mix(base, shade, Smooth(0.55f, 1.0f, side) * 0.8f + Smooth(300, 480, y) * 0.15f);
    });
    if (l.outfit == Outfit::Sailor) {
        // Square sailor collar with a white stripe and a red scarf.
        std::vector<Pt> collar;
        AppendCubic(collar, {122, 236}, {104, 252}, {70, 256}, {54, 274});
        collar.push_back({64, 330});
        collar.push_back({140, 360});
        collar.push_back({216, 330});
        collar.push_back({226, 274});
        AppendCubic(collar, {226, 274}, {210, 256}, {176, 252}, {158, 236});
        Col navy = Rgb(40, 52, 96);
        // Later fills cover earlier ones: the stripe lies on the collar, the white front covers
        // the middle of both, and the scarf comes last with its knot above the tails.
        p.Fill(Polygon(collar), navy);
        p.Fill(Polyline({{70, 282}, {76, 324}, {140, 350}, {204, 324}, {210, 282}}, 2), Rgb(240, 240, 245));
        p.Fill(Polygon({{122, 236}, {158, 236}, {140, 330}}), Rgb(246, 246, 250));
        p.Fill(Polygon({{118, 318}, {162, 318}, {150, 336}, {130, 336}}), Rgb(206, 50, 60));
        p.Fill(Polygon({{130, 334}, {150, 334}, {160, 400}, {140, 388}, {120, 400}}), Rgb(186, 40, 52));
    } else if (l.outfit == Outfit::Dress) {
        // Cardigan over a white dress.
        p.Fill(Polygon({{120, 240}, {160, 240}, {176, 480}, {104, 480}}), Rgb(250, 250, 246));
        p.Fill(Polyline({{120, 240}, {140, 300}, {160, 240}}, 1.5f), Rgb(200, 200, 196));
        p.Fill(Polyline({{104, 300}, {104, 480}}, 1.2f), Rgb(120, 150, 180), 0.8f);
        p.Fill(Polyline({{176, 300}, {176, 480}}, 1.2f), Rgb(120, 150, 180), 0.8f);
        // The buttons sit at y 330, 370, 410 and 450, just left of the cardigan edge at x 104.
        for (int i = 0; i < 4; ++i) p.Fill(Circle(100, 330 + 40.f * i, 3), Rgb(240, 236, 220));
    } else {
        // Open shirt over a T-shirt.
        p.Fill(Polygon({{118, 240}, {162, 240}, {190, 480}, {90, 480}}), Rgb(236, 234, 226));
        p.Fill(Polygon({{118, 238}, {140, 262}, {162, 238}}), l.skin);
        // The two lapels are mirrored by hand: matching x values add up to 280, as 112 and 168 do.
        // A change to one needs the same change in the other.
        p.Fill(Polygon({{112, 238}, {132, 300}, {96, 340}, {76, 262}}), Rgb(90, 130, 180));
        p.Fill(Polygon({{168, 238}, {148, 300}, {184, 340}, {204, 262}}), Rgb(90, 130, 180));
    }
}

void NeckAndFace(Painter& p, const Look& l) {
    Col skinShade = Mix(l.skin, Rgb(200, 130, 120), 0.35f);
    p.Fill(RoundRect(124, 190, 156, 246, 10), l.skin);
    // Painted after the neck and before the face: the ellipse is centred on the chin at y 214, so
    // the face then hides its upper part and the shadow stays on the neck.
    p.Fill(Ellipse(140, 214, 18, 14), skinShade, 0.55f, 6);  // shadow under the chin
    std::vector<Pt> face;
    // Four curves, each starting where the last one ended, run from the left cheek over the
    // forehead and chin back to (84, 140).
    AppendCubic(face, {84, 140}, {84, 100}, {110, 86}, {140, 86});
    AppendCubic(face, {140, 86}, {170, 86}, {196, 100}, {196, 140});
    AppendCubic(face, {196, 140}, {196, 176}, {170, 206}, {140, 214});
    AppendCubic(face, {140, 214}, {110, 206}, {84, 176}, {84, 140});
    p.FillFn(Polygon(face), [=](float x, float y) {
        float edge = std::fabs(x - 140) / 56;
        return Mix(l.skin, skinShade, Smooth(0.7f, 1.05f, edge) * 0.35f + Smooth(90, 120, y) * 0 );
    });
}

// Builds the left half of the hair behind the head from the crown down and mirrors it. The body
// and face are painted over it later, so just the parts outside them stay visible.
void HairBack(Painter& p, const Look& l) {
    std::vector<Pt> pts;
    switch (l.hair) {
        case Hair::LongStraight:
            AppendCubic(pts, {140, 56}, {70, 56}, {64, 130}, {62, 200});
            AppendCubic(pts, {62, 200}, {58, 300}, {50, 380}, {56, 470});
            pts.push_back({100, 470});
            // The outline comes back up on the inside to (108, 240), and its mirror image goes on
            // from x 172. Below y 240 the hair is thus split into two falls with a gap between
            // them.
            AppendCubic(pts, {100, 470}, {96, 380}, {100, 300}, {108, 240});
            break;
        case Hair::Bob:
            AppendCubic(pts, {140, 58}, {72, 58}, {64, 130}, {66, 200});
            AppendCubic(pts, {66, 200}, {66, 240}, {72, 270}, {88, 280});
            AppendQuad(pts, {88, 280}, {100, 262}, {112, 250});
            break;
        case Hair::Short:
            AppendCubic(pts, {140, 64}, {80, 62}, {74, 120}, {80, 170});
            AppendQuad(pts, {80, 170}, {90, 180}, {100, 172});
            break;
    }
    auto shape = Polygon(Mirror(pts));
    Col dark = Scale(l.hairColour, 0.7f);
    p.FillFn(shape, [=](float x, float y) {
        return Mix(l.hairColour, dark, Smooth(100, 400, y) * 0.6f + Smooth(40, 110, std::fabs(x - 140)) * 0.2f);
    });
}

void HairFront(Painter& p, const Look& l) {
    // Each call starts again from the look's seed, so the fringe is the same in all poses of a
    // character and does not jump when the face changes or blinks.
    uint32_t s = l.seed;
    // The crown, then strands of fringe with their tips over the forehead.
    std::vector<Pt> pts;
    float spread = l.hair == Hair::Short ? 60 : 64;
    AppendCubic(pts, {140 - spread, 168}, {140 - spread - 6, 90}, {104, 52}, {140, 52});
    AppendCubic(pts, {140, 52}, {176, 52}, {140 + spread + 6, 90}, {140 + spread, 168});
    int strands = l.hair == Hair::Short ? 7 : 9;
    // The crown ends on the right, so the fringe runs from right to left to carry the outline on:
    // from x 202 to x 78 when spread is 64.
    float x0 = 140 + spread - 2, x1 = 140 - spread + 2;
    // Odd points are strand tips and even ones the gaps between them. Nine strands give 19 points,
    // so the fringe starts and ends on a gap.
    for (int i = 0; i <= strands * 2; ++i) {
        float t = float(i) / (strands * 2);
        float x = x0 + (x1 - x0) * t;
        float side = std::fabs(x - 140) / spread;
        bool tip = i % 2 == 1;
        float y;
        // Tips hang lower towards the sides. Before the random part, a tip on the centre line is
        // at y 124, while one with side 0.9 is at about 168, since the extra 26 applies beyond
        // 0.8.
        if (tip) y = 124 + 22 * side * side + Rand01(s) * 10 + (side > 0.8f ? 26 : 0);
        else y = 100 + 30 * side * side + Rand01(s) * 6;
        if (l.hair == Hair::Short && tip) y -= 8;
        pts.push_back({x + (tip ? (Rand01(s) - 0.5f) * 6 : 0), y});
    }
    Col dark = Scale(l.hairColour, 0.75f);
    p.FillFn(Polygon(pts), [=](float x, float y) {
        return Mix(l.hairColour, dark, Smooth(60, 150, y) * 0.5f);
    });
    if (l.hair == Hair::Short) {
        // A few tufts sticking up.
        for (int i = 0; i < 4; ++i) {
            float bx = 104 + 22.f * i;
            // The base of each tuft lies at y 60 to 62, inside the crown, so that it joins the
            // hair without a seam; the tip rises above the crown.
            p.Fill(Polygon({{bx, 62}, {bx + 20, 60}, {bx + 6 + Rand01(s) * 8, 40 + Rand01(s) * 8}}), l.hairColour);
        }
    }
    // Highlight ring.
    std::vector<Pt> ring;
    AppendQuad(ring, {92, 92}, {140, 68}, {188, 92});
    p.Fill(Polyline(ring, 4), l.hairLight, 0.45f, 3);
    // Side locks framing the face.
    if (l.hair != Hair::Short) {
        for (int side = 0; side < 2; ++side) {
            // dir points towards the middle of the face, so one set of offsets draws both locks: x
            // 76 to 94 on the left and 186 to 204 on the right.
            float sx = side == 0 ? 84 : 196, dir = side == 0 ? 1 : -1;
            // The y of the lock's tip, not a length: the long hair ends at 270 and the bob at 232.
            float len = l.hair == Hair::LongStraight ? 270 : 232;
            p.Fill(Polygon({{sx - dir * 8, 110}, {sx + dir * 10, 118}, {sx + dir * 6, len - 30}, {sx + dir * 2, len}, {sx - dir * 8, len - 40}}),
                   l.hairColour);
        }
    }
    if (l.hair == Hair::Bob) {
        // A hair clip shaped like a small star of the sea.
        p.Fill(Circle(186, 104, 6), Rgb(250, 200, 90));
        p.Fill(Circle(186, 104, 2.5f), Rgb(255, 240, 200));
    }
}

// `lid` 0 open ... 1 shut: the upper lid comes down over the eye (a blink).
void FaceFeatures(Painter& p, const Look& l, Face f, float lid = 0) {
    Col line = Mix(l.hairColour, Rgb(40, 20, 20), 0.5f);
    float eyeY = 152;
    for (int side = 0; side < 2; ++side) {
        float ex = side == 0 ? 116 : 164;
        // Points outwards, away from the nose, so that inner and outer ends can be told apart on
        // both eyes.
        float dir = side == 0 ? -1 : 1;
        // Eyebrows move with the mood: the inner end rises when sad, both rise in surprise.
        float browY = f == Face::Surprised ? 121 : 128;
        // Offsets in y, which grows downwards. A sad brow goes from 131 at the outer end to 122 at
        // the inner one; a normal brow goes from 130 to 128.
        float inner = f == Face::Sad ? -6 : 0, outer = f == Face::Sad ? 3 : 2;
        float ix = ex - dir * 12, oxx = ex + dir * 12;
        std::vector<Pt> brow;
        AppendQuad(brow, {oxx, browY + outer}, {ex, browY - 4}, {ix, browY + inner});
        p.Fill(Polyline(brow, 1.4f), line, 0.9f);
        if (f == Face::Smile) {
            // Closed, happy eyes.
            std::vector<Pt> arc;
            AppendQuad(arc, {ex - 12, eyeY + 4}, {ex, eyeY - 8}, {ex + 12, eyeY + 4});
            p.Fill(Polyline(arc, 2.2f), line);
            // The arc replaces the whole eye, so lid has no effect on a smiling face.
            continue;
        }
        float ry = f == Face::Surprised ? 17 : 15;
        p.Fill(Ellipse(ex, eyeY, 12, ry), Rgb(255, 255, 255));
        Col iris = l.eyeColour;
        p.FillFn(Ellipse(ex + dir * 1, eyeY + 2, 9, ry - 3), [=](float, float y) {
            return Mix(Scale(iris, 0.55f), Mix(iris, Rgb(255, 255, 255), 0.25f), Smooth(eyeY - 10, eyeY + 12, y));
        });
        p.Fill(Ellipse(ex + dir * 1, eyeY + 3, 4, 6), Scale(iris, 0.3f));
        // The highlights are not multiplied by dir: both eyes carry them at the same offsets, as
        // light from one direction would.
        p.Fill(Circle(ex - 3, eyeY - 4, 3), Rgb(255, 255, 255));
        p.Fill(Circle(ex + 3, eyeY + 6, 1.5f), Rgb(255, 255, 255), 0.8f);
        // Upper lashes: the line that gives the eye its shape.
        std::vector<Pt> lash;
        float sadDrop = f == Face::Sad ? 4 : 0;
        if (lid > 0) {
            // Skin above the lid's edge, the lashes on that edge; shut, the edge curves down.
            const float edge = eyeY - ry + 2 * ry * lid * 0.9f;
            // The ellipse is 1.5 larger than the eye, so no white rim shows around the lid, and
            // the intersection keeps the skin above the edge.
            p.Fill(Intersect(Ellipse(ex, eyeY, 13.5f, ry + 1.5f), RoundRect(ex - 16, eyeY - ry - 6, ex + 16, edge, 0.5f)), l.skin);
            AppendQuad(lash, {ex - 14, edge - 6 + 6 * lid}, {ex, edge - 4 + 8 * lid}, {ex + 14, edge - 6 + 6 * lid});
            p.Fill(Polyline(lash, 2.4f), line);
        } else {
            // The droop goes to the outer corner: the left end for the left eye and the right end
            // for the right one.
            AppendQuad(lash, {ex - 14, eyeY - ry + 6 + (dir < 0 ? sadDrop : 0)}, {ex, eyeY - ry - 4},
                       {ex + 14, eyeY - ry + 6 + (dir > 0 ? sadDrop : 0)});
            p.Fill(Polyline(lash, 2.4f), line);
        }
        p.Fill(Polyline({{ex - 6, eyeY + ry - 1}, {ex + 6, eyeY + ry - 1}}, 0.7f), line, 0.5f);
    }
    p.Fill(Polyline({{141, 174}, {139, 180}}, 0.8f), Mix(l.skin, Rgb(150, 90, 80), 0.6f), 0.7f);
    Col mouth = Rgb(170, 70, 70);
    switch (f) {
        case Face::Normal: {
            std::vector<Pt> m;
            // With y growing downwards, a middle point below the ends (197 against 194) lifts the
            // corners of the mouth. The sad mouth has it above them (193 against 198), which turns
            // the corners down.
            AppendQuad(m, {132, 194}, {140, 197}, {148, 194});
            p.Fill(Polyline(m, 1.2f), mouth);
            break;
        }
        case Face::Smile: {
            std::vector<Pt> m;
            AppendQuad(m, {128, 190}, {140, 206}, {152, 190});
            m.push_back({128, 190});
            p.Fill(Polygon(m), Rgb(200, 90, 90));
            p.Fill(Ellipse(112, 180, 11, 6), Rgb(255, 130, 140), 0.35f, 4);
            p.Fill(Ellipse(168, 180, 11, 6), Rgb(255, 130, 140), 0.35f, 4);
            break;
        }
        case Face::Sad: {
            std::vector<Pt> m;
            AppendQuad(m, {133, 198}, {140, 193}, {147, 198});
            p.Fill(Polyline(m, 1.2f), mouth);
            break;
        }
        case Face::Surprised:
            p.Fill(Ellipse(140, 197, 5, 7), Rgb(150, 60, 64));
            break;
    }
}

// The order of these calls is the layering. Back hair goes behind the body, and the fringe comes
// last because its tips, from about y 124, hang over the brows at 128.
void Figure(Canvas& cv, float ox, const Look& l, Face f, float lid = 0) {
    Painter p{cv, ox};
    HairBack(p, l);
    Torso(p, l);
    NeckAndFace(p, l);
    FaceFeatures(p, l, f, lid);
    HairFront(p, l);
}

// The values go by position in Look. The four colours are hair, highlight, eyes and skin; swapping
// two of them would still compile.
const Look kShiori{Hair::Bob, Outfit::Sailor, Rgb(122, 76, 50), Rgb(230, 180, 140), Rgb(150, 90, 50), Rgb(252, 228, 212), 3};
const Look kToko{Hair::LongStraight, Outfit::Dress, Rgb(38, 36, 52), Rgb(150, 150, 200), Rgb(70, 80, 140), Rgb(250, 234, 224), 5};
const Look kSaku{Hair::Short, Outfit::Shirt, Rgb(60, 46, 40), Rgb(160, 130, 110), Rgb(90, 70, 50), Rgb(240, 212, 190), 9};

Canvas Pose(const Look& l, Face f, float lid = 0) {
    Canvas cv(kW, kH);
    Figure(cv, 0, l, f, lid);
    return cv;
}

// The light of the lamp. The mask animation replaces the coverage frame by frame, so the colour
// must be there everywhere: the faintest coverage keeps it through the un-premultiplied file.
Canvas BeamCover() {
    // The beam's first frame is read as a grey mask: its red channel becomes the coverage, while
    // the colour is the same everywhere.
    const Canvas beam = DrawBeamFrame(0);
    const Col light = Rgb(255, 240, 196);
    Canvas cv(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) cv.Set(x, y, light, std::max(beam.ColourAt(x, y).r, 1e-4f));
    return cv;
}

Face FaceOf(int offset) {
    // The order is part of the sheet numbering: a character's first id plus 2 is the sad pose. The
    // mask below keeps the index within the four entries.
    static const Face faces[4] = {Face::Normal, Face::Smile, Face::Sad, Face::Surprised};
    return faces[offset & 3];
}

Canvas Vignette() {
    // A warm, soft-edged frame that leaves the middle of the picture clear.
    Canvas cv(kW, kH);
    cv.Paint([](float x, float y, Col& c, float& a) {
        float dx = (x - 320) / 320, dy = (y - 240) / 240;
        // The distance is scaled by half of a 640x480 picture: 0 in the middle, 1 halfway along
        // each edge and about 1.41 in the corners. The frame therefore follows the picture's
        // proportions and is strongest in the corners.
        float r = std::sqrt(dx * dx + dy * dy);
        c = Mix(Rgb(250, 236, 210), Rgb(200, 160, 120), Clamp01(r - 0.6f));
        a = Smooth(0.55f, 1.15f, r) * 0.92f;
    });
    return cv;
}

}  // namespace

// Maps a sheet number to its drawing and returns a new canvas each time. Each character owns four
// numbers in a row, one per mood, and the two blink sheets reuse the normal face with the lid half
// or fully down.
Canvas DrawSprite(int id) {
    if (id == SpUiAtlas) return DrawUiAtlas();
    if (id >= SpShiori && id < SpShiori + 4) return Pose(kShiori, FaceOf(id - SpShiori));
    if (id >= SpToko && id < SpToko + 4) return Pose(kToko, FaceOf(id - SpToko));
    if (id >= SpSaku && id < SpSaku + 4) return Pose(kSaku, FaceOf(id - SpSaku));
    if (id == SpShioriBlinkHalf) return Pose(kShiori, Face::Normal, 0.5f);
    if (id == SpShioriBlinkShut) return Pose(kShiori, Face::Normal, 1.0f);
    if (id == SpVignette) return Vignette();
    if (id == SpBeamCover) return BeamCover();
    if (id == SpOptionBackground) return DrawOptionBackground();
    if (id == SpOptionParts) return DrawOptionParts();
    if (id == SpTheaterSheet) return DrawTheaterSheet();
    // A number matched by nothing above gives an untouched canvas instead of an error; the black
    // sheet differs just in being cleared to opaque black.
    Canvas cv(kW, kH);
    if (id == SpBlackSheet) cv.Clear({0, 0, 0}, 1);
    return cv;
}

}  // namespace gen
