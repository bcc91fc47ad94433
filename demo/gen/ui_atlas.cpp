// The user-interface atlas. Every rectangle sits where the runtime reads it:
//   name plates        (120 * (n % 4), 30 * (n / 4)), 120x30, n < 20
//   load-slot bar      (400, 0) 240x21, label colour on row 21 from x 400
//   title menu labels  (480, 30 + 30 i) 160x30, highlighted at (320, 200 + 30 i); the film room
//                      and settings labels at (320, 350) and (480, 350), lit at (320, 90), (320, 120)
//   menu parts         (0, 90) label glow and (160, 90) locked veil, 160x30; gallery caption
//                      strips (0, 151) and (192, 151) 96x14; gallery cover (488, 152) 96x72
//                      and hover frame (488, 228) 96x88 (demo/gen/menus.cpp)
//   button strip       (0, 166) 112x24: next scene, skip, voice, hide at 28-pixel pitch;
//                      hover looks at x 112, 136, 160, 184; voice-on look at 208;
//                      the strip during choices at x 240
//   image button       (0, 200) and hovered (0, 230), 120x30
//   digits             (0, 270) 16x24 each
//   choice highlight   (0, 320) 640x24
//   click-wait frames  (24 f, 350), f = 0..3; time-limit frames (96 + 24 f, 350), f = 0..8
//   message window     the bottom 100 rows; its last rows are transparent but carry the text
//                      shadow colour, which the runtime reads from (608.., 479)
#include <cmath>
#include <string>
#include <vector>

#include "demo/gen/pictures.h"
#include "demo/gen/text_draw.h"

namespace gen {

namespace {

const Col kShadow = Rgb(12, 14, 34);
const Col kInk = Rgb(250, 248, 240);
const Col kGold = Rgb(255, 214, 140);

struct PlateSpec {
    int index;
    const char* name;
    Col tint;
};

const PlateSpec kPlates[] = {
    {1, "汐里", Rgb(226, 120, 110)},
    {2, "灯子", Rgb(110, 120, 200)},
    {4, "朔", Rgb(90, 150, 120)},
    {5, "澄江", Rgb(170, 130, 90)},
    {6, "湊", Rgb(90, 120, 160)},
    {8, "？？？", Rgb(120, 110, 140)},
};

void Plate(Canvas& cv, int n, const char* name, Col tint) {
    float x = float(120 * (n % 4)), y = float(30 * (n / 4));
    cv.FillFn(RoundRect(x + 2, y + 2, x + 118, y + 28, 8), [&](float, float py) {
        return Mix(Mix(tint, kInk, 0.15f), Scale(tint, 0.55f), (py - y) / 30);
    }, 0.92f);
    cv.Fill(Subtract(RoundRect(x + 2, y + 2, x + 118, y + 28, 8), RoundRect(x + 3.5f, y + 3.5f, x + 116.5f, y + 26.5f, 7)),
            kInk, 0.7f);
    TextStyle st{17, kInk, 1, 1.5f, Scale(tint, 0.3f), 0.8f, 2};
    DrawTextCentred(cv, name, x + 60, y + 15, st);
}

// One 24x24 round button with its symbol; `look` 0 normal, 1 hover, 2 lit, 3 dimmed.
void Button(Canvas& cv, float x, float y, int symbol, int look) {
    float cx = x + 12, cy = y + 12;
    Col face = look == 1 ? Rgb(90, 110, 170) : (look == 2 ? Rgb(150, 110, 60) : Rgb(30, 40, 80));
    float alpha = look == 3 ? 0.45f : 0.85f;
    cv.Fill(Circle(cx, cy, 11), face, alpha);
    cv.Fill(Subtract(Circle(cx, cy, 11), Circle(cx, cy, 9.8f)), look == 1 || look == 2 ? kGold : Rgb(190, 200, 230),
            look == 3 ? 0.35f : 0.9f);
    Col ink = look == 3 ? Rgb(140, 146, 170) : (look == 2 ? Rgb(255, 236, 190) : kInk);
    switch (symbol) {
        case 0:  // next scene: two triangles and a bar
            cv.Fill(Polygon({{cx - 6, cy - 5}, {cx - 1, cy}, {cx - 6, cy + 5}}), ink);
            cv.Fill(Polygon({{cx - 1, cy - 5}, {cx + 4, cy}, {cx - 1, cy + 5}}), ink);
            cv.Fill(RoundRect(cx + 4.5f, cy - 5, cx + 6.5f, cy + 5, 0.5f), ink);
            break;
        case 1:  // skip: two triangles
            cv.Fill(Polygon({{cx - 6, cy - 5}, {cx, cy}, {cx - 6, cy + 5}}), ink);
            cv.Fill(Polygon({{cx, cy - 5}, {cx + 6, cy}, {cx, cy + 5}}), ink);
            break;
        case 2:  // voice: a speaker with two waves
            cv.Fill(Polygon({{cx - 7, cy - 2.5f}, {cx - 4, cy - 2.5f}, {cx, cy - 6}, {cx, cy + 6}, {cx - 4, cy + 2.5f}, {cx - 7, cy + 2.5f}}), ink);
            for (int k = 0; k < 2; ++k) {
                std::vector<Pt> arc;
                float r = 3.5f + 3 * k;
                AppendQuad(arc, {cx + 1 + r * 0.5f, cy - r}, {cx + 1 + r * 1.3f, cy}, {cx + 1 + r * 0.5f, cy + r});
                cv.Fill(Polyline(arc, 0.9f), ink);
            }
            break;
        case 3:  // hide: a closed eye
        {
            std::vector<Pt> lid;
            AppendQuad(lid, {cx - 7, cy - 1}, {cx, cy + 6}, {cx + 7, cy - 1});
            cv.Fill(Polyline(lid, 1.1f), ink);
            for (int k = -1; k <= 1; ++k) cv.Fill(Capsule(cx + k * 4.f, cy + 3, cx + k * 5.5f, cy + 6, 0.8f), ink);
            break;
        }
    }
}

void ButtonStrips(Canvas& cv) {
    const float y = 166;
    for (int b = 0; b < 4; ++b) Button(cv, 28.f * b, y, b, 0);        // the strip
    for (int b = 0; b < 4; ++b) Button(cv, 112 + 24.f * b, y, b, 1);  // hover looks
    Button(cv, 208, y, 2, 2);                                          // the message has a voice
    for (int b = 0; b < 4; ++b) Button(cv, 240 + 28.f * b, y, b, b == 1 ? 0 : 3);  // during choices
}

void ImageButton(Canvas& cv) {
    for (int k = 0; k < 2; ++k) {
        float y = 200 + 30.f * k;
        cv.Fill(RoundRect(2, y + 2, 118, y + 28, 8), k ? Rgb(90, 110, 170) : Rgb(30, 40, 80), 0.85f);
        cv.Fill(Subtract(RoundRect(2, y + 2, 118, y + 28, 8), RoundRect(3.5f, y + 3.5f, 116.5f, y + 26.5f, 7)),
                k ? kGold : Rgb(190, 200, 230), 0.9f);
        TextStyle st{15, kInk, 1, 1, kShadow, 0.6f, 1};
        DrawTextCentred(cv, "写真をめくる", 60, y + 15, st);
    }
}

void TitleLabels(Canvas& cv) {
    const char* labels[] = {"はじめから", "つづきから", "おまけ", "おわる", "映写室", "設定"};
    // The two later labels found room elsewhere: at (320 + 160 j, 350), lit at (320, 90 + 30 j).
    for (int i = 0; i < 6; ++i) {
        TextStyle st{20, kInk, 1, 2, Rgb(40, 20, 50), 0.6f, 4};
        const float lx = i < 4 ? 480 : 320 + 160.f * (i - 4), ly = i < 4 ? 30 + 30.f * i : 350;
        DrawTextCentred(cv, labels[i], lx + 80, ly + 15, st);
        float y = i < 4 ? 200 + 30.f * i : 90 + 30.f * (i - 4);
        cv.FillFn(RoundRect(322, y + 3, 478, y + 27, 12), [&](float x, float) {
            float t = std::fabs(x - 400) / 78;
            return Mix(Rgb(255, 200, 140), Rgb(200, 110, 120), t);
        }, 0.55f, 3);
        TextStyle hl{20, Rgb(255, 250, 230), 1, 2, Rgb(120, 50, 40), 0.7f, 4};
        DrawTextCentred(cv, labels[i], 400, y + 15, hl);
    }
}

void LoadSlotBar(Canvas& cv) {
    cv.FillFn(RoundRect(400, 0, 640, 21, 6), [](float x, float) {
        return Mix(Rgb(255, 210, 150), Rgb(200, 120, 130), (x - 400) / 240);
    }, 0.6f, 2);
    for (int x = 400; x < 640; ++x) cv.Set(x, 21, kInk, 1);
}

void Digits(Canvas& cv) {
    for (int d = 0; d < 10; ++d) {
        TextStyle st{20, kInk, 1, 1.5f, kShadow, 0.7f, 0};
        DrawTextCentred(cv, std::to_string(d), 16.f * d + 8, 282, st);
    }
}

void ChoiceHighlight(Canvas& cv) {
    cv.Paint([](float x, float y, Col& c, float& a) {
        float v = (y - 320) / 24;
        float across = Smooth(40, 120, x) * Smooth(620, 540, x);
        c = Mix(Rgb(255, 220, 160), Rgb(255, 170, 120), v);
        a = across * (0.35f + 0.2f * std::sin(v * 3.14159f));
    }, {0, 320, 640, 344});
    cv.Paint([](float x, float y, Col& c, float& a) {
        c = kGold;
        a = Smooth(40, 120, x) * Smooth(620, 540, x) * 0.8f;
    }, {0, 343, 640, 344});
}

void ClickWaitFrames(Canvas& cv) {
    const float bob[4] = {0, 1.5f, 3, 1.5f};
    for (int f = 0; f < 4; ++f) {
        float cx = 24.f * f + 12, cy = 350 + 10 + bob[f];
        cv.Fill(Circle(cx, cy, 8), kGold, 0.25f, 4);
        cv.Fill(Polygon({{cx - 6, cy - 4}, {cx + 6, cy - 4}, {cx, cy + 5}}), kInk);
        cv.Fill(Polyline({{cx - 6, cy - 4}, {cx + 6, cy - 4}, {cx, cy + 5}, {cx - 6, cy - 4}}, 0.6f), kGold, 0.9f);
    }
}

// A candle flame that flickers for four frames, then gutters out into smoke.
void TimeLimitFrames(Canvas& cv) {
    for (int f = 0; f < 9; ++f) {
        float cx = 96 + 24.f * f + 12, base = 350 + 21;
        float life = f < 4 ? 1 : 1 - (f - 3) / 5.f;
        float sway = f < 4 ? std::sin(f * 1.7f) * 1.5f : 0;
        cv.Fill(RoundRect(cx - 2.5f, base - 5, cx + 2.5f, base + 2, 1), Rgb(240, 236, 220));
        if (life > 0.05f) {
            float h = 13 * life + (f % 2) * 1.5f;
            std::vector<Pt> flame;
            AppendQuad(flame, {cx - 4 * life, base - 6}, {cx - 5 * life, base - 6 - h * 0.6f}, {cx + sway, base - 6 - h});
            AppendQuad(flame, {cx + sway, base - 6 - h}, {cx + 5 * life, base - 6 - h * 0.6f}, {cx + 4 * life, base - 6});
            cv.Fill(Circle(cx, base - 6 - h * 0.4f, 9 * life + 1), Rgb(255, 190, 110), 0.3f * life, 5);
            cv.FillFn(Polygon(flame), [&](float, float y) {
                return Mix(Rgb(255, 250, 210), Rgb(255, 140, 60), Clamp01((base - 6 - y) / (h + 1)));
            });
        } else {
            cv.Fill(Circle(cx + 1, base - 12, 3), Rgb(200, 200, 210), 0.5f, 3);
            cv.Fill(Circle(cx - 1, base - 18, 2.5f), Rgb(200, 200, 210), 0.3f, 3);
        }
        cv.Fill(Capsule(cx, base - 6, cx, base - 4, 0.6f), Rgb(60, 50, 40));
    }
}

void MessageWindow(Canvas& cv) {
    const float top = 380;
    // The last four rows stay clear; they carry only the shadow colour.
    for (int y = 476; y < 480; ++y)
        for (int x = 0; x < 640; ++x) cv.Set(x, y, kShadow, 1e-4f);
    Sdf panel = RoundRect(6, top + 4, 634, top + 95, 10);
    cv.FillFn(panel, [&](float x, float y) {
        float t = (y - top) / 100;
        Col c = Mix(Rgb(34, 46, 92), Rgb(14, 20, 50), t);
        float wave = std::sin(x / 38.f + 2 * std::sin(x / 91.f)) * 4 + top + 80;
        c = Mix(c, Rgb(60, 90, 150), Smooth(3, 0, std::fabs(y - wave)) * 0.35f);
        return c;
    }, 0.8f);
    cv.Fill(Subtract(panel, RoundRect(7.5f, top + 5.5f, 632.5f, top + 93.5f, 9)), Rgb(200, 214, 250), 0.65f);
    cv.Fill(Polyline({{24, top + 7.5f}, {616, top + 7.5f}}, 0.5f), Rgb(255, 230, 190), 0.35f);
    // A small lighthouse mark in the lower right corner of the window.
    cv.Fill(Polygon({{618, top + 88}, {626, top + 88}, {624, top + 72}, {620, top + 72}}), Rgb(200, 214, 250), 0.35f);
    cv.Fill(Circle(622, top + 69, 2.5f), kGold, 0.5f);
}

}  // namespace

std::string PlateNamesText() {
    std::string text = "# Speaker names by name-plate number, for the text hook (advplayer --texthook)\n";
    for (const auto& p : kPlates) text += std::to_string(p.index) + " " + p.name + "\n";
    return text;
}

Canvas DrawUiAtlas() {
    Canvas cv(kW, kH);
    for (const auto& p : kPlates) Plate(cv, p.index, p.name, p.tint);
    LoadSlotBar(cv);
    TitleLabels(cv);
    ButtonStrips(cv);
    ImageButton(cv);
    Digits(cv);
    ChoiceHighlight(cv);
    ClickWaitFrames(cv);
    TimeLimitFrames(cv);
    MessageWindow(cv);
    DrawMenuParts(cv);
    return cv;
}

}  // namespace gen
