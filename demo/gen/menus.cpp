// The menu screens' pictures: the extras, gallery, scene-replay and load-menu backgrounds, the
// gallery's previews, and the menu parts of the UI atlas. Positions match demo/script/menu.
#include <cmath>
#include <string>
#include <vector>

#include "demo/gen/pictures.h"
#include "demo/gen/text_draw.h"

namespace gen {

namespace {

const Col kInk = Rgb(250, 248, 240);
const Col kGold = Rgb(255, 214, 140);
const Col kNight = Rgb(14, 20, 50);
// The small notes under a menu board's items.
const TextStyle kNote{15, Rgb(200, 206, 230), 0.9f, 1, kNight, 0.6f, 1};

// A quiet night-blue board behind every menu, with a faint lighthouse beam.
Canvas Board(const char* heading) {
    Canvas cv(kW, kH);
    cv.Paint([](float x, float y, Col& c, float& a) {
        c = Mix(Rgb(22, 30, 70), kNight, y / kH);
        float beam = std::exp(-std::pow((y - 120 - (x - 640) * 0.25f) / 60.f, 2.f)) * Smooth(0, 640, x);
        c = Mix(c, Rgb(70, 80, 130), beam * 0.35f);
        a = 1;
    });
    uint32_t s = 77;
    for (int i = 0; i < 90; ++i) {
        float x = Rand01(s) * kW, y = Rand01(s) * kH;
        cv.Fill(Circle(x, y, 0.6f + Rand01(s)), Rgb(200, 210, 255), 0.2f + 0.4f * Rand01(s), 1.2f);
    }
    TextStyle st{28, kInk, 1, 2, Rgb(20, 10, 40), 0.7f, 6};
    DrawText(cv, heading, 36, 40, st);
    cv.Fill(Polyline({{36, 50}, {300, 50}}, 0.6f), kGold, 0.6f);
    return cv;
}

// A menu label as the backgrounds show it; the atlas lays the hover glow over it.
void Label(Canvas& cv, const char* text, float x, float y) {
    cv.Fill(RoundRect(x + 2, y + 3, x + 158, y + 27, 12), Rgb(40, 50, 100), 0.55f);
    TextStyle st{20, kInk, 1, 2, Rgb(20, 10, 40), 0.6f, 2};
    DrawTextCentred(cv, text, x + 80, y + 15, st);
}

// Box-filtered copy of a picture at `scale` of its size.
void Shrunk(Canvas& to, const Canvas& from, int dx, int dy, int w, int h) {
    const float fx = float(from.Width()) / w, fy = float(from.Height()) / h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Col sum{};
            int n = 0;
            for (int v = int(y * fy); v < int((y + 1) * fy); ++v)
                for (int u = int(x * fx); u < int((x + 1) * fx); ++u, ++n) sum = Add(sum, from.ColourAt(u, v));
            to.Set(dx + x, dy + y, Scale(sum, 1.f / float(n ? n : 1)), 1);
        }
    }
}

Canvas Extras() {
    Canvas cv = Board("おまけ");
    Label(cv, "ギャラリー", 240, 200);
    Label(cv, "シーン回想", 240, 250);
    Label(cv, "もどる", 240, 330);
    DrawTextCentred(cv, "物語を読みすすめると開きます", 320, 420, kNote);
    return cv;
}

Canvas Gallery() {
    Canvas cv = Board("ギャラリー");
    for (int k = 0; k < kGalleryCount; ++k) {
        const int x = GalleryCellX(k), y = GalleryCellY(k);
        cv.Fill(RoundRect(x - 4, y - 4, x + 100, y + 92, 5), Rgb(8, 10, 30), 0.7f);
        Shrunk(cv, DrawBackground(kGalleryPictures[k]), x, y, 96, 72);
    }
    // The preview appears in the lower right quarter.
    cv.Fill(Subtract(RoundRect(318, 238, 642, 482, 4), RoundRect(320, 240, 640, 480, 3)), kGold, 0.5f);
    DrawText(cv, "見た景色は絵をえらぶと大きく見られます", 330, 120, kNote);
    DrawText(cv, "右下に小さく映ります", 330, 146, kNote);
    Label(cv, "もどる", 400, 190);
    return cv;
}

Canvas Replay() {
    Canvas cv = Board("シーン回想");
    Label(cv, "第一話　帰郷", 240, 180);
    Label(cv, "第二話　浜辺", 240, 230);
    Label(cv, "もどる", 240, 330);
    DrawTextCentred(cv, "回想中はメニューの「回想選択へ戻る」でここへ", 320, 420, kNote);
    return cv;
}

Canvas LoadMenu() {
    Canvas cv = Board("つづきから");
    // The slots begin below the heading's rule, as the other boards' items do.
    for (int i = 0; i < 14; ++i) {
        const float y = 64 + 24.f * i;
        cv.Fill(RoundRect(20, y, 260, y + 21, 5), Rgb(30, 40, 90), 0.6f);
        TextStyle st{13, Rgb(200, 206, 230), 1, 1, kNight, 0.6f, 0};
        DrawText(cv, std::to_string(i + 1), 4, y + 16, st);
    }
    cv.Fill(RoundRect(426, 116, 594, 244, 4), Rgb(8, 10, 30), 0.8f);
    Label(cv, "もどる", 440, 420);
    return cv;
}

}  // namespace

const int kGalleryPictures[kGalleryCount] = {BgRoom,   BgStreetDusk, BgShoreDay,   BgShoreNight,
                                             BgSummerSky, BgMemory,  BgLighthouse, BgTitle};

int GalleryCellX(int k) { return 40 + 136 * (k % 2); }
int GalleryCellY(int k) { return 64 + 100 * (k / 2); }

Canvas DrawMenuBackground(int id) {
    switch (id) {
        case BgExtras: return Extras();
        case BgGallery: return Gallery();
        case BgReplay: return Replay();
        case BgLoadMenu: return LoadMenu();
        default: return Canvas(kW, kH);
    }
}

Canvas DrawGalleryPreview(int k) {
    Canvas cv(kW, kH);
    if (k >= 0 && k < kGalleryCount) Shrunk(cv, DrawBackground(kGalleryPictures[k]), 320, 0, 320, 240);
    return cv;
}

namespace {

// A movie-menu panel: a dark glass plate with a heading and one label a row.
void Panel(Canvas& cv, float x, float y, const char* heading, const std::vector<const char*>& rows) {
    const float h = 30 + 24.f * rows.size();
    cv.Fill(RoundRect(x - 10, y - 4, x + 170, y + h + 6, 10), Rgb(8, 12, 36), 0.72f, 2);
    cv.Fill(Subtract(RoundRect(x - 10, y - 4, x + 170, y + h + 6, 10), RoundRect(x - 8.5f, y - 2.5f, x + 168.5f, y + h + 4.5f, 9)),
            kGold, 0.6f);
    TextStyle head{15, kGold, 1, 1, kNight, 0.6f, 4};
    DrawTextCentred(cv, heading, x + 80, y + 13, head);
    TextStyle st{17, kInk, 1, 1.5f, kNight, 0.6f, 1};
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r][0]) DrawTextCentred(cv, rows[r], x + 80, y + 30 + 24.f * r + 12, st);
}

}  // namespace

Canvas DrawTheaterSheet() {
    Canvas cv(kW, kH);
    // (0, 0): the hover glow of a 160x24 row; (0, 30) and (0, 60): the automatic-play row, off and on.
    cv.FillFn(RoundRect(1, 1, 159, 23, 10), [](float x, float) {
        return Mix(Rgb(255, 210, 150), Rgb(220, 130, 140), std::fabs(x - 80) / 78);
    }, 0.42f, 3);
    cv.Fill(Subtract(RoundRect(1, 1, 159, 23, 10), RoundRect(2.5f, 2.5f, 157.5f, 21.5f, 9)), kGold, 0.9f);
    for (int on = 0; on < 2; ++on) {
        const float y = 30.f + 30 * on;
        TextStyle st{17, on ? Rgb(255, 236, 190) : Rgb(190, 196, 220), 1, 1.5f, kNight, 0.6f, 1};
        DrawTextCentred(cv, on ? "自動再生　入" : "自動再生　切", 80, y + 12, st);
        cv.Fill(Circle(14, y + 12, 4), on ? kGold : Rgb(90, 100, 140), 0.95f);
    }
    // The film room, lower right; its fourth row is the automatic-play switch.
    Panel(cv, 460, 310, "映写室", {"灯台のフィルム", "音の出る映像", "設定", "", "タイトルへ"});
    // The settings room, lower left.
    Panel(cv, 20, 334, "設定室", {"設定をひらく", "タイトルへ"});
    return cv;
}

void DrawMenuParts(Canvas& cv) {
    // (0, 90): the hover glow laid over a 160x30 label; (160, 90): the veil of a locked one.
    cv.FillFn(RoundRect(2, 93, 158, 117, 12), [](float x, float) {
        return Mix(Rgb(255, 210, 150), Rgb(220, 130, 140), std::fabs(x - 80) / 78);
    }, 0.45f, 3);
    cv.Fill(Subtract(RoundRect(2, 93, 158, 117, 12), RoundRect(3.5f, 94.5f, 156.5f, 115.5f, 11)), kGold, 0.9f);
    // Opaque, so no stroke of the hidden label shows through it.
    cv.Fill(RoundRect(162, 93, 318, 117, 12), Rgb(10, 12, 30), 1.0f);
    TextStyle locked{18, Rgb(150, 156, 180), 1, 1, kNight, 0.6f, 6};
    DrawTextCentred(cv, "？？？", 240, 105, locked);
    // (0, 151) and (192, 151): a gallery picture's caption strip, hovered and at rest.
    for (int look = 0; look < 2; ++look) {
        const float x = look ? 192.f : 0.f;
        cv.Fill(RoundRect(x, 151, x + 96, 165, 4), look ? Rgb(30, 40, 90) : Rgb(200, 140, 90), 0.85f);
        TextStyle st{11, kInk, 1, 0, kNight, 0, 2};
        DrawTextCentred(cv, look ? "みる" : "▶ みる", x + 48, 158, st);
    }
    // (488, 152): the cover of a picture not yet seen; (488, 228): the hovered picture's frame.
    cv.Fill(RoundRect(488, 152, 584, 224, 4), Rgb(16, 20, 44), 0.96f);
    TextStyle q{30, Rgb(120, 130, 170), 1, 0, kNight, 0, 0};
    DrawTextCentred(cv, "？", 536, 188, q);
    cv.Fill(Subtract(RoundRect(488, 228, 584, 316, 5), RoundRect(491, 231, 581, 313, 3)), kGold, 0.95f);
    cv.Fill(Subtract(RoundRect(486, 226, 586, 318, 6), RoundRect(488, 228, 584, 316, 5)), kGold, 0.35f);
}

}  // namespace gen
