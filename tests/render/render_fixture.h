#pragma once
// A game on the headless platform with its picture buffers, and helpers to paint and read them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/headless/headless.h"
#include "render/render.h"
#include "shell/game.h"

class RenderTest : public ::testing::Test {
protected:
    RenderTest() : hp(std::filesystem::temp_directory_path() / "advplayer-render-test-missing") {
        g = std::make_unique<Game>(hp.platform);
        StartRenderer(*g);
        g->RenderEnabled = 1;
        g->GameMode = ModeMessage;
        g->settings.ShadowEnabled = 0;
    }
    ~RenderTest() override { StopRenderer(*g); }

    RenderState& R() { return g->render; }
    LayerRecord& L(int i) { return g->render.Layers[i]; }

    static void Fill(std::vector<uint8_t>& b, uint8_t v) { std::memset(b.data(), v, b.size()); }
    // Paints a screen rectangle of a 640x480 picture (all three bytes of each pixel).
    static void FillRect(std::vector<uint8_t>& b, int x, int y, int w, int h, uint8_t v) {
        for (int yy = y; yy < y + h; ++yy)
            for (int xx = x; xx < x + w; ++xx) std::memset(&b[PixelOffset(xx, yy)], v, 3);
    }
    static void FillRect(std::vector<uint8_t>& b, int x, int y, int w, int h, uint8_t blue, uint8_t green, uint8_t red) {
        for (int yy = y; yy < y + h; ++yy)
            for (int xx = x; xx < x + w; ++xx) {
                uint8_t* p = &b[PixelOffset(xx, yy)];
                p[0] = blue, p[1] = green, p[2] = red;
            }
    }
    // Text planes: 720-pixel rows, top-down.
    static void FillPlane(std::vector<uint8_t>& b, int x, int y, int w, int h, uint8_t v) {
        for (int yy = y; yy < y + h; ++yy) std::memset(&b[(size_t(yy) * 720 + x) * 3], v, size_t(w) * 3);
    }

    // The blends' byte results written out: floors towards minus infinity.
    static uint8_t Masked(int dst, int src, int cov = 255, int level = 255) {
        const int t = ((src - dst) * cov) >> 8;
        return uint8_t(dst + ((t * level) >> 8));
    }
    static uint8_t Level(int dst, int src, int level) { return uint8_t(dst + (((src - dst) * level) >> 8)); }

    uint8_t Out(int x, int y, int channel = 0) { return R().ComposeBuffer[PixelOffset(x, y) + channel]; }
    uint8_t Shown(int x, int y, int channel = 0) { return hp.window.picture[PixelOffset(x, y) + channel]; }
    void Compose() {
        std::memset(R().ComposeBuffer.data(), 0, kFrameBytes);
        std::lock_guard<std::recursive_mutex> lock(g->StateLock);
        ComposeFrame(*g);
    }
    // Screen rows in which column x of the composed picture is not black.
    std::vector<int> LitRows(int x) {
        std::vector<int> rows;
        for (int y = 0; y < 480; ++y)
            if (Out(x, y) != 0) rows.push_back(y);
        return rows;
    }
    int LitCount(int y) {
        int n = 0;
        for (int x = 0; x < 640; ++x) n += Out(x, y) != 0;
        return n;
    }

    HeadlessPlatform hp;
    std::unique_ptr<Game> g;
};
