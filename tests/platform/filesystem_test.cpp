/*
 * Checks how FileSystem turns the game's paths, with either slash and in whatever case, into paths
 * on disk. Every test starts from a fresh directory with three files of mixed spelling, which is
 * removed afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/platform.h"

namespace fs = std::filesystem;

class GamePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs apart; leftovers from an earlier process with the
        // same id are cleared first.
        dir = fs::temp_directory_path() / ("advfs_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "snd");
        std::ofstream(dir / "data00.odn") << "a";
        std::ofstream(dir / "DATA01.ODN") << "b";
        std::ofstream(dir / "snd" / "Data00.odn") << "c";
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(GamePathTest, ResolvesEachComponentIgnoringCase) {
    FileSystem f(dir);
    struct Case { const char* gamePath; fs::path expect; };
    const Case cases[] = {
        {"Data00.odn", dir / "data00.odn"},
        {"data01.odn", dir / "DATA01.ODN"},
        {"Snd\\data00.odn", dir / "snd" / "Data00.odn"},
        {"snd/DATA00.odn", dir / "snd" / "Data00.odn"},
    };
    for (const Case& c : cases) {
        auto p = f.Resolve(c.gamePath);
        ASSERT_TRUE(p.has_value()) << c.gamePath;
        EXPECT_EQ(*p, c.expect) << c.gamePath;
    }
    EXPECT_FALSE(f.Resolve("data02.odn").has_value());
    EXPECT_FALSE(f.Resolve("..\\etc\\passwd").has_value());
}

TEST_F(GamePathTest, WritePathKeepsExistingSpellingAndCreatesTheRestAsWritten) {
    FileSystem f(dir);
    EXPECT_EQ(f.PathForWrite("SND\\new.odn"), dir / "snd" / "new.odn");
    // Neither "data" nor the file exists, so both keep the requested spelling, whereas "SND" above
    // takes that of the existing "snd".
    EXPECT_EQ(f.PathForWrite("data\\save0001.odn"), dir / "data" / "save0001.odn");
}
