// Scene commands: they load pictures and fill layer records; the effect engine and the compositor
// do the rest.
#include <cstring>
#include <mutex>

#include "archive/archive.h"
#include "movie/movie.h"
#include "render/animation.h"
#include "render/render.h"
#include "script/commands.h"
#include "shell/game.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Used for the plain fade of Cmd_FadeOUT; the other fades take SpeedRate. Speed 0 is finished
// before this is called, and a speed other than 1 or 2 gets 3600.
int32_t CoverRate(int32_t s) { return s == 1 ? 1593 : s == 2 ? 2550 : 3600; }

// MaskBuffer also receives the alpha of sprites loaded by Cmd_FadeOUT and Cmd_ChangeCharactor, so
// a background change or a stripe wipe has to empty it first. Callers hold StateLock.
void ClearMask(Game& g) {
    if (!g.render.MaskBuffer.empty()) std::memset(g.render.MaskBuffer.data(), 0, g.render.MaskBuffer.size());
}

// Sprite sheets are always decoded as whole 640x480 pictures.
void LoadFullSprite(Game& g, int image, std::vector<uint8_t>& colour, std::vector<uint8_t>& alpha) {
    if (colour.empty() || alpha.empty()) return;
    LoadSprite(g, image, colour.data(), alpha.data(), 640, 480);
}

void LoadFullBackground(Game& g, std::vector<uint8_t>& target, int image) {
    if (!target.empty()) LoadBackground(g, target.data(), image);
}

// Character commands address slot 0 or 1; any other slot would reach an unrelated record.
bool ValidSlot(int32_t slot) { return slot == 0 || slot == 1; }

// Replaces the flags and level that the caller set for a plain fade, so it must come after them.
// The rate is left alone and the caller sets it next, since its scale differs between
// Cmd_ChangeBackGround and Cmd_FadeOUT.
void SetStripes(LayerRecord& R, bool vertical) {
    R.flags = vertical ? 0x10 : 0x20;
    R.level = 255;
    R.srcX = vertical ? 32 : 0;
    R.srcY = vertical ? 0 : 32;
    R.x = R.y = R.width = 0;
    R.height = vertical ? 480 : 0;
}

}  // namespace

void Cmd_SetBackGround(Game& g, const CommandLine& c) {
    const int32_t image = c.ints[0], speed = c.ints[1];
    LayerRecord& bg = g.render.Layers[LayerBackground];
    {
        Lock lock(g.StateLock);
        // The load below runs without the lock and overwrites the current picture's buffer, so the
        // level goes to 0 first.
        if (bg.flags != 0) bg.level = 0;
    }
    if (image != bg.param) LoadFullBackground(g, g.render.BackgroundBuffer, image);
    Lock lock(g.StateLock);
    bg.param = image;
    bg.level = 0;
    bg.flags = 0;
    if (speed == 0) {
        bg.flags = 1;
        bg.level = 255;
        return;
    }
    bg.flags = 2;
    bg.rate = SpeedRate(speed);
    StartTimedEffect(g, LayerBackground);
}

void Cmd_EraseBackGround(Game& g, const CommandLine& c) {
    const int32_t speed = c.ints[0];
    Lock lock(g.StateLock);
    LayerRecord& bg = g.render.Layers[LayerBackground];
    // With the number cleared, asking for the erased picture again makes Cmd_SetBackGround load it
    // anew.
    bg.param = 0;
    bg.level = 255;
    if (speed == 0) {
        bg.flags = 0;
        bg.level = 0;
        return;
    }
    bg.flags = 4;
    bg.rate = SpeedRate(speed);
    StartTimedEffect(g, LayerBackground);
}

void Cmd_ChangeBackGround(Game& g, const CommandLine& c) {
    const int32_t image = c.ints[0], speed = c.ints[1], wipe = c.ints[2];
    Lock lock(g.StateLock);
    LayerRecord* L = g.render.Layers;
    LayerRecord& next = L[LayerNextBackground];
    ClearMask(g);
    LoadFullBackground(g, g.render.NextBackgroundBuffer, image);
    // The number moves to LayerBackground at once although the pixels are still in
    // NextBackgroundBuffer; LayerNextBackground's own param belongs to the sheet of Cmd_SetBuffer
    // and must not be touched.
    L[LayerBackground].param = image;
    next.level = 0;
    g.render.ActiveEffect = LayerNextBackground;
    g.script.ScriptRun = 0;
    if (speed == 0) {
        // Completes at the next update: the elapsed time since 0 is far past the end.
        g.render.EffectStartTime = 0;
        next.level = 255;
        next.rate = 255;
        next.flags = 8;
        return;
    }
    next.flags = 8;
    g.render.EffectStartTime = g.Now();
    next.rate = SpeedRate(speed);
    if (wipe == 1 || wipe == 2) {
        SetStripes(next, wipe == 1);
        // The stripe rate runs opposite to the speed: 1 gives 3, 2 gives 2 and 3 gives 1.
        // Cmd_FadeOUT passes its speed unchanged.
        next.rate = 4 - speed;
        ClearMask(g);
    }
}

void Cmd_ScrollBackGround(Game& g, const CommandLine& c) {
    const int32_t image = c.ints[0], nextImage = c.ints[1], direction = c.ints[2], step = c.ints[3],
                  passes = c.ints[4], nextRate = c.ints[5];
    LoadFullBackground(g, g.render.BackgroundBuffer, image);
    LoadFullBackground(g, g.render.NextBackgroundBuffer, nextImage);
    Lock lock(g.StateLock);
    LayerRecord& bg = g.render.Layers[LayerBackground];
    bg.param = nextImage;
    bg.level = 0;
    // Record fields are reused here: srcX or srcY holds the step, height the direction and rate
    // the number of passes. Directions 0 and 2 are horizontal, other values vertical.
    bg.flags = 0x20000;
    bg.x = bg.y = 0;
    const bool horizontal = direction == 0 || direction == 2;
    bg.srcX = horizontal ? step : 0;
    bg.srcY = horizontal ? 0 : step;
    bg.height = direction;
    bg.width = 0;
    bg.rate = passes;
    g.render.Layers[LayerNextBackground].rate = nextRate;
    // Counted in updates, so no start time.
    g.render.ActiveEffect = LayerBackground;
    g.script.ScriptRun = 0;
}

void Cmd_FadeOUT(Game& g, const CommandLine& c) {
    const int32_t image = c.ints[0], speed = c.ints[1], wipe = c.ints[2], sprite = c.ints[3];
    LayerRecord& cover = g.render.Layers[LayerScreenFade];
    // A cover already at full level is left as it is: nothing is loaded and the script is not
    // stopped.
    if (cover.level == 255) return;
    {
        Lock lock(g.StateLock);
        cover.param = sprite;
    }
    // With sprite 0 the cover is a background picture, otherwise a sprite whose alpha goes to
    // MaskBuffer. Both overwrite NextBackgroundBuffer, which background and character changes use
    // as well.
    if (sprite == 0) LoadFullBackground(g, g.render.NextBackgroundBuffer, image);
    else LoadFullSprite(g, image, g.render.NextBackgroundBuffer, g.render.MaskBuffer);
    Lock lock(g.StateLock);
    g.render.ActiveEffect = LayerScreenFade;
    cover.level = 0;
    if (speed == 0) {
        g.render.ActiveEffect = 0;
        cover.level = 255;
        cover.flags = 1;
        return;
    }
    cover.flags = 2;
    g.render.EffectStartTime = g.Now();
    cover.rate = CoverRate(speed);
    g.script.ScriptRun = 0;
    if (wipe == 1 || wipe == 2) {
        SetStripes(cover, wipe == 1);
        cover.rate = speed;
        ClearMask(g);
    }
}

void Cmd_FadeIN(Game& g, const CommandLine& c) {
    const int32_t fade = c.ints[0], speed = c.ints[1];
    Lock lock(g.StateLock);
    LayerRecord& cover = g.render.Layers[LayerScreenFade];
    // Without a cover there is no fade to wait for, so the script is kept running.
    if (cover.flags == 0) {
        g.script.ScriptRun = 1;
        return;
    }
    cover.level = 255;
    if (fade == 0) {
        cover.flags = 0;
        // Level 0 matters as well as the flags, because Cmd_FadeOUT returns early while the level
        // is still 255.
        cover.level = 0;
        return;
    }
    cover.flags = 4;
    cover.rate = SpeedRate(speed);
    StartTimedEffect(g, LayerScreenFade);
}

// The fade rate of a character follows its x argument (1: slow, 2: medium, else fast), as the
// game's scripts were written against.
void Cmd_SetCharactor(Game& g, const CommandLine& c) {
    // Arguments 1 to 6 are x, y, the source corner and the size; Cmd_ChangeCharactor uses the same
    // order.
    const int32_t image = c.ints[0], x = c.ints[1], fade = c.ints[7], slot = c.ints[8];
    if (!ValidSlot(slot)) return;
    LayerRecord& ch = g.render.Layers[LayerCharacter0 + slot];
    {
        Lock lock(g.StateLock);
        // The same picture number ends the command, even if the position differs;
        // Cmd_EraseCharactor zeroes param so that the picture can be shown again.
        if (image == ch.param) return;
        ch.flags = 2;
        ch.level = 0;
        ch.x = x;
        ch.y = c.ints[2];
        ch.srcX = c.ints[3];
        ch.srcY = c.ints[4];
        ch.width = c.ints[5];
        ch.height = c.ints[6];
        if (fade == 0) {
            ch.rate = 255;
            g.render.EffectStartTime = 0;
        } else {
            ch.rate = SpeedRate(x);
            // Taken before the sheet is decoded, so decoding time counts towards the fade;
            // Cmd_ChangeCharactor takes it after loading.
            g.render.EffectStartTime = g.Now();
        }
        ch.param = image;
    }
    LoadFullSprite(g, image, g.render.CharacterColour[slot], g.render.CharacterAlpha[slot]);
    Lock lock(g.StateLock);
    // The slot becomes the active effect only after its sheet is loaded, since the decoding above
    // runs without the lock.
    g.render.ActiveEffect = LayerCharacter0 + slot;
    g.script.ScriptRun = 0;
}

void Cmd_EraseCharactor(Game& g, const CommandLine& c) {
    const int32_t speed = c.ints[0], slot = c.ints[1];
    if (!ValidSlot(slot)) return;
    Lock lock(g.StateLock);
    LayerRecord& ch = g.render.Layers[LayerCharacter0 + slot];
    ch.param = 0;
    if (ch.flags == 0) return;
    if (speed == 0) {
        ch.flags = 0;
        ch.level = 0;
        return;
    }
    ch.flags = 4;
    ch.rate = SpeedRate(speed);
    StartTimedEffect(g, LayerCharacter0 + slot);
}

void Cmd_EraseCharaALL(Game& g, const CommandLine& c) {
    const int32_t speed = c.ints[0], slot = c.ints[1];
    if (!ValidSlot(slot)) return;
    Lock lock(g.StateLock);
    LayerRecord* L = g.render.Layers;
    L[LayerCharacter0 + slot].param = 0;
    if (speed == 0) {
        // Both characters are hidden at once for speed 0; a timed erase puts flag 0x200 and the
        // rate in the given slot's record alone.
        for (int i : {LayerCharacter0, LayerCharacter1}) L[i].flags = L[i].level = 0;
        return;
    }
    L[LayerCharacter0 + slot].flags = 0x200;
    L[LayerCharacter0 + slot].rate = SpeedRate(speed);
    StartTimedEffect(g, LayerCharacter0 + slot);
}

void Cmd_ChangeCharactor(Game& g, const CommandLine& c) {
    const int32_t image = c.ints[0], x = c.ints[1], fade = c.ints[7], slot = c.ints[8];
    if (!ValidSlot(slot)) return;
    LayerRecord& ch = g.render.Layers[LayerCharacterChange];
    {
        Lock lock(g.StateLock);
        ch.x = x;
        ch.y = c.ints[2];
        ch.srcX = c.ints[3];
        ch.srcY = c.ints[4];
        ch.width = c.ints[5];
        ch.height = c.ints[6];
        // param names the slot being changed, not a picture. The new sheet goes to
        // NextBackgroundBuffer and MaskBuffer, so this command leaves the slot's own buffers with
        // the old character.
        ch.param = slot;
        ch.flags = 0x80;
    }
    LoadFullSprite(g, image, g.render.NextBackgroundBuffer, g.render.MaskBuffer);
    Lock lock(g.StateLock);
    if (fade == 0) {
        g.render.EffectStartTime = 0;
        ch.rate = 255;
    } else {
        ch.rate = SpeedRate(x);
        g.render.EffectStartTime = g.Now();
    }
    g.render.Layers[LayerCharacter0 + slot].param = image;
    g.render.ActiveEffect = LayerCharacterChange;
    g.script.ScriptRun = 0;
}

void Cmd_SetBuffer(Game& g, const CommandLine& c) {
    const int32_t image = c.ints[0];
    {
        Lock lock(g.StateLock);
        // The sheet's number lives here so that loading a game can reload it.
        g.render.Layers[LayerNextBackground].param = image;
    }
    LoadFullSprite(g, image, g.render.SystemSheetColour, g.render.SystemSheetAlpha);
}

void Cmd_SetEffect(Game& g, const CommandLine& c) {
    const int32_t kind = c.ints[0], strength = c.ints[1], duration = c.ints[2];
    // A kind outside 0..3 has nothing to run; starting it would stop the script for good.
    if (kind < 0 || kind > 3) return;
    Lock lock(g.StateLock);
    LayerRecord& s = g.render.Layers[LayerShake];
    // LayerShake is shared with the wait commands, so values they left in it are wiped first.
    s = LayerRecord{};
    // Kinds 0 to 3 give 0x1000000, 0x2000000, 0x4000000 and 0x8000000; one more shift would give
    // 0x10000000, the flag of Cmd_SetWait.
    s.flags = 0x1000000 << kind;
    s.x = strength == 0 ? 4 : strength == 1 ? 8 : strength == 2 ? 16 : 0;
    s.y = duration;
    // level holds the start time here, but the end time in Cmd_SetWait and Cmd_MovieScript_Wait.
    s.level = static_cast<int32_t>(g.Now());
    s.rate = 0;
    g.render.ActiveEffect = LayerShake;
    g.script.ScriptRun = 0;
    // With Control held the effect is cancelled under the same lock that set it up, and the script
    // goes on.
    if (g.platform.input && g.platform.input->KeyDown(Key::Control)) {
        s.flags = 0;
        g.render.ActiveEffect = 0;
        g.script.ScriptRun = 1;
    }
}

void Cmd_SetWait(Game& g, const CommandLine& c) {
    const int32_t ms = c.ints[0], clicks = c.ints[1];
    Lock lock(g.StateLock);
    LayerRecord& s = g.render.Layers[LayerShake];
    s.flags = 0x10000000;
    s.level = static_cast<int32_t>(g.Now() + static_cast<uint32_t>(ms));
    g.render.ActiveEffect = LayerShake;
    g.script.ScriptRun = 0;
    // Saved before GameMode is overwritten below, or the mode the wait began in would be lost.
    g.ui.SavedMode = g.GameMode;
    if (clicks != 0) g.ui.ClickCounter = clicks;
    g.GameMode = ModeTimedWait;
}

void Cmd_LoadAnimeFile(Game& g, const CommandLine& c) { LoadMaskAnimation(g, c.ints[0], c.ints[1], c.ints[2]); }
void Cmd_LoadAnimeBuffer(Game& g, const CommandLine& c) { LoadMaskPicture(g, c.ints[0]); }
void Cmd_StartAnime(Game& g, const CommandLine& c) { StartMaskAnimation(g, c.ints[0], c.ints[1], c.ints[2]); }
void Cmd_StopAnime(Game& g, const CommandLine& c) { StopMaskAnimation(g, c.ints[0]); }

void Cmd_Anime_Setup(Game& g, const CommandLine& c) {
    const int32_t slot = c.ints[0], script = c.ints[1];
    SetupCharacterAnimation(g, slot, script);
    // Setup receives whatever slot number the script gives, but only 0 and 1 have a character
    // record to note it in.
    if (ValidSlot(slot)) {
        Lock lock(g.StateLock);
        g.render.Layers[LayerCharacter0 + slot].param = script;
    }
}

void Cmd_Anime_Srart(Game& g, const CommandLine& c) { StartCharacterAnimation(g, c.ints[0], c.ints[1], c.ints[2]); }
void Cmd_Anime_Wait(Game& g, const CommandLine& c) { WaitCharacterAnimation(g, c.ints[0]); }

// rate 1 marks the sound-line form of the media wait (the timed form has rate 0).
void Cmd_MovieScript_SetWait(Game& g, const CommandLine& c) {
    const int32_t line = c.ints[0], clicks = c.ints[1];
    Lock lock(g.StateLock);
    LayerRecord& s = g.render.Layers[LayerShake];
    s.flags = 0x80000;
    s.level = 1;
    s.param = line;
    s.rate = 1;
    g.render.ActiveEffect = LayerShake;
    g.script.ScriptRun = 0;
    if (clicks != 0) g.ui.ClickCounter = clicks;
}

void Cmd_MovieScript_Wait(Game& g, const CommandLine& c) {
    const int32_t ms = c.ints[0];
    Lock lock(g.StateLock);
    LayerRecord& s = g.render.Layers[LayerShake];
    s.flags = 0x80000;
    // Must be reset, as an earlier Cmd_MovieScript_SetWait may have left rate 1 under the same
    // flag 0x80000, which would mark this as a sound-line wait.
    s.rate = 0;
    s.level = static_cast<int32_t>(g.Now() + static_cast<uint32_t>(ms));
    g.render.ActiveEffect = LayerShake;
    g.script.ScriptRun = 0;
}
