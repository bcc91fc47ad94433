// The demo saved in slot 3, quit, started again and loaded from slot 3, headless: the same
// scene, picture and music come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "archive/format/png_io.h"
#include "tests/e2e/e2e_support.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

constexpr int kClickEvery = 12;

// First frame from `from` on that waits for a click (text shown, nothing moving) for a few
// frames and is not one of the click frames.
int WaitingFrame(const Trace& t, int from) {
    for (size_t i = 0; i + 3 < t.frames.size(); ++i) {
        const FrameLine& f = t.frames[i];
        if (f.frame < from || (f.frame - 20) % kClickEvery == 0) continue;
        bool still = true;
        for (size_t j = i; j < i + 3; ++j)
            still = still && t.frames[j].mode == 0 && t.frames[j].run == 0 && t.frames[j].effect == 0;
        if (still) return f.frame;
    }
    return -1;
}

std::vector<uint8_t> Picture(const std::string& dir, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%06d.png", frame);
    int w = 0, h = 0, ch = 0;
    std::vector<uint8_t> px;
    if (!odn::ReadPng(dir + name, w, h, ch, px) || w != 640 || h != 480 || ch != 3) px.clear();
    return px;
}


// The music track playing at `frame`: the last music start before it.
int MusicAt(const Trace& t, int frame) {
    int track = 0;
    for (const SoundLine& s : t.sounds)
        if (s.kind == 0 && s.frame <= frame) track = s.entry;
    return track;
}

std::vector<std::string> Clicks(int until) {
    std::vector<std::string> in;
    for (int f = 20; f <= until; f += kClickEvery) in.push_back(std::to_string(f) + " click 320 300");
    return in;
}

// The slot dialog, once, open and closed within the frame of the line that opened it.
void ExpectDialogOpenedAndClosedAt(const Trace& t, int frame) {
    ASSERT_EQ(t.dialogs.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(t.dialogs[i].open, i == 0);
        EXPECT_EQ(t.dialogs[i].id, 119);
        EXPECT_EQ(t.dialogs[i].frame, frame);
    }
}

TEST(SaveRoundTrip, TheSceneComesBackAfterARestart) {
    const std::string game = GameCopy("roundtrip");
    const std::string dir = fs::path(game).parent_path() / "runs";
    fs::create_directories(dir);

    // Where the reading waits in its second scene.
    Result probe = PlayHeadless(dir, game, Clicks(900), 900);
    ASSERT_EQ(probe.exitCode, 0);
    const int saveAt = WaitingFrame(probe.trace, 500);
    ASSERT_GT(saveAt, 0) << "the reading never waited after frame 500";
    fs::remove(fs::path(game) / "data07.odn");

    // Save into slot 3 (line 2 of the list), then quit. The picture is taken two frames on, as
    // the frame of the save composes once more for the preview.
    std::vector<std::string> a = Clicks(saveAt - 1);
    a.insert(a.end(), {std::to_string(saveAt) + " menu 40066", std::to_string(saveAt) + " dialog select 1146 2",
                       std::to_string(saveAt) + " dialog click 1143", std::to_string(saveAt) + " answer yes",
                       std::to_string(saveAt + 5) + " answer yes", std::to_string(saveAt + 5) + " key escape down",
                       std::to_string(saveAt + 6) + " key escape up"});
    Result saved = PlayHeadless(dir, game, a, saveAt + 50, std::to_string(saveAt + 2));
    ASSERT_EQ(saved.exitCode, 0);
    ASSERT_LT(saved.trace.frames.back().frame, saveAt + 50) << "the game did not quit";
    ASSERT_TRUE(fs::exists(fs::path(game) / "data" / "save0002.odn"));
    EXPECT_EQ(fs::file_size(fs::path(game) / "data" / "save0002.odn"), 68766u);
    const std::vector<uint8_t> savedPicture = Picture(dir, saveAt + 2);
    ASSERT_FALSE(savedPicture.empty());
    const FrameLine savedLine = saved.trace.frames[size_t(saveAt - 1)];
    ASSERT_EQ(savedLine.frame, saveAt);
    const int music = MusicAt(saved.trace, saveAt);
    ASSERT_NE(music, 0);
    ExpectDialogOpenedAndClosedAt(saved.trace, saveAt);

    // Start again, read to the first wait, load slot 3 there.
    Result start = PlayHeadless(dir, game, Clicks(400), 400);
    const int loadAt = WaitingFrame(start.trace, 1);
    ASSERT_GT(loadAt, 0);
    std::vector<std::string> b = Clicks(loadAt - 1);
    b.insert(b.end(), {std::to_string(loadAt) + " menu 40067", std::to_string(loadAt) + " dialog select 1146 2",
                       std::to_string(loadAt) + " dialog click 1143", std::to_string(loadAt) + " answer yes"});
    Result loaded = PlayHeadless(dir, game, b, loadAt + 400);
    ASSERT_EQ(loaded.exitCode, 0);
    ExpectDialogOpenedAndClosedAt(loaded.trace, loadAt);
    const int backAt = WaitingFrame(loaded.trace, loadAt + 1);
    ASSERT_GT(backAt, 0) << "the loaded scene never settled";
    const FrameLine& settled = loaded.trace.frames[size_t(backAt - 1)];
    EXPECT_EQ(settled.block, savedLine.block);
    EXPECT_EQ(settled.counter, savedLine.counter);
    EXPECT_EQ(MusicAt(loaded.trace, backAt), music);
    // The load itself went through the fade (mode 8) between the two.
    bool faded = false;
    for (const FrameLine& f : loaded.trace.frames) faded = faded || (f.frame > loadAt && f.frame < backAt && f.mode == 8);
    EXPECT_TRUE(faded);

    Result shown = PlayHeadless(dir, game, b, backAt + 2, std::to_string(backAt + 2));
    const std::vector<uint8_t> back = Picture(dir, backAt + 2);
    ASSERT_EQ(back.size(), savedPicture.size());
    // Every pixel but the click-wait icon's corner, whose animation runs on the clock.
    int differ = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            if (x >= 600 && y >= 440) continue;
            const size_t i = (size_t(y) * 640 + x) * 3;
            differ += back[i] != savedPicture[i] || back[i + 1] != savedPicture[i + 1] || back[i + 2] != savedPicture[i + 2];
        }
    EXPECT_EQ(differ, 0) << "pixels of the picture after loading differ from the saved one";
}

// Clicks on the same grid as Clicks(), from `from` to `until`.
void AddClicks(std::vector<std::string>& in, int from, int until) {
    for (int f = 20; f <= until; f += kClickEvery)
        if (f >= from) in.push_back(std::to_string(f) + " click 320 300");
}

// Back at the title by the menu bar, begun again, saved and loaded: the page comes back with its
// message window, as the reset before the title does not leave the game without its window's
// picture sheet.
TEST(SaveRoundTrip, AGameBegunAgainFromTheTitleSavesWithItsWindow) {
    const std::string game = GameCopy("roundtrip_again");
    const std::string dir = fs::path(game).parent_path() / "runs";
    fs::create_directories(dir);

    Result r = PlayHeadless(dir, game, Clicks(400), 400);
    const int leaveAt = WaitingFrame(r.trace, 100);
    ASSERT_GT(leaveAt, 0);
    std::vector<std::string> in = Clicks(leaveAt - 1);
    in.insert(in.end(), {std::to_string(leaveAt) + " answer yes", std::to_string(leaveAt) + " menu 40048"});
    r = PlayHeadless(dir, game, in, leaveAt + 300);
    int titleAt = -1;
    for (const FrameLine& f : r.trace.frames)
        if (titleAt < 0 && f.frame > leaveAt && f.block == 1 && f.mode == 3 && f.run == 0) titleAt = f.frame;
    ASSERT_GT(titleAt, 0) << "the title never came back";

    std::vector<std::string> probe = in;
    AddClicks(probe, titleAt + 1, titleAt + 400);
    r = PlayHeadless(dir, game, probe, titleAt + 400);
    const int saveAt = WaitingFrame(r.trace, titleAt + 1);
    ASSERT_GT(saveAt, 0) << "the story begun again never waited";
    AddClicks(in, titleAt + 1, saveAt - 1);
    in.insert(in.end(), {std::to_string(saveAt) + " menu 40066", std::to_string(saveAt) + " dialog select 1146 0",
                         std::to_string(saveAt) + " dialog click 1143", std::to_string(saveAt) + " answer yes",
                         std::to_string(saveAt + 5) + " menu 40067", std::to_string(saveAt + 5) + " dialog select 1146 0",
                         std::to_string(saveAt + 5) + " dialog click 1143", std::to_string(saveAt + 5) + " answer yes"});
    r = PlayHeadless(dir, game, in, saveAt + 400);
    const int backAt = WaitingFrame(r.trace, saveAt + 6);
    ASSERT_GT(backAt, 0) << "the loaded page never settled";
    r = PlayHeadless(dir, game, in, backAt + 3, std::to_string(saveAt + 2) + "," + std::to_string(backAt + 2));
    ASSERT_EQ(r.exitCode, 0);
    const std::vector<uint8_t> saved = Picture(dir, saveAt + 2), back = Picture(dir, backAt + 2);
    ASSERT_FALSE(saved.empty());
    ASSERT_EQ(back.size(), saved.size());
    // The message window and its buttons, but the click-wait icon's corner.
    int differ = 0;
    for (int y = 340; y < 480; ++y)
        for (int x = 0; x < 600; ++x) {
            const size_t i = (size_t(y) * 640 + x) * 3;
            differ += back[i] != saved[i] || back[i + 1] != saved[i + 1] || back[i + 2] != saved[i + 2];
        }
    EXPECT_EQ(differ, 0) << "the loaded page's message window differs from the saved one";
}

}  // namespace
