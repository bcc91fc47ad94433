// The frame tick: everything that changes with time runs from here, once per tick.
#include "shell/frame.h"

#include <cstring>
#include <mutex>

#include "movie/movie.h"
#include "render/animation.h"
#include "render/render.h"
#include "save/save.h"
#include "script/choice.h"
#include "script/interpreter.h"
#include "shell/game.h"
#include "sound/sound.h"
#include "ui/input.h"
#include "ui/menu_state.h"

namespace {

constexpr uint32_t kTickMs = 33;

// Millisecond times wrap after 49 days; compare through the signed difference.
bool Reached(uint32_t now, uint32_t when) { return static_cast<int32_t>(now - when) >= 0; }
// Strict form of Reached, false at the very millisecond. With when 0xFFFFFFF0 and now 5 the
// difference is 21, so the time has passed in spite of the wrap. Both hold for spans below 2^31
// ms.
bool Passed(uint32_t now, uint32_t when) { return static_cast<int32_t>(now - when) > 0; }

// Block 100 is row 0 of ReadFlags. Lower blocks and numbers outside the table count as unread.
bool CurrentMessageRead(const Game& g) {
    const int block = g.script.CurrentBlock - 100;
    const int message = g.script.MessageNumber;
    if (block < 0 || block >= kReadFlagBlocks || message < 0 || message >= kReadFlagBytes) return false;
    return g.ui.ReadFlags[block][message] != 0;
}

// While bit 2 or 4 of flags is set, rate holds a due time in milliseconds. Once it has passed, bit
// 2 rewinds and stores the returned time, while bit 4 takes one off ClickCounter per tick and at
// zero clears the flags and lets the script run.
void VideoStep(Game& g, uint32_t now) {
    LayerRecord& video = g.render.Layers[LayerMovieWindow];
    Video_Step(g);
    if (video.flags == 0) return;
    if ((video.flags & 2) && Passed(now, static_cast<uint32_t>(video.rate)))
        video.rate = static_cast<int32_t>(Video_Rewind(g, static_cast<uint32_t>(video.level)));
    if ((video.flags & 4) && Passed(now, static_cast<uint32_t>(video.rate))) {
        --g.ui.ClickCounter;
        if (g.ui.ClickCounter <= 0) {
            video.flags = 0;
            g.script.ScriptRun = 1;
        }
    }
    video.flags = Video_Poll(g, video.flags);
    // A held button counts on every tick, not once per press. The test for nonzero keeps the
    // counter from going below zero and restarting the script again.
    if (g.GameMode == ModeVideo && g.platform.input && g.platform.input->LeftButtonDown() &&
        g.ui.ClickCounter != 0) {
        --g.ui.ClickCounter;
        if (g.ui.ClickCounter == 0) {
            g.script.ScriptRun = 1;
            g.RenderEnabled = 1;
            g.ui.KeyUpSeen = 1;
        }
    }
}

void SetPointer(Game& g, bool visible) {
    if (g.platform.input) g.platform.input->SetPointerVisible(visible);
}

// The passes that poll the pointer and the keys may draw (a lit item, a hover picture, the
// backlog), so a tick with the pointer moved or anything held down may change the frame.
void NoteInputChange(Game& g) {
    InputState* in = g.platform.input;
    if (!in) return;
    int x = 0, y = 0;
    in->PointerPosition(x, y);
    bool changed = x != g.shell.PolledPointerX || y != g.shell.PolledPointerY || in->LeftButtonDown() ||
                   in->RightButtonDown();
    // Stored only after the comparison above, or a move would never be noticed.
    g.shell.PolledPointerX = x;
    g.shell.PolledPointerY = y;
    for (int k = 0; !changed && k < int(Key::Count); ++k) changed = in->KeyDown(Key(k));
    if (changed) NoteFrameChange(g);
}

}  // namespace

// Order matters: input comes first, then effects, then the automatic clicks. When UpdateEffect
// returns 2, the video, the choice timer and both automatic clicks wait for a later tick.
bool FrameUpdate(Game& g) {
    Music_UpdateFade(g);
    KeyboardPass(g);
    HoverPass(g);
    if (UpdateEffect(g) == 2) return false;
    MaskAnimationStep(g);

    const uint32_t now = g.Now();
    const bool messageMode = g.GameMode == ModeMessage || g.GameMode == ModeMessageB;
    // Clicks in the player's place once the wait is over: start 1000 and length 500 click from
    // 1500 on.
    if (g.ui.AutoMode && g.ui.ClickCounter != 0 && messageMode &&
        Reached(now, static_cast<uint32_t>(g.ui.AutoWaitStart + g.ui.AutoWaitLength))) {
        ClickAt(g, 0, 0);
        g.ui.AutoWaitStart = 0;
    }

    VideoStep(g, g.Now());
    ChoiceTimeLimitStep(g);

    if (g.ui.SkipMode && (g.GameMode == ModeMessage || g.GameMode == ModeMessageB)) {
        // Blocks below 100 have no read marks and are skipped regardless. From 100 on,
        // SkipReadOnly 0 skips all messages and 1 only those already read.
        if (g.script.CurrentBlock < 100 || g.settings.SkipReadOnly == 0 ||
            (g.settings.SkipReadOnly == 1 && CurrentMessageRead(g)))
            ClickAt(g, 0, 0);
    }
    return true;
}

FrameLock::FrameLock(Game& g) : g_(g) {
    // Locked first, because the two depth counters are read and changed under this lock.
    g_.StateLock.lock();
    // Taken inside an open modal loop, the hold is the dialog's own and stays.
    if (g_.shell.ModalDepth == 0) ++g_.shell.FrameLockDepth;
    else held_ = false;
}

FrameLock::~FrameLock() {
    if (held_) --g_.shell.FrameLockDepth;
    g_.StateLock.unlock();
}

// Call it on the thread that holds the FrameLocks, since only the owner may unlock a recursive
// mutex. Only the outermost dialog lets go, and FrameLockDepth is left unchanged so that ModalEnds
// takes back the same number of holds.
void ModalBegins(Game& g) {
    if (g.shell.ModalDepth++ == 0)
        for (int i = 0; i < g.shell.FrameLockDepth; ++i) g.StateLock.unlock();
}

void ModalEnds(Game& g) {
    if (g.shell.ModalDepth <= 0) return;
    if (--g.shell.ModalDepth == 0)
        for (int i = 0; i < g.shell.FrameLockDepth; ++i) g.StateLock.lock();
    // A dialog may have loaded a game or changed how the picture is drawn.
    NoteFrameChange(g);
}

// Input and timed steps run first, then at most one ExecuteCommand, then the pointer and menu bar,
// all under one hold.
bool FrameTick(Game& g) {
    const uint32_t t0 = g.Now();
    {
        FrameLock hold(g);
        NoteInputChange(g);
        FrameUpdate(g);
        if (g.platform.input) g.platform.input->EndFrame();
        if (g.settings.SimplifiedEffects == 1) QuickenEffect(g);
        // The movie background moves on every tick, also while the script waits for a click.
        if (g.GameMode != ModeHalt && g.GameMode != ModeOptionScreen) JpegMovie_FrameStep(g);

        // Read after FrameUpdate, so a click or an ended video there can release a command in this
        // same tick.
        if (g.script.ScriptRun != 0 && g.GameMode != ModeHalt) {
            if (TempMovieActive(g) && (g.render.Layers[LayerBackground].flags & (0x800 | 0x1000)))
                TempMovie_Step(g);
            ExecuteCommand(g);
            NoteFrameChange(g);
        }
        // Settings at once, read marks and unlocks every few minutes: a crash loses little.
        SystemData_WriteIfChanged(g);

        if (g.settings.FullScreen == 1 && g.shell.ShellOpenPending == 0) {
            if (g.ui.PointerY < kMenuBarHeight) {
                g.shell.MenuBarShown = 1;
                SetPointer(g, true);
            } else {
                g.shell.MenuBarShown = 0;
                if (g.GameMode != ModeVideo) SetPointer(g, true);
            }
        }

        if (g.platform.input) {
            int x = 0, y = 0;
            g.platform.input->PointerPosition(x, y);
            // The caption and menu lie above the picture at negative y and count as inside.
            // PointerInside makes hiding happen once, on the way out.
            if (x > 0 && x < kScreenW && y > -g.shell.CaptionMenuHeight && y < kScreenH) {
                if (g.shell.PointerInside == 0 && g.GameMode != ModeVideo) SetPointer(g, true);
                g.shell.PointerInside = 1;
            } else {
                if (g.shell.PointerInside == 1) SetPointer(g, false);
                g.shell.PointerInside = 0;
            }
        }
    }

    // The hold has ended by now, so the render thread can compose during the wait. A tick of 12 ms
    // sleeps 21; one of 33 or more does not sleep, and lost time is not made up.
    const uint32_t elapsed = g.Now() - t0;
    if (elapsed < kTickMs) g.platform.clock->SleepMs(kTickMs - elapsed);
    return true;
}

// Clears the state of one playthrough; LongCounters, OmakeFlags and ReadFlags are not cleared
// here. ScriptPosition is not set either, yet ScriptRun becomes 1, so the next tick runs from
// wherever the position then points.
void ResetGame(Game& g) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    std::memset(g.script.Flags, 0, sizeof g.script.Flags);
    std::memset(g.script.Counters, 0, sizeof g.script.Counters);

    g.ui.AutoMode = 0;
    g.ui.SkipMode = 0;
    UpdateMenuState(g, 0x800);

    g.ui.SavedMode = 0;
    g.script.MessageNumber = 0;
    g.sound.LastVoiceArchive = 0;
    g.ui.PendingTarget = 0;
    g.ui.JumpIndex = 0;
    g.ui.ChoiceCursor = 0;
    std::memset(g.movie.VideoFileName, 0, sizeof g.movie.VideoFileName);

    std::memset(g.ui.MenuItem, 0, sizeof g.ui.MenuItem);
    std::memset(g.ui.ValueItem, 0, sizeof g.ui.ValueItem);
    ClearAnimationSlots(g);

    g.script.ScriptRun = 1;
    g.render.Layers[LayerSkipIndicator].flags = 0;
    g.ui.History[0].voiceEntry = 0;
    g.ui.History[0].voiceCharacter = 0;
    g.ui.ClickCounter = 0;
    g.GameMode = ModeScript;
    g.render.ActiveEffect = 0;
}
