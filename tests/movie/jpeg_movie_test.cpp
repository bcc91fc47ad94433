// JPEG-frame movies: the file's index, frame decoding and the script commands that load them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "movie/movie.h"
#include "save/save.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "tests/movie/movie_fixture.h"

using namespace movietest;

namespace {

// Each test gets a new game and a movie of nine entries. The counts are chosen for the tests:
// entry 0 has three frames to step through, entry 2 has two so that its last frame index tells it
// from the others, and the entries up to 7 serve the random pick.
class JpegMovieTest : public ::testing::Test, public MovieGame {
protected:
    void SetUp() override { Write("movie/op.mov", MovieFile({3, 1, 2, 1, 1, 1, 1, 1, 1})); }
    std::vector<uint8_t>& Background() { return g().render.BackgroundBuffer; }
};

// Each case loads an entry, decodes one frame and compares the returned number, which is the frame
// to show next.
TEST_F(JpegMovieTest, DecodingReturnsTheFrameAfterAndWrapsAtTheLast) {
    struct Case {
        int entry, frame, next;
    } cases[] = {
        {0, 0, 1}, {0, 1, 2}, {0, 2, 0},  // frame N returns 0
        {1, 0, 0},                        // a one-frame entry
        {2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "entry " << c.entry << " frame " << c.frame);
        // The name uses a backslash and capitals although the file on disk is movie/op.mov, so the
        // load must also resolve script-style paths without regard to case.
        ASSERT_TRUE(JpegMovie_Load(g(), c.entry, "movie\\OP.MOV"));
        // Cleared for each case, so that a colour left by the one before cannot pass for a decoded
        // frame.
        std::memset(Background().data(), 0, Background().size());
        EXPECT_EQ(JpegMovie_DecodeFrame(g(), Background().data(), c.frame), c.next);
        EXPECT_TRUE(Near(At(Background(), 0, 0), FrameColour(c.entry, c.frame)));
        // Opposite corners show that the picture fills the whole 640 by 480 buffer.
        EXPECT_TRUE(Near(At(Background(), 639, 479), FrameColour(c.entry, c.frame)));
    }
    // The last case left entry 2 loaded; its two frames are numbered 0 and 1.
    EXPECT_EQ(JpegMovie_LastFrame(g()), 1);
}

TEST_F(JpegMovieTest, FramesOutsideTheEntryOrWithoutAMovieWriteNothing) {
    // A return of 0 also means a wrap to the first frame, so it cannot show a refusal by itself.
    // The fill value 7 does: it must survive each refused call.
    std::memset(Background().data(), 7, Background().size());
    EXPECT_EQ(JpegMovie_DecodeFrame(g(), Background().data(), 0), 0);  // nothing loaded
    ASSERT_TRUE(JpegMovie_Load(g(), 0, "movie\\op.mov"));
    // Entry 0 has frames 0 to 2, so 3 is the first number past the end.
    for (int frame : {-1, 3, 1000}) EXPECT_EQ(JpegMovie_DecodeFrame(g(), Background().data(), frame), 0);
    EXPECT_EQ(Background()[0], 7);
    JpegMovie_Release(g());
    EXPECT_EQ(JpegMovie_DecodeFrame(g(), Background().data(), 0), 0);
    EXPECT_EQ(Background()[0], 7);
}

// A movie that cannot be played loads nothing or draws nothing, as before, and says which file
// and why on stderr; a damaged frame is told once per load, not at every frame.
TEST_F(JpegMovieTest, MoviesThatCannotPlaySayWhy) {
    // A whole movie, then the same with its frame 0 zeroed.
    std::vector<uint8_t> bad = MovieFile({3});
    Write("movie/bad.mov", bad);
    ASSERT_TRUE(JpegMovie_Load(g(), 0, "movie\\bad.mov"));
    const size_t first = size_t(g().movie.JpegMovie.firstFrame), size = g().movie.JpegMovie.sizes.at(0);
    JpegMovie_Release(g());
    ASSERT_LE(first + size, bad.size());
    std::fill(bad.begin() + long(first), bad.begin() + long(first + size), uint8_t(0));
    Write("movie/bad.mov", bad);
    std::filesystem::create_directories(dir / "movie" / "dir.mov");
    struct Case {
        const char* name;
        bool loads;
        const char* said;
    } cases[] = {
        {"movie\\none.mov", false, "movie\\none.mov: not found in the game directory"},
        {"movie\\dir.mov", false, "is not a file"},
        {"movie\\bad.mov", true, "movie\\bad.mov: frame 0 is no JPEG picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(JpegMovie_Load(g(), 0, c.name), c.loads);
        std::memset(Background().data(), 7, Background().size());
        for (int k = 0; k < 3; ++k) JpegMovie_DecodeFrame(g(), Background().data(), 0);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// Steers the random generator to chosen draws, runs the command and recognises the picked entry by
// the colour of its first frame.
TEST_F(JpegMovieTest, LoadJpegMovieExPicksFromBaseToBasePlusRange) {
    // Generator states whose next value is 0, 16384 and 32767 (the largest, which gives base +
    // range: 7 for base 3 and range 4).
    auto stateBefore = [](uint32_t next) {
        uint32_t inv = 1;  // inverse of the multiplier mod 2^32 by Newton's iteration
        // The multiplier is odd, so an inverse exists and the start value 1 is right in at least
        // the lowest bit. Each pass doubles the number of correct low bits: 1, 2, 4, 8, 16, 32.
        for (int i = 0; i < 5; ++i) inv *= 2 - 214013u * inv;
        return (next - 2531011u) * inv;
    };
    struct Case {
        uint32_t value;
        int entry;
    } cases[] = {{0, 3}, {16384, 5}, {32767, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The draw is placed in the bits from 16 up, so the value moves there; the largest, 32767,
        // becomes 0x7FFF0000 and still fits.
        g().script.RandomState = stateBefore(c.value << 16);
        Cmd_LoadJpegMovieEx(g(), Cmd({3, 4}, {"movie\\op.mov"}));
        ASSERT_TRUE(JpegMovie_Loaded(g()));
        JpegMovie_DecodeFrame(g(), Background().data(), 0);
        EXPECT_TRUE(Near(At(Background(), 320, 240), FrameColour(c.entry, 0)));
    }
    // The Ex form leaves the saved movie state alone.
    EXPECT_EQ(g().movie.JpegMovieState.Name()[0], 0);
}

TEST_F(JpegMovieTest, LoadJpegMovieRemembersWhatASaveReloads) {
    // Built data comes first so that the load has a flag to clear.
    Cmd_CreateJpegData(g(), Cmd({}));
    Cmd_LoadJpegMovie(g(), Cmd({2}, {"movie\\op.mov"}));
    const JpegMovieStateRecord& s = g().movie.JpegMovieState;
    EXPECT_EQ(s.bytes[0], 0);  // a fresh load clears the data-built flag
    EXPECT_STREQ(s.Name(), "movie\\op.mov");
    EXPECT_EQ(s.Entry(), 2);
    EXPECT_EQ(JpegMovie_LastFrame(g()), 1);

    Cmd_CreateJpegData(g(), Cmd({}));
    Cmd_ReleaseJpegData(g(), Cmd({}));
    EXPECT_FALSE(JpegMovie_Loaded(g()));
    EXPECT_EQ(g().render.Layers[LayerBackground].flags, 1);
    // Restore has only the remembered state to work from, as the movie was released. A last frame
    // of 1 shows that it came back with entry 2: entry 0 would give 2, and a one-frame entry 0.
    ASSERT_TRUE(JpegMovie_Restore(g()));
    EXPECT_EQ(JpegMovie_LastFrame(g()), 1);
}

// A game saved with the movie's data built comes back with the movie loaded and playing as the
// background; without the data built the background is a plain picture again.
TEST_F(JpegMovieTest, ASlotSavedWithTheMovieDataBuiltReloadsIt) {
    for (const bool built : {true, false}) {
        game = std::make_unique<Game>(hp->platform);
        StartRenderer(*game);
        Cmd_LoadJpegMovie(g(), Cmd({2}, {"movie\\op.mov"}));
        if (built) Cmd_CreateJpegData(g(), Cmd({}));
        const std::vector<uint8_t> slot = SaveSlot_Encode(g());
        // The next start of the program.
        game = std::make_unique<Game>(hp->platform);
        StartRenderer(*game);
        SaveSlot_Apply(g(), slot);
        EXPECT_EQ(JpegMovie_Loaded(g()), built);
        EXPECT_EQ(g().render.Layers[LayerBackground].flags, built ? 0x800 : 1);
        if (built) {
            EXPECT_EQ(JpegMovie_LastFrame(g()), 1);
        }
    }
}

TEST_F(JpegMovieTest, AnotherMovieNameOpensItsOwnFile) {
    Write("other.mov", MovieFile({5}));
    ASSERT_TRUE(JpegMovie_Load(g(), 0, "movie\\op.mov"));
    // Three frames against five give last frames 2 and 4, so a second load that kept the first
    // file would show at once.
    EXPECT_EQ(JpegMovie_LastFrame(g()), 2);
    ASSERT_TRUE(JpegMovie_Load(g(), 0, "other.mov"));
    EXPECT_EQ(JpegMovie_LastFrame(g()), 4);
}

TEST_F(JpegMovieTest, TheBackgroundFollowsTheMovieFrameByFrame) {
    ASSERT_TRUE(JpegMovie_Load(g(), 0, "movie\\op.mov"));
    LayerRecord& bg = g().render.Layers[LayerBackground];
    // With this flag the background follows the movie, and rate holds the frame to decode next.
    // From 0 the steps show 0, 1, 2 and 0 again, which leaves rate at 1; the stopped step below
    // must not move it.
    bg.flags = 0x800;
    bg.rate = 0;
    for (int k : {0, 1, 2, 0}) {
        JpegMovie_FrameStep(g());
        EXPECT_TRUE(Near(At(Background(), 10, 10), FrameColour(0, k))) << k;
    }
    bg.flags = 1;  // "StopTempMovie": the picture stands
    JpegMovie_FrameStep(g());
    EXPECT_TRUE(Near(At(Background(), 10, 10), FrameColour(0, 0)));
    EXPECT_EQ(bg.rate, 1);
}

// A damaged movie: the load fails or the frame stops where the damage is, never more.
TEST_F(JpegMovieTest, DamagedFilesLoadNothingOrKeepWhatWasDecoded) {
    const std::vector<uint8_t> good = MovieFile({2});
    // Overwrites bytes in a copy, so each case starts from the undamaged file. The length comes
    // from strlen, so the replacement must not contain a zero byte.
    auto patched = [&](size_t at, const char* bytes) {
        std::vector<uint8_t> f = good;
        std::memcpy(f.data() + at, bytes, std::strlen(bytes));
        return f;
    };
    uint8_t count[4];
    // The count is stored as four characters of masked hex, so the value has to be masked before
    // it is written.
    jpegmovie::WriteHex(count, 4, 1024 ^ jpegmovie::kCountMask);
    const std::string tooMany(reinterpret_cast<char*>(count), 4);
    // The count starts at byte 8 + 192 = 200 and takes four bytes. The case that cuts the file at
    // 8 + 198 = 206 therefore keeps the count whole and only two bytes after it.
    const size_t header = 8;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int entry;
    } cases[] = {
        {"upper-case digit in the offset", patched(0, "G"), 0},
        {"no offset for the entry", good, 1},
        {"more than 1024 frames", patched(header + 192, tooMany.c_str()), 0},
        {"sizes cut short", std::vector<uint8_t>(good.begin(), good.begin() + header + 198), 0},
        {"empty file", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JpegMovie_Release(g());
        Write("bad.mov", c.file);
        EXPECT_FALSE(JpegMovie_Load(g(), c.entry, "bad.mov"));
        EXPECT_EQ(JpegMovie_DecodeFrame(g(), Background().data(), 0), 0);
    }

    // Frame 0 cut in half: the rows before the cut are the movie's, the rest untouched.
    jpegmovie::EntryIndex index;
    std::string why;
    ASSERT_TRUE(jpegmovie::ReadEntry(jpegmovie::MemoryReader(good.data(), good.size()), 0, index, why));
    std::vector<uint8_t> cut = good;
    const uint64_t f0 = index.firstFrameOffset;
    // Only the content is zeroed. The length and the index stay as they were, so the load succeeds
    // and the damage is met during decoding.
    for (uint64_t i = f0 + index.sizes[0] / 2; i < f0 + index.sizes[0]; ++i) cut[i] = 0;
    JpegMovie_Release(g());
    Write("cut.mov", cut);
    ASSERT_TRUE(JpegMovie_Load(g(), 0, "cut.mov"));
    std::memset(Background().data(), 0x55, Background().size());
    // The damaged frame still returns its successor, so playback can go on.
    EXPECT_EQ(JpegMovie_DecodeFrame(g(), Background().data(), 0), 1);
    EXPECT_TRUE(Near(At(Background(), 0, 0), FrameColour(0, 0)));
    EXPECT_FALSE(Near(At(Background(), 639, 479), FrameColour(0, 0)));

    // A frame running past the end of the file: nothing is written, the next frame follows.
    std::vector<uint8_t> shortFile(good.begin(), good.end() - 10);
    JpegMovie_Release(g());
    Write("short.mov", shortFile);
    ASSERT_TRUE(JpegMovie_Load(g(), 0, "short.mov"));
    std::memset(Background().data(), 0x55, Background().size());
    // As the last of two frames it is followed by 0.
    EXPECT_EQ(JpegMovie_DecodeFrame(g(), Background().data(), 1), 0);
    EXPECT_EQ(Background()[0], 0x55);

    // A frame larger than the picture is refused whole.
    std::vector<std::vector<std::vector<uint8_t>>> big{{SolidJpeg({1, 2, 3}, 800, 600)}};
    std::vector<uint8_t> bigFile;
    ASSERT_TRUE(jpegmovie::Write(big, bigFile, why));
    JpegMovie_Release(g());
    Write("big.mov", bigFile);
    ASSERT_TRUE(JpegMovie_Load(g(), 0, "big.mov"));
    EXPECT_EQ(JpegMovie_DecodeFrame(g(), Background().data(), 0), 0);
    // The fill from the short-file check is still there, because neither that call nor this one
    // may write.
    EXPECT_EQ(Background()[0], 0x55);
}

// Writer and reader treat frames as plain bytes, so a few numbers stand in for pictures. The
// differing frame counts and lengths would expose an offset computed from the wrong entry or
// frame.
TEST(JpegMovieFile, WrittenFilesReadBackEntryByEntry) {
    std::vector<std::vector<std::vector<uint8_t>>> entries{{{1, 2, 3}, {4, 5}}, {{6}}, {{7, 8, 9, 10}}};
    std::vector<uint8_t> file;
    std::string why;
    ASSERT_TRUE(jpegmovie::Write(entries, file, why));
    const auto read = jpegmovie::MemoryReader(file.data(), file.size());
    EXPECT_EQ(jpegmovie::EntryCount(read, file.size(), why), 3);
    for (size_t e = 0; e < entries.size(); ++e) {
        jpegmovie::EntryIndex index;
        ASSERT_TRUE(jpegmovie::ReadEntry(read, int(e), index, why));
        ASSERT_EQ(index.sizes.size(), entries[e].size());
        for (size_t k = 0; k < entries[e].size(); ++k) {
            // The offset counts from the start of the file, so it can index the written bytes
            // directly.
            const uint64_t at = index.FrameOffset(int(k));
            EXPECT_EQ(std::vector<uint8_t>(file.begin() + long(at), file.begin() + long(at + index.sizes[k])), entries[e][k]);
        }
    }
    // Refused are a movie without entries, an entry without frames and an entry of 1025 frames.
    EXPECT_FALSE(jpegmovie::Write({}, file, why));
    EXPECT_FALSE(jpegmovie::Write({{}}, file, why));
    EXPECT_FALSE(jpegmovie::Write({std::vector<std::vector<uint8_t>>(1025, {1})}, file, why));
}

}  // namespace
