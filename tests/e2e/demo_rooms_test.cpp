// The demo's film room and settings room, played headless from the title: movie menus over the
// JPEG films whose panels open the option screen, which closes back to the room it came from;
// automatic play keeps the film room's reels turning. And the story's two animations seen mid-way:
// Shiori's blink on the dusk street and the lighthouse beam over the night shore.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "archive/format/png_io.h"
#include "tests/e2e/e2e_support.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

constexpr int kTitleBlock = 1, kTitleMenu = 3, kMovieMenu = 40, kOptionScreen = 50;
constexpr int kFilmRoom = 30, kSettingsRoom = 34;

struct Picture {
    int w = 0, h = 0, ch = 0;
    std::vector<uint8_t> px;
    const uint8_t* At(int x, int y) const { return &px[(size_t(y) * w + x) * ch]; }
};

Picture Load(const std::string& path) {
    Picture p;
    EXPECT_TRUE(odn::ReadPng(path, p.w, p.h, p.ch, p.px)) << path;
    return p;
}

std::string Frame(const std::string& dir, int f) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%06d.png", f);
    return dir + name;
}

std::string Source(const std::string& archive, int entry) {
    char name[32];
    std::snprintf(name, sizeof name, "/%04d.png", entry);
    return std::string(ADV_BINARY_DIR) + "/demo/src/" + archive + name;
}

// Largest difference of one colour byte between two pictures over a rectangle.
int MaxDiff(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
    int worst = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c])));
    return worst;
}

// The first frame after `after` from which the screen holds still: mode and block kept with the
// script stopped for three frames.
int WaitingFrom(const Trace& t, int after, int block, int mode) {
    for (size_t i = 0; i + 2 < t.frames.size(); ++i) {
        if (t.frames[i].frame <= after) continue;
        bool still = true;
        for (size_t j = i; j < i + 3; ++j)
            still = still && t.frames[j].block == block && t.frames[j].mode == mode && t.frames[j].run == 0;
        if (still) return t.frames[i].frame;
    }
    return -1;
}

int ModeAt(const Trace& t, int frame) {
    for (const FrameLine& f : t.frames)
        if (f.frame == frame) return f.mode;
    return -1;
}

struct Room {
    const char* name;
    int titleY;          // the title item that leads there
    int block;
    int panelX, panelY;  // a point on the panel's option row
};

const Room kRooms[] = {
    {"film room", 395, kFilmRoom, 540, 400},
    {"settings room", 425, kSettingsRoom, 100, 376},
};

// Title, then the room's item, then the panel shown by the pointer resting on it.
std::vector<std::string> ToRoom(const Trace& title, const Room& room, int& roomFrom) {
    std::vector<std::string> in = {"1 answer yes"};
    const int t = WaitingFrom(title, 0, kTitleBlock, kTitleMenu);
    EXPECT_GT(t, 0) << "the title menu never waited";
    in.push_back(std::to_string(t + 2) + " move 320 " + std::to_string(room.titleY));
    in.push_back(std::to_string(t + 3) + " click 320 " + std::to_string(room.titleY));
    roomFrom = t + 3;
    return in;
}

class DemoRooms : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(PlayerPath()) || !fs::exists(GamePath() + "/data06.odn"))
            FAIL() << "build advplayer and demo_game first (" << GamePath() << ")";
    }
};

TEST_F(DemoRooms, OptionScreenOpensFromEitherRoomAndClosesBackToIt) {
    const Picture background = Load(Source("data01", 19));
    ASSERT_EQ(background.ch, 4);
    for (const Room& room : kRooms) {
        SCOPED_TRACE(room.name);
        const std::string game = GameCopy(std::string("rooms_") + room.name);
        const std::string dir = TempDir(std::string("rooms_run_") + room.name);
        Result r = PlayHeadless(dir, game, {"1 answer yes"}, 200);
        ASSERT_EQ(r.exitCode, 0);
        int from = 0;
        std::vector<std::string> in = ToRoom(r.trace, room, from);
        r = PlayHeadless(dir, game, in, from + 200);
        const int menu = WaitingFrom(r.trace, from, room.block, kMovieMenu);
        ASSERT_GT(menu, 0) << "the room's movie menu never waited";
        // The panel fades in while the pointer rests on it; its option row opens the screen.
        const std::string xy = std::to_string(room.panelX) + " " + std::to_string(room.panelY);
        in.push_back(std::to_string(menu + 1) + " move " + xy);
        in.push_back(std::to_string(menu + 12) + " click " + xy);
        in.push_back(std::to_string(menu + 30) + " rclick");
        const int shown = menu + 20, back = menu + 40;
        r = PlayHeadless(dir, game, in, back + 1, std::to_string(shown));
        ASSERT_EQ(r.exitCode, 0);
        EXPECT_EQ(ModeAt(r.trace, menu + 11), kMovieMenu);
        EXPECT_EQ(ModeAt(r.trace, shown), kOptionScreen) << "the option row did not open the screen";
        EXPECT_EQ(ModeAt(r.trace, back), kMovieMenu) << "a right click must close it back to the room";
        EXPECT_EQ(r.trace.frames.back().block, room.block);
        // Away from every element the screen is its own background, drawn over black at 255.
        const Picture p = Load(Frame(dir, shown));
        ASSERT_EQ(p.w, 640);
        Picture expected = p;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 640; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int once = background.At(x, y)[c] * 255 / 256;
                    expected.px[(size_t(y) * 640 + x) * 3 + c] = uint8_t(once * 255 / 256);
                }
        EXPECT_LE(MaxDiff(p, expected, 0, 0, 640, 60), 1) << "the heading is not the option background's";
    }
}

// The rooms draw their panels from an atlas of their own. Leaving by the menu bar's return to the
// title (as the option screen's title button does) must bring the title back as it first showed,
// its items drawn from the title's atlas.
TEST_F(DemoRooms, ReturnToTheTitleFromARoomShowsTheTitleAsAtStart) {
    for (const Room& room : kRooms) {
        SCOPED_TRACE(room.name);
        const std::string game = GameCopy(std::string("rooms_back_") + room.name);
        const std::string dir = TempDir(std::string("rooms_back_run_") + room.name);
        Result r = PlayHeadless(dir, game, {"1 answer yes"}, 200);
        ASSERT_EQ(r.exitCode, 0);
        int from = 0;
        std::vector<std::string> in = ToRoom(r.trace, room, from);
        const int title = from - 3;
        r = PlayHeadless(dir, game, in, from + 200);
        const int menu = WaitingFrom(r.trace, from, room.block, kMovieMenu);
        ASSERT_GT(menu, 0) << "the room's movie menu never waited";
        in.push_back(std::to_string(menu + 1) + " menu 40048");
        in.push_back(std::to_string(menu + 1) + " answer yes");
        r = PlayHeadless(dir, game, in, menu + 300);
        const int back = WaitingFrom(r.trace, menu + 1, kTitleBlock, kTitleMenu);
        ASSERT_GT(back, 0) << "the title menu never came back";
        r = PlayHeadless(dir, game, in, back + 1, std::to_string(title) + "," + std::to_string(back));
        ASSERT_EQ(r.exitCode, 0);
        const Picture first = Load(Frame(dir, title)), again = Load(Frame(dir, back));
        ASSERT_EQ(first.w, 640);
        ASSERT_EQ(again.w, 640);
        EXPECT_EQ(MaxDiff(first, again, 0, 0, 640, 480), 0) << "the title came back with other pictures";
    }
}

// Where the automatic-play row sits in the film room's panel.
constexpr int kAutoPlayX = 540, kAutoPlayY = 424;
constexpr int kReelWaitFrames = 2600 / 33;

// The lengths of the film room's waits (the reels and, once they stop, the long hold).
std::vector<int> Waits(const Trace& t, int from) {
    std::vector<int> out;
    int run = 0;
    for (const FrameLine& f : t.frames) {
        if (f.frame < from || f.block != kFilmRoom) continue;
        const bool waiting = f.effect == 12 && f.run == 0;
        if (waiting) ++run;
        if (!waiting && run > 0) out.push_back(run), run = 0;
    }
    if (run > 0) out.push_back(-run);  // still waiting when the run ended
    return out;
}

TEST_F(DemoRooms, AutomaticPlayKeepsTheReelsTurningAndWithoutItTheyStopAfterTwo) {
    const Room& room = kRooms[0];
    struct Case {
        const char* name;
        bool switchOff;
    };
    for (const Case c : {Case{"automatic play (the default)", false}, Case{"switched off", true}}) {
        SCOPED_TRACE(c.name);
        const std::string game = GameCopy(std::string("autoplay_") + (c.switchOff ? "off" : "on"));
        const std::string dir = TempDir(std::string("autoplay_run_") + (c.switchOff ? "off" : "on"));
        Result r = PlayHeadless(dir, game, {"1 answer yes"}, 200);
        int from = 0;
        std::vector<std::string> in = ToRoom(r.trace, room, from);
        r = PlayHeadless(dir, game, in, from + 200);
        const int menu = WaitingFrom(r.trace, from, room.block, kMovieMenu);
        ASSERT_GT(menu, 0);
        if (c.switchOff) {
            const std::string xy = std::to_string(kAutoPlayX) + " " + std::to_string(kAutoPlayY);
            in.push_back(std::to_string(menu + 1) + " move " + xy);
            in.push_back(std::to_string(menu + 12) + " click " + xy);
        }
        const int frames = menu + 9 * kReelWaitFrames;
        r = PlayHeadless(dir, game, in, frames);
        ASSERT_EQ(r.exitCode, 0);
        const std::vector<int> waits = Waits(r.trace, menu);
        ASSERT_GE(waits.size(), 2u);
        std::ostringstream seen;
        for (int w : waits) seen << w << ' ';
        if (!c.switchOff) {
            // Reel after reel, each held for its 2.6 seconds, to the end of the run.
            EXPECT_GE(waits.size(), 8u) << seen.str();
            for (size_t i = 1; i + 1 < waits.size(); ++i) EXPECT_NEAR(waits[i], kReelWaitFrames, 2) << seen.str();
        } else {
            // The reel playing and one more, then the film holds still until the run ends.
            EXPECT_LE(waits.size(), 3u) << seen.str();
            EXPECT_LT(waits.back(), -4 * kReelWaitFrames) << seen.str();
        }
    }
}

// A panel row starts its scene while the room's reel is still waiting out its time: the scene
// must run whole (the video its four seconds) and then come back to the room.
TEST_F(DemoRooms, TheFilmAndTheVideoChosenFromThePanelRunWholeAndComeBack) {
    const Room& room = kRooms[0];
    struct Case {
        const char* name;
        int rowY, block, mode, atLeast;  // frames the scene holds at least
    };
    const Case cases[] = {
        {"the lighthouse film", 352, 31, 27, 800 / 33},
        {"the video with sound", 376, 32, 25, 3700 / 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string game = GameCopy(std::string("scene_") + std::to_string(c.block));
        const std::string dir = TempDir(std::string("scene_run_") + std::to_string(c.block));
        Result r = PlayHeadless(dir, game, {"1 answer yes"}, 200);
        int from = 0;
        std::vector<std::string> in = ToRoom(r.trace, room, from);
        r = PlayHeadless(dir, game, in, from + 200);
        const int menu = WaitingFrom(r.trace, from, room.block, kMovieMenu);
        ASSERT_GT(menu, 0);
        const std::string xy = std::to_string(kAutoPlayX) + " " + std::to_string(c.rowY);
        in.push_back(std::to_string(menu + 1) + " move " + xy);
        in.push_back(std::to_string(menu + 12) + " click " + xy);
        r = PlayHeadless(dir, game, in, menu + 12 + 400);
        ASSERT_EQ(r.exitCode, 0);
        int inScene = 0, inMode = 0, back = -1;
        for (const FrameLine& f : r.trace.frames) {
            if (f.frame <= menu + 12) continue;
            if (f.block == c.block) ++inScene;
            if (f.block == c.block && f.mode == c.mode) ++inMode;
            if (back < 0 && inScene > 0 && f.block == kFilmRoom) back = f.frame;
        }
        EXPECT_GT(inMode, c.atLeast) << "the scene was cut short";
        EXPECT_GT(back, 0) << "the scene never came back to the room";
        EXPECT_EQ(r.trace.frames.back().block, kFilmRoom);
    }
}

int CommandsBefore(int block, const std::string& marker) {
    char name[32];
    std::snprintf(name, sizeof name, "/script/scenario/%04d.txt", block);
    std::ifstream f(DemoSource() + name);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string s = ss.str();
    const size_t at = s.find(marker);
    EXPECT_NE(at, std::string::npos) << marker << " not in block " << block;
    return int(std::count(s.begin(), s.begin() + std::min(at, s.size()), '%'));
}

// The frame in which the command at `marker` of `block` ran (the trace counts it as run).
int FrameOfCommand(const Trace& t, int block, const std::string& marker) {
    const int counter = CommandsBefore(block, marker) + 1;
    for (const FrameLine& f : t.frames)
        if (f.block == block && f.counter == counter) return f.frame;
    return -1;
}

TEST(DemoAnimations, ShioriBlinksAndTheBeamSweepsMidWay) {
    if (!fs::exists(PlayerPath()) || !fs::exists(GamePath() + "/data05.odn"))
        FAIL() << "build advplayer and demo_game first";
    const std::string game = GameCopy("animations");
    const std::string dir = TempDir("animations_run");
    // The story read with clicks, the first row taken at every choice: the dusk street, then
    // the night shore.
    std::vector<std::string> in = {"1 answer yes"};
    for (int f = 20; f < 1000; f += 12) in.push_back(std::to_string(f) + " click 320 300");
    for (int f = 1004; f < 2600; f += 12) in.push_back(std::to_string(f) + " click 300 400");
    Result r = PlayHeadless(dir, game, in, 2600);
    ASSERT_EQ(r.exitCode, 0);
    const int blinkFrom = FrameOfCommand(r.trace, 104, "%Anime_Srart(0,1,30)");
    const int blinkTo = FrameOfCommand(r.trace, 104, "%Anime_Srart(0,0,1)");
    const int beamFrom = FrameOfCommand(r.trace, 105, "%FadeOUT(18");
    const int beamTo = FrameOfCommand(r.trace, 105, "%FadeIN(1,1)");
    // Run once the cover has faded away.
    const int afterBeam = FrameOfCommand(r.trace, 105, "%StopAnime(0)");
    ASSERT_GT(blinkFrom, 0);
    ASSERT_GT(blinkTo, blinkFrom + 60) << "the blink must have time for one closing";
    ASSERT_GT(beamFrom, 0);
    ASSERT_GT(beamTo, beamFrom + 8);
    ASSERT_GT(afterBeam, beamTo);

    // A blink every 30 frames of 66 ms: the lids are shut 54 compose passes after the start.
    std::vector<int> frames;
    for (int f = blinkFrom + 40; f < blinkFrom + 70; ++f) frames.push_back(f);
    const std::vector<int> beam = {beamFrom + 3, beamFrom + 6, afterBeam + 2};
    std::string list;
    for (int f : frames) list += std::to_string(f) + ",";
    for (int f : beam) list += std::to_string(f) + ",";
    list.pop_back();
    r = PlayHeadless(dir, game, in, afterBeam + 3, list);
    ASSERT_EQ(r.exitCode, 0);

    // Shiori stands at x 180: her eyes on screen are the sheets' eyes moved right by 180, opaque.
    const Picture open = Load(Source("data01", 2)), shut = Load(Source("data01", 17));
    auto eyesLike = [&](const Picture& p, const Picture& sheet) {
        int worst = 0;
        for (int y = 135; y < 170; ++y)
            for (int x = 100; x < 180; ++x)
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(int(p.At(x + 180, y)[c]) - int(sheet.At(x, y)[c])));
        return worst <= 3;
    };
    int shutFrames = 0, openFrames = 0, firstShut = -1;
    for (int f : frames) {
        const Picture p = Load(Frame(dir, f));
        if (eyesLike(p, shut)) {
            ++shutFrames;
            if (firstShut < 0) firstShut = f;
        }
        if (eyesLike(p, open)) ++openFrames;
    }
    EXPECT_EQ(shutFrames, 2) << "a shut frame is held for two passes";
    EXPECT_GT(openFrames, 20);
    EXPECT_GT(firstShut, blinkFrom + 40);

    // The beam lights the sky and moves from frame to frame; the message window stays as it is
    // under it, and when the cover has lifted the sky is the night shore's own again.
    const Picture a = Load(Frame(dir, beam[0])), b = Load(Frame(dir, beam[1])), after = Load(Frame(dir, beam[2]));
    int brighter = 0;
    for (int y = 0; y < 300; y += 3)
        for (int x = 0; x < 560; x += 3) brighter += a.At(x, y)[1] > after.At(x, y)[1] + 30;
    EXPECT_GT(brighter, 200) << "no beam over the sky";
    EXPECT_GT(MaxDiff(a, b, 0, 0, 560, 300), 40) << "the beam did not move";
    const Picture night = Load(Source("data00", 6));
    int worst = 0;
    for (int y = 0; y < 300; y += 2)
        for (int x = 0; x < 520; x += 2)
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(after.At(x, y)[c]) - int(night.At(x, y)[c])));
    EXPECT_LE(worst, 2) << "the beam's cover is still over the sky";
}

}  // namespace
