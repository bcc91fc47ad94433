// Timed effects: one layer record at a time is advanced from the time since it started.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "movie/movie.h"
#include "render/animation.h"
#include "render/render.h"
#include "save/save.h"
#include "script/interpreter.h"
#include "shell/frame.h"
#include "shell/game.h"
#include "sound/sound.h"
#include "text/message.h"
#include "ui/menu_state.h"

namespace {

// Records can hold anything a save file held; counters wrap rather than overflow.
int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

using Lock = std::lock_guard<std::recursive_mutex>;

// Ends the active effect and lets the script run again, undoing what StartTimedEffect set. The
// layer record is left alone, so each caller settles level and flags itself. It takes no lock: the
// callers here already hold StateLock.
void Finish(Game& g) {
    g.render.ActiveEffect = 0;
    g.script.ScriptRun = 1;
}

// Does nothing unless both buffers hold a whole frame, so a buffer that was not allocated leaves
// the target as it was.
void CopyFrame(std::vector<uint8_t>& to, const std::vector<uint8_t>& from) {
    if (to.size() >= kFrameBytes && from.size() >= kFrameBytes) std::memcpy(to.data(), from.data(), kFrameBytes);
}

// Swaps the vectors without copying pixels. Afterwards NextBackgroundBuffer holds the old picture,
// unlike after CopyFrame, where both hold the new one.
void ExchangeBackgrounds(Game& g) { g.render.BackgroundBuffer.swap(g.render.NextBackgroundBuffer); }

void ClearLineJumps(Game& g) {
    std::memset(g.text.LineJumps, 0, sizeof g.text.LineJumps);
    g.text.LineJumpCount = 0;
    g.text.LineJumpRead = 0;
}

// The wipe speed: legitimate values are 0..3 (4 - speed); anything else left in the record by
// another effect would stall the wipe or shift by an undefined amount.
int StripeShift(Game& g) { return std::clamp(g.render.Layers[LayerNextBackground].rate, 0, 3); }

// One column more in each of the 20 stripes of 32 pixels; true once the wipe is complete.
bool VerticalStripeStep(Game& g, LayerRecord& R) {
    // The counter moves per call, not by elapsed time. With a shift of 2, x = 2 still gives column
    // 0 and paints nothing; x = 4 gives column 1, so column 0 is painted and width becomes 1.
    R.x = Add(R.x, 2);
    const int32_t col = R.x >> StripeShift(g);
    if (col != R.width) {
        uint8_t* m = g.render.MaskBuffer.data();
        int64_t p = R.width;
        // A negative width from a loaded record would write before the buffer. Width -5 adds (5 +
        // 31) / 32 * 32 = 32 and starts at column 27, the same place within a stripe.
        if (p < 0) p += (-p + 31) / 32 * 32;  // same column of the stripes, first one inside
        // p counts pixels over the whole frame. A row is 640 = 20 * 32 pixels, so steps of 32 hit
        // the same column of each stripe in every row without a loop over rows.
        for (; p < 640 * 480; p += 32) std::memset(m + p * 3, 255, 3);
        R.width = col;
    }
    return R.width >= R.srcX;
}

// One row more at the top of each of the 15 bands of 32 rows; true once the wipe is complete.
bool HorizontalStripeStep(Game& g, LayerRecord& R) {
    R.y = Add(R.y, 2);
    const int32_t row = R.y >> StripeShift(g);
    if (row != R.height) {
        uint8_t* m = g.render.MaskBuffer.data();
        for (int k = 1; k <= 15; ++k) {
            // The memory row falls as height grows: height 1 gives rows 31, 63 ... 479 and height
            // 32 gives 0, 32 ... 448. At height 0 the last band would give row 480, past the
            // frame, which the range check drops.
            const int64_t memRow = 32 * k - int64_t(R.height);
            if (memRow >= 0 && memRow < 480) std::memset(m + memRow * 1920, 255, 1920);
        }
        R.height = row;
    }
    return R.height > R.srcY;
}

// During this effect NextBackgroundBuffer carries the incoming character's colour and MaskBuffer
// its coverage; both move into the slot chosen by param. The colour, coverage and span record must
// change together under StateLock, since a sprite draw uses them as one picture.
void CharacterChangeEnd(Game& g, LayerRecord& R) {
    R.level = 0;
    R.flags = 0;
    const int slot = R.param == 0 ? 0 : 1;
    CopyFrame(g.render.CharacterColour[slot], g.render.NextBackgroundBuffer);
    CopyFrame(g.render.CharacterAlpha[slot], g.render.MaskBuffer);
    // The character's coverage is now the incoming picture's: its span record follows.
    if (g.render.CharacterAlpha[slot].size() >= size_t(kFrameBytes) && g.render.MaskBuffer.size() >= size_t(kFrameBytes))
        g.render.CharacterSpans[slot].Build(g.render.CharacterAlpha[slot].data());
    else
        g.render.CharacterSpans[slot].Clear();
}

// Puts the scrolled layer back at the origin, fully opaque and at rest (flags 1), with the
// incoming picture as background. keepNextRate spares the rate of LayerNextBackground, which
// CompleteEffectNow tests before it cuts a scroll short.
void ScrollEnd(Game& g, LayerRecord& R, bool keepNextRate) {
    R.x = R.y = R.srcX = R.srcY = 0;
    R.level = 255;
    R.rate = 0;
    R.flags = 1;
    CopyFrame(g.render.BackgroundBuffer, g.render.NextBackgroundBuffer);
    if (!keepNextRate) g.render.Layers[LayerNextBackground].rate = 0;
}

// Returns true when a counted scroll has made all its passes.
bool ScrollStep(LayerRecord& R) {
    // A counted scroll that does not move forward would never end.
    if (R.rate != 0 && R.srcX <= 0 && R.srcY <= 0) return true;
    // Here srcX and srcY are the step per update, level counts finished passes and rate is the
    // number wanted, 0 meaning endless. With srcX = 4, x reaches 640 without wrapping; the next
    // step gives 644, which wraps to 4 and counts one pass.
    R.x = Add(R.x, R.srcX);
    R.y = Add(R.y, R.srcY);
    if (R.x > 640 || R.y > 480) {
        R.level = Add(R.level, 1);
        R.x %= 640;
        R.y %= 480;
        // An endless scroll flips width between 0 and 1 at each wrap instead of ending.
        if (R.rate == 0) R.width = R.width ? 0 : 1;
    }
    return R.level == R.rate && R.rate != 0;
}

void LoadTitleBackground(Game& g) { LoadBackground(g, g.render.BackgroundBuffer.data(), 8); }

}  // namespace

// The level is rebuilt from the start time on each call, so uneven frame times do not add up to an
// error. Because the constant is a little below 0.0001, rate 2800 after 100 units of Now() gives
// 27, not 28. It first exceeds 255 at 915 units, where 2562000 * 0.0001 is about 256.2.
int32_t ElapsedLevel(Game& g, int32_t rate) {
    const int64_t elapsed = int64_t(g.Now()) - int64_t(g.render.EffectStartTime);
    // The constant is the single-precision one, a little below 0.0001, and the product is exact.
    const double v = double(elapsed * rate) * double(0.0001f);
    // Converting a double outside the int32_t range is undefined, so the ends are clamped before
    // the cast. Callers then see a huge level as simply past 255.
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Advances the active record by one step. The kind is the first matching bit of flags in the order
// tested below, so a record with several kind bits runs just one branch. Most branches store a
// level while it is within 0..255, then do their end work once and call Finish.
int UpdateEffect(Game& g) {
    // A unique_lock, because the waiting branch below must release it before sleeping.
    std::unique_lock<std::recursive_mutex> lock(g.StateLock);
    RenderState& rs = g.render;
    const int32_t active = rs.ActiveEffect;
    if (active == 0) return 0;
    // The index may come from a save file, so it is checked before it selects a record.
    if (active < 0 || active >= kLayerCount) {
        rs.ActiveEffect = 0;
        return 0;
    }
    LayerRecord* L = rs.Layers;
    LayerRecord& R = L[active];
    const uint32_t f = static_cast<uint32_t>(R.flags);
    const uint32_t now = g.Now();

    if (f & 0x2) {
        const int32_t v = ElapsedLevel(g, R.rate);
        if (v <= 255) { R.level = v; return 1; }
        R.level = 255;
        R.flags = 1;
        Finish(g);
        return 2;
    }
    if (f & 0x4) {
        // Widened to 64 bits because ElapsedLevel can return INT32_MIN, and 255 minus that does
        // not fit in 32 bits.
        const int64_t v = 255 - int64_t(ElapsedLevel(g, R.rate));
        if (v >= 0) { R.level = static_cast<int32_t>(v); return 1; }
        R.level = 0;
        R.flags = 0;
        Finish(g);
        return 2;
    }
    if (f & 0x8) {
        const int32_t v = ElapsedLevel(g, R.rate);
        if (v <= 255) { R.level = v; return 1; }
        R.level = 0;
        R.flags = 0;
        CopyFrame(rs.BackgroundBuffer, rs.NextBackgroundBuffer);
        Finish(g);
        return 2;
    }
    if (f & (0x10 | 0x20)) {
        const bool vertical = f & 0x10;
        // Wipes count updates, so neither ElapsedLevel nor the start time matters here. Once the
        // mask is far enough open, the two backgrounds trade places.
        if (vertical ? VerticalStripeStep(g, R) : HorizontalStripeStep(g, R)) {
            R.level = 0;
            R.flags = 0;
            if (!vertical) R.y = R.height = 0;
            ExchangeBackgrounds(g);
            Finish(g);
        }
        return 1;
    }
    if (f & 0x40) {
        MessageTypingStep(g);
        return 2;
    }
    if (f & 0x80) {
        const int32_t v = ElapsedLevel(g, R.rate);
        if (v <= 255) { R.level = v; return 1; }
        CharacterChangeEnd(g, R);
        Finish(g);
        return 1;
    }
    if (f & 0x100) {
        const int32_t v = ElapsedLevel(g, R.rate);
        if (v <= 255) { R.level = v; return 1; }
        const int32_t block = g.ui.JumpIndex;
        SeekScriptEntry(g, block);
        g.script.CommandCounter = 0;
        g.script.CurrentBlock = block;
        R.level = 255;
        Finish(g);
        return 1;
    }
    if (f & 0x200) {
        const int64_t v = 255 - int64_t(ElapsedLevel(g, R.rate));
        if (v >= 0) {
            // The rate comes from the active record, but the level goes to both characters so that
            // they fade out together.
            L[LayerCharacter0].level = L[LayerCharacter1].level = static_cast<int32_t>(v);
            return 1;
        }
        for (int i : {LayerCharacter0, LayerCharacter1}) L[i].level = L[i].flags = 0;
        Finish(g);
        return 1;
    }
    // Lifts the cover and then returns to the saved mode. The 0x40000000 branch below arms this
    // kind as its second half.
    if (f & 0x400) {
        const int64_t v = 255 - int64_t(ElapsedLevel(g, R.rate));
        if (v >= 0) { R.level = static_cast<int32_t>(v); return 1; }
        R.level = 0;
        R.flags = 0;
        UpdateMenuState(g, 0x808);
        g.GameMode = g.ui.SavedMode;
        Finish(g);
        return 2;
    }
    if (f & (0x800 | 0x1000)) {
        const int32_t v = ElapsedLevel(g, R.rate);
        if (v <= 255) { R.level = v; return 1; }
        LoadTitleBackground(g);
        L[LayerBackground].param = 8;
        R.level = 0;
        R.flags = 0;
        for (int i : {LayerCharacter0, LayerCharacter1}) L[i].flags = L[i].param = 0;
        for (int i : {LayerMessageWindow, LayerMessageText, LayerNameWindow}) L[i].flags = 0;
        SkipToEndSkip(g);
        Finish(g);
        return 1;
    }
    if (f & 0x10000) {
        // For this kind rate is not a speed but the index of the layer waited for, hence the range
        // check. That layer counts as ready when its flags are exactly 1.
        const int32_t waited = R.rate;
        const bool done = waited >= 0 && waited < kLayerCount && L[waited].flags == 1;
        if (!done) {
            // Sleeping with StateLock held would stall other threads that need it. After the
            // unlock, neither R nor L may be touched.
            lock.unlock();
            g.platform.clock->SleepMs(1);
        }
        return 1;
    }
    if (f & 0x20000) {
        if (ScrollStep(R)) {
            ScrollEnd(g, R, false);
            Finish(g);
        }
        return 1;
    }
    // The signed difference of unsigned times survives a clock wrap: with a deadline of 5 and now
    // at 0xFFFFFFFE, the result is 7, so the wait goes on.
    if (f & 0x80000) {
        // rate 0 marks the timed form ("MovieScript_Wait"): it ends at the deadline in level.
        const bool over = R.rate == 0 ? int32_t(uint32_t(R.level) - now) <= 0 : MovieLine_Position(g, R.param) == 0;
        if (!over) return 1;
        if (R.rate != 0) MovieLine_Stop(g, R.param);
        R.flags = R.level = R.rate = 0;
        g.ui.ClickCounter = 0;
        Finish(g);
        return 2;
    }
    if (f & (0x100000 | 0x200000 | 0x400000)) {
        const int32_t v = ElapsedLevel(g, R.rate);
        if (v <= 255) { R.level = v; return 1; }
        L[LayerMenu].flags = 0;
        L[LayerCursor].flags = 0;
        if (f & 0x100000) {
            LoadTitleBackground(g);
            g.GameMode = ModeScript;
            R.level = 255;
            // The start time is not renewed, so the elapsed level is still above 255 and the 0x4
            // branch ends on its first call. Finish waits until then.
            R.flags = 4;  // the next update lifts the cover and finishes
        } else if (f & 0x200000) {
            LoadTitleBackground(g);
            g.GameMode = ModeScript;
            R.flags = R.level = 0;
            Finish(g);
        } else {
            R.level = 255;
            R.flags = 1;
            UpdateMenuState(g, 0x4);
            Finish(g);
        }
        return 2;
    }
    if (f & 0x800000) {
        const int32_t v = ElapsedLevel(g, R.rate);
        if (v <= 255) { R.level = v; return 1; }
        ExchangeBackgrounds(g);
        R.level = R.flags = 0;
        // Clears the effect directly instead of calling Finish, so ScriptRun keeps its value and
        // the script is not released here.
        rs.ActiveEffect = 0;
        g.ui.ClickCounter = 1;
        return 2;
    }
    if (f & 0xF000000) {
        // Here level is a start time and y a duration. With level 1000 and y 500, the wait still
        // holds at 1500 and ends at 1501.
        if (int32_t(now - uint32_t(R.level) - uint32_t(R.y)) > 0) {
            R.flags = 0;
            Finish(g);
        }
        return 2;
    }
    if (f & 0x10000000) {
        if (int32_t(uint32_t(R.level) - now) > 0) return 1;
        R.flags = R.level = 0;
        g.GameMode = g.ui.SavedMode;
        g.ui.ClickCounter = 0;
        Finish(g);
        return 2;
    }
    if (f & 0x20000000) {
        // This kind keeps its fade rate in param, not in rate.
        const int64_t v = 255 - int64_t(ElapsedLevel(g, R.param));
        if (v >= 0) { R.level = static_cast<int32_t>(v); return 1; }
        R.level = R.flags = 0;
        Finish(g);
        return 2;
    }
    if (f & 0x40000000) {
        const int32_t v = ElapsedLevel(g, R.rate);
        if (v <= 255) { R.level = v; return 1; }
        Music_Stop(g);
        Sound_Stop(g, 3);
        // The same record is turned into the 0x400 fade with a fresh start time, so the cover
        // lifts from 255 instead of ending at once. Finish is not called: the effect stays active
        // until that second half ends.
        rs.EffectStartTime = now;
        g.GameMode = ModeTransition;
        R.level = 255;
        R.flags = 0x400;
        R.rate = 3000;
        Save_Read(g, g.ui.PendingTarget);
        ClearLineJumps(g);
        // These settings follow Save_Read so that they stand whatever the read put into the same
        // fields.
        L[LayerNameWindow].flags = 1;
        L[LayerNameWindow].level = 255;
        g.ui.AutoMode = g.ui.SkipMode = 0;
        if (g.ui.SavedMode == ModeGallery) {
            g.GameMode = ModeGallery;
            g.ui.ClickCounter = 0;
        }
        for (int i : {LayerCharacter0, LayerCharacter1}) L[i].flags &= ~0x8000;
        return 2;
    }
    if (f & 0x80000000u) {
        const int32_t v = ElapsedLevel(g, R.rate);
        if (v <= 255) { R.level = v; return 1; }
        SeekScriptEntry(g, 1);
        Sound_Stop(g, 3);
        // R lies inside Layers, so this also clears the active record's own level and flags.
        std::memset(rs.Layers, 0, sizeof rs.Layers);
        ClearLineJumps(g);
        g.script.CommandCounter = 0;
        g.script.CurrentBlock = 1;
        ResetGame(g);
        CopyFrame(rs.BackgroundBuffer, rs.NextBackgroundBuffer);
        Finish(g);
        return 2;
    }
    // A record with no known kind bit changes nothing and stays active.
    return 1;
}

namespace {

// The kinds both CompleteEffectNow and QuickenEffect cut short. Returns false when the kind is not
// one of them; `finish` tells whether the caller should end the effect.
bool CompleteCommon(Game& g, LayerRecord& R, bool& finish) {
    const uint32_t f = static_cast<uint32_t>(R.flags);
    finish = true;
    if (f & 0x2) {
        R.level = 255;
        R.flags = 1;
    } else if (f & 0x4) {
        R.level = R.flags = 0;
    } else if (f & 0x8) {
        // Swaps where the timed end in UpdateEffect copies; either way the incoming picture
        // becomes the background.
        ExchangeBackgrounds(g);
        R.level = R.flags = 0;
    } else if (f & 0x10) {
        // Large enough to pass the end even after the greatest shift, 268435442 >> 3 = 33554430,
        // yet far from overflow when 2 is added. finish is false because UpdateEffect still has to
        // exchange the backgrounds.
        R.x = 0xFFFFFF0;  // the next update paints one more column and ends the wipe
        finish = false;
    } else if (f & 0x20) {
        R.y = 0xFFFFFF0;
        finish = false;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Cuts the active effect short. It returns 1 whenever an effect is set, even if its kind cannot be
// cut and carries on.
int CompleteEffectNow(Game& g) {
    Lock lock(g.StateLock);
    const int32_t active = g.render.ActiveEffect;
    if (active == 0) return 0;
    if (active < 0 || active >= kLayerCount) return 1;
    LayerRecord* L = g.render.Layers;
    LayerRecord& R = L[active];
    const uint32_t f = static_cast<uint32_t>(R.flags);
    bool finish = true;
    if (CompleteCommon(g, R, finish)) {
    } else if (f & 0x40) {
        R.srcX = 1;
        R.rate = R.height;
        R.flags = 1;
    } else if (f & 0x200) {
        for (int i : {LayerCharacter0, LayerCharacter1}) L[i].level = L[i].flags = 0;
    } else if (f & 0x80) {
        CharacterChangeEnd(g, R);
    } else if (f & 0x10000) {
        // Rate names the awaited layer. For a character layer its animation is sent to the last
        // frame, while the wait itself is left active.
        if (R.rate >= LayerCharacter0 && R.rate <= LayerCharacter1) LastFrame(g, R.rate - LayerCharacter0, R.rate);
        finish = false;
    } else if ((f & 0x20000) && L[LayerNextBackground].rate != 0) {
        ScrollEnd(g, R, true);
    } else {
        finish = false;
    }
    if (finish) Finish(g);
    return 1;
}

// Cuts fewer kinds than CompleteEffectNow: typing, layer waits and scrolls run on untouched.
void QuickenEffect(Game& g) {
    Lock lock(g.StateLock);
    const int32_t active = g.render.ActiveEffect;
    if (active <= 0 || active >= kLayerCount) return;
    LayerRecord& R = g.render.Layers[active];
    const uint32_t f = static_cast<uint32_t>(R.flags);
    bool finish = true;
    if (CompleteCommon(g, R, finish)) {
    } else if (f & 0x40) {
        return;  // typing is governed by the text speed, not by this setting
    } else if (f & 0x80) {
        CharacterChangeEnd(g, R);
    } else if (f & 0x200) {
        for (int i : {LayerCharacter0, LayerCharacter1}) g.render.Layers[i].level = g.render.Layers[i].flags = 0;
    } else if (f & (0x100000 | 0x200000 | 0x400000)) {
        // With the start at 0, elapsed time becomes the whole of Now(), which normally puts the
        // level past 255. The next UpdateEffect then does the end work, such as loading the title
        // picture and changing mode, so it need not be repeated here.
        g.render.EffectStartTime = 0;
        return;
    } else {
        return;
    }
    if (finish) Finish(g);
}

// Sets the index and the start time; the kind and rate are read from the layer's record, which the
// caller must fill in. An effect already active is replaced without its end work. No lock is taken
// here, so the caller should hold StateLock.
void StartTimedEffect(Game& g, int layer) {
    g.render.ActiveEffect = layer;
    g.render.EffectStartTime = g.Now();
    g.script.ScriptRun = 0;
}
