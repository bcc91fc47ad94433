// The demo game played headless from its title to the end, along every branch.
//
// Each run's input is recorded the way a tester would: clicks at a spot that is neither a
// button nor a choice row keep the text going, and whenever the trace shows a choice, a click
// on the wanted row is added at that frame and the run is repeated (runs are repeatable frame
// for frame). The recorded input is left beside the trace in the build tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "archive/format/png_io.h"
#include "save/slot_codec.h"
#include "tests/e2e/e2e_support.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

constexpr int kMaxFrames = 12000;
constexpr int kClickEvery = 12;

struct Episode {
    int start, end;  // frames of one shown choice
};

std::vector<Episode> Choices(const Trace& t) {
    std::vector<Episode> out;
    for (size_t i = 0; i < t.frames.size(); ++i) {
        if (!IsChoiceMode(t.frames[i].mode)) continue;
        size_t j = i;
        while (j + 1 < t.frames.size() && IsChoiceMode(t.frames[j + 1].mode)) ++j;
        out.push_back({t.frames[i].frame, t.frames[j].frame});
        i = j;
    }
    return out;
}

// The game quit by itself (the closing question answered) before the run's frame limit.
bool Ended(const Result& r) {
    return r.exitCode == 0 && !r.trace.frames.empty() && r.trace.frames.back().frame < r.frameLimit;
}

int FrameOfLine(const std::string& l) { return std::stoi(l.substr(0, l.find(' '))); }

// Plays to the end, choosing row picks[i] at the i-th choice (-1: let its time run out).
Result Record(const std::string& dir, const std::string& game, const std::vector<int>& picks,
              const std::vector<std::string>& extras, std::vector<std::string>& input) {
    std::vector<std::string> base = {"1 answer yes"};
    for (int f = 20; f < kMaxFrames; f += kClickEvery) base.push_back(std::to_string(f) + " click 320 300");
    base.insert(base.end(), extras.begin(), extras.end());
    std::vector<std::string> chosen;
    size_t handled = 0;
    Result r;
    for (size_t attempt = 0; attempt <= picks.size() + 1; ++attempt) {
        input = base;
        input.insert(input.end(), chosen.begin(), chosen.end());
        std::stable_sort(input.begin(), input.end(),
                         [](const std::string& a, const std::string& b) { return FrameOfLine(a) < FrameOfLine(b); });
        // A game that quits keeps its read marks; every attempt starts from the same state.
        fs::remove(fs::path(game) / "data07.odn");
        // A run that waits at a choice not yet answered is cut short a while after it.
        int limit = chosen.empty() ? 6000 : std::min(kMaxFrames, FrameOfLine(chosen.back()) + 4000);
        r = PlayHeadless(dir, game, input, limit);
        if (!Ended(r) && Choices(r.trace).size() <= handled) r = PlayHeadless(dir, game, input, kMaxFrames);
        std::vector<Episode> eps = Choices(r.trace);
        bool added = false;
        while (handled < eps.size() && handled < picks.size()) {
            int pick = picks[handled];
            const Episode& e = eps[handled++];
            if (pick < 0) continue;
            chosen.push_back(std::to_string(e.start + 10) + " click 300 " + std::to_string(400 + 24 * pick));
            added = true;
            break;
        }
        if (!added) break;
    }
    std::ofstream(dir + "/recorded_input.txt") << [&] {
        std::string s;
        for (const auto& l : input) s += l + "\n";
        return s;
    }();
    return r;
}


bool SawMode(const Trace& t, int mode) {
    return std::any_of(t.frames.begin(), t.frames.end(), [&](const FrameLine& f) { return f.mode == mode; });
}

int FirstFrameIn(const Trace& t, int block) {
    for (const auto& f : t.frames)
        if (f.block == block) return f.frame;
    return -1;
}

struct Path {
    const char* name;
    std::vector<int> picks;
    std::set<int> reached, avoided;
};

class DemoPlaythrough : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(PlayerPath()) || !fs::exists(GamePath() + "/data02.odn"))
            FAIL() << "build advplayer and demo_game first (" << GamePath() << ")";
    }
};

TEST_F(DemoPlaythrough, EveryBranchReachesTheEnd) {
    // Three readings of the story; together they take every branch.
    const Path paths[] = {
        {"shells_grandmother_catch", {0, 1, 0}, {102, 106, 108, 113}, {103, 107, 109, 110, 114}},
        {"breakwater_shiori_timeout", {1, 2, -1}, {103, 107, 110, 114}, {102, 106, 108, 109, 113}},
        {"lighthouse_call", {0, 0, 1}, {102, 105, 109, 113}, {106, 107, 108, 110, 114}},
    };
    // ADV_PLAYTHROUGH_SHORT=1, for builds where a reading is slow (the thread checker's): the
    // first chapter alone, in one run, with its music, voices and the first choice.
    if (const char* e = std::getenv("ADV_PLAYTHROUGH_SHORT"); e && std::string(e) == "1") {
        const std::string game = GameCopy("short");
        const std::string dir = fs::path(game).parent_path() / "first_chapter";
        fs::create_directories(dir);
        std::vector<std::string> input = {"1 answer yes"};
        for (int f = 20; f < 3000; f += kClickEvery) input.push_back(std::to_string(f) + " click 320 300");
        const Result r = PlayHeadless(dir, game, input, 3000);
        ASSERT_EQ(r.exitCode, 0);
        ASSERT_FALSE(Choices(r.trace).empty()) << "the first choice never showed";
        EXPECT_TRUE(r.trace.Played(0, 1)) << "no music";
        EXPECT_TRUE(std::any_of(r.trace.sounds.begin(), r.trace.sounds.end(),
                                [](const SoundLine& s) { return s.kind >= 2 && s.kind <= 9; }))
            << "no voice";
        return;
    }
    std::string game = GameCopy("paths");
    std::set<int> all;
    std::map<std::string, Result> results;
    for (const Path& p : paths) {
        SCOPED_TRACE(p.name);
        std::string dir = fs::path(game).parent_path() / p.name;
        fs::create_directories(dir);
        std::vector<std::string> extras;
        if (std::string(p.name) == "shells_grandmother_catch") {
            // The history, opened twice with the wheel and closed by a click, in the first chapter.
            extras = {"1491 wheel up", "1494 wheel up", "1530 click 320 300"};
        }
        std::vector<std::string> input;
        Result r = Record(dir, game, p.picks, extras, input);
        ASSERT_TRUE(Ended(r)) << "exit " << r.exitCode << ", last frame "
                              << (r.trace.frames.empty() ? 0 : r.trace.frames.back().frame);
        std::set<int> blocks = r.trace.Blocks();
        for (int b : p.reached) EXPECT_TRUE(blocks.count(b)) << "block " << b << " not reached";
        for (int b : p.avoided) EXPECT_FALSE(blocks.count(b)) << "block " << b << " reached";
        EXPECT_EQ(r.trace.frames.back().block, 115) << "the run must end in the closing block";
        all.insert(blocks.begin(), blocks.end());
        results[p.name] = r;
    }
    // The menu screens' blocks (2 to 99, except the title's start, 5) are reached from the title's
    // other items; DemoMenus plays them.
    std::set<int> story;
    for (int b : ScenarioBlocks())
        if (b < 2 || b == 5 || b >= 100) story.insert(b);
    EXPECT_EQ(all, story);

    const Trace& first = results["shells_grandmother_catch"].trace;
    EXPECT_TRUE(SawMode(first, 10)) << "the history was never shown";
    EXPECT_TRUE(SawMode(first, 27)) << "no timed wait";
    EXPECT_TRUE(SawMode(first, 6)) << "no three-way choice";
    // Music, the looping surf, one-shot effects, and a voice of each of the four speakers.
    for (int track : {1, 2, 3}) EXPECT_TRUE(first.Played(0, track)) << "track " << track;
    EXPECT_TRUE(first.Played(5, 0)) << "surf loop";
    EXPECT_TRUE(first.Played(1, 1)) << "wind chime";
    for (int kind : {2, 3, 4, 9}) {
        bool any = std::any_of(first.sounds.begin(), first.sounds.end(), [&](const SoundLine& s) { return s.kind == kind; });
        EXPECT_TRUE(any) << "no voice of kind " << kind;
    }
    // The timed choice left alone runs out into its own branch.
    const Trace& timeout = results["breakwater_shiori_timeout"].trace;
    std::vector<Episode> eps = Choices(timeout);
    ASSERT_EQ(eps.size(), 3u);
    EXPECT_GT(eps[2].end - eps[2].start, 120) << "the timed choice closed before its time";
    EXPECT_LT(FirstFrameIn(timeout, 110) - eps[2].end, 60) << "the time-out branch began late";
}

// Skip mode's "read text only" choice, as the reader sets it: one byte of the system file.
void SetSkipReadOnly(const fs::path& systemFile) {
    std::fstream f(systemFile, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f) << systemFile;
    f.seekp(32878);
    f.put(char(1 ^ uint8_t(kSystemRollingStart + 64)));
}

TEST_F(DemoPlaythrough, ReadTextIsSkippedWithControlOnTheSecondReading) {
    std::string game = GameCopy("skip");
    std::string dir1 = fs::path(game).parent_path() / "first", dir2 = fs::path(game).parent_path() / "second";
    fs::create_directories(dir1);
    fs::create_directories(dir2);
    // First reading: to the first choice only, then quit, which keeps the read marks.
    std::vector<std::string> input = {"1 answer yes"};
    for (int f = 20; f < 2400; f += kClickEvery) input.push_back(std::to_string(f) + " click 320 300");
    Result first = PlayHeadless(dir1, game, input, 2400);
    ASSERT_EQ(first.exitCode, 0);
    int firstChoice = Choices(first.trace).empty() ? -1 : Choices(first.trace)[0].start;
    ASSERT_GT(firstChoice, 0) << "the first reading never reached the first choice";
    input.push_back("2405 key escape down");
    input.push_back("2406 key escape up");
    first = PlayHeadless(dir1, game, input, 2500);
    ASSERT_EQ(first.exitCode, 0);
    ASSERT_LT(first.trace.frames.back().frame, 2500) << "escape and yes did not quit";
    const fs::path system = fs::path(game) / "data07.odn";
    ASSERT_TRUE(fs::exists(system));
    EXPECT_EQ(fs::file_size(system), 32882u);

    const std::vector<std::string> holdControl = {"1 answer yes", "100 click 320 300", "120 key ctrl down",
                                                  "2300 key ctrl up"};
    auto controlReachesChoice = [&](const std::string& g, const std::string& dir) {
        Result r = PlayHeadless(dir, g, holdControl, 2400);
        EXPECT_EQ(r.exitCode, 0);
        std::vector<Episode> eps = Choices(r.trace);
        return eps.empty() ? 1 << 30 : eps[0].start;
    };
    // A first play skips all text: that is the default.
    {
        std::string fresh = GameCopy("skip-fresh");
        const std::string dir = fs::path(fresh).parent_path() / "run";
        fs::create_directories(dir);
        EXPECT_LT(controlReachesChoice(fresh, dir), firstChoice / 2) << "Control did not skip on a first play";
    }
    // With "read text only", what was never read is not skipped...
    int unreadAt = 0;
    {
        std::string unread = GameCopy("skip-unread");
        const std::string dir = fs::path(unread).parent_path() / "run";
        fs::create_directories(dir);
        // A start that reads nothing writes the system file of a first start.
        ASSERT_EQ(PlayHeadless(dir, unread, {}, 5).exitCode, 0);
        SetSkipReadOnly(fs::path(unread) / "data07.odn");
        unreadAt = controlReachesChoice(unread, dir);
        EXPECT_GT(unreadAt, firstChoice * 3 / 4) << "unread text was skipped";
    }
    // ...and what was read in the earlier run is (scene effects between the pages still take
    // their time).
    SetSkipReadOnly(system);
    const int readAt = controlReachesChoice(game, dir2);
    EXPECT_LT(readAt, firstChoice * 2 / 3) << "read text was not skipped";
}

// The composed pictures: the title matches its source picture exactly, and the key frames of
// a reading are the same bytes on every run.
TEST_F(DemoPlaythrough, KeyFramesRepeatAndTheTitleIsExact) {
    std::string game = GameCopy("frames");
    std::string probe = fs::path(game).parent_path() / "probe";
    fs::create_directories(probe);
    std::vector<std::string> input = {"1 answer yes", "150 click 320 300"};
    for (int f = 200; f < 6000; f += kClickEvery) input.push_back(std::to_string(f) + " click 320 300");
    Result r = PlayHeadless(probe, game, input, 6000);
    ASSERT_EQ(r.exitCode, 0);

    int title = -1, message = -1, wipe = -1, choice = -1;
    for (const auto& f : r.trace.frames) {
        if (title < 0 && f.block == 1 && f.mode == 27 && f.frame > 60) title = f.frame;
        if (message < 0 && f.block == 100 && f.mode == 0 && f.run == 0 && f.effect == 0) message = f.frame;
        if (choice < 0 && IsChoiceMode(f.mode)) choice = f.frame + 3;
    }
    // The stripes of the background change at the start of the third chapter.
    for (const auto& f : r.trace.frames)
        if (wipe < 0 && f.block == 104 && f.effect == 2) wipe = f.frame + 20;
    ASSERT_GT(title, 0);
    ASSERT_GT(message, 0);
    ASSERT_GT(choice, 0);
    std::string at = std::to_string(title) + "," + std::to_string(message) + "," + std::to_string(choice);
    if (wipe > 0) at += "," + std::to_string(wipe);

    std::map<int, uint64_t> hashes[2];
    for (int run = 0; run < 2; ++run) {
        std::string dir = fs::path(game).parent_path() / ("dump" + std::to_string(run));
        fs::create_directories(dir);
        fs::remove(fs::path(game) / "data07.odn");
        Result d = PlayHeadless(dir, game, input, (wipe > 0 ? wipe : choice) + 2, at);
        ASSERT_EQ(d.exitCode, 0);
        for (int f : {title, message, choice, wipe}) {
            if (f < 0) continue;
            char name[32];
            std::snprintf(name, sizeof name, "/frame%06d.png", f);
            int w = 0, h = 0, ch = 0;
            std::vector<uint8_t> px;
            ASSERT_TRUE(odn::ReadPng(dir + name, w, h, ch, px)) << name;
            ASSERT_EQ(w, 640);
            ASSERT_EQ(h, 480);
            hashes[run][f] = Fnv1a(px.data(), px.size());
            if (run == 0 && f == title) {
                // Level 255 over black: every byte becomes floor(b * 255 / 256).
                int sw = 0, sh = 0, sch = 0;
                std::vector<uint8_t> src;
                ASSERT_TRUE(odn::ReadPng(std::string(ADV_BINARY_DIR) + "/demo/src/data00/0015.png", sw, sh, sch, src));
                ASSERT_EQ(sch, ch);
                ASSERT_EQ(src.size(), px.size());
                size_t wrong = 0;
                for (size_t i = 0; i < px.size(); ++i) wrong += px[i] != uint8_t(src[i] * 255 / 256);
                EXPECT_EQ(wrong, 0u) << "title picture differs from its source in " << wrong << " bytes";
            }
        }
    }
    EXPECT_EQ(hashes[0], hashes[1]) << "two identical runs composed different pictures";
    std::set<uint64_t> distinct;
    for (const auto& [f, h] : hashes[0]) distinct.insert(h);
    EXPECT_EQ(distinct.size(), hashes[0].size()) << "key frames that should differ are the same picture";
}

}  // namespace
