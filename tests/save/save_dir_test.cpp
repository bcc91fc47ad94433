#include <cstdlib>
#include <cstring>

#include "shell/headless_run.h"
#include "tests/save/save_fixture.h"

namespace {

using SaveDirTest = SaveFixture;

TEST_F(SaveDirTest, TheGameIdIsTheWindowNameMadeSafeForAFileName) {
    const struct { const char* className; const char* id; } cases[] = {
        {"SaveTest", "SaveTest"},
        {"a/b\\c d", "a_b_c_d"},
        {"..", "game"},
        {"", "game"},
        {".hidden", "_hidden"},
        {"\x82\xb5\x82\xa8", "しお"},  // CP932 becomes UTF-8
    };
    for (const auto& c : cases) {
        std::memset(g->shell.WindowClassName, 0, sizeof g->shell.WindowClassName);
        std::strncpy(g->shell.WindowClassName, c.className, sizeof g->shell.WindowClassName - 1);
        EXPECT_EQ(SaveGameId(*g), c.id) << c.className;
    }
    // A long name keeps its start, whole characters only, and stays well inside a file name.
    std::string longName;
    for (int i = 0; i < 49; ++i) longName += "\x82\xa0";  // あ
    std::strncpy(g->shell.WindowClassName, longName.c_str(), sizeof g->shell.WindowClassName - 1);
    const std::string id = SaveGameId(*g);
    EXPECT_LE(id.size(), 120u);
    EXPECT_EQ(id.rfind("あああ", 0), 0u);
    EXPECT_NE(id.find('-'), std::string::npos);
}

// The game's own folder cannot take saves (here: "data" is a file, as on a disc nothing can be
// made): they go under XDG_DATA_HOME, and are read from there first.
TEST_F(SaveDirTest, AGameFolderThatCannotBeWrittenSendsSavesToTheUsersDataFolder) {
    const std::filesystem::path home = game.dir / "xdg";
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    std::filesystem::remove_all(game.dir / "data");
    WriteFile(game.dir / "data", {1, 2, 3});
    std::strcpy(g->shell.WindowClassName, "Disc Game");
    Save_ChooseDirectory(*g);
    const std::filesystem::path root = home / "advplayer" / "Disc_Game";
    EXPECT_EQ(g->save.WriteRoot, root);
    g->script.CurrentBlock = 1;
    ASSERT_TRUE(Save_Write(*g, 4));
    EXPECT_TRUE(std::filesystem::exists(root / "data" / "save0004.odn"));
    EXPECT_TRUE(std::filesystem::exists(root / "data07.odn"));
    EXPECT_TRUE(Save_Read(*g, 4));
    ::unsetenv("XDG_DATA_HOME");
}

TEST_F(SaveDirTest, TheUsersCopyIsReadBeforeTheOneBesideTheGame) {
    g->script.Flags[0] = 1;
    ASSERT_TRUE(Save_Write(*g, 1));  // beside the game
    const std::filesystem::path mine = game.dir / "mine";
    g->save.SaveDirOption = mine;
    Save_ChooseDirectory(*g);
    g->save.ReadRoots.push_back(game.dir);  // as the fallback lists both
    EXPECT_TRUE(Save_Read(*g, 1)) << "a slot beside the game is still found";
    EXPECT_EQ(g->script.Flags[0], 1);
    g->script.Flags[0] = 0;
    ASSERT_TRUE(Save_Write(*g, 1));
    EXPECT_TRUE(std::filesystem::exists(mine / "data" / "save0001.odn"));
    g->script.Flags[0] = 1;
    ASSERT_TRUE(Save_Read(*g, 1));
    EXPECT_EQ(g->script.Flags[0], 0) << "the copy in the user's folder comes first";
}

// --save-dir as a run gets it: the system file of the start goes there, and nothing beside the game.
TEST_F(SaveDirTest, TheSaveDirectoryOfTheRunTakesEveryFile) {
    const std::filesystem::path mine = game.dir / "elsewhere";
    UsePrivateLockDir();
    HeadlessPlatform hp(game.dir);
    HeadlessOptions o;
    o.frames = 2;
    o.saveDir = mine.string();
    ASSERT_EQ(RunHeadless(hp, o, nullptr), 0);
    EXPECT_EQ(std::filesystem::file_size(mine / "data07.odn"), 32882u);
    EXPECT_TRUE(std::filesystem::is_directory(mine / "data"));
    EXPECT_FALSE(std::filesystem::exists(game.dir / "data07.odn"));
}

}  // namespace
