// Character animations stepped by the compositor, and mask animations stepped by the frame update.
#include "render/animation.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "archive/archive.h"
#include "archive/game_files.h"
#include "script/interpreter.h"
#include "shell/game.h"
#include "ui/menu_script.h"

namespace {

using Lock = std::unique_lock<std::recursive_mutex>;

// Assumed length of one compositor pass. Character frames are timed in passes, so their
// millisecond durations are divided by this; mask animations use the clock instead.
constexpr int kComposeMs = 33;

bool CharacterSlot(int slot) { return slot == 0 || slot == 1; }
bool MaskSlot(int slot) { return slot >= 0 && slot < kAnimationSlots; }
int CharacterLayer(int slot) { return slot == 0 ? LayerCharacter0 : LayerCharacter1; }

AnimationState& A(Game& g) { return g.render.animation; }

// Copies the definition frames of animation slot `slot` into the character table of that slot.
void DefineCharacterFrames(Game& g, int slot, int menuScript) {
    AnimationState& a = A(g);
    // The definition goes through AnimationSlot[slot], the same record a mask animation of that
    // number uses. Copying it into CharacterAnimation lets a running character carry on when that
    // record is rebuilt or cleared on its own. BuildMenu runs before StateLock is taken here.
    BuildMenu(g, menuScript, slot);
    Lock lock(g.StateLock);
    const AnimationSlotRecord& def = a.AnimationSlot[slot];
    CharacterAnimationRecord& ca = a.CharacterAnimation[slot];
    for (int i = 0; i < kCharacterFrames; ++i) {
        CharacterFrame& e = ca.frames[i];
        // Entries past the end of a definition are reset, so none of an earlier, longer table
        // survives.
        if (i >= kAnimationFrames) {
            e = CharacterFrame{};
            continue;
        }
        const AnimationFrame& d = def.frames[i];
        e.unused = 0;
        e.image = static_cast<int16_t>(d.picture);
        e.x = d.u3, e.y = d.u4, e.srcX = d.u5, e.srcY = d.u6, e.width = d.u1, e.height = d.u2;
    }
    const int32_t ms = def.frames[0].duration;
    // The first frame's duration sets the pace of the whole table, rounded to the nearest pass and
    // at least one: 100 ms gives (100 + 16) / 33 = 3 passes, 0 ms gives 1. The clamp also keeps
    // the addition from overflowing.
    ca.ticksPerFrame = std::max<int32_t>(1, (std::clamp<int32_t>(ms, 0, 3600000) + kComposeMs / 2) / kComposeMs);
    AnimationTargetRecord& t = a.AnimationTarget[slot];
    t.definition = menuScript;
    // No image number matches -1, so the next step decodes afresh even if the new definition
    // starts with the same picture.
    t.image = -1;
}

// The character buffers are read by the drawing of this same pass, so the decode happens on the
// render thread with StateLock held. A missing sprite archive is left for the main thread to report
// (no box may open from here); the buffers keep their picture.
void DecodeCharacterImage(Game& g, AnimationTargetRecord& t, int image) {
    if (t.image == image) return;
    odn::FileSource probe;
    if (!OpenGameArchive(g, ArchiveId::Data01, 0, probe)) return;
    probe.Close();
    LoadSpriteUnlocked(g, image, t.colour, t.alpha, kScreenW, kScreenH);
    // Recorded only after the load; when the archive could not be opened the old number stays and
    // the next step tries again.
    t.image = image;
}

uint32_t Elapsed(Game& g, const AnimationSlotRecord& s) {
    // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to 0x10
    // is 32 ms.
    return g.Now() - static_cast<uint32_t>(s.lastChange);
}

bool Due(Game& g, const AnimationSlotRecord& s) {
    const int f = std::clamp(s.frame, 0, kAnimationFrames - 1);
    const int32_t d = s.frames[f].duration;
    // A zero or negative duration is due at once, so such a frame lasts a single step.
    return d <= 0 || Elapsed(g, s) >= static_cast<uint32_t>(d);
}

int32_t RandomPause(Game& g) {
    const int r = NextRandom(g);
    // Maps 0..32767 onto 32..3032 ms; 16384, for example, gives 1532.
    return static_cast<int32_t>(r * (1.0 / 32767.0) * 3000.0 + 32.0);
}

// Reads raw frame `picture` unlocked, then swaps it into MaskBuffer under the lock.
void ShowRawFrame(Game& g, int32_t picture) {
    std::vector<uint8_t>& scratch = A(g).FrameScratch;
    if (scratch.size() < size_t(kFrameAlloc)) scratch.assign(kFrameAlloc, 0);
    // When the read fails the mask keeps its picture, but ReloadingAdvance still moves on to the
    // next frame.
    if (!LoadRawFrame(g, picture, scratch.data())) return;
    Lock lock(g.StateLock);
    std::vector<uint8_t>& mask = g.render.MaskBuffer;
    if (mask.size() >= size_t(kFrameBytes)) std::memcpy(mask.data(), scratch.data(), kFrameBytes);
}

// One due frame of a reloading state: show it and move on (the wrap is the caller's).
void ReloadingAdvance(Game& g, AnimationSlotRecord& s, uint32_t now) {
    ShowRawFrame(g, s.frames[std::clamp(s.frame, 0, kAnimationFrames - 1)].picture);
    s.frame += 1;
    s.lastChange = static_cast<int32_t>(now);
}

// The state picks the branch. 1 loops; 2 plays through and rests in 4 for a random pause before
// playing again. 0x100, 0x200 and 0x400 are their counterparts that load each frame's picture as
// it comes due. 0x800 plays once, rests in 0x1000, then joins the 0x200 cycle. State 8 matches no
// branch, so its frame stands still.
void StepSlot(Game& g, AnimationSlotRecord& s) {
    const uint32_t now = g.Now();
    const int32_t st = s.state;
    auto restart = [&] {
        s.frame = 0;
        s.lastChange = static_cast<int32_t>(now);
    };
    if (st & 1) {
        if (!Due(g, s)) return;
        s.frame += 1;
        s.lastChange = static_cast<int32_t>(now);
        // lastFrame is an index, not a count: with 3, frames 0, 1, 2 and 3 all get their time
        // before the wrap.
        if (s.frame > s.lastFrame) restart();
    } else if (st & 2) {
        if (!Due(g, s)) return;
        s.frame += 1;
        s.lastChange = static_cast<int32_t>(now);
        if (s.frame > s.lastFrame) {
            restart();
            s.pause = RandomPause(g);
            s.state = 4;
        }
    } else if (st & 4) {
        if (Elapsed(g, s) < static_cast<uint32_t>(std::max(s.pause, 0))) return;
        restart();
        s.state = 2;
    } else if (st & 0x100) {
        if (!Due(g, s)) return;
        ReloadingAdvance(g, s, now);
        if (s.frame >= s.lastFrame) s.frame = 0;
    } else if (st & 0x200) {
        if (!Due(g, s)) return;
        ReloadingAdvance(g, s, now);
        if (s.frame > s.lastFrame) {
            restart();
            s.pause = RandomPause(g);
            s.state = 0x400;
        }
    } else if (st & 0x400) {
        if (Elapsed(g, s) < static_cast<uint32_t>(std::max(s.pause, 0))) return;
        restart();
        s.state = 0x200;
    } else if (st & 0x800) {
        if (!Due(g, s)) return;
        ReloadingAdvance(g, s, now);
        if (s.frame > s.lastFrame) {
            restart();
            s.state = 0x1000;
        }
    } else if (st & 0x1000) {
        // The pause here is still the mode number given to StartMaskAnimation, taken as
        // milliseconds; a negative one counts as zero. Later rests are random.
        if (Elapsed(g, s) < static_cast<uint32_t>(std::max(s.pause, 0))) return;
        restart();
        s.state = 0x200;
    }
}

}  // namespace

void SetupCharacterAnimation(Game& g, int slot, int menuScript) {
    if (!CharacterSlot(slot)) return;
    DefineCharacterFrames(g, slot, menuScript);
    Lock lock(g.StateLock);
    // While an animation runs, param holds its script number, which ReloadCharacterAnimations uses
    // to rebuild the table.
    g.render.Layers[CharacterLayer(slot)].param = menuScript;
}

void StartCharacterAnimation(Game& g, int slot, int loop, int frameCount) {
    if (!CharacterSlot(slot)) return;
    Lock lock(g.StateLock);
    // Without a definition every frame is an empty rectangle: the character would vanish.
    const CharacterAnimationRecord& table = A(g).CharacterAnimation[slot];
    const int n = std::clamp(frameCount, 0, kCharacterFrames);
    bool drawable = false;
    for (int i = 0; i < n && !drawable; ++i) drawable = table.frames[i].width > 0 && table.frames[i].height > 0;
    if (!drawable) return;
    LayerRecord& l = g.render.Layers[CharacterLayer(slot)];
    // 0x2000 plays once and stops on the last frame, 0x4000 repeats. For these layers rate is the
    // current frame index, not a speed.
    l.flags = loop == 0 ? 0x2000 : 0x4000;
    l.rate = 0;
    CharacterAnimationRecord& ca = A(g).CharacterAnimation[slot];
    ca.frameCount = std::clamp(frameCount, 0, kCharacterFrames);
    // A run cut short earlier must not shorten this run's first frame.
    ca.tick = 0;
    // Another command may have put a different sprite into the buffers since the last run.
    A(g).AnimationTarget[slot].image = -1;
}

void WaitCharacterAnimation(Game& g, int slot) {
    if (!CharacterSlot(slot)) return;
    Lock lock(g.StateLock);
    LayerRecord& w = g.render.Layers[LayerAnimationWait];
    w.flags = 0x10000;
    // The wait layer's rate names the layer waited for. CharacterAnimationStep compares it and
    // sets ScriptRun back to 1 when a 0x2000 run on that layer ends; a 0x4000 run does not reach
    // that point.
    w.rate = CharacterLayer(slot);
    g.render.ActiveEffect = LayerAnimationWait;
    g.script.ScriptRun = 0;
}

void LastFrame(Game& g, int slot, int layer) {
    if (!CharacterSlot(slot) || layer < 0 || layer >= kLayerCount) return;
    Lock lock(g.StateLock);
    // Jumps to the final frame: with 8 frames rate becomes 7, and the next step draws it. A count
    // of 0 gives -1, which the step clamps to 0.
    g.render.Layers[layer].rate = A(g).CharacterAnimation[slot].frameCount - 1;
}

// Runs once per compositor pass and takes no lock itself, so StateLock must already be held. The
// frame is chosen before the tick advances; a change of rate therefore shows in the next pass.
void CharacterAnimationStep(Game& g, int layer, int slot, uint8_t* colour, uint8_t* alpha) {
    if (!CharacterSlot(slot) || layer < 0 || layer >= kLayerCount) return;
    LayerRecord& l = g.render.Layers[layer];
    CharacterAnimationRecord& ca = A(g).CharacterAnimation[slot];
    AnimationTargetRecord& t = A(g).AnimationTarget[slot];
    // A table holds 64 frames; a rate or count read from elsewhere stays inside it.
    const int frameCount = std::clamp(ca.frameCount, 0, kCharacterFrames);
    l.rate = std::clamp(l.rate, 0, kCharacterFrames);
    const CharacterFrame& e = ca.frames[std::min(l.rate, kCharacterFrames - 1)];
    l.x = e.x, l.y = e.y, l.srcX = e.srcX, l.srcY = e.srcY, l.width = e.width, l.height = e.height;
    // The decoded picture belongs to the buffers it was written to; other buffers need a new
    // decode.
    if (t.colour != colour || t.alpha != alpha) t.image = -1;
    t.colour = colour;
    t.alpha = alpha;
    // With ticksPerFrame 3 a frame is drawn in three passes, and the third moves rate on.
    if (++ca.tick >= ca.ticksPerFrame) {
        l.rate += 1;
        ca.tick = 0;
    }
    if ((l.flags & 0x2000) && l.rate >= frameCount) {
        l.flags = 1;
        // The run bits are gone and param changes from script number to image number, so the layer
        // holds the last picture and a reload no longer takes it for a running animation.
        l.param = e.image;
        // Only a script waiting for this animation resumes; any other wait keeps its own end.
        const LayerRecord& w = g.render.Layers[LayerAnimationWait];
        if (g.render.ActiveEffect == LayerAnimationWait && (w.flags & 0x10000) && w.rate == layer)
            g.script.ScriptRun = 1;
        // The frame just placed is still the one decoded, which keeps picture and rectangle
        // together.
        DecodeCharacterImage(g, t, e.image);
        return;
    }
    if ((l.flags & 0x4000) && l.rate >= frameCount) l.rate = 0;
    DecodeCharacterImage(g, t, e.image);
}

void LoadMaskAnimation(Game& g, int menuScript, int slot, int lastFrame) {
    if (!MaskSlot(slot)) return;
    BuildMenu(g, menuScript, slot);
    AnimationSlotRecord& s = A(g).AnimationSlot[slot];
    s.source = menuScript;
    s.lastChange = static_cast<int32_t>(g.Now());
    s.frame = 0;
    s.lastFrame = std::clamp(lastFrame, 0, kAnimationFrames - 1);
    // State 0 is idle: MaskAnimationStep passes the slot over until StartMaskAnimation gives it a
    // state.
    s.state = 0;
}

void LoadMaskPicture(Game& g, int image) {
    LoadBackground(g, g.render.MaskBuffer.data(), image);
    Lock lock(g.StateLock);
    g.render.Layers[LayerAnimationBuffer].param = image;
}

void StartMaskAnimation(Game& g, int slot, int mode, int reload) {
    if (!MaskSlot(slot)) return;
    AnimationSlotRecord& s = A(g).AnimationSlot[slot];
    // Kept for state 0x800, whose first rest lasts this many milliseconds: mode 500 with reload
    // plays once, waits 500 ms, then goes on with random pauses. Modes 0 and 1 overwrite or ignore
    // it.
    s.pause = mode;
    if (reload == 0) {
        s.state = mode == 1 ? 1 : mode == 0 ? 2 : 8;
    } else {
        LoadBackground(g, g.render.MaskBuffer.data(), s.frames[0].picture);
        s.state = mode == 1 ? 0x100 : mode == 0 ? 0x200 : 0x800;
    }
    s.frame = 0;
    Lock lock(g.StateLock);
    g.render.Layers[LayerAnimationBuffer].flags = 1;
}

void StopMaskAnimation(Game& g, int slot) {
    if (!MaskSlot(slot)) return;
    // Drops the frames and source too, so the slot must be loaded again before another start.
    A(g).AnimationSlot[slot] = AnimationSlotRecord{};
}

void MaskAnimationStep(Game& g) {
    for (AnimationSlotRecord& s : A(g).AnimationSlot) {
        if (s.state == 0) continue;
        // A record read from a save may carry any last frame.
        s.lastFrame = std::clamp(s.lastFrame, 0, kAnimationFrames - 1);
        StepSlot(g, s);
        if (g.QuitRequested) return;
    }
}

void ClearAnimationSlots(Game& g) {
    Lock lock(g.StateLock);
    AnimationState& a = A(g);
    for (auto& s : a.AnimationSlot) s = AnimationSlotRecord{};
    for (auto& c : a.CharacterAnimation) c = CharacterAnimationRecord{};
    for (auto& t : a.AnimationTarget) t = AnimationTargetRecord{};
}

void SetAnimationFrame(Game& g, int slot, int frame, const int32_t f[6], int32_t time) {
    if (!MaskSlot(slot) || frame < 0 || frame >= kAnimationFrames) return;
    AnimationFrame& e = A(g).AnimationSlot[slot].frames[frame];
    // The caller's order is x, y, source x, source y, width, height, as DefineCharacterFrames
    // reads these fields back. The picture number is left alone; SetAnimationFile sets it.
    e.u1 = f[4], e.u2 = f[5], e.u3 = f[0], e.u4 = f[1], e.u5 = f[2], e.u6 = f[3];
    e.duration = time;
}

void SetAnimationFile(Game& g, int slot, int frame, int32_t picture, int32_t time) {
    if (!MaskSlot(slot) || frame < 0 || frame >= kAnimationFrames) return;
    AnimationFrame& e = A(g).AnimationSlot[slot].frames[frame];
    e.picture = picture;
    e.duration = time;
}

void ReloadMaskAnimations(Game& g) {
    AnimationState& a = A(g);
    for (int slot = 0; slot < kAnimationSlots; ++slot) {
        if (a.AnimationSlot[slot].source <= 0) continue;
        // Only the definition is rebuilt from its script; this function itself leaves the slot's
        // state, frame and pause as they are.
        BuildMenu(g, a.AnimationSlot[slot].source, slot);
        Lock lock(g.StateLock);
        g.render.Layers[LayerAnimationBuffer].flags = 1;
    }
}

void ReloadCharacterAnimations(Game& g) {
    AnimationState& a = A(g);
    for (int slot = 0; slot < 2; ++slot) {
        int32_t script = 0;
        {
            Lock lock(g.StateLock);
            LayerRecord& l = g.render.Layers[CharacterLayer(slot)];
            // Layers with no run in progress are skipped, because their param need not be a script
            // number.
            if (!(l.flags & (0x2000 | 0x4000))) continue;
            l.flags |= 0x8000;
            script = l.param;
        }
        // The lock is released before this, since DefineCharacterFrames calls BuildMenu ahead of
        // taking it. The tick is carried over so that the current frame keeps the time it has
        // already had.
        const int32_t tick = a.CharacterAnimation[slot].tick;
        DefineCharacterFrames(g, slot, script);
        a.CharacterAnimation[slot].tick = tick;
    }
}

void ReloadAnimations(Game& g) {
    ReloadMaskAnimations(g);
    ReloadCharacterAnimations(g);
}
