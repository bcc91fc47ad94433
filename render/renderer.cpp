// Picture buffers, the render thread and presentation to the window.
#include <atomic>
#include <cstring>
#include <thread>
#include <type_traits>

#include "render/option_screen.h"
#include "render/render.h"
#include "shell/game.h"

struct RenderThread {
    std::atomic<bool> stop{false};
    std::thread thread;
};

// Everything a frame is made from besides the picture buffers, whose writers raise
// ChangeSerial instead. Equal inputs compose the same frame, so it is not composed again.
struct FrameMemo {
    std::vector<uint8_t> shown, next;
    bool valid = false;
};

namespace {

constexpr int kFramePeriodMs = 33;

template <class T>
void Append(std::vector<uint8_t>& out, const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), b, b + sizeof v);
}

// Frames that change by themselves: a running choice timer, shakes (stepped by each pass),
// character animations (stepped by composing) and the option screen.
bool MovesByItself(const Game& g) {
    const LayerRecord* L = g.render.Layers;
    return (g.script.ChoiceTimer.state & 1) || (L[LayerShake].flags & 0xF000000) ||
           ((L[LayerCharacter0].flags | L[LayerCharacter1].flags) & (0x2000 | 0x4000)) ||
           g.GameMode == ModeOptionScreen;
}

// The inputs of the compositor that are not picture buffers, and the click-wait icon's frame.
void FrameInputs(Game& g, std::vector<uint8_t>& out) {
    out.clear();
    const RenderState& r = g.render;
    Append(out, g.render.ChangeSerial.load());
    Append(out, r.Layers);
    Append(out, g.GameMode);
    Append(out, r.ActiveEffect);
    Append(out, r.animation.CharacterAnimation);
    Append(out, r.animation.AnimationTarget);
    Append(out, r.animation.AnimationSlot);
    Append(out, g.ui.MenuItem);
    Append(out, g.ui.ValueItem);
    Append(out, g.script.ChoiceTimer);
    Append(out, g.script.OmakeFlags);
    Append(out, g.settings.ShadowEnabled);
    Append(out, g.settings.MovieAutoPlay);
    const int32_t bi = g.ui.BacklogIndex;
    Append(out, bi);
    Append(out, bi >= 0 && bi < kHistoryEntries ? g.ui.History[bi].voiceEntry : 0);
    const bool ctrl = g.platform.input && g.platform.input->KeyDown(Key::Control);
    Append(out, ctrl);
    // The icon turns every 100 ms; only a new turn needs a new frame.
    const LayerRecord& cur = r.Layers[LayerCursor];
    Append(out, cur.flags != 0 ? (g.Now() - static_cast<uint32_t>(cur.param)) / 100 % 4 : 0u);
}

void Allocate(std::vector<uint8_t>& b, size_t bytes) { b.assign(bytes, 0); }
void Release(std::vector<uint8_t>& b) { std::vector<uint8_t>().swap(b); }

// The area a playing video owns: its top-left corner, x 0..324, y 0..239.
constexpr int kVideoKeepW = 325;
constexpr int kVideoKeepH = 240;

void Present(Game& g, bool partial) {
    RenderState& r = g.render;
    if (g.platform.window) {
        if (partial) g.platform.window->Publish(r.ComposeBuffer.data(), 0, 0, kVideoKeepW, kVideoKeepH);
        else g.platform.window->Publish(r.ComposeBuffer.data(), 0, 0, 0, 0);
    }
    std::memset(r.ComposeBuffer.data(), 0, kFrameBytes);
    r.ComposeBufferBlack = true;
}

// Compose and present with StateLock held; returns the sleep that keeps the 33 ms pace.
int LockedPass(Game& g) {
    const uint32_t t0 = g.Now();
    if (!g.render.Memo) g.render.Memo = std::make_shared<FrameMemo>();
    FrameMemo& memo = *g.render.Memo;
    FrameInputs(g, memo.next);
    const bool same = memo.valid && !MovesByItself(g) && memo.next == memo.shown;
    if (!same && g.render.ComposeBuffer.size() >= kFrameBytes) {
        // A frame composes onto black; a preview composed since may have left its picture.
        if (!g.render.ComposeBufferBlack) std::memset(g.render.ComposeBuffer.data(), 0, kFrameBytes);
        if (g.GameMode == ModeOptionScreen) ComposeOptionScreen(g);
        else ComposeFrame(g);
        // A box that opened meanwhile keeps the last picture on the window. The unshown frame is
        // still cleared: the next pass must compose onto black, not over this one.
        if (g.RenderEnabled.load() != 0) {
            Present(g, g.GameMode == ModeVideo && g.render.Layers[LayerMovieWindow].flags != 0);
            // Only a frame that reached the window counts as shown.
            memo.shown.swap(memo.next);
            memo.valid = true;
        } else {
            std::memset(g.render.ComposeBuffer.data(), 0, kFrameBytes);
            g.render.ComposeBufferBlack = true;
        }
    }
    const uint32_t t1 = g.Now();
    const int64_t wait = int64_t(t0) - int64_t(t1) + kFramePeriodMs;
    return wait > 0 ? static_cast<int>(wait) : 0;
}

void ThreadMain(Game& g, RenderThread& t) {
    while (!t.stop.load(std::memory_order_acquire)) {
        int sleepMs = 1;
        // Never block on the lock: StopRenderer is called with it held and waits for this thread.
        if (g.RenderEnabled.load() != 0 && g.StateLock.try_lock()) {
            sleepMs = LockedPass(g);
            g.StateLock.unlock();
        }
        if (sleepMs > 0) g.platform.clock->SleepMs(static_cast<uint32_t>(sleepMs));
    }
}

}  // namespace

bool StartRenderer(Game& g) {
    RenderState& r = g.render;
    {
        std::lock_guard<std::recursive_mutex> lock(g.StateLock);
        for (auto* b : {&r.BackgroundBuffer, &r.SystemSheetColour, &r.NextBackgroundBuffer, &r.SystemSheetAlpha,
                        &r.MaskBuffer, &r.ThumbnailSheet, &r.ThumbnailAlpha, &r.CharacterColour[0],
                        &r.CharacterAlpha[0], &r.CharacterColour[1], &r.CharacterAlpha[1], &r.ComposeBuffer})
            Allocate(*b, kFrameAlloc);
        Allocate(r.TextColour, kTextPlaneBytes + 8);
        Allocate(r.TextCoverage, kTextPlaneBytes + 8);
        Allocate(r.SpriteScratch, kSpriteScratchBytes);
        for (auto& spans : r.CharacterSpans) spans.Clear();
    }
    if (g.platform.headless || r.Thread || !g.platform.clock) return true;
    auto t = std::make_shared<RenderThread>();
    t->thread = std::thread(ThreadMain, std::ref(g), std::ref(*t));
    r.Thread = std::move(t);
    return true;
}

void StopRenderer(Game& g) {
    RenderState& r = g.render;
    if (r.Thread) {
        r.Thread->stop.store(true, std::memory_order_release);
        if (r.Thread->thread.joinable()) r.Thread->thread.join();
        r.Thread.reset();
    }
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    for (auto* b : {&r.BackgroundBuffer, &r.SystemSheetColour, &r.NextBackgroundBuffer, &r.SystemSheetAlpha,
                    &r.MaskBuffer, &r.ThumbnailSheet, &r.ThumbnailAlpha, &r.CharacterColour[0],
                    &r.CharacterAlpha[0], &r.CharacterColour[1], &r.CharacterAlpha[1], &r.ComposeBuffer,
                    &r.TextColour, &r.TextCoverage, &r.SpriteScratch})
        Release(*b);
    for (auto& spans : r.CharacterSpans) spans.Clear();
    r.Memo.reset();
}

void SetRenderEnabled(Game& g, int enabled) { g.RenderEnabled.store(enabled ? 1 : 0); }

int RenderPass(Game& g) {
    if (g.RenderEnabled.load() == 0) return 1;
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    return LockedPass(g);
}

void RenderOnce(Game& g) { RenderPass(g); }

void NoteFrameChange(Game& g) { g.render.ChangeSerial.fetch_add(1, std::memory_order_relaxed); }
