// Picture buffers, the render thread and presentation to the window.
#include <atomic>
#include <cstring>
#include <thread>

#include "render/option_screen.h"
#include "render/render.h"
#include "shell/game.h"

struct RenderThread {
    std::atomic<bool> stop{false};
    std::thread thread;
};

namespace {

constexpr int kFramePeriodMs = 33;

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
}

// Compose and present with StateLock held; returns the sleep that keeps the 33 ms pace.
int LockedPass(Game& g) {
    const uint32_t t0 = g.Now();
    if (g.render.ComposeBuffer.size() >= kFrameBytes) {
        if (g.GameMode == ModeOptionScreen) ComposeOptionScreen(g);
        else ComposeFrame(g);
        // A box that opened meanwhile keeps the last picture on the window. The unshown frame is
        // still cleared: the next pass must compose onto black, not over this one.
        if (g.RenderEnabled.load() != 0)
            Present(g, g.GameMode == ModeVideo && g.render.Layers[LayerMovieWindow].flags != 0);
        else
            std::memset(g.render.ComposeBuffer.data(), 0, kFrameBytes);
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
}

void SetRenderEnabled(Game& g, int enabled) { g.RenderEnabled.store(enabled ? 1 : 0); }

int RenderPass(Game& g) {
    if (g.RenderEnabled.load() == 0) return 1;
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    return LockedPass(g);
}

void RenderOnce(Game& g) { RenderPass(g); }
