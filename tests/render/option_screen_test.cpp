// The option screen on a small game: an option script in data06, a background and a parts atlas
// in data01, a test effect in data04 and a test voice for group 0.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <unistd.h>

#include "archive/format/rle.h"
#include "archive/format/vorbis_encode.h"
#include "archive/format/writers.h"
#include "platform/headless/headless.h"
#include "render/option_screen.h"
#include "render/option_script.h"
#include "render/render.h"
#include "shell/game.h"
#include "sound/sound.h"
#include "ui/input.h"

namespace {

namespace fs = std::filesystem;

// A 640 x 480 picture that starts out fully transparent, since zero bytes include zero alpha. Fill
// paints an opaque grey rectangle and does not clip, so the rectangle must lie inside the picture.
struct Rgba {
    std::vector<uint8_t> px = std::vector<uint8_t>(640 * 480 * 4, 0);
    void Fill(int x0, int y0, int w, int h, uint8_t v) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                uint8_t* p = &px[(size_t(y) * 640 + x) * 4];
                p[0] = p[1] = p[2] = v, p[3] = 255;
            }
    }
};

// Binary mode keeps the archive bytes unchanged on platforms that translate line ends. The folder
// must exist already.
void WriteFile(const fs::path& p, const odn::Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Elements: music notches 1..4 at x 100 + 40 (v - 1), a music switch, effect notches 1..2 with test
// effect 1, voice group 0 notches 1..2 with test voice 0, the shadow switch, text-speed choices,
// the window and full-screen buttons, return to title, quit and close. Atlas: the "on" pictures at
// row 0 are grey 200, the hover pictures at row 100 grey 120, the lit notches at row 200 grey 60.
const char* kScript =
    "%SetOptionState(0,1);\r\n"
    "%SetBGMVolume(100,50,32,16,0,200,1,0);%SetBGMVolume(140,50,32,16,0,200,2,1);\r\n"
    "%SetBGMVolume(180,50,32,16,0,200,3,2);%SetBGMVolume(220,50,32,16,0,200,4,3);\r\n"
    "%SetBGMMute(300,50,32,16,0,100,0,0,4);\r\n"
    "%SetSEVolume(100,100,32,16,0,200,1,5,1);%SetSEVolume(140,100,32,16,0,200,2,6,1);\r\n"
    "%SetCVVolume(100,150,32,16,0,200,1,0,7,0);%SetCVVolume(140,150,32,16,0,200,2,0,8,0);\r\n"
    "%SetFontShadow(100,200,32,16,0,100,0,0,9);\r\n"
    "%SetFontRank(100,250,32,16,0,100,0,0,0,10);%SetFontRank(140,250,32,16,0,100,0,0,3,11);\r\n"
    "%SetScreenMode(100,300,32,16,0,100,0,0,12);%SetFullMode(140,300,32,16,0,100,0,0,13);\r\n"
    "%SetTitleBack(100,350,32,16,0,100,14);%SetGameExit(140,350,32,16,0,100,15);\r\n"
    "%SetReturn(500,400,64,24,0,100,20);\r\n"
    "$";

// Writes a complete small game into a temporary folder and returns its path; the caller has to
// remove it. Each script becomes one entry of data06, so its index in the list is the entry number
// given to OpenOptionScreen.
fs::path MakeGame(const std::vector<std::string>& scripts) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name and process id keep folders apart when several test processes run at once.
    fs::path dir = fs::temp_directory_path() /
                   ("advplayer-option-" + std::string(info->name()) + "-" + std::to_string(getpid()));
    fs::create_directories(dir / "Snd");
    Rgba background, atlas;
    background.Fill(0, 0, 640, 480, 40);
    atlas.Fill(0, 0, 64, 24, 200);
    atlas.Fill(0, 100, 64, 24, 120);
    atlas.Fill(0, 200, 64, 24, 60);
    odn::Bytes out;
    // Entry 0 is the background and entry 1 the atlas, matching SetOptionState(0,1) in the script.
    // EXPECT is used because ASSERT returns without a value and so does not compile in a function
    // that returns a path.
    EXPECT_TRUE(odn::BuildAbsoluteArchive({odn::EncodeSpriteRgba(background.px.data(), 640, 480),
                                           odn::EncodeSpriteRgba(atlas.px.data(), 640, 480)},
                                          out));
    WriteFile(dir / "data01.odn", out);
    std::vector<odn::Bytes> texts;
    for (const std::string& s : scripts) texts.emplace_back(s.begin(), s.end());
    EXPECT_TRUE(odn::BuildScrambledArchive(texts, out));
    WriteFile(dir / "data06.odn", out);
    // Two entries are needed because the script's test effect is number 1, the second one.
    EXPECT_TRUE(odn::BuildAbsoluteArchive({odn::Bytes(200, 1), odn::Bytes(200, 2)}, out));
    WriteFile(dir / "data04.odn", out);
    // 2205 samples at 22050 Hz make a tenth of a second of sound.
    std::vector<float> tone(2205, 0.2f);
    const odn::Bytes ogg = odn::EncodeVorbis(tone.data(), tone.size(), 1, 22050);
    EXPECT_TRUE(odn::BuildSoundArchive({{ogg, 4410}, {ogg, 4410}}, out));
    WriteFile(dir / "Snd" / "data00.odn", out);
    return dir;
}

class OptionScreen : public ::testing::Test {
protected:
    // The members are initialised in declaration order: the game folder must exist before the
    // platform is built on it, and the platform before the game.
    explicit OptionScreen(std::vector<std::string> scripts = {kScript}) : dir(MakeGame(scripts)), hp(dir) {
        g = std::make_unique<Game>(hp.platform);
        StartRenderer(*g);
        g->RenderEnabled = 1;
        AudioDevice_Open(*g);
        // Records kind and entry of each sound that starts. In the checks below, kind 1 is an
        // effect and kind 2 a voice.
        g->sound.OnSoundStarted = [this](int kind, int entry, int) { started.emplace_back(kind, entry); };
    }
    // Audio and renderer are shut down while the game still exists, and the folder is deleted
    // last. The error_code overload keeps a failed delete from throwing out of a destructor.
    ~OptionScreen() override {
        AudioDevice_Close(*g);
        StopRenderer(*g);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A failed ASSERT leaves this helper but not the calling test, which then goes on with the
    // screen closed.
    void Open() {
        g->GameMode = ModeMovieMenu;
        ASSERT_TRUE(OpenOptionScreen(*g, 0));
        ASSERT_EQ(ModeOptionScreen, g->GameMode);
    }
    // Indices 0 to 126 are elements from the script; 127 holds the hover highlight.
    const OptionElement& E(int i) { return g->render.option.OptionElements[i]; }
    // OptionHover takes no button argument, so the button state has to be in the headless input
    // before the call.
    void Hover(int x, int y, bool left) {
        hp.input.left = left;
        OptionHover(*g, x, y);
    }
    // Composes the option screen alone over a cleared buffer and returns the first byte of the
    // pixel, which is enough because the pictures are grey. PixelOffset turns the screen position
    // into a place in the buffer.
    uint8_t Shown(int x, int y) {
        std::memset(g->render.ComposeBuffer.data(), 0, kFrameBytes);
        std::lock_guard<std::recursive_mutex> lock(g->StateLock);
        ComposeOptionScreen(*g);
        return g->render.ComposeBuffer[PixelOffset(x, y)];
    }
    SoundSettings& Snd() { return g->sound.settings; }

    fs::path dir;
    HeadlessPlatform hp;
    std::unique_ptr<Game> g;
    std::vector<std::pair<int, int>> started;
};

// Each keyword gets its own element number, so a mix-up between keywords shows as a wrong kind at
// a known index. The number follows the fixed arguments and any group or choice; the test sound
// comes after it.
TEST(OptionScript, ReadsEveryKeywordIntoItsKind) {
    const std::string text =
        "junk before %SetBGMVolume(1,2,3,4,5,6,7,0); %SetBGMMute(1,2,3,4,5,6,7,8,1);"
        "%SetSEVolume(1,2,3,4,5,6,7,2,33); %SetSEMute(1,2,3,4,5,6,7,8,3);"
        "%SetCVVolume(1,2,3,4,5,6,7,2,4,44); %SetCVMute(1,2,3,4,5,6,7,8,1,5);"
        "%SetFontRank(1,2,3,4,5,6,7,8,2,6); %SetFontFlag(1,2,3,4,5,6,7,8,1,7);"
        "%SetSkipFlag(1,2,3,4,5,6,7,8,0,8); %SetFontShadow(1,2,3,4,5,6,7,8,9);"
        "%SetAutoRank(1,2,3,4,5,6,7,8,2,10); %SetAutoWait(1,2,3,4,5,6,7,8,11);"
        "%SetEffectFlag(1,2,3,4,5,6,7,8,12); %SetMovieMenu(1,2,3,4,5,6,7,8,13);"
        "%SetScreenMode(1,2,3,4,5,6,7,8,14); %SetFullMode(1,2,3,4,5,6,7,8,15);"
        "%SetTitleBack(1,2,3,4,5,6,16); %SetGameExit(1,2,3,4,5,6,17); %SetReturn(1,2,3,4,5,6,126);"
        "%SetMenu(1,2,3,4,5,6,7,8); %SetOptionState( 3, -4 );$ %SetReturn(0,0,0,0,0,0,18);";
    OptionLayout l;
    std::string why;
    ASSERT_TRUE(ParseOptionScript(reinterpret_cast<const uint8_t*>(text.data()), text.size(), l, why)) << why;
    // Notches have 2 in the low bits and most buttons have 1, while the higher bits tell the
    // setting. Voice groups have a bit each: the notch of group 2 gives 0x400002, the switch of
    // group 1 gives 0x200001.
    const int32_t kinds[] = {0x10002, 0x10001, 0x20002, 0x20001, 0x400002, 0x200001, 0x41, 0x201, 0x401,
                             4, 0x4001, 0x8001, 0x1000001, 0x2000001, 0x4000001, 0x8000001, 0x10000001,
                             0x20000001};
    for (int i = 0; i < 18; ++i) EXPECT_EQ(kinds[i], l.elements[i].kind) << "element " << i;
    // 126 is the highest element number a script may use.
    EXPECT_EQ(0x40000001, l.elements[126].kind);
    EXPECT_EQ(0, l.elements[18].kind);  // after the "$"
    // Notches carry their value, buttons their "on" picture.
    const OptionElement& n = l.elements[0];
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 0, 0, 5, 6, 7}),
              (std::vector<int32_t>{n.x, n.y, n.width, n.height, n.onX, n.onY, n.imageX, n.imageY, n.value}));
    const OptionElement& b = l.elements[1];
    EXPECT_EQ((std::vector<int32_t>{5, 6, 7, 8, 0}), (std::vector<int32_t>{b.imageX, b.imageY, b.onX, b.onY, b.value}));
    // The test effect is the last argument of the notch, after element number 2. The test voice is
    // stored per group, here for group 2.
    EXPECT_EQ(33, l.testEffect);
    EXPECT_EQ(44, l.testVoice[2]);
    EXPECT_TRUE(l.hasState);
    EXPECT_EQ(3, l.background);
    EXPECT_EQ(4, l.atlas);  // a minus sign is skipped like any other byte
}

// An unknown keyword or an unused choice is skipped without failing, whereas a bad element number,
// a bad voice group or broken punctuation refuses the whole script. Sixteen arguments are
// accepted, and empty ones after them do not count; a seventeenth number is refused.
TEST(OptionScript, RefusesDamagedScriptsAndSkipsUnknownChoices) {
    struct Case {
        const char* text;
        bool ok;
        const char* reason;  // part of the one-line reason
    } cases[] = {
        {"$", true, ""},
        {"%SetFontRank(1,2,3,4,5,6,7,8,4,0);$", true, ""},  // choice 4: no element
        {"%SetFontFlag(1,2,3,4,5,6,7,8,2,0);$", true, ""},
        {"%SetAutoRank(1,2,3,4,5,6,7,8,3,0);$", true, ""},
        {"%Unknown(1,2,3);%SetReturn(0,0,8,8,0,0,1);$", true, ""},
        {"%SetReturn(0,0,8,8,0,0,127);$", false, "outside 0..126"},
        {"%SetCVVolume(1,2,3,4,5,6,7,3,0,1);$", false, "voice group 3"},
        {"%SetCVMute(1,2,3,4,5,6,7,8,9,0);$", false, "voice group 9"},
        {"%SetReturn(0,0,8,8,0,0,1);", false, "\"$\""},
        {"%SetReturn(0,0,8,8,0,0,1)$", false, "\";\""},
        {"%SetReturn$", false, "\"(\""},
        {"%SetReturn(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17);$", false, "more than 16"},
        {"%SetReturn(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,,,);$", true, ""},
        {"%SetReturn(0,0,8,8,0,0,99999999999);$", false, "beyond"},
        // A name running over line breaks is shown on one line.
        {"%Se\r\n%SetReturn,1,2);\r\n%SetReturn(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17);$", false, "Se??%SetReturn"},
    };
    for (const Case& c : cases) {
        OptionLayout l;
        std::string why;
        // The length excludes the terminating zero, so the parser has to stop at "$" or at the
        // given size.
        const bool ok = ParseOptionScript(reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text), l, why);
        EXPECT_EQ(c.ok, ok) << c.text << ": " << why;
        if (!c.ok) {
            EXPECT_NE(std::string::npos, why.find(c.reason)) << c.text << ": " << why;
            EXPECT_EQ(std::string::npos, why.find('\n')) << why;
        } else {
            // The skipped choices name element 0 and the other accepted scripts use different
            // numbers, so an empty element 0 shows that nothing was stored for them.
            EXPECT_EQ(0, l.elements[0].kind) << c.text;
        }
    }
    // Unknown keywords are normally skipped, so it is the length of 300 characters that makes this
    // one fail.
    const std::string longName = "%" + std::string(300, 'A') + "(1);$";
    OptionLayout l;
    std::string why;
    EXPECT_FALSE(ParseOptionScript(reinterpret_cast<const uint8_t*>(longName.data()), longName.size(), l, why));
}

TEST_F(OptionScreen, OpensFromItsScriptAndDrawsBackgroundAndLitNotches) {
    Open();
    // The mode at opening is kept, because closing has to return to it.
    EXPECT_EQ(ModeMovieMenu, g->render.option.OptionOpenMode);
    EXPECT_EQ(0x10002, E(0).kind);
    EXPECT_EQ(0x40000001, E(20).kind);
    // Grey 40 blended over black into the background (38), then drawn at full level (37).
    EXPECT_EQ(37, Shown(5, 5));

    // A notch is lit while its channel is on and the level reaches its value.
    struct Case {
        int level;
        bool on;
        int lit;  // music notches lit (of values 1..4)
    } cases[] = {{0, true, 0}, {1, true, 1}, {3, true, 3}, {12, true, 4}, {20, false, 0}, {4, false, 0}};
    // A level above the highest notch, such as 12, lights all four; a channel that is off lights
    // none, whatever its level.
    for (const Case& c : cases) {
        Snd().musicLevel = c.level;
        Snd().musicOn = c.on;
        int lit = 0;
        // Samples a point 4 pixels inside each notch and counts it as lit when it differs from the
        // bare background at (5, 5).
        for (int v = 1; v <= 4; ++v) lit += Shown(100 + 40 * (v - 1) + 4, 54) != Shown(5, 5);
        EXPECT_EQ(c.lit, lit) << "level " << c.level << (c.on ? " on" : " off");
    }
    // Switches show their "on" picture while the setting is on; "never" buttons do not.
    Snd().musicOn = 1;
    EXPECT_NE(Shown(5, 5), Shown(304, 54));
    Snd().musicOn = 0;
    EXPECT_EQ(Shown(5, 5), Shown(304, 54));
    // Speed 3 belongs to the button at x 140 and speed 0 to the one at x 100, so just the second
    // of the two text-speed buttons shows its "on" picture.
    g->settings.TextSpeed = 3;
    EXPECT_EQ(Shown(5, 5), Shown(104, 254));
    EXPECT_NE(Shown(5, 5), Shown(144, 254));
    EXPECT_EQ(Shown(5, 5), Shown(504, 404));
}

// The button for the screen mode in use offers nothing to do, so hovering over it does not raise a
// highlight. The setting is written directly here, without switching the window.
TEST_F(OptionScreen, HoverHighlightsButtonsExceptTheModeAlreadyShown) {
    Open();
    struct Case {
        int x, y, fullScreen;
        bool highlight;
    } cases[] = {
        {104, 204, 0, true},   // shadow switch
        {104, 304, 0, false},  // window mode while windowed
        {104, 304, 1, true},
        {144, 304, 1, false},  // full screen while full screen
        {144, 304, 0, true},
        {510, 410, 0, true},   // close
    };
    for (const Case& c : cases) {
        g->settings.FullScreen = uint8_t(c.fullScreen);
        // Hovering over nothing clears the highlight first. Without this, a button that leaves the
        // highlight alone would still show the one from the case before.
        Hover(10, 10, false);  // off every element: no highlight
        ASSERT_EQ(0, E(127).kind);
        Hover(c.x, c.y, false);
        EXPECT_EQ(c.highlight ? 8 : 0, E(127).kind) << c.x << "," << c.y;
    }
    // The highlight takes the element's rectangle and hover picture, and is drawn from it.
    g->settings.FullScreen = 0;
    Hover(500, 400, false);
    // The onX and onY of the highlight take the element's hover picture, (0, 100) in the atlas,
    // since the highlight is drawn through its own "on" picture.
    EXPECT_EQ((std::vector<int32_t>{500, 400, 64, 24, 0, 100}),
              (std::vector<int32_t>{E(127).x, E(127).y, E(127).width, E(127).height, E(127).onX, E(127).onY}));
    EXPECT_NE(Shown(5, 5), Shown(504, 404));
    // Over the full-screen button in full screen the last highlight stays as it was.
    g->settings.FullScreen = 1;
    Hover(144, 304, false);
    EXPECT_EQ(500, E(127).x);
    // Edges count as inside.
    Hover(564, 424, false);
    EXPECT_EQ(500, E(127).x);
    Hover(565, 424, false);
    EXPECT_EQ(0, E(127).kind);
}

// The notch that is pressed first ties the drag to its channel, 1 for music and 2 for effects,
// until a hover with the button up sets it back to 0.
TEST_F(OptionScreen, DraggingSetsEachNotchPassedUntilTheButtonIsReleased) {
    Open();
    Snd().musicLevel = 10;
    Hover(104, 54, false);  // without the button a notch does nothing
    EXPECT_EQ(10, Snd().musicLevel);
    std::vector<int> levels;
    // The points fall inside notches 1, 2, 3, 4 and 2 again, so the level follows the pointer in
    // both directions.
    for (int x : {104, 150, 190, 230, 150}) {
        Hover(x, 54, true);
        levels.push_back(Snd().musicLevel);
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 2}), levels);
    EXPECT_EQ(1, g->render.option.DragChannel);
    // While dragging music, effect notches and buttons are passed over.
    Hover(104, 104, true);
    // The effect level is not set in this test, so 10 is the value the settings start with.
    EXPECT_EQ(10, Snd().effectLevel);
    Hover(104, 204, true);
    EXPECT_EQ(0, E(127).kind);
    EXPECT_EQ(1, g->render.option.DragChannel);
    // Released outside every element: the drag ends; then effects can be dragged.
    Hover(10, 10, false);
    EXPECT_EQ(0, g->render.option.DragChannel);
    Hover(104, 104, true);
    EXPECT_EQ(1, Snd().effectLevel);
    EXPECT_EQ(2, g->render.option.DragChannel);
    // A channel that is off does not move.
    Hover(10, 10, false);
    Snd().musicOn = 0;
    Hover(230, 54, true);
    // The pointer is on notch 4, yet the level stays at the 2 left by the last drag step.
    EXPECT_EQ(2, Snd().musicLevel);
}

// The test sound is tied to a change of level, not to the click or to pointer movement. That keeps
// a held button from restarting the sound on every hover.
TEST_F(OptionScreen, NotchesPlayTheirTestSoundWhenTheLevelChanges) {
    Open();
    Snd().effectLevel = 10;
    Snd().voiceLevel[0] = 10;
    // Drops sounds recorded while the screen opened, so the list holds the notch sounds alone.
    started.clear();
    OptionClick(*g, 104, 104);  // effects to 1: test effect 1
    OptionClick(*g, 104, 104);  // unchanged: silent
    Hover(144, 104, true);      // dragged to 2: plays again
    Hover(144, 104, true);
    // Ends the drag on the effect channel before the voice notch is clicked.
    Hover(10, 10, false);
    OptionClick(*g, 104, 154);  // voice group 0 to 1: its test voice 0
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {2, 0}}), started);
    EXPECT_EQ(2, Snd().effectLevel);
    EXPECT_EQ(1, Snd().voiceLevel[0]);
    // With the channel off, clicking a notch changes nothing.
    Snd().voiceOn[0] = 0;
    OptionClick(*g, 144, 154);
    EXPECT_EQ(1, Snd().voiceLevel[0]);
}

// The cases run in order on one open screen, and each "before" value relies on the clicks ahead of
// it: music goes 1, 0, 1 and text speed 2, 3, 0.
TEST_F(OptionScreen, ClicksChangeSettingsAndRunCommands) {
    Open();
    struct Case {
        int x, y;
        std::function<int(Game&)> read;
        int before, after;
    } cases[] = {
        {304, 54, [](Game& g) { return int(g.sound.settings.musicOn); }, 1, 0},
        {304, 54, [](Game& g) { return int(g.sound.settings.musicOn); }, 0, 1},
        {104, 204, [](Game& g) { return int(g.settings.ShadowEnabled); }, 1, 0},
        {144, 254, [](Game& g) { return int(g.settings.TextSpeed); }, 2, 3},
        {104, 254, [](Game& g) { return int(g.settings.TextSpeed); }, 3, 0},
        {144, 304, [](Game& g) { return int(g.settings.FullScreen); }, 0, 1},
        {144, 304, [](Game& g) { return int(g.settings.FullScreen); }, 1, 1},
        {104, 304, [](Game& g) { return int(g.settings.FullScreen); }, 1, 0},
        {10, 10, [](Game& g) { return int(g.GameMode); }, ModeOptionScreen, ModeOptionScreen},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.before, c.read(*g)) << c.x << "," << c.y;
        OptionClick(*g, c.x, c.y);
        EXPECT_EQ(c.after, c.read(*g)) << c.x << "," << c.y;
    }
    // The window itself has followed the setting back, not just the stored value.
    EXPECT_FALSE(hp.window.fullScreen);

    // Quit asks first; No keeps the game going, Yes ends it.
    OptionClick(*g, 144, 354);
    // No answer has been queued for this first box, and the game goes on, so an unanswered box
    // does not count as Yes.
    ASSERT_EQ(1u, hp.boxes.shown.size());
    EXPECT_EQ(0, g->QuitRequested.load());
    hp.boxes.QueueAnswer(AnswerYes);
    OptionClick(*g, 144, 354);
    EXPECT_EQ(1, g->QuitRequested.load());
}

// Both ways of closing must leave the same state. Effect, script and the skip and auto modes are
// set to non-zero values first, so the zeros afterwards prove that closing cleared them.
TEST_F(OptionScreen, RightClickClosesAsTheCloseButtonDoes) {
    auto state = [&] {
        return std::vector<int>{g->GameMode, g->render.ActiveEffect, g->script.ScriptRun, g->ui.SkipMode,
                                g->ui.AutoMode, g->render.option.OptionOpenMode};
    };
    std::vector<int> byButton, byRight;
    // The second round opens the screen again in the same game, so it also shows that a closed
    // screen can be reopened.
    for (bool right : {false, true}) {
        Open();
        g->render.ActiveEffect = 3;
        g->script.ScriptRun = 1;
        g->ui.SkipMode = g->ui.AutoMode = 1;
        if (right) OptionRightClick(*g);
        else OptionClick(*g, 530, 410);
        (right ? byRight : byButton) = state();
    }
    EXPECT_EQ((std::vector<int>{ModeMovieMenu, 0, 0, 0, 0, 0}), byButton);
    EXPECT_EQ(byButton, byRight);
}

// Entry 0 is the normal script. Entry 1 uses element number 200, above the limit of 126, and entry
// 2 is valid but has no close button.
class OptionScreenScripts : public OptionScreen {
protected:
    OptionScreenScripts()
        : OptionScreen({kScript, "%SetReturn(0,0,8,8,0,0,200);$", "%SetBGMVolume(1,2,3,4,5,6,7,0);$"}) {}
};

TEST_F(OptionScreenScripts, ABadScriptOrEntryIsRefusedAndTheMenuStays) {
    // Entry 1 fails in the parser, while 7 and -1 lie outside the three entries of the archive.
    // All three must be refused in the same way: one line on stderr and an unchanged mode.
    for (int entry : {1, 7, -1}) {
        // The second menu mode differs from the one the other checks start in, so a fixed fallback
        // mode would be noticed.
        g->GameMode = ModeMovieMenuB;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(OpenOptionScreen(*g, entry));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ModeMovieMenuB, g->GameMode);
        EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
        EXPECT_NE(std::string::npos, err.find("option script")) << err;
    }
    // A damaged script is not fatal, in contrast to a missing menu archive, which requests quit.
    EXPECT_EQ(0, g->QuitRequested.load());
    // A screen without a close button still closes on a right click.
    g->GameMode = ModeMovieMenu;
    ASSERT_TRUE(OpenOptionScreen(*g, 2));
    OptionRightClick(*g);
    EXPECT_EQ(ModeMovieMenu, g->GameMode);
}

// The archive is removed after the game has started and the failure still appears, so data06 is
// opened when the option screen is, not at start-up.
TEST_F(OptionScreenScripts, AMissingMenuArchiveEndsTheGame) {
    fs::remove(dir / "data06.odn");
    g->GameMode = ModeMovieMenu;
    EXPECT_FALSE(OpenOptionScreen(*g, 0));
    EXPECT_EQ(1, g->QuitRequested.load());
    // The player is told once: a single box with the error code as its text and the reason as its
    // caption.
    ASSERT_EQ(1u, hp.boxes.shown.size());
    EXPECT_EQ("エラーコード[0x17854606]", hp.boxes.shown[0].text);
    EXPECT_EQ("ファイルが存在しません。", hp.boxes.shown[0].caption);
}

// Arming just stores the entry number. Entry 4 does not exist in this one-script game, and that is
// not checked until the screen is opened.
TEST_F(OptionScreen, ArmedBySetOptionSetupOnly) {
    EXPECT_FALSE(OptionArmed(*g));
    ArmOptionScreen(*g, 4);
    EXPECT_TRUE(OptionArmed(*g));
    EXPECT_EQ(4, ArmedOptionEntry(*g));
}

}  // namespace
