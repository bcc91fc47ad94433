// The compositor: rebuilds the whole picture from the buffers and layer records every frame.
#include <algorithm>
#include <cstring>

#include "render/animation.h"
#include "render/blend.h"
#include "render/coverage_spans.h"
#include "render/render.h"
#include "shell/game.h"

namespace {

// A picture the draws read from: a 640x480 bottom-up frame, or a 720-pixel-wide top-down text
// plane. `data` null with `run` set stands for one colour run used for every row.
struct Picture {
    const uint8_t* data = nullptr;
    int64_t width = 0, height = 0;
    bool bottomUp = true;
    // Where a coverage picture is 0 or 255, when known.
    const blend::CoverageSpans* spans = nullptr;
    size_t MemoryRow(int64_t y) const { return static_cast<size_t>(bottomUp ? height - 1 - y : y); }
    const uint8_t* Row(int64_t y) const { return data + MemoryRow(y) * static_cast<size_t>(width) * 3; }
};

Picture FramePic(const uint8_t* p) { return {p, kScreenW, kScreenH, true}; }
constexpr int kPlaneW = 720;
constexpr int kPlaneRows = kTextPlaneBytes / (kPlaneW * 3);  // 113 whole rows
Picture PlanePic(const uint8_t* p) { return {p, kPlaneW, kPlaneRows, false}; }
// The load menu's slot labels are laid out as a text plane over the whole of MaskBuffer, which
// holds far more rows than a text plane: 14 labels of 24 rows.
constexpr int kMaskPlaneRows = kFrameBytes / (kPlaneW * 3);  // 426
Picture MaskPlanePic(const uint8_t* p) { return {p, kPlaneW, kMaskPlaneRows, false}; }

bool Apart(const uint8_t* a, size_t an, const uint8_t* b, size_t bn) {
    const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x + an <= y || y + bn <= x;
}

struct ColourRun {
    const uint8_t* p = nullptr;
    size_t bytes = 0;  // readable bytes from p
};

// dst (dx, dy + r) <- colour (cx, cy + r) through cov (ax, ay + r), for r < rows, w pixels a row.
// Everything outside the screen or either source is left out, so no draw reaches past a buffer.
void Blit(uint8_t* dst, int64_t dx, int64_t dy, const Picture& col, ColourRun run, int64_t cx, int64_t cy,
          const Picture& cov, int64_t ax, int64_t ay, int64_t w, int64_t rows, int32_t level) {
    if (w <= 0 || rows <= 0) return;
    int64_t lo = std::max<int64_t>({0, -dx, -ax});
    int64_t hi = std::min<int64_t>({w, kScreenW - dx, cov.width - ax});
    int64_t r0 = std::max<int64_t>({0, -dy, -ay});
    int64_t r1 = std::min<int64_t>({rows, kScreenH - dy, cov.height - ay});
    if (col.data) {
        lo = std::max<int64_t>(lo, -cx);
        hi = std::min<int64_t>(hi, col.width - cx);
        r0 = std::max<int64_t>(r0, -cy);
        r1 = std::min<int64_t>(r1, col.height - cy);
    } else {
        if (!run.p) return;
        hi = std::min<int64_t>(hi, static_cast<int64_t>(run.bytes / 3));
    }
    if (lo >= hi || r0 >= r1) return;
    const size_t n = static_cast<size_t>(hi - lo) * 3;
    const size_t from = static_cast<size_t>(ax + lo) * 3;
    auto rowDst = [&](int64_t r) {
        return dst + static_cast<size_t>(kScreenH - 1 - (dy + r)) * 1920 + static_cast<size_t>(dx + lo) * 3;
    };
    auto rowColour = [&](int64_t r) {
        return col.data ? col.Row(cy + r) + static_cast<size_t>(cx + lo) * 3 : run.p + lo * 3;
    };
    const bool spans = cov.spans && cov.spans->Valid() && cov.bottomUp &&
                       cov.width * 3 == int64_t(blend::CoverageSpans::kRowBytes) &&
                       cov.height == int64_t(blend::CoverageSpans::kRows);
    if (!spans) {
        for (int64_t r = r0; r < r1; ++r) blend::MaskedRun(rowDst(r), rowColour(r), cov.Row(ay + r) + from, n, level);
        return;
    }
    // With a span record a row is a few short stretches: the processor streams them well only in
    // the buffers' own order (bottom-up, the last screen row first) and with the next rows asked
    // for ahead. A draw onto its own pictures keeps the screen order.
    const uint8_t* colLo = col.data ? col.data : run.p;
    const size_t colBytes = col.data ? static_cast<size_t>(col.width * col.height * 3) : run.bytes;
    const bool upward = Apart(dst, kFrameBytes, colLo, colBytes) &&
                        Apart(dst, kFrameBytes, cov.data, static_cast<size_t>(cov.width * cov.height * 3)) &&
                        (!col.data || col.bottomUp);
    const int64_t first = upward ? r1 - 1 : r0, step = upward ? -1 : 1, count = r1 - r0;
    for (int64_t k = 0, r = first; k < count; ++k, r += step) {
        if (k + 2 < count) {
            const int64_t ahead = r + 2 * step;
            cov.spans->Prefetch(rowDst(ahead), rowColour(ahead), cov.Row(ay + ahead) + from, cov.MemoryRow(ay + ahead),
                                from, from + n);
        }
        cov.spans->Blend(rowDst(r), rowColour(r), cov.Row(ay + r) + from, cov.MemoryRow(ay + r), from, from + n, level);
    }
}

bool WidthDrawable(int64_t width) { return width > 0 && (width * 3) % 8 == 0; }

// A colour run at screen position (x, y) of a frame, read linearly as the sheet lays it out.
ColourRun RunAt(const std::vector<uint8_t>& frame, int x, int y) {
    if (x < 0 || x >= kScreenW || y < 0 || y >= kScreenH) return {};
    const size_t off = static_cast<size_t>(PixelOffset(x, y));
    return {frame.data() + off, std::min<size_t>(frame.size(), kFrameBytes) - off};
}

}  // namespace

void SheetRect(uint8_t* dst, const uint8_t* colour, const uint8_t* alpha, int x, int y, int srcX, int srcY,
               int width, int height, int32_t level) {
    if (!WidthDrawable(width)) return;
    Blit(dst, x, y, FramePic(colour), {}, srcX, srcY, FramePic(alpha), srcX, srcY, width, height, level);
}

void SpriteRect(uint8_t* dst, const uint8_t* colour, const uint8_t* alpha, int x, int y, int srcX, int width,
                int height, int32_t level, const blend::CoverageSpans* spans) {
    if (!WidthDrawable(width)) return;
    Picture cov = FramePic(alpha);
    cov.spans = spans;
    Blit(dst, x, y, FramePic(colour), {}, srcX, 0, cov, srcX, 0, width, height, level);
}

void ItemRect(uint8_t* dst, const uint8_t* colour, const uint8_t* alpha, int x, int y, int sx, int sy,
              int width, int height, int32_t level) {
    if (!WidthDrawable(width)) return;
    Blit(dst, x, int64_t(y) - 1, FramePic(colour), {}, sx, int64_t(sy) - 1, FramePic(alpha), sx,
         int64_t(sy) - 1, width, int64_t(height) + 1, level);
}

namespace {

struct Composer {
    Game& g;
    RenderState& r;
    LayerRecord* L;
    uint8_t* out;
    int32_t M;
    uint32_t now;

    explicit Composer(Game& game)
        : g(game), r(game.render), L(game.render.Layers), out(game.render.ComposeBuffer.data()),
          M(game.GameMode), now(game.Now()) {}

    const uint8_t* Sheet() const { return r.SystemSheetColour.data(); }
    const uint8_t* SheetAlpha() const { return r.SystemSheetAlpha.data(); }

    // Record fields come from menu scripts and save files: positions are summed in 64 bits.
    void SheetAt(int64_t x, int64_t y, int64_t sx, int64_t sy, int64_t w, int64_t h, int32_t level) {
        if (!WidthDrawable(w)) return;
        Blit(out, x, y, FramePic(Sheet()), {}, sx, sy, FramePic(SheetAlpha()), sx, sy, w, h, level);
    }
    void SheetLayer(const LayerRecord& l, int32_t level) { SheetAt(l.x, l.y, l.srcX, l.srcY, l.width, l.height, level); }
    void Item(int64_t x, int64_t y, int64_t sx, int64_t sy, int64_t w, int64_t h, int32_t level) {
        SheetAt(x, y - 1, sx, sy - 1, w, h + 1, level);
    }
    void Character(int slot) {
        const LayerRecord& l = L[LayerCharacter0 + slot];
        SpriteRect(out, r.CharacterColour[slot].data(), r.CharacterAlpha[slot].data(), l.x, l.y, l.srcX,
                   l.width, l.height, l.level, &r.CharacterSpans[slot]);
    }

    void Background();
    void Scroll();
    void Characters();
    void MessageWindow();
    void Menus();
    void LoadMenu();
    void Digits(const ValueItemRecord& v);
    void MessageText();
    void Cursor();
    void ChoiceTimer();
    void ScreenFade();
    void Run();
};

void Composer::Background() {
    const LayerRecord& bg = L[LayerBackground];
    if (bg.flags & 0x20000) {
        Scroll();
    } else if (bg.flags != 0) {
        blend::LevelRun(out, r.BackgroundBuffer.data(), kFrameBytes, bg.level);
    }
    const LayerRecord& next = L[LayerNextBackground];
    if (next.flags != 0) {
        if (next.flags & (0x1 | 0x8 | 0x800000))
            blend::LevelRun(out, r.NextBackgroundBuffer.data(), kFrameBytes, next.level);
        if (next.flags & (0x10 | 0x20))
            blend::MaskedRun(out, r.NextBackgroundBuffer.data(), r.MaskBuffer.data(), kFrameBytes, next.level);
    }
}

// A running scroll shows the first picture moved by the travelled offset with the following
// picture coming in behind it. Endless scrolls alternate the two pictures (the record's width
// says which one leads); counted ones keep the first picture tiling until the last pass, which
// brings in the second, so the scroll ends on the picture that then becomes the background.
void Composer::Scroll() {
    const LayerRecord& s = L[LayerBackground];
    const uint8_t* a = r.BackgroundBuffer.data();
    const uint8_t* b = r.NextBackgroundBuffer.data();
    const uint8_t* front = a;
    const uint8_t* back = a;
    if (s.rate == 0) {
        front = s.width ? b : a;
        back = s.width ? a : b;
    } else if (s.rate < 0 || s.level >= s.rate - 1) {
        back = b;
    }
    const bool horizontal = s.height == 0 || s.height == 2;
    const int span = horizontal ? kScreenW : kScreenH;
    int64_t o = horizontal ? s.x : s.y;
    if (o < 0 || o > span) o = ((o % span) + span) % span;
    const int off = static_cast<int>(o);
    constexpr int32_t kFull = 255;
    if (horizontal) {
        // direction 0: the picture travels left; 2: right.
        const bool left = s.height == 0;
        for (int row = 0; row < kScreenH; ++row) {
            uint8_t* d = out + size_t(row) * 1920;
            const uint8_t* f = front + size_t(row) * 1920;
            const uint8_t* k = back + size_t(row) * 1920;
            const size_t fw = size_t(kScreenW - off) * 3, kw = size_t(off) * 3;
            if (left) {
                blend::LevelRun(d, f + kw, fw, kFull);
                blend::LevelRun(d + fw, k, kw, kFull);
            } else {
                blend::LevelRun(d, k + fw, kw, kFull);
                blend::LevelRun(d + kw, f, fw, kFull);
            }
        }
    } else {
        // direction 1 (and anything else vertical): the picture travels up; 3: down. Rows are
        // stored bottom-up, so travelling up on screen means coming from lower memory rows.
        const bool up = s.height != 3;
        const size_t fr = size_t(kScreenH - off) * 1920, kr = size_t(off) * 1920;
        if (up) {
            blend::LevelRun(out + kr, front, fr, kFull);
            blend::LevelRun(out, back + fr, kr, kFull);
        } else {
            blend::LevelRun(out, front + kr, fr, kFull);
            blend::LevelRun(out + fr, back, kr, kFull);
        }
    }
}

void Composer::Characters() {
    const bool gallery = M == ModeGallery || M == ModeGalleryB;
    LayerRecord& c0 = L[LayerCharacter0];
    LayerRecord& c1 = L[LayerCharacter1];
    if ((c0.flags == 0 && c1.flags == 0) || gallery) return;
    if (c0.flags != 0) Character(0);
    if (c1.flags != 0) Character(1);
    const LayerRecord& ch = L[LayerCharacterChange];
    if (ch.flags != 0)
        SpriteRect(out, r.NextBackgroundBuffer.data(), r.MaskBuffer.data(), ch.x, ch.y, ch.srcX, ch.width,
                   ch.height, ch.level);
    if (c1.flags & (0x2000 | 0x4000))
        CharacterAnimationStep(g, LayerCharacter1, 1, r.CharacterColour[1].data(), r.CharacterAlpha[1].data());
    if (c0.flags & (0x2000 | 0x4000))
        CharacterAnimationStep(g, LayerCharacter0, 0, r.CharacterColour[0].data(), r.CharacterAlpha[0].data());
}

void Composer::MessageWindow() {
    const LayerRecord& w = L[LayerMessageWindow];
    if (w.flags != 0 && M != ModeWindowHidden) {
        // The window is the bottom 100 rows of the sheet: the first 192000 bytes of both pictures.
        blend::MaskedRun(out, Sheet(), SheetAlpha(), 100 * 1920, w.level);
        LayerRecord& strip = L[LayerWindowButtons];
        if (strip.flags != 0) {
            strip.level = w.level;
            SheetLayer(strip, strip.level);
            const int32_t bi = g.ui.BacklogIndex;
            if (bi >= 0 && bi < kHistoryEntries && g.ui.History[bi].voiceEntry != 0)
                SheetAt(580, 353, 208, strip.srcY, 24, 24, 255);
        }
        const LayerRecord& skip = L[LayerSkipIndicator];
        if (skip.flags != 0 && w.level == 255) SheetLayer(skip, skip.level);
    }
    const LayerRecord& name = L[LayerNameWindow];
    if (name.flags != 0 && M != ModeWindowHidden) SheetLayer(name, w.level);
}

void Composer::Digits(const ValueItemRecord& v) {
    const int64_t w = v.width;
    const int32_t value = v.value;
    const int64_t hundreds = value / 100, tens = (value / 10) % 10, ones = value % 10;
    auto glyph = [&](int64_t digit, int64_t x) { SheetAt(x, v.y, v.srcX + digit * w, v.srcY, w, v.height, 255); };
    if (value >= 100) glyph(hundreds, v.x);
    if (value >= 10) glyph(tens, v.x + w / 2 + 6);
    glyph(ones, v.x + w + 12);
}

void Composer::LoadMenu() {
    const LayerRecord& cur = L[LayerCursor];
    if (cur.flags != 0) {
        SheetLayer(cur, 255);
        if (cur.rate >= 0 && cur.rate < 14) {
            // Preview i sits at column 160 (i mod 4), memory rows 120 (i div 4) of the sheet.
            const int i = cur.rate;
            SheetRect(out, r.ThumbnailSheet.data(), r.ThumbnailAlpha.data(), 430, 120, 160 * (i % 4),
                      360 - 120 * (i / 4), 160, 120, 255);
            const Picture plane = PlanePic(r.TextCoverage.data());
            const ColourRun colour{r.TextColour.data(), r.TextColour.size()};
            const int cells = std::clamp(L[LayerMessageText].height, 0, 26 * 5);
            for (int j = 0; j < cells; ++j) {
                const int c = j % 26, line = j / 26;
                Blit(out, 410 + 20 * c, 259 + 24 * line, {}, colour, 0, 0, plane, 24 * c, 24 * line,
                     c == 25 ? 32 : 24, 21, 255);
            }
        }
    }
    for (int k = 0; k < 20; ++k) {
        const MenuItemRecord& m = g.ui.MenuItem[k];
        if (m.state & 2) Item(m.x, m.y, int64_t(m.srcX) + m.hlX, m.srcY, m.width, m.height, 255);
    }
    // Slot labels are laid out into MaskBuffer as a text plane, one 24-row line per slot.
    const Picture labels = MaskPlanePic(r.MaskBuffer.data());
    const ColourRun labelColour = RunAt(r.SystemSheetColour, 400, 21);
    for (int k = 0; k < 14; ++k) {
        const MenuItemRecord& m = g.ui.MenuItem[k];
        Blit(out, m.x, int64_t(m.y) - 1, {}, labelColour, 0, 0, labels, 0, 24 * k, 240, 21, 255);
    }
    const ValueItemRecord& v0 = g.ui.ValueItem[0];
    if (v0.state != 0) Item(v0.x, v0.y, v0.srcX, v0.srcY, v0.width, v0.height, 255);
}

void Composer::Menus() {
    const bool A = L[LayerMenu].flags != 0;
    const int32_t menuLevel = L[LayerMenu].level;
    if ((A && (M == ModeMessage || M == ModeMenu || M == ModeTitleMenu)) || M == ModeGallery || M == ModeGalleryB) {
        for (const ValueItemRecord& v : g.ui.ValueItem) {
            if (v.state & 2) Digits(v);
            if (v.state & 1) SheetAt(v.x, v.y, v.srcX, v.srcY, v.width, v.height, 255);
        }
    } else if (A && (M == ModeLoadMenu || M == ModeLoadMenuChosen)) {
        LoadMenu();
    } else if (M == ModeExtraMenu) {
        for (int k = 0; k < 24; ++k) {
            const MenuItemRecord& m = g.ui.MenuItem[k];
            const bool unlocked = m.param >= 0 && m.param < 512 && g.script.OmakeFlags[m.param] != 0;
            if ((m.state & 2) && !unlocked) Item(m.x, m.y, int64_t(m.hlX) + m.width, m.hlY, m.width, m.height, 255);
            if (g.ui.ValueItem[k].state & 2) Digits(g.ui.ValueItem[k]);
        }
    } else if (A && (M == ModeMovieMenu || M == ModeMovieMenuB)) {
        const ValueItemRecord& v0 = g.ui.ValueItem[0];
        if (v0.state != 0) Item(v0.x, v0.y, v0.srcX, v0.srcY, v0.width, v0.height, menuLevel);
        const MenuItemRecord& m = g.ui.MenuItem[g.settings.MovieAutoPlay == 0 ? 9 : 10];
        if (m.state != 0) Item(m.x, m.y, m.srcX, m.srcY, m.width, m.height, menuLevel);
        if (L[LayerCursor].flags != 0) SheetLayer(L[LayerCursor], menuLevel);
    } else if (A && L[LayerBackground].flags == 0x1000) {
        for (int k = 0; k < 10; ++k) {
            const MenuItemRecord& m = g.ui.MenuItem[k];
            if (m.state != 0) Item(m.x, m.y, m.hlX, m.hlY, m.width, m.height, menuLevel);
        }
    }
}

void Composer::MessageText() {
    const LayerRecord& t = L[LayerMessageText];
    if (t.flags == 0 || M == ModeWindowHidden) return;
    const bool ctrl = g.platform.input && g.platform.input->KeyDown(Key::Control);
    const bool shadow = g.settings.ShadowEnabled == 1 && !ctrl;
    const Picture cov = PlanePic(r.TextCoverage.data());
    const Picture colour = PlanePic(r.TextColour.data());
    const ColourRun shade = RunAt(r.SystemSheetColour, 608, 479);
    // Only lines that fit the plane can be shown; this also bounds a damaged count.
    const int shown = std::clamp(t.rate, 0, 26 * (kPlaneRows / 24 + 1));
    for (int j = 0; j < shown; ++j) {
        const int c = j % 26, line = j / 26;
        const int w = c == 25 ? 48 : 24;
        if (shadow)
            Blit(out, 60 + 20 * c, 391 + 24 * line, {}, shade, 0, 0, cov, 24 * c, 24 * line, w, 21, t.level);
        Blit(out, 59 + 20 * c, 390 + 24 * line, colour, {}, 24 * c, 24 * line, cov, 24 * c, 24 * line, w, 21,
             t.level);
    }
}

void Composer::Cursor() {
    const LayerRecord& cur = L[LayerCursor];
    if (cur.flags == 0) return;
    // A wait point inside a message holds the text in the transition mode; its click-wait icon
    // shows there too, as at the end of a message.
    if (M == ModeMessage || M == ModeMessageB || M == ModeImageButton || M == ModeTransition) {
        if (L[LayerMessageWindow].flags != 0 && cur.height > 0) {
            const uint32_t f = ((now - static_cast<uint32_t>(cur.param)) / 100) % 4;
            SheetAt(602, 447, 24 * f, 350, 24, cur.height, 255);
        }
    } else if (M == ModeMenu || M == ModeTitleMenu || (M >= ModeFlagMenu && M <= ModeMenuChosen)) {
        SheetLayer(cur, 255);
    }
}

void Composer::ChoiceTimer() {
    const ChoiceTimerRecord& t = g.script.ChoiceTimer;
    if (t.state & 1) {
        const uint32_t elapsed = now - t.startTime;
        const uint32_t f = (elapsed / 100) % 4;
        // A limit under 488 ms gives no per-pixel step: the icon is at the end at once.
        const int64_t x = t.step > 0 ? std::min<int64_t>(128 + int64_t(elapsed / uint32_t(t.step)), 616) : 616;
        SheetAt(x, 358, 96 + 24 * f, 350, 24, 24, 255);
    } else if (t.state & 2) {
        SheetAt(616, 358, 96 + 24 * int64_t(t.step), 350, 24, 24, 255);
    }
}

void Composer::ScreenFade() {
    const LayerRecord& f = L[LayerScreenFade];
    if (f.flags == 0) return;
    if (f.param == 0) blend::LevelRun(out, r.NextBackgroundBuffer.data(), kFrameBytes, f.level);
    else blend::MaskedRun(out, r.NextBackgroundBuffer.data(), r.MaskBuffer.data(), kFrameBytes, f.level);
}

void Composer::Run() {
    Background();
    Characters();
    MessageWindow();
    Menus();
    const bool choiceOrGallery = M == ModeChoice2 || M == ModeChoice3 || M == ModeChoice2B || M == ModeChoice3B ||
                                 M == ModeGallery || M == ModeGalleryB;
    if (L[LayerCursor].flags != 0 && choiceOrGallery) SheetLayer(L[LayerCursor], 255);
    if ((M == ModeGallery || M == ModeGalleryB) && L[LayerCharacter0].flags != 0) Character(0);
    MessageText();
    Cursor();
    ChoiceTimer();
    ScreenFade();
    PostEffects(g);
}

}  // namespace

void ComposeFrame(Game& g) {
    RenderState& r = g.render;
    // Before StartRenderer (or after StopRenderer) there is nothing to draw into.
    if (r.ComposeBuffer.size() < kFrameBytes || r.MaskBuffer.size() < kFrameBytes) return;
    r.ComposeBufferBlack = false;
    Composer(g).Run();
}

// Shakes move the finished picture inside ComposeBuffer; what they uncover is black. Moving in
// place gives the same picture as copying out and back, without a scratch frame.
void PostEffects(Game& g) {
    LayerRecord& s = g.render.Layers[LayerShake];
    if (!(s.flags & 0xF000000)) return;
    uint8_t* p = g.render.ComposeBuffer.data();
    const int amp = std::clamp(s.x, 0, kScreenW);
    const uint32_t k = static_cast<uint32_t>(s.rate);
    const uint32_t phase = amp <= 8 ? k % 4 : k % 3;
    constexpr size_t kRow = 1920;

    // Screen-down by n rows: memory row m takes row m + n (rows are stored bottom-up).
    auto shiftDown = [&](int n) {
        n = std::min(n, kScreenH);
        std::memmove(p, p + n * kRow, (kScreenH - n) * kRow);
        std::memset(p + (kScreenH - n) * kRow, 0, n * kRow);
    };
    auto shiftUp = [&](int n) {
        n = std::min(n, kScreenH);
        std::memmove(p + n * kRow, p, (kScreenH - n) * kRow);
        std::memset(p, 0, n * kRow);
    };
    auto shiftRow = [&](uint8_t* row, int n, bool right) {
        const size_t keep = size_t(kScreenW - n) * 3, gap = size_t(n) * 3;
        if (right) {
            std::memmove(row + gap, row, keep);
            std::memset(row, 0, gap);
        } else {
            std::memmove(row, row + gap, keep);
            std::memset(row + keep, 0, gap);
        }
    };

    if (s.flags & 0x1000000) {
        if (phase == 0) shiftDown(amp);
        else if (phase == 2) shiftUp(amp);
        s.rate = int32_t(k + 1);
    } else if (s.flags & 0x2000000) {
        if (phase == 0 || phase == 2)
            for (int row = 0; row < kScreenH; ++row) shiftRow(p + row * kRow, amp, phase == 0);
        s.rate = int32_t(k + 1);
    } else if (s.flags & 0x4000000) {
        int d = static_cast<int>(k % 4);
        if (d == g.render.ShakeDirection) d = (d + 2) % 4;
        g.render.ShakeDirection = d;
        if (amp >= kScreenH) {
            std::memset(p, 0, kFrameBytes);
        } else {
            if (d == 0 || d == 2) shiftUp(amp);
            else shiftDown(amp);
            for (int row = 0; row < kScreenH; ++row) shiftRow(p + row * kRow, amp, d <= 1);
        }
        s.rate = int32_t(k + 1);
    } else {
        for (size_t i = 0; i < kFrameBytes; ++i) p[i] = static_cast<uint8_t>(255 - p[i]);
    }
}
