/*
 * Checks the system file data07.odn, which holds settings, read marks and extras flags, through
 * its encoder, its reader and the rules for when it is written. ChangeEverything moves a game away
 * from the defaults and ExpectDefaults tells whether it is back at them; with Restart between
 * writing and reading, the values have to come from the file. A file of the wrong size makes
 * SystemData_Read return false, and the caller then applies the defaults, as the damage tests do.
 */
#include <cstring>

#include "shell/headless_run.h"
#include "tests/save/save_fixture.h"

namespace {

using SystemDataTest = SaveFixture;

// Tables are sampled by one entry, not walked. why names the case in the failure message, as the
// helper is shared by several tests and loops.
void ExpectDefaults(const Game& g, const char* why) {
    const Settings& t = g.settings;
    const SoundSettings& s = g.sound.settings;
    EXPECT_EQ(s.musicLevel, 10) << why;
    EXPECT_EQ(s.effectLevel, 10) << why;
    EXPECT_EQ(s.voiceLevel[17], 10) << why;
    EXPECT_EQ(s.musicOn, 1) << why;
    EXPECT_EQ(s.voiceOn[0], 1) << why;
    EXPECT_EQ(t.AutoSpeed, 1) << why;
    EXPECT_EQ(t.ReadTextDisplay, 1) << why;
    EXPECT_EQ(t.TextSpeed, 2) << why;
    EXPECT_EQ(t.ShadowEnabled, 1) << why;
    EXPECT_EQ(t.FullScreen, 0) << why;
    EXPECT_EQ(t.SimplifiedEffects, 0) << why;
    EXPECT_EQ(t.SkipReadOnly, 0) << why;
    EXPECT_EQ(t.WaitForVoice, 1) << why;
    EXPECT_EQ(t.MovieAutoPlay, 1) << why;
    EXPECT_EQ(t.MovieMenuAlwaysShown, 0) << why;
    EXPECT_EQ(g.ui.ReadFlags[0][0], 0) << why;
    EXPECT_EQ(g.script.OmakeFlags[0], 0) << why;
}

// The settings get values other than those ExpectDefaults asks for, so one that is not stored or
// not reset shows up. ReadFlags[255][1023] and OmakeFlags[511] are the last bits of their tables,
// where a size that is too small would be seen.
void ChangeEverything(Game& g) {
    g.sound.settings.musicLevel = 3;
    g.sound.settings.effectLevel = 20;
    g.sound.settings.voiceLevel[17] = 0;
    g.sound.settings.musicOn = 0;
    g.sound.settings.voiceOn[4] = 0;
    g.settings.AutoSpeed = 2;
    g.settings.ReadTextDisplay = 0;
    g.settings.TextSpeed = 3;
    g.settings.ShadowEnabled = 0;
    g.settings.FullScreen = 1;
    g.settings.SimplifiedEffects = 1;
    g.settings.SkipReadOnly = 1;
    g.settings.WaitForVoice = 0;
    g.settings.MovieAutoPlay = 0;
    g.settings.MovieMenuAlwaysShown = 1;
    g.ui.ReadFlags[2][5] = 1;
    g.ui.ReadFlags[255][1023] = 1;
    g.script.OmakeFlags[0] = 1;
    g.script.OmakeFlags[511] = 1;
}

TEST_F(SystemDataTest, AFirstStartWritesTheWholeFileWithTheDefaults) {
    HeadlessOptions o;
    o.frames = 2;
    UsePrivateLockDir();
    HeadlessPlatform hp(game.dir);
    ASSERT_EQ(RunHeadless(hp, o, nullptr), 0);
    ASSERT_EQ(std::filesystem::file_size(game.dir / "data07.odn"), 32882u);
    Restart();
    // The fresh game is changed before the read. Otherwise values it already had could pass for
    // values read from the file.
    ChangeEverything(*g);
    ASSERT_TRUE(SystemData_Read(*g));
    ExpectDefaults(*g, "read back");
}

TEST_F(SystemDataTest, EverySettingAndTableComesBack) {
    ChangeEverything(*g);
    ASSERT_TRUE(SystemData_Write(*g));
    Restart();
    ASSERT_TRUE(SystemData_Read(*g));
    const Game& r = *g;
    EXPECT_EQ(r.sound.settings.musicLevel, 3);
    EXPECT_EQ(r.sound.settings.effectLevel, 20);
    EXPECT_EQ(r.sound.settings.voiceLevel[17], 0);
    // Neighbours that were not changed are checked too, to catch an entry stored one place off.
    EXPECT_EQ(r.sound.settings.voiceLevel[16], 10);
    EXPECT_EQ(r.sound.settings.musicOn, 0);
    EXPECT_EQ(r.sound.settings.voiceOn[4], 0);
    EXPECT_EQ(r.sound.settings.voiceOn[5], 1);
    EXPECT_EQ(r.settings.AutoSpeed, 2);
    EXPECT_EQ(r.settings.ReadTextDisplay, 0);
    EXPECT_EQ(r.settings.TextSpeed, 3);
    EXPECT_EQ(r.settings.ShadowEnabled, 0);
    EXPECT_EQ(r.settings.FullScreen, 1);
    EXPECT_EQ(r.settings.SimplifiedEffects, 1);
    EXPECT_EQ(r.settings.SkipReadOnly, 1);
    EXPECT_EQ(r.settings.WaitForVoice, 0);
    EXPECT_EQ(r.settings.MovieAutoPlay, 0);
    EXPECT_EQ(r.settings.MovieMenuAlwaysShown, 1);
    EXPECT_EQ(r.ui.ReadFlags[2][5], 1);
    EXPECT_EQ(r.ui.ReadFlags[2][4], 0);
    EXPECT_EQ(r.ui.ReadFlags[255][1023], 1);
    EXPECT_EQ(r.script.OmakeFlags[0], 1);
    EXPECT_EQ(r.script.OmakeFlags[1], 0);
    EXPECT_EQ(r.script.OmakeFlags[511], 1);
}

TEST_F(SystemDataTest, FlagsLandInTheirBitsUnderTheirMasks) {
    std::memset(g->ui.ReadFlags, 0, sizeof g->ui.ReadFlags);
    g->ui.ReadFlags[102 - 100][5] = 1;  // flag 2053
    g->ui.ReadFlags[0][9] = 2;          // only exactly 1 counts as set
    g->script.OmakeFlags[8 * 3 + 1] = 1;
    const std::vector<uint8_t> b = SystemData_Encode(*g);
    ASSERT_EQ(b.size(), 32882u);
    // Row 2, column 5 is flag 2 x 1024 + 5 = 2053. It goes to byte 43 + 2053 / 8 = 299, bit 2053 %
    // 8 = 5.
    EXPECT_EQ(b[299] ^ kSystemMaskB, 1 << 5);
    EXPECT_EQ(b[43 + 1] ^ kSystemMaskB, 0);
    // Walks all 256 x 1024 / 8 = 32768 bytes of the table, so a bit set in a wrong place fails as
    // well. An empty byte is stored as the mask itself.
    for (size_t k = 43; k < 43 + 32768; ++k) {
        if (k == 299) continue;
        ASSERT_EQ(b[k], kSystemMaskB) << k;
    }
    // The extras table rolls its mask byte by byte; the three bytes after it go on from there.
    EXPECT_EQ(b[32813 + 3] ^ uint8_t(kSystemRollingStart + 3), 1 << 1);
    EXPECT_EQ(b[32813] ^ kSystemRollingStart, 0);
    EXPECT_EQ(b[32877], g->settings.SimplifiedEffects ^ uint8_t(kSystemRollingStart + 64));
    EXPECT_EQ(b[32880], g->settings.MovieAutoPlay);
}

TEST_F(SystemDataTest, AShortOrLongFileGivesAllTheDefaultsAndIsKeptAside) {
    ChangeEverything(*g);
    ASSERT_TRUE(SystemData_Write(*g));
    const std::vector<uint8_t> whole = ReadFile(game.dir / "data07.odn");
    const struct { const char* what; size_t size; } cases[] = {
        {"empty", 0}, {"cut at 30 bytes", 30}, {"cut inside the table", 20000}, {"cut in the tail", 32880},
        {"one byte too many", 32883},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = whole;
        // Cuts the good file or adds a zero byte, so the bytes that remain are valid and only the
        // length is wrong.
        bytes.resize(c.size, 0);
        WriteFile(game.dir / "data07.odn", bytes);
        // The copy of the case before has to go, so that the one compared below was made by this
        // read.
        std::filesystem::remove(game.dir / "data07.odn.bad");
        Restart();
        // As start-up does it.
        if (!SystemData_Read(*g)) SystemData_ApplyDefaults(*g);
        ExpectDefaults(*g, c.what);
        EXPECT_EQ(ReadFile(game.dir / "data07.odn.bad"), bytes) << c.what;
        SystemData_Write(*g);
        EXPECT_EQ(std::filesystem::file_size(game.dir / "data07.odn"), 32882u) << c.what;
    }
}

TEST_F(SystemDataTest, ADamagedFileIsToldTrulyWhereItStays) {
    const std::vector<uint8_t> damaged(100, 0x5a);
    WriteFile(game.dir / "data07.odn", damaged);
    const std::filesystem::path bad = game.dir / "data07.odn.bad";
    std::filesystem::remove_all(bad);
    struct Case { const char* what; bool elsewhere, badIsFolder; const char* said; };
    const Case cases[] = {
        // Saves go to the user's folder, as for a game that cannot be written: the damaged file
        // beside the game stays, and nothing is copied there.
        {"written elsewhere", true, false, "defaults are used and it is left as it is (the system file is now written to "},
        {"copy refused", false, true, "defaults are used and it could not be kept as "},
        {"copied", false, false, "defaults are used and it is kept as "},
    };
    for (const Case& c : cases) {
        const std::filesystem::path elsewhere = game.dir.parent_path() / (game.dir.filename().string() + "-user");
        if (c.elsewhere) {
            std::filesystem::create_directories(elsewhere / "data");
            g->save.WriteRoot = elsewhere;
            // The user's folder comes first but has no system file yet, so the read goes on to the
            // damaged one beside the game.
            g->save.ReadRoots = {elsewhere, game.dir};
        } else {
            // Sets the roots again after the first case pointed them elsewhere. The damaged file
            // was written once before the loop, so the later cases also rely on it having been
            // left in place.
            Save_ChooseDirectory(*g);
        }
        // A folder with something in it stands where the copy should go, so the copy cannot be
        // made.
        if (c.badIsFolder) std::filesystem::create_directories(bad / "x");
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(SystemData_Read(*g)) << c.what;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.said), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(std::filesystem::is_regular_file(bad), !c.elsewhere && !c.badIsFolder) << c.what;
        if (c.elsewhere) {
            SystemData_ApplyDefaults(*g);
            ASSERT_TRUE(SystemData_Write(*g));
            EXPECT_EQ(ReadFile(game.dir / "data07.odn"), damaged) << "the damaged file beside the game stays";
            EXPECT_EQ(std::filesystem::file_size(elsewhere / "data07.odn"), 32882u);
            std::filesystem::remove_all(elsewhere);
        }
        std::filesystem::remove_all(bad);
    }
}

TEST_F(SystemDataTest, ChangesReachTheFileWithoutAShutdown) {
    ASSERT_TRUE(SystemData_Write(*g));
    // TextSpeed is byte 42, just before the read marks that start at 43; both are under
    // kSystemMaskB.
    auto fileSetting = [&] { return ReadFile(game.dir / "data07.odn")[42] ^ kSystemMaskB; };
    g->settings.TextSpeed = 0;
    SystemData_WriteIfChanged(*g);
    EXPECT_EQ(fileSetting(), 0) << "a settings change waits";
    // Read marks wait a few minutes, then go.
    g->ui.ReadFlags[0][1] = 1;
    // The clock is the platform's own and counts milliseconds, so no real time passes. After one
    // minute the mark is not yet in the file; after three more, four in all, it is. Flag 1 is bit
    // 1 of byte 43.
    plat->clock.Advance(60 * 1000);
    SystemData_WriteIfChanged(*g);
    EXPECT_EQ(ReadFile(game.dir / "data07.odn")[43] ^ kSystemMaskB, 0);
    plat->clock.Advance(3 * 60 * 1000);
    SystemData_WriteIfChanged(*g);
    EXPECT_EQ(ReadFile(game.dir / "data07.odn")[43] ^ kSystemMaskB, 1 << 1);
}

}  // namespace
