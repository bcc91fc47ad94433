// The message window: text typing, window fades, name plate and button strip.
#include <cstring>
#include <mutex>

#include "render/render.h"
#include "shell/game.h"
#include "text/message.h"

namespace {

constexpr int kMaxShownCells = 78;  // three lines: what the window shows
// One byte of the history field is kept back for the terminating zero.
constexpr int kHistoryTextMax = int(sizeof(HistoryEntry::text)) - 1;

// Call this before taking a data() pointer: assign may move the buffer. Planes that are already
// large enough keep their contents.
void EnsurePlanes(Game& g) {
    // The renderer allocates the planes; a text shown before it (or without it) still lays out.
    if (g.render.TextColour.size() < size_t(kTextPlaneBytes)) g.render.TextColour.assign(kTextPlaneBytes, 0);
    if (g.render.TextCoverage.size() < size_t(kTextPlaneBytes)) g.render.TextCoverage.assign(kTextPlaneBytes, 0);
}

// Joins a and b into dst, which must be as large as HistoryEntry::text. A null source counts as
// empty, and whatever exceeds the limit is dropped. The cut may split a two-byte character;
// LayoutText stops at such a half.
void CopyText(char* dst, const char* a, const char* b) {
    size_t n = 0;
    for (const char* s : {a, b})
        for (; s && *s && n < size_t(kHistoryTextMax); ++s) dst[n++] = *s;
    dst[n] = 0;
}

// Block numbers start at 100, so block 103 with message 5 reads ReadFlags[3][5]. Numbers outside
// the table count as unread.
bool CurrentMessageRead(Game& g) {
    const int block = g.script.CurrentBlock - 100;
    const int number = g.script.MessageNumber;
    if (block < 0 || block >= kReadFlagBlocks || number < 0 || number >= kReadFlagBytes) return false;
    return g.ui.ReadFlags[block][number] != 0;
}

// Lays the text out and starts typing it (the shared part of SetMessage and AddMessage).
// `keepProgress` leaves the shown count alone so that typing goes on where it was.
int StartTyping(Game& g, char* text, bool keepProgress) {
    // LayoutText appends to the mark lists, so the marks of the previous layout must go first.
    ClearMessageMarks(g);
    int n = LayoutText(g, text, g.render.TextCoverage.data());
    if (n > kMaxShownCells) n = kMaxShownCells;
    LayerRecord& L = g.render.Layers[LayerMessageText];
    // The text layer reuses its record for typing: height is the total of cells, rate the cells
    // shown, param the next wait point, srcX the pace and width the start time.
    L.height = n;
    L.param = 0;
    L.level = 255;
    if (!keepProgress) L.rate = 0;
    L.flags = 0x40;
    g.render.ActiveEffect = LayerMessageText;
    // The script is held here until finish() in MessageTypingStep sets ScriptRun back to 1.
    g.script.ScriptRun = 0;

    const int speed = g.settings.TextSpeed;
    // The pace counts in units of 10 clock ticks per cell, so speeds 0, 1, 2 and above give 10,
    // 30, 60 and 120 ticks.
    L.srcX = speed == 0 ? 1 : speed == 1 ? 3 : speed == 2 ? 6 : 12;
    const bool atOnce = speed == 0 || g.ui.SkipMode ||
                        (g.settings.ReadTextDisplay == 0 && (CurrentMessageRead(g) || g.script.CallReturn.InCalledScript));
    if (atOnce) {
        // ShowMessage sees that the shown count equals the total and then stores start time 0
        // instead of the clock.
        L.rate = n;
        L.srcX = 1;
    }
    return n;
}

void SetRect(LayerRecord& r, int x, int y, int srcX, int srcY, int w, int h) {
    r.x = x;
    r.y = y;
    r.srcX = srcX;
    r.srcY = srcY;
    r.width = w;
    r.height = h;
}

}  // namespace

// The first 20 plates lie in rows of four from the top of the sheet, the later ones in rows of
// five from y = 200. Plate 7 is at (360, 30) and plate 27 at (240, 230).
void NamePlateSource(int n, int& srcX, int& srcY) {
    if (n < 20) {
        srcX = 120 * (n % 4);
        srcY = 30 * (n / 4);
    } else {
        srcX = 120 * ((n - 20) % 5);
        srcY = 200 + 30 * ((n - 20) / 5);
    }
}

void ShowMessage(Game& g, int red, int green, int blue, const char* text) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    EnsurePlanes(g);
    uint8_t* colour = g.render.TextColour.data();
    // The colour is uniform over the plane, in blue, green, red byte order; the glyph shapes are
    // only in the coverage plane.
    for (int i = 0; i + 2 < kTextPlaneBytes; i += 3) {
        colour[i] = uint8_t(blue);
        colour[i + 1] = uint8_t(green);
        colour[i + 2] = uint8_t(red);
    }
    // Entry 0 is the message on screen: AppendMessage extends it and the name plate calls write
    // their number into it.
    HistoryEntry& h = g.ui.History[0];
    CopyText(h.text, text, nullptr);
    const int n = StartTyping(g, h.text, false);
    h.colour[0] = uint8_t(red);
    h.colour[1] = uint8_t(green);
    h.colour[2] = uint8_t(blue);
    LayerRecord& L = g.render.Layers[LayerMessageText];
    // This has to follow StartTyping, which decides whether the text shows at once.
    L.width = L.rate < n ? int32_t(g.Now()) : 0;
    TextHookMessage(g, text, kHistoryTextMax);
}

// The whole joined text is laid out again, because the coverage plane is cleared on each layout.
// The shown count, the start time and the colour plane stay as ShowMessage left them, so the
// addition takes the same colour.
void AppendMessage(Game& g, const char* text) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    EnsurePlanes(g);
    HistoryEntry& h = g.ui.History[0];
    char combined[sizeof h.text];
    CopyText(combined, h.text, text);
    std::memcpy(h.text, combined, sizeof combined);
    StartTyping(g, h.text, true);
    TextHookMessage(g, text, kHistoryTextMax);
}

void EraseMessageText(Game& g, int speed) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    LayerRecord& L = g.render.Layers[LayerMessageText];
    if (speed == 0) {
        L.flags = 0;
        L.level = 0;
        return;
    }
    L.flags = 0x20000000;
    // The fade speed goes into param here, since rate holds the shown cell count on this layer;
    // the window and plate fades use rate.
    L.param = SpeedRate(speed);
    StartTimedEffect(g, LayerMessageText);
}

void ShowMessageWindow(Game& g, int speed, int style) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    LayerRecord* L = g.render.Layers;
    LayerRecord& strip = L[LayerWindowButtons];
    strip.level = 0;
    strip.param = 0;
    // Any other style leaves the strip's rectangle and flags as they were; only its level and
    // param are reset.
    if (style == 1 || style == 2) {
        if (style == 1) SetRect(strip, 552, 353, 28, 166, 80, 24);
        else SetRect(strip, 524, 353, 0, 166, 112, 24);
        strip.param = style;
        strip.flags = 1;
        L[LayerSkipIndicator] = LayerRecord{};
    }
    LayerRecord& win = L[LayerMessageWindow];
    SetRect(win, 0, 380, 0, 380, 640, 100);
    win.level = 0;
    L[LayerCursor].height = 24;
    // The instant form returns before the effect is set up, so the script is not held.
    if (speed == 0) {
        win.flags = 1;
        win.level = 255;
        return;
    }
    win.flags = 2;
    win.rate = SpeedRate(speed);
    g.render.EffectStartTime = g.Now();
    if (strip.flags != 0 && g.ui.SkipMode) {
        LayerRecord& skip = L[LayerSkipIndicator];
        SetRect(skip, 552, 353, 136, 166, 24, 24);
        skip.level = 255;
        skip.flags = 1;
    }
    g.render.ActiveEffect = LayerMessageWindow;
    g.script.ScriptRun = 0;
}

void HideMessageWindow(Game& g, int speed) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    LayerRecord& win = g.render.Layers[LayerMessageWindow];
    if (speed == 0) {
        win.flags = 0;
        win.level = 0;
        return;
    }
    win.flags = 4;
    win.rate = SpeedRate(speed);
    StartTimedEffect(g, LayerMessageWindow);
}

// Show the plate before the message it belongs to: TextHookMessage reads the plate's param and
// flags when the text arrives, to find the speaker.
void ShowNamePlate(Game& g, int n, int speed) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    LayerRecord& plate = g.render.Layers[LayerNameWindow];
    int sx = 0, sy = 0;
    NamePlateSource(n, sx, sy);
    SetRect(plate, 0, 345, sx, sy, 120, 30);
    plate.flags = 2;
    plate.level = 0;
    plate.param = n;
    g.ui.History[0].nameIndex = n;
    if (speed == 0) {
        // Start time 0 makes the fade complete at the next update.
        plate.rate = 255;
        g.render.EffectStartTime = 0;
    } else {
        // A fade in at the command's speed class, timed from now: a rate of speed + 1 from a
        // stale start time would keep the script waiting for minutes.
        plate.rate = SpeedRate(speed);
        g.render.EffectStartTime = g.Now();
    }
    g.render.ActiveEffect = LayerNameWindow;
    g.script.ScriptRun = 0;
}

void HideNamePlate(Game& g, int instant, int speed) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    LayerRecord& plate = g.render.Layers[LayerNameWindow];
    // With flags at 4 the text hook stops naming this speaker at once, even while the plate is
    // still fading.
    plate.flags = 4;
    plate.level = 255;
    plate.param = 0;
    g.ui.History[0].nameIndex = 0;
    if (instant != 0) {
        plate.flags = 0;
        return;
    }
    plate.rate = SpeedRate(speed);
    StartTimedEffect(g, LayerNameWindow);
}

// The shown count comes from the time elapsed since L.width, not from counting calls, so the pace
// does not depend on how often this runs. A wait point then holds the count back.
void MessageTypingStep(Game& g) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    LayerRecord& L = g.render.Layers[LayerMessageText];
    TextState& t = g.text;
    auto finish = [&] {
        L.rate = L.height;
        L.flags = 1;
        g.render.ActiveEffect = 0;
        g.script.ScriptRun = 1;
    };
    const uint32_t now = g.Now();
    // A step of 0 (a damaged save) would divide by zero; type at the fastest pace instead.
    const int64_t step = L.srcX > 0 ? L.srcX : 1;
    // The unsigned difference stays right when the 32-bit clock wraps. Started at 1000 with step
    // 3, a call at 1950 gives 950 / 30 = 31 cells.
    const int64_t typed = int64_t(uint32_t(now - uint32_t(L.width))) / (10 * step);
    // Once the elapsed time has passed the last cell, the text is completed without looking at
    // remaining wait points. At exactly the last cell typing still goes on, so a wait point at the
    // very end can be met.
    if (typed > L.height) {
        finish();
        return;
    }
    L.rate = int32_t(typed);

    // A wait point before the first cell has nothing to hold back, but left in place it would
    // keep every later one from being reached.
    while (L.param >= 0 && L.param < t.WaitPointCount && L.param < kWaitPointSlots && t.WaitPoints[L.param] == 0)
        ++L.param;
    if (L.param >= 0 && L.param < kWaitPointSlots) {
        const int32_t w = t.WaitPoints[L.param];
        if (w > 0 && w <= typed) {
            // A late call may have overshot the wait point: with a wait at 10 and 12 cells typed,
            // only 10 are shown until the click.
            L.rate = w;
            L.flags = 1;
            // Clearing the slot and moving the index on keeps the next step from stopping here
            // again.
            t.WaitPoints[L.param] = 0;
            ++L.param;
            LayerRecord& cursor = g.render.Layers[LayerCursor];
            cursor.flags = 1;
            cursor.param = int32_t(now);
            g.ui.ClickCounter = 1;
            // This ends the typing steps, but ScriptRun stays 0, so the script remains held during
            // the wait.
            g.render.ActiveEffect = 0;
            // The click that resumes returns to SavedMode; make that the mode typing ran in.
            if (g.GameMode != ModeTransition && g.GameMode != ModeWindowHidden) g.ui.SavedMode = g.GameMode;
            g.GameMode = ModeTransition;
            return;
        }
    }
    if (t.LineJumpRead >= 0 && t.LineJumpRead < kLineJumpSlots) {
        const int32_t v = t.LineJumps[t.LineJumpRead];
        if (v > 0 && v <= L.rate) {
            L.rate = 24 * (v / 24 + 1);
            ++t.LineJumpRead;
        }
    }
    // A line jump can lift the count past the last cell, for example from 40 to 48 in a text of
    // 45.
    if (L.rate > L.height) finish();
}

// Valid only after a wait point has stored SavedMode, as the mode is taken from there.
void ResumeMessageTyping(Game& g) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    g.render.Layers[LayerCursor].flags = 0;
    g.render.Layers[LayerMessageText].flags = 0x40;
    g.render.ActiveEffect = LayerMessageText;
    g.GameMode = g.ui.SavedMode;
}
