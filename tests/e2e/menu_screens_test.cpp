// The demo's menu screens played headless: the title menu starts the story, the menu bar
// returns to the title, the extras open the gallery of the backgrounds seen so far, a picture is
// viewed and the gallery and extras are left again; the load menu in the picture loads a save;
// the scene replay opens once its chapter is read. Each step is added at the frame the trace
// shows its screen waiting, and the run repeated (runs are repeatable frame for frame).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "archive/format/png_io.h"
#include "tests/e2e/e2e_support.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

constexpr int kFrames = 2600;

// A screen waits for the reader: the mode and block hold with the script stopped and no effect
// (a timed wait is an effect of its own).
int WaitingFrom(const Trace& t, int after, int block, int mode) {
    for (size_t i = 0; i + 2 < t.frames.size(); ++i) {
        const FrameLine& f = t.frames[i];
        if (f.frame <= after) continue;
        bool still = true;
        for (size_t j = i; j < i + 3; ++j)
            still = still && t.frames[j].block == block && t.frames[j].mode == mode && t.frames[j].run == 0 &&
                    (mode == 27 || t.frames[j].effect == 0);
        if (still) return f.frame;
    }
    return -1;
}

struct Step {
    const char* what;
    int block, mode;                    // the screen that must wait first
    std::vector<std::string> actions;  // input lines without their frame
};

std::vector<std::string> At(int frame, const std::vector<std::string>& actions) {
    std::vector<std::string> out;
    for (const std::string& a : actions) out.push_back(std::to_string(frame) + " " + a);
    return out;
}

class DemoMenus : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(PlayerPath()) || !fs::exists(GamePath() + "/data06.odn"))
            FAIL() << "build advplayer and demo_game first (" << GamePath() << ")";
    }

    // Plays the steps one by one: each run is the last one's input plus the actions of the next
    // screen, given two frames after the trace shows it waiting. With `fresh` every run starts
    // without the saves and the system file an earlier run left.
    static void PlaySteps(const std::vector<Step>& steps, const std::string& dir, const std::string& game,
                          std::vector<std::string>& input, std::vector<int>& at, Result& r, bool fresh = false) {
        for (const Step& s : steps) {
            if (fresh) {
                fs::remove_all(fs::path(game) / "data");
                fs::remove(fs::path(game) / "data07.odn");
            }
            r = PlayHeadless(dir, game, input, kFrames);
            ASSERT_EQ(r.exitCode, 0);
            const int after = at.empty() ? 0 : at.back();
            const int f = WaitingFrom(r.trace, after, s.block, s.mode);
            ASSERT_GT(f, 0) << "no waiting " << s.what << " (block " << s.block << ", mode " << s.mode
                            << ") after frame " << after;
            at.push_back(f + 2);
            for (const std::string& l : At(f + 2, s.actions)) input.push_back(l);
        }
    }
};

TEST_F(DemoMenus, TitleStoryReturnExtrasGalleryAndBack) {
    const std::string game = GameCopy("menus");
    const std::string dir = TempDir("menus_run");
    // Once the story's first page waits, the menu bar goes back to the title.
    const std::vector<Step> steps = {
        {"title menu", 1, 3, {"move 320 300", "click 320 300"}},
        {"first page", 100, 0, {"answer yes", "menu 40048"}},
        {"title again", 1, 3, {"move 320 365", "click 320 365"}},
        {"extras", 3, 17, {"move 320 215", "click 320 215"}},
        {"gallery", 6, 30, {"move 80 100"}},
        {"gallery preview", 6, 30, {"click 80 100"}},
        {"picture", 10, 27, {"click 320 300"}},
        {"gallery again", 6, 30, {"move 470 205", "click 470 205"}},
        {"extras again", 3, 17, {"rclick"}},
        {"title at last", 1, 3, {}},
    };
    std::vector<std::string> input;
    std::vector<int> at;  // the frame each step's screen was waiting
    Result r;
    ASSERT_NO_FATAL_FAILURE(PlaySteps(steps, dir, game, input, at, r));
    const Trace& t = r.trace;
    // The title's start item began the story; the return reset it to the title.
    auto blockAt = [&](int frame) {
        for (const auto& f : t.frames)
            if (f.frame == frame) return f.block;
        return -1;
    };
    EXPECT_EQ(blockAt(at[1]), 100);
    EXPECT_TRUE(t.Blocks().count(5));
    EXPECT_EQ(blockAt(at[2] - 2), 1);
    EXPECT_EQ(blockAt(at[6]), 10) << "the gallery's first picture opens its view";

    // Key frames: the title menu with its start item lit, the extras, the gallery with the first
    // picture's preview; the same bytes on a second run, and each a different picture.
    const std::vector<int> keys = {at[0] + 3, at[3] + 3, at[5] - 1, at[6] + 3};
    std::string list;
    for (int k : keys) list += (list.empty() ? "" : ",") + std::to_string(k);
    std::map<int, uint64_t> hashes[2];
    std::vector<uint8_t> gallery;
    for (int run = 0; run < 2; ++run) {
        const std::string d = TempDir("menus_dump" + std::to_string(run));
        fs::remove(fs::path(game) / "data07.odn");
        Result dump = PlayHeadless(d, game, input, keys.back() + 1, list);
        ASSERT_EQ(dump.exitCode, 0);
        for (int k : keys) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame%06d.png", k);
            int w = 0, h = 0, ch = 0;
            std::vector<uint8_t> px;
            ASSERT_TRUE(odn::ReadPng(d + name, w, h, ch, px)) << name;
            hashes[run][k] = Fnv1a(px.data(), px.size());
            if (run == 0 && k == keys[2]) gallery = px;
        }
    }
    EXPECT_EQ(hashes[0], hashes[1]) << "two identical runs composed different pictures";
    std::set<uint64_t> distinct;
    for (const auto& [f, h] : hashes[0]) distinct.insert(h);
    EXPECT_EQ(distinct.size(), keys.size()) << "key frames that should differ are the same picture";

    // The preview in the lower right is the room's picture, as the gallery's sprite holds it.
    int sw = 0, sh = 0, sch = 0;
    std::vector<uint8_t> preview;
    ASSERT_TRUE(odn::ReadPng(std::string(ADV_BINARY_DIR) + "/demo/src/data01/0055.png", sw, sh, sch, preview));
    ASSERT_EQ(sch, 4);
    ASSERT_EQ(gallery.size(), size_t(640) * 480 * 3);
    size_t wrong = 0;
    for (int y = 240; y < 480; y += 7) {
        for (int x = 320; x < 640; x += 7) {
            const uint8_t* s = &preview[(size_t(y - 240) * 640 + x) * 4];
            const uint8_t* p = &gallery[(size_t(y) * 640 + x) * 3];
            for (int c = 0; c < 3; ++c) wrong += std::abs(int(p[c]) - int(s[c])) > 2;
        }
    }
    EXPECT_EQ(wrong, 0u) << "the preview is not the first picture's";
}

// The load menu in the picture: a slot saved on the story's first page is offered from the title's
// second item, answering No leaves the menu waiting, and Yes fades into the saved page.
TEST_F(DemoMenus, TheLoadMenuInThePictureLoadsTheSavedPage) {
    const std::string game = GameCopy("load_menu");
    const std::string dir = TempDir("load_menu_run");
    // The save goes to slot 2 (the third line of the save dialog), which the load menu shows as its
    // third row, (20, 112) to (260, 132).
    const std::vector<Step> steps = {
        {"title menu", 1, 3, {"move 320 300", "click 320 300"}},
        {"first page", 100, 0, {"menu 40066", "dialog select 1146 2", "dialog click 1143", "answer yes"}},
        {"first page, saved", 100, 0, {"answer yes", "menu 40048"}},
        {"title again", 1, 3, {"move 320 335", "click 320 335"}},
        {"load menu", 2, 4, {"move 30 120", "answer no", "click 30 120"}},
        {"load menu after No", 2, 4, {"answer yes", "click 30 120"}},
        {"the saved page", 100, 0, {}},
    };
    std::vector<std::string> input;
    std::vector<int> at;
    Result r;
    ASSERT_NO_FATAL_FAILURE(PlaySteps(steps, dir, game, input, at, r, true));
    EXPECT_TRUE(fs::exists(fs::path(game) / "data" / "save0002.odn"));
    const auto lineAt = [&](int frame) {
        for (const FrameLine& f : r.trace.frames)
            if (f.frame == frame) return f;
        return FrameLine{};
    };
    // The answer No: without the second click the menu waits on, for good, and never fades.
    std::vector<std::string> untilNo;
    for (const std::string& l : input)
        if (std::stoi(l) < at[5]) untilNo.push_back(l);
    fs::remove_all(fs::path(game) / "data");
    fs::remove(fs::path(game) / "data07.odn");
    const Result no = PlayHeadless(dir, game, untilNo, at[4] + 300);
    ASSERT_EQ(no.exitCode, 0);
    ASSERT_EQ(no.trace.frames.back().frame, at[4] + 300);
    for (const FrameLine& f : no.trace.frames) {
        if (f.frame >= at[4]) {
            ASSERT_TRUE(f.mode == 4 && f.block == 2) << "frame " << f.frame;
        }
    }
    bool faded = false;
    for (const FrameLine& f : r.trace.frames) faded = faded || (f.frame > at[5] && f.frame < at[6] && f.mode == 8);
    EXPECT_TRUE(faded) << "the load did not go through its fade";
    // The page that comes back is the one saved.
    EXPECT_EQ(lineAt(at[6]).block, 100);
    EXPECT_EQ(lineAt(at[6]).counter, lineAt(at[1]).counter);
}

// The scene replay, as the extras offer it: locked until the first chapter has been read, then
// started from its selection, where the menu bar's return item, renamed by the replay, leads back.
TEST_F(DemoMenus, SceneReplayOpensOnceReadAndTheMenuBarReturnsToItsSelection) {
    const std::string game = GameCopy("replay");
    const std::string dir = TempDir("replay_run");
    std::vector<std::string> input;
    std::vector<int> at;
    Result r;
    ASSERT_NO_FATAL_FAILURE(PlaySteps({{"title menu", 1, 3, {"move 320 365", "click 320 365"}},
                                       {"extras, nothing read", 3, 17, {"move 320 265", "click 320 265"}},
                                       {"extras, replay locked", 3, 17, {"rclick"}},
                                       {"title again", 1, 3, {"move 320 300", "click 320 300"}}},
                                      dir, game, input, at, r, true));
    // The first chapter read through with a click every 12 frames, up to the second chapter.
    std::vector<std::string> reading = input;
    for (int f = at.back() + 12; f < kFrames; f += 12) reading.push_back(std::to_string(f) + " click 320 300");
    fs::remove(fs::path(game) / "data07.odn");
    const Result read = PlayHeadless(dir, game, reading, kFrames);
    int second = -1;
    for (const FrameLine& f : read.trace.frames)
        if (second < 0 && f.block == 101) second = f.frame;
    ASSERT_GT(second, 0) << "the second chapter never began";
    for (const std::string& l : reading)
        if (std::stoi(l) > at.back() && std::stoi(l) < second) input.push_back(l);
    at.push_back(second);
    ASSERT_NO_FATAL_FAILURE(PlaySteps({{"second chapter", 101, 0, {"answer yes", "menu 40048"}},
                                       {"title", 1, 3, {"move 320 365", "click 320 365"}},
                                       {"extras", 3, 17, {"move 320 265", "click 320 265"}},
                                       {"replay selection", 7, 17, {"move 320 195", "click 320 195"}},
                                       {"first chapter replayed", 100, 0, {"answer yes", "menu 40048"}},
                                       {"replay selection again", 7, 17, {"rclick"}},
                                       {"extras again", 3, 17, {}}},
                                      dir, game, input, at, r, true));
    // Before the reading the replay item took no click.
    for (const FrameLine& f : r.trace.frames) {
        if (f.frame < at[3]) {
            ASSERT_NE(f.block, 7) << "frame " << f.frame;
        }
    }
    // The replay ran through its own block into the chapter.
    bool viaReplay = false;
    for (const FrameLine& f : r.trace.frames) viaReplay = viaReplay || (f.frame > at[8] && f.frame < at[9] && f.block == 20);
    EXPECT_TRUE(viaReplay);
}

}  // namespace
