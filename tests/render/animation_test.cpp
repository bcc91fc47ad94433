// Character animations stepped as the compositor steps them, and mask animations stepped by the
// frame update, on a small game whose pictures tell by their colour which one was decoded.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include "archive/format/rle.h"
#include "archive/format/writers.h"
#include "platform/headless/headless.h"
#include "render/animation.h"
#include "render/render.h"
#include "script/command_line.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "shell/game.h"

namespace {

namespace fs = std::filesystem;

// Picture n of every kind is a uniform grey of value 10 n (sprites fully opaque).
odn::Bytes Uniform(int n, bool sprite) {
    std::vector<uint8_t> rgba(640 * 480 * 4, 255);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = uint8_t(10 * n);
    return sprite ? odn::EncodeSpriteRgba(rgba.data(), 640, 480) : odn::EncodeBackgroundRgba(rgba.data(), 640, 480);
}

void WriteFile(const fs::path& p, const odn::Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

fs::path MakeGame() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path dir = fs::temp_directory_path() /
                   ("advplayer-anim-" + std::string(info->name()) + "-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<odn::Bytes> backgrounds, sprites, frames;
    for (int n = 0; n < 12; ++n) {
        backgrounds.push_back(Uniform(n, false));
        sprites.push_back(Uniform(n, true));
        frames.push_back(odn::Bytes(odn::kRawFrameBytes, uint8_t(10 * n)));
    }
    odn::Bytes out;
    EXPECT_TRUE(odn::BuildRelativeArchive(backgrounds, out));
    WriteFile(dir / "Data00.odn", out);
    EXPECT_TRUE(odn::BuildAbsoluteArchive(sprites, out));
    WriteFile(dir / "data01.odn", out);
    EXPECT_TRUE(odn::BuildRawFrameArchive(frames, out));
    WriteFile(dir / "data05.odn", out);
    return dir;
}

class Animation : public ::testing::Test {
protected:
    Animation() : dir(MakeGame()), hp(dir) {
        g = std::make_unique<Game>(hp.platform);
        StartRenderer(*g);
        SeedRandom(*g, 7);
    }
    ~Animation() override {
        StopRenderer(*g);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    LayerRecord& L(int i) { return g->render.Layers[i]; }
    AnimationState& A() { return g->render.animation; }
    // The value decoded into a character slot's colour buffer (its grey tells the picture).
    int SpriteIn(int slot) { return g->render.CharacterColour[slot][PixelOffset(320, 240)] / 10; }
    int MaskPicture() { return g->render.MaskBuffer[PixelOffset(10, 10)] / 10; }

    // Frame f of animation slot `slot`: rectangle (10 f, 20 f, 30 f, 40 f, 50 + f, 60 + f), sprite
    // picture `image`, held `ms`.
    void DefineFrame(int slot, int f, int image, int ms) {
        const int32_t v[6] = {10 * f, 20 * f, 30 * f, 40 * f, 50 + f, 60 + f};
        SetAnimationFrame(*g, slot, f, v, ms);
        SetAnimationFile(*g, slot, f, image, ms);
    }
    void Step(int slot) {
        std::lock_guard<std::recursive_mutex> lock(g->StateLock);
        const int layer = slot == 0 ? LayerCharacter0 : LayerCharacter1;
        CharacterAnimationStep(*g, layer, slot, g->render.CharacterColour[slot].data(),
                               g->render.CharacterAlpha[slot].data());
    }
    void Tick(uint32_t ms) {
        hp.clock.Advance(ms);
        MaskAnimationStep(*g);
    }

    fs::path dir;
    HeadlessPlatform hp;
    std::unique_ptr<Game> g;
};

TEST_F(Animation, FrameKeywordsFillTheDefinitionAndSetupMakesTheCharacterTable) {
    DefineFrame(1, 2, 7, 100);
    const AnimationFrame& d = A().AnimationSlot[1].frames[2];
    EXPECT_EQ((std::vector<int32_t>{52, 62, 20, 40, 60, 80, 100, 0, 7}),
              (std::vector<int32_t>{d.u1, d.u2, d.u3, d.u4, d.u5, d.u6, d.duration, d.spare, d.picture}));
    // Out of the table: ignored, nothing else written.
    const int32_t v[6] = {1, 2, 3, 4, 5, 6};
    const AnimationSlotRecord before = A().AnimationSlot[1];
    SetAnimationFrame(*g, 1, 32, v, 9);
    SetAnimationFile(*g, 1, -1, 9, 9);
    SetAnimationFrame(*g, 5, 0, v, 9);
    EXPECT_EQ(0, std::memcmp(&before, &A().AnimationSlot[1], sizeof before));

    // Frame 0 held 100 ms: three compose passes of 33 ms.
    DefineFrame(1, 0, 3, 100);
    SetupCharacterAnimation(*g, 1, 44);
    const CharacterAnimationRecord& ca = A().CharacterAnimation[1];
    EXPECT_EQ(3, ca.ticksPerFrame);
    const CharacterFrame& e = ca.frames[2];
    EXPECT_EQ((std::vector<int32_t>{7, 20, 40, 60, 80, 52, 62}),
              (std::vector<int32_t>{e.image, e.x, e.y, e.srcX, e.srcY, e.width, e.height}));
    EXPECT_EQ(44, L(LayerCharacter1).param);
    EXPECT_EQ(44, A().AnimationTarget[1].definition);

    // A definition without a time still advances every pass.
    SetAnimationFile(*g, 0, 0, 1, 0);
    SetupCharacterAnimation(*g, 0, 5);
    EXPECT_EQ(1, A().CharacterAnimation[0].ticksPerFrame);
    // Started without a definition (no frame with an area): the character stays as it is.
    L(LayerCharacter1) = {5, 6, 0, 0, 280, 480, 255, 2, 1, 0};
    ClearAnimationSlots(*g);
    StartCharacterAnimation(*g, 1, 1, 3);
    EXPECT_EQ(1, L(LayerCharacter1).flags);
    EXPECT_EQ(280, L(LayerCharacter1).width);
    // Only the two character layers animate.
    SetupCharacterAnimation(*g, 2, 6);
    StartCharacterAnimation(*g, 2, 0, 3);
    EXPECT_EQ(0, A().CharacterAnimation[2].frameCount);
}

TEST_F(Animation, CharacterStepsTheFrameTable) {
    // Per step: the layer's rate after it, its flags, and the sprite then in the buffers.
    struct Case {
        const char* name;
        int loop, frameCount, ticksPerFrame;
        std::vector<int> rates, flags, sprites;
    } cases[] = {
        {"play once ends on the sixth step with the last frame", 0, 3, 2,
         {0, 1, 1, 2, 2, 3}, {0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 1}, {4, 4, 5, 5, 6, 6}},
        {"loop wraps to the first frame", 1, 3, 2,
         {0, 1, 1, 2, 2, 0, 0, 1}, {0x4000, 0x4000, 0x4000, 0x4000, 0x4000, 0x4000, 0x4000, 0x4000},
         {4, 4, 5, 5, 6, 6, 4, 4}},
        {"one frame, one pass", 0, 1, 1, {1}, {1}, {4}},
    };
    for (const Case& c : cases) {
        for (int f = 0; f < 3; ++f) DefineFrame(0, f, 4 + f, 33 * c.ticksPerFrame);
        SetupCharacterAnimation(*g, 0, 9);
        StartCharacterAnimation(*g, 0, c.loop, c.frameCount);
        for (size_t i = 0; i < c.rates.size(); ++i) {
            Step(0);
            EXPECT_EQ(c.rates[i], L(LayerCharacter0).rate) << c.name << " step " << i + 1;
            EXPECT_EQ(c.flags[i], L(LayerCharacter0).flags) << c.name << " step " << i + 1;
            EXPECT_EQ(c.sprites[i], SpriteIn(0)) << c.name << " step " << i + 1;
        }
    }
    // The ended play-once run keeps the last entry's rectangle and names its picture.
    for (int f = 0; f < 3; ++f) DefineFrame(1, f, 4 + f, 66);
    SetupCharacterAnimation(*g, 1, 9);
    StartCharacterAnimation(*g, 1, 0, 3);
    for (int i = 0; i < 6; ++i) Step(1);
    const LayerRecord& l = L(LayerCharacter1);
    EXPECT_EQ((std::vector<int32_t>{20, 40, 60, 80, 52, 62, 6, 1}),
              (std::vector<int32_t>{l.x, l.y, l.srcX, l.srcY, l.width, l.height, l.param, l.flags}));
    EXPECT_EQ(6, SpriteIn(1));
}

TEST_F(Animation, TheWaitEndsWithThePlayOnceRunOnly) {
    for (int f = 0; f < 2; ++f) DefineFrame(1, f, 2 + f, 33);
    SetupCharacterAnimation(*g, 1, 3);

    // A run that ends while the script waits for something else leaves that wait alone.
    StartCharacterAnimation(*g, 1, 0, 2);
    g->script.ScriptRun = 0;
    Step(1);
    Step(1);
    EXPECT_EQ(1, L(LayerCharacter1).flags);
    EXPECT_EQ(0, g->script.ScriptRun);

    StartCharacterAnimation(*g, 1, 0, 2);
    g->script.ScriptRun = 1;
    WaitCharacterAnimation(*g, 1);
    EXPECT_EQ(0, g->script.ScriptRun);
    EXPECT_EQ(LayerAnimationWait, g->render.ActiveEffect);
    EXPECT_EQ(0x10000, L(LayerAnimationWait).flags);
    EXPECT_EQ(LayerCharacter1, L(LayerAnimationWait).rate);
    // While it runs each update sleeps a millisecond; the script stays stopped.
    const uint32_t t0 = g->Now();
    UpdateEffect(*g);
    EXPECT_EQ(t0 + 1, g->Now());
    Step(1);
    EXPECT_EQ(0, g->script.ScriptRun);
    Step(1);
    EXPECT_EQ(1, g->script.ScriptRun);
    UpdateEffect(*g);
    EXPECT_EQ(t0 + 1, g->Now());

    // Completing the wait at once puts the run on its last frame; the next pass ends it.
    for (int f = 0; f < 4; ++f) DefineFrame(0, f, 1 + f, 330);
    SetupCharacterAnimation(*g, 0, 3);
    StartCharacterAnimation(*g, 0, 0, 4);
    WaitCharacterAnimation(*g, 0);
    CompleteEffectNow(*g);
    EXPECT_EQ(3, L(LayerCharacter0).rate);
    EXPECT_EQ(0, g->script.ScriptRun);
    for (int i = 0; i < 10; ++i) Step(0);
    EXPECT_EQ(1, L(LayerCharacter0).flags);
    EXPECT_EQ(4, L(LayerCharacter0).param);
    EXPECT_EQ(1, g->script.ScriptRun);
}

TEST_F(Animation, CharacterStepStaysInsideItsTable) {
    DefineFrame(0, 0, 2, 33);
    SetupCharacterAnimation(*g, 0, 1);
    StartCharacterAnimation(*g, 0, 1, 500);
    EXPECT_EQ(kCharacterFrames, A().CharacterAnimation[0].frameCount);
    for (int32_t rate : {-5, 63, 64, 100000}) {
        L(LayerCharacter0).rate = rate;
        Step(0);
        EXPECT_GE(L(LayerCharacter0).rate, 0);
    }
    A().CharacterAnimation[0].frameCount = -3;  // as a damaged save could leave it
    L(LayerCharacter0).flags = 0x2000;
    Step(0);
    EXPECT_EQ(1, L(LayerCharacter0).flags);
}

TEST_F(Animation, MaskStatesFollowTheirTable) {
    // Each row: start mode and reload, then (ms to advance, frame, state) after each update.
    struct Step {
        uint32_t ms;
        int frame, state;
    };
    struct Case {
        const char* name;
        int mode, reload;
        std::vector<Step> steps;
    } cases[] = {
        {"mode 1 loops over all frames", 1, 0,
         {{9, 0, 1}, {1, 1, 1}, {10, 2, 1}, {10, 0, 1}, {10, 1, 1}}},
        {"mode 5 without reload does nothing further", 5, 0, {{10, 0, 8}, {1000, 0, 8}, {100000, 0, 8}}},
        {"reloading loop stops short of the last frame", 1, 1,
         {{10, 1, 0x100}, {10, 0, 0x100}, {10, 1, 0x100}, {10, 0, 0x100}}},
        {"mode 5 with reload plays once, pauses 5 ms, then loops with pauses", 5, 1,
         {{10, 1, 0x800}, {10, 2, 0x800}, {10, 0, 0x1000}, {4, 0, 0x1000}, {1, 0, 0x200},
          {10, 1, 0x200}, {10, 2, 0x200}, {10, 0, 0x400}}},
    };
    for (const Case& c : cases) {
        for (int f = 0; f < 3; ++f) SetAnimationFile(*g, 2, f, 3 + f, 10);
        LoadMaskAnimation(*g, 40, 2, 2);
        StartMaskAnimation(*g, 2, c.mode, c.reload);
        EXPECT_EQ(c.mode, A().AnimationSlot[2].pause) << c.name;
        EXPECT_EQ(1, L(LayerAnimationBuffer).flags) << c.name;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            Tick(c.steps[i].ms);
            EXPECT_EQ(c.steps[i].frame, A().AnimationSlot[2].frame) << c.name << " update " << i + 1;
            EXPECT_EQ(c.steps[i].state, A().AnimationSlot[2].state) << c.name << " update " << i + 1;
        }
        StopMaskAnimation(*g, 2);
    }
}

TEST_F(Animation, ReloadingStatesShowEachFrameInMaskBuffer) {
    for (int f = 0; f < 3; ++f) SetAnimationFile(*g, 0, f, 3 + f, 10);
    LoadMaskAnimation(*g, 40, 0, 2);
    StartMaskAnimation(*g, 0, 5, 1);
    // Started: background picture 3 (the first frame's number) in the mask.
    EXPECT_EQ(3, MaskPicture());
    std::vector<int> shown;
    for (int i = 0; i < 3; ++i) {
        Tick(10);
        shown.push_back(MaskPicture());
    }
    EXPECT_EQ((std::vector<int>{3, 4, 5}), shown);
    EXPECT_EQ(0x1000, A().AnimationSlot[0].state);

    LoadMaskPicture(*g, 9);
    EXPECT_EQ(9, MaskPicture());
    EXPECT_EQ(9, L(LayerAnimationBuffer).param);
}

TEST_F(Animation, PausesAreRandomBetween32And3032Ms) {
    // Loop with pauses over frames 0..4, on several seeds: each pass plays all five, then rests.
    std::set<int32_t> pauses;
    for (uint32_t seed : {1u, 2u, 3u, 99u, 12345u}) {
        SeedRandom(*g, seed);
        for (int f = 0; f < 5; ++f) SetAnimationFile(*g, 1, f, f, 20);
        LoadMaskAnimation(*g, 7, 1, 4);
        StartMaskAnimation(*g, 1, 0, 0);
        EXPECT_EQ(2, A().AnimationSlot[1].state);
        for (int pass = 0; pass < 3; ++pass) {
            std::vector<int> frames;
            for (int i = 0; i < 4; ++i) {
                Tick(20);
                frames.push_back(A().AnimationSlot[1].frame);
            }
            EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), frames);
            Tick(20);
            const AnimationSlotRecord& s = A().AnimationSlot[1];
            ASSERT_EQ(4, s.state);
            EXPECT_GE(s.pause, 32);
            EXPECT_LE(s.pause, 3032);
            pauses.insert(s.pause);
            Tick(uint32_t(s.pause - 1));
            EXPECT_EQ(4, A().AnimationSlot[1].state);
            Tick(1);
            EXPECT_EQ(2, A().AnimationSlot[1].state);
            EXPECT_EQ(0, A().AnimationSlot[1].frame);
        }
        StopMaskAnimation(*g, 1);
    }
    EXPECT_GT(pauses.size(), 5u);  // drawn from the generator, not one fixed value

    // The same seed gives the same pauses (headless runs repeat).
    auto firstPause = [&](uint32_t seed) {
        SeedRandom(*g, seed);
        SetAnimationFile(*g, 1, 0, 0, 1);
        LoadMaskAnimation(*g, 7, 1, 0);
        StartMaskAnimation(*g, 1, 0, 0);
        Tick(1);
        return A().AnimationSlot[1].pause;
    };
    EXPECT_EQ(firstPause(42), firstPause(42));
}

TEST_F(Animation, StopAndResetClearTheRecords) {
    SetAnimationFile(*g, 4, 0, 1, 5);
    LoadMaskAnimation(*g, 3, 4, 100);
    EXPECT_EQ(kAnimationFrames - 1, A().AnimationSlot[4].lastFrame);
    StartMaskAnimation(*g, 4, 1, 0);
    StopMaskAnimation(*g, 4);
    const AnimationSlotRecord zero{};
    EXPECT_EQ(0, std::memcmp(&zero, &A().AnimationSlot[4], sizeof zero));

    SetAnimationFile(*g, 3, 0, 1, 5);
    LoadMaskAnimation(*g, 3, 3, 1);
    StartMaskAnimation(*g, 3, 1, 0);
    ClearAnimationSlots(*g);
    EXPECT_EQ(0, std::memcmp(&zero, &A().AnimationSlot[3], sizeof zero));
    // Slots out of range do nothing.
    StartMaskAnimation(*g, 5, 1, 0);
    StopMaskAnimation(*g, -1);
    LoadMaskAnimation(*g, 3, 9, 1);

    // A damaged last frame or state from a save never reads outside the table.
    AnimationSlotRecord& s = A().AnimationSlot[0];
    s.state = 0x100;
    s.frame = 1000;
    s.lastFrame = 5000;
    for (int i = 0; i < 5; ++i) Tick(100);
    EXPECT_LE(s.lastFrame, kAnimationFrames - 1);
}

TEST_F(Animation, ReloadAfterALoadRebuildsTablesAndKeepsPositions) {
    // As a saved game reads back: layers, definition frames and the character heads, no tables.
    for (int f = 0; f < 3; ++f) DefineFrame(0, f, 2 + f, 66);
    L(LayerCharacter0) = {0, 0, 0, 0, 0, 0, 255, 21, 0x4000, 2};
    L(LayerCharacter1) = {0, 0, 0, 0, 0, 0, 255, 22, 1, 0};
    A().CharacterAnimation[0].tick = 1;
    A().CharacterAnimation[0].frameCount = 3;
    A().AnimationSlot[3].source = 0;
    A().AnimationSlot[4].source = 17;
    ReloadAnimations(*g);
    EXPECT_EQ(0x4000 | 0x8000, L(LayerCharacter0).flags);
    EXPECT_EQ(1, L(LayerCharacter1).flags);
    EXPECT_EQ(1, L(LayerAnimationBuffer).flags);
    EXPECT_EQ(21, A().AnimationTarget[0].definition);
    EXPECT_EQ(1, A().CharacterAnimation[0].tick);
    EXPECT_EQ(2, A().CharacterAnimation[0].ticksPerFrame);
    // It goes on from where it stood: frame 2 for one more pass, then the first frame.
    Step(0);
    EXPECT_EQ(4, SpriteIn(0));
    EXPECT_EQ(20, L(LayerCharacter0).x);
    EXPECT_EQ(0, L(LayerCharacter0).rate);
    Step(0);
    EXPECT_EQ(2, SpriteIn(0));
}

TEST_F(Animation, ScriptCommandsReachTheAnimations) {
    auto run = [&](void (*cmd)(Game&, const CommandLine&), std::initializer_list<int32_t> ints) {
        CommandLine c;
        int i = 0;
        for (int32_t v : ints) c.ints[i++] = v;
        cmd(*g, c);
    };
    for (int f = 0; f < 2; ++f) SetAnimationFile(*g, 3, f, 1 + f, 10);
    run(Cmd_LoadAnimeFile, {12, 3, 1});
    EXPECT_EQ(12, A().AnimationSlot[3].source);
    run(Cmd_StartAnime, {3, 1, 1});
    EXPECT_EQ(0x100, A().AnimationSlot[3].state);
    run(Cmd_StopAnime, {3});
    EXPECT_EQ(0, A().AnimationSlot[3].state);
    run(Cmd_LoadAnimeBuffer, {6});
    EXPECT_EQ(6, MaskPicture());

    DefineFrame(1, 0, 2, 33);
    DefineFrame(1, 1, 3, 33);
    run(Cmd_Anime_Setup, {1, 8});
    EXPECT_EQ(8, L(LayerCharacter1).param);
    run(Cmd_Anime_Srart, {1, 1, 2});
    EXPECT_EQ(0x4000, L(LayerCharacter1).flags);
    EXPECT_EQ(2, A().CharacterAnimation[1].frameCount);
    run(Cmd_Anime_Wait, {1});
    EXPECT_EQ(LayerAnimationWait, g->render.ActiveEffect);
}

}  // namespace
