// The in-picture option screen: its background, its parts atlas and the option script that
// places the elements, all from one table so that the pictures and the script cannot drift apart.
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

// Element sizes; each has an "on" look and a hover look in the atlas, side by side in rows 0
// and 30 (notches have only the lit look).
enum Size { Small, Wide, Action, Notch };
struct Cell {
    int w, h, atlasX;
};
constexpr Cell kCells[] = {{64, 24, 0}, {112, 24, 80}, {112, 28, 200}, {16, 22, 320}};
constexpr int kOnY = 0, kHoverY = 30;

enum class Shape { Switch, Choice, GroupSwitch, Notch, GroupNotch, Action };

struct Element {
    const char* keyword;
    Shape shape;
    Size size;
    int x, y;
    const char* label;  // drawn on the background inside the element; may be empty
    int value;          // choice, or a notch's level
    int group;          // voice group
    int test;           // test sound of a notch row
};

constexpr int kRowX = 150, kNotchX = 232;
constexpr int kSoundRows[] = {76, 106, 136, 166, 196};
const char* const kSoundNames[] = {"音楽", "効果音", "汐里の声", "灯子の声", "朔の声"};
constexpr int kTestEffect = 1;  // the wind chime
constexpr int kTestVoice = 1;   // each speaker's first line

std::vector<Element> Elements() {
    std::vector<Element> e;
    // Sound: a switch and ten notches a row, each notch worth two of the 0..20 levels.
    for (int row = 0; row < 5; ++row) {
        const int y = kSoundRows[row];
        const int group = row - 2;
        if (row == 0) e.push_back({"SetBGMMute", Shape::Switch, Small, kRowX, y, "ON", 0, 0, 0});
        else if (row == 1) e.push_back({"SetSEMute", Shape::Switch, Small, kRowX, y, "ON", 0, 0, 0});
        else e.push_back({"SetCVMute", Shape::GroupSwitch, Small, kRowX, y, "ON", 0, group, 0});
        for (int k = 0; k < 10; ++k) {
            const int x = kNotchX + 22 * k, v = 2 * (k + 1);
            if (row == 0) e.push_back({"SetBGMVolume", Shape::Notch, Notch, x, y + 1, "", v, 0, -1});
            else if (row == 1) e.push_back({"SetSEVolume", Shape::Notch, Notch, x, y + 1, "", v, 0, kTestEffect});
            else e.push_back({"SetCVVolume", Shape::GroupNotch, Notch, x, y + 1, "", v, group, kTestVoice});
        }
    }
    // Text and reading: rows of choices.
    const char* speeds[] = {"すぐ", "はやい", "ふつう", "おそい"};
    for (int c = 0; c < 4; ++c) e.push_back({"SetFontRank", Shape::Choice, Small, kRowX + 70 * c, 236, speeds[c], c, 0, 0});
    const char* read[] = {"すぐ出す", "そのまま"};
    for (int c = 0; c < 2; ++c) e.push_back({"SetFontFlag", Shape::Choice, Wide, kRowX + 120 * c, 266, read[c], c, 0, 0});
    const char* skip[] = {"すべて", "既読だけ"};
    for (int c = 0; c < 2; ++c) e.push_back({"SetSkipFlag", Shape::Choice, Wide, kRowX + 120 * c, 296, skip[c], c, 0, 0});
    const char* autos[] = {"はやい", "ふつう", "おそい"};
    for (int c = 0; c < 3; ++c) e.push_back({"SetAutoRank", Shape::Choice, Small, kRowX + 70 * c, 326, autos[c], c, 0, 0});
    // Switches of their own.
    e.push_back({"SetAutoWait", Shape::Switch, Wide, 30, 362, "声を待つ", 0, 0, 0});
    e.push_back({"SetFontShadow", Shape::Switch, Wide, 150, 362, "文字の影", 0, 0, 0});
    e.push_back({"SetEffectFlag", Shape::Switch, Wide, 270, 362, "演出を簡単に", 0, 0, 0});
    e.push_back({"SetMovieMenu", Shape::Switch, Wide, 390, 362, "メニューを隠す", 0, 0, 0});
    e.push_back({"SetScreenMode", Shape::Switch, Wide, 30, 398, "ウインドウ", 0, 0, 0});
    e.push_back({"SetFullMode", Shape::Switch, Wide, 150, 398, "全画面", 0, 0, 0});
    // Leaving.
    e.push_back({"SetTitleBack", Shape::Action, Action, 270, 440, "タイトルへ", 0, 0, 0});
    e.push_back({"SetGameExit", Shape::Action, Action, 390, 440, "ゲーム終了", 0, 0, 0});
    e.push_back({"SetReturn", Shape::Action, Action, 510, 440, "もどる", 0, 0, 0});
    return e;
}

void Board(Canvas& cv) {
    cv.Paint([](float x, float y, Col& c, float& a) {
        c = Mix(Rgb(26, 34, 76), kNight, y / kH);
        // The lamp's glow in the upper right, as on the other menu boards.
        const float dx = (x - 600) / 260, dy = (y - 20) / 200;
        c = Mix(c, Rgb(90, 90, 140), 0.3f * std::exp(-(dx * dx + dy * dy)));
        a = 1;
    });
    TextStyle st{28, kInk, 1, 2, Rgb(20, 10, 40), 0.7f, 6};
    DrawText(cv, "設定", 36, 44, st);
    cv.Fill(Polyline({{36, 54}, {300, 54}}, 0.6f), kGold, 0.6f);
}

void RowLabel(Canvas& cv, const char* text, int y) {
    TextStyle st{16, kInk, 1, 1.5f, kNight, 0.6f, 1};
    DrawText(cv, text, 30, float(y) + 18, st);
}

// The element as it looks switched off; the atlas's on look is laid over it.
void Resting(Canvas& cv, const Element& el) {
    const Cell& c = kCells[el.size];
    const float x0 = float(el.x), y0 = float(el.y), x1 = x0 + c.w, y1 = y0 + c.h;
    if (el.size == Notch) {
        cv.Fill(RoundRect(x0 + 3, y0 + 2, x1 - 3, y1 - 2, 2), Rgb(60, 70, 120), 0.8f);
        return;
    }
    cv.Fill(RoundRect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 8), Rgb(36, 46, 96), 0.75f);
    cv.Fill(Subtract(RoundRect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 8), RoundRect(x0 + 2.5f, y0 + 2.5f, x1 - 2.5f, y1 - 2.5f, 7)),
            Rgb(170, 180, 220), 0.6f);
    TextStyle st{c.h > 24 ? 16 : 14, kInk, 1, 1, kNight, 0.6f, 1};
    DrawTextCentred(cv, el.label, (x0 + x1) / 2, (y0 + y1) / 2, st);
}

std::string Num(int v) { return std::to_string(v); }

}  // namespace

Canvas DrawOptionBackground() {
    Canvas cv(kW, kH);
    Board(cv);
    for (int row = 0; row < 5; ++row) RowLabel(cv, kSoundNames[row], kSoundRows[row]);
    RowLabel(cv, "文字の速さ", 236);
    RowLabel(cv, "既読の文字", 266);
    RowLabel(cv, "スキップ", 296);
    RowLabel(cv, "オートの速さ", 326);
    for (const Element& el : Elements()) Resting(cv, el);
    TextStyle note{13, Rgb(200, 206, 230), 0.9f, 1, kNight, 0.6f, 1};
    DrawText(cv, "目盛りをなぞると音量が変わります", 390, 30, note);
    DrawText(cv, "右クリックでもどります", 390, 48, note);
    return cv;
}

Canvas DrawOptionParts() {
    Canvas cv(kW, kH);
    for (int s = Small; s <= Action; ++s) {
        const Cell& c = kCells[s];
        const float x0 = float(c.atlasX), x1 = x0 + c.w;
        // On: a warm lamp-lit face, translucent so the label below shows through.
        cv.FillFn(RoundRect(x0 + 1, kOnY + 1, x1 - 1, kOnY + c.h - 1, 8), [&](float x, float) {
            return Mix(Rgb(255, 200, 130), Rgb(230, 130, 110), std::fabs(x - (x0 + x1) / 2) / (c.w / 2.f));
        }, 0.55f, 2);
        cv.Fill(Subtract(RoundRect(x0 + 1, kOnY + 1, x1 - 1, kOnY + c.h - 1, 8),
                         RoundRect(x0 + 2.5f, kOnY + 2.5f, x1 - 2.5f, kOnY + c.h - 2.5f, 7)),
                kGold, 0.95f);
        // Hover: a pale ring and a faint glow.
        cv.Fill(RoundRect(x0 + 1, kHoverY + 1, x1 - 1, kHoverY + c.h - 1, 8), Rgb(200, 220, 255), 0.22f, 2);
        cv.Fill(Subtract(RoundRect(x0, kHoverY, x1, kHoverY + c.h, 9), RoundRect(x0 + 2, kHoverY + 2, x1 - 2, kHoverY + c.h - 2, 7)),
                Rgb(235, 240, 255), 0.95f);
    }
    const Cell& n = kCells[Notch];
    const float nx = float(n.atlasX);
    cv.FillFn(RoundRect(nx + 3, kOnY + 2, nx + n.w - 3, kOnY + n.h - 2, 2), [&](float, float y) {
        return Mix(Rgb(255, 246, 200), Rgb(255, 170, 90), (y - kOnY) / n.h);
    }, 1, 1);
    return cv;
}

std::string OptionScriptText() {
    std::string s = "設定画面。背景と部品の絵、それぞれの項目の場所と、音量の目盛りの試し音。\n";
    s += "%SetOptionState(" + Num(SpOptionBackground) + "," + Num(SpOptionParts) + ");\n";
    int index = 0;
    for (const Element& el : Elements()) {
        const Cell& c = kCells[el.size];
        const std::string rect = Num(el.x) + "," + Num(el.y) + "," + Num(c.w) + "," + Num(c.h) + ",";
        const std::string hover = Num(c.atlasX) + "," + Num(kHoverY) + ",";
        const std::string on = Num(c.atlasX) + "," + Num(kOnY) + ",";
        const std::string i = Num(index++);
        std::string args;
        switch (el.shape) {
            case Shape::Switch: args = rect + hover + on + i; break;
            case Shape::Choice: args = rect + hover + on + Num(el.value) + "," + i; break;
            case Shape::GroupSwitch: args = rect + hover + on + Num(el.group) + "," + i; break;
            case Shape::Notch:
                args = rect + on + Num(el.value) + "," + i;
                if (el.test >= 0) args += "," + Num(el.test);
                break;
            case Shape::GroupNotch: args = rect + on + Num(el.value) + "," + Num(el.group) + "," + i + "," + Num(el.test); break;
            case Shape::Action: args = rect + hover + i; break;
        }
        s += "%" + std::string(el.keyword) + "(" + args + ");\n";
    }
    s += "$\n";
    return s;
}

}  // namespace gen
