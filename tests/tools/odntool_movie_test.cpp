// odntool's movie commands run as a program: build from PNG or JPEG frames, list, extract, verify.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/format/png_io.h"
#include "tests/tools/run_odntool.h"
#include "movie/format/jpeg_movie_file.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Runs the movie commands of odntool from the outside, over files made in a directory that belongs
// to one test. Png and WriteBytes prepare frames or movies, Run starts the program, and the tests
// judge its exit code, its texts and the files it left, which ReadBytes fetches for byte
// comparison. Exit code 0 stands for success, 1 for input that is refused or faulty, and 2 for a
// wrong command line.
extern char** environ;

namespace {

// A file that cannot be opened gives an empty vector, the same as an empty file, so the exit code
// of the run that made it is checked first.
Bytes ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string t = s.str();
    return Bytes(t.begin(), t.end());
}

// Makes the parent folders because ofstream makes none. The temporary stream closes at the end of
// its statement, so the bytes are written out before the program is started to read them.
void WriteBytes(const fs::path& p, const Bytes& b) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A picture with detail (so quality shows in the size) and a colour of its own.
std::vector<uint8_t> Picture(int seed, int w = 640, int h = 480) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            // Each seed has its own band of red: seed 0 gives 0 to 31, seed 1 gives 40 to 71, seed
            // 4 gives 160 to 191. The masked sum supplies the fine texture.
            p[0] = uint8_t(40 * seed + ((x * 7 + y * 3) & 31));
            p[1] = uint8_t(x / 3);
            p[2] = uint8_t(y / 2);
        }
    return rgb;
}

class OdntoolMovie : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests that run at the same time apart.
        dir_ = fs::temp_directory_path() /
               ("odntool_movie_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    using Result = ToolRun;
    Result Run(std::vector<std::string> args) {
        // The list is taken by value so that the command group can be put in front without
        // changing the caller's arguments.
        args.insert(args.begin(), "movie");
        return RunOdntool(dir_, args);
    }
    // ASSERT_TRUE needs a void function, and on failure it leaves only this helper; the calling
    // test goes on.
    void Png(const fs::path& p, int seed) {
        fs::create_directories(p.parent_path());
        ASSERT_TRUE(odn::WritePng(p.string(), 640, 480, 3, Picture(seed).data()));
    }
    fs::path dir_;
};

TEST_F(OdntoolMovie, PngFramesBuildAMovieThatExtractsAndBuildsToTheSameBytes) {
    Png(dir_ / "src" / "a" / "0000.png", 0);
    Png(dir_ / "src" / "a" / "0001.png", 1);
    Png(dir_ / "src" / "b" / "0000.png", 2);
    Png(dir_ / "src" / "b" / "0001.png", 3);
    Png(dir_ / "src" / "b" / "0002.png", 4);
    const fs::path first = dir_ / "op.mov", second = dir_ / "again.mov";
    Result r = Run({"build", (dir_ / "src").string(), first.string(), "--quality", "70"});
    ASSERT_EQ(r.code, 0) << r.err;
    r = Run({"verify", first.string()});
    EXPECT_EQ(r.code, 0) << r.err;
    // Folder a gives two frames and folder b three.
    EXPECT_NE(r.out.find("2 entries, 5 frames"), std::string::npos) << r.out;
    r = Run({"list", first.string()});
    EXPECT_EQ(r.code, 0);
    // Entries count from 0, so entry 1 is folder b. The spaces are part of the match and fix the
    // column widths.
    EXPECT_NE(r.out.find("    1       3"), std::string::npos) << r.out;

    r = Run({"extract", first.string(), (dir_ / "out").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "out" / "0001" / "0002.jpg"));
    r = Run({"build", (dir_ / "out").string(), second.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // This build read JPEG files and was given no quality. Encoding them a second time would
    // normally change the bytes, so equality speaks for frames stored as they are.
    EXPECT_EQ(ReadBytes(first), ReadBytes(second));

    // Extracting again over those frames would lose edits made to them, and frames left from a
    // longer movie would go into the next build: a folder with files is refused without --force.
    WriteBytes(dir_ / "out" / "0000" / "0005.jpg", {1, 2, 3});
    r = Run({"extract", first.string(), (dir_ / "out").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
    // The refused run must leave even this stray file untouched.
    EXPECT_EQ(ReadBytes(dir_ / "out" / "0000" / "0005.jpg"), Bytes({1, 2, 3}));
    r = Run({"extract", first.string(), (dir_ / "out").string(), "--force"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Run({"list", first.string(), "--force"}).code, 2) << "--force goes with extract only";
    // Entry 0 has frames 0 and 1, so a file numbered 5 would spoil the next build. Removing a file
    // that is already gone is no error.
    fs::remove(dir_ / "out" / "0000" / "0005.jpg");

    // One folder of frames is one entry.
    r = Run({"build", (dir_ / "out" / "0000").string(), second.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    r = Run({"verify", second.string()});
    EXPECT_NE(r.out.find("1 entries, 2 frames"), std::string::npos) << r.out;
}

TEST_F(OdntoolMovie, TheQualityOfPngFramesCanBeChosen) {
    Png(dir_ / "src" / "0000.png", 0);
    ASSERT_EQ(Run({"build", (dir_ / "src").string(), (dir_ / "low.mov").string(), "--quality=20"}).code, 0);
    ASSERT_EQ(Run({"build", (dir_ / "src").string(), (dir_ / "high.mov").string(), "--quality=95"}).code, 0);
    // The same picture at quality 20 must take less than half the space it takes at 95.
    EXPECT_LT(fs::file_size(dir_ / "low.mov") * 2, fs::file_size(dir_ / "high.mov"));
}

TEST_F(OdntoolMovie, BadFramesAndDamagedMoviesAreRefusedWithAReason) {
    Png(dir_ / "gap" / "0000.png", 0);
    Png(dir_ / "gap" / "0002.png", 0);
    fs::create_directories(dir_ / "small");
    ASSERT_TRUE(odn::WritePng((dir_ / "small" / "0000.png").string(), 320, 240, 3, Picture(0, 320, 240).data()));
    WriteBytes(dir_ / "notjpeg" / "0000.jpg", Bytes(100, 0x41));
    Png(dir_ / "ok" / "0000.png", 0);
    // The damaged copies are cut from this movie, and the size minus 100 below needs a movie
    // longer than that.
    ASSERT_EQ(Run({"build", (dir_ / "ok").string(), (dir_ / "ok.mov").string()}).code, 0);
    Bytes movie = ReadBytes(dir_ / "ok.mov");
    Bytes damaged = movie;
    // The length stays the same, so the fault lies in the content and is reported against the
    // single frame.
    for (size_t i = damaged.size() / 2; i < damaged.size(); ++i) damaged[i] = 0x33;
    WriteBytes(dir_ / "damaged.mov", damaged);
    WriteBytes(dir_ / "short.mov", Bytes(movie.begin(), movie.begin() + long(movie.size() - 100)));

    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    } cases[] = {
        {{"build", (dir_ / "gap").string(), (dir_ / "x.mov").string()}, 1, "frame 1 is missing"},
        {{"build", (dir_ / "small").string(), (dir_ / "x.mov").string()}, 1, "640x480"},
        {{"build", (dir_ / "notjpeg").string(), (dir_ / "x.mov").string()}, 1, "0000.jpg"},
        {{"verify", (dir_ / "damaged.mov").string()}, 1, "entry 0 frame 0"},
        {{"verify", (dir_ / "short.mov").string()}, 1, "past the end"},
        {{"list", (dir_ / "missing.mov").string()}, 1, "missing.mov"},
        {{"build", (dir_ / "ok").string(), (dir_ / "x.mov").string(), "--quality", "0"}, 2, "1..100"},
        {{"extract", (dir_ / "ok.mov").string(), ""}, 1, "cannot create"},
        {{"extract", (dir_ / "ok.mov").string(), (dir_ / "damaged.mov").string()}, 1, "is a file"},
        {{"stretch", "a"}, 2, "unknown movie command"},
    };
    for (const Case& c : cases) {
        // Reads two arguments, so each case needs at least two.
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Result r = Run(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // Four of the cases name this file as their target, and none may leave it behind.
    EXPECT_FALSE(fs::exists(dir_ / "x.mov"));
}

}  // namespace
