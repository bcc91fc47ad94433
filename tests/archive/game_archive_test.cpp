// The game-side archive readers on a headless platform with small archives built in the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "archive/archive.h"
#include "archive/format/rle.h"
#include "archive/format/scramble.h"
#include "archive/format/writers.h"
#include "platform/headless/headless.h"
#include "shell/game.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// One full picture is 307200 pixels, so 921600 bytes at three bytes a pixel and 1228800 at four.
constexpr size_t kPixels = 640 * 480;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A picture whose every pixel differs from its neighbours, so decoding order errors show.
Bytes Pattern(uint8_t seed) {
    Bytes px(kPixels * 3);
    // i / 1920 is the row number (640 pixels of 3 bytes), so the pattern shifts by one from row to
    // row and a picture decoded at the wrong row would not compare equal.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 31 + seed + i / 1920);
    return px;
}

// Boxes that note whether another thread could take the state lock while the box was up.
class LockProbeBoxes : public MessageBoxes {
public:
    explicit LockProbeBoxes(std::recursive_mutex& m) : lock_(m) {}
    int Show(const std::string& text, const std::string& caption, BoxButtons, BoxIcon, bool owned) override {
        bool free = false;
        // The lock is recursive, so a try_lock on the calling thread would succeed even while that
        // thread held it. A second thread gets a true answer, and the join makes free final before
        // it is stored.
        std::thread([&] {
            if (lock_.try_lock()) {
                free = true;
                lock_.unlock();
            }
        }).join();
        shown.push_back({text, caption, owned, free});
        return AnswerOk;
    }
    struct Shown { std::string text, caption; bool owned, lockFree; };
    std::vector<Shown> shown;

private:
    // Held by reference: the mutex belongs to the Game under test and has to outlive the probe.
    std::recursive_mutex& lock_;
};

// Gives a test its own folder, a headless platform rooted there and a Game on top of that
// platform. Tests write archives with Put, call a loader on *g_ and then look at the buffers, at
// Boxes() and at QuitRequested.
class GameArchives : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test processes running side by side out of each
        // other's folders. The remove_all clears what an aborted run with the same id may have
        // left.
        dir_ = fs::temp_directory_path() /
               ("game_archive_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        hp_ = std::make_unique<HeadlessPlatform>(dir_);
        g_ = std::make_unique<Game>(hp_->platform);
    }
    void TearDown() override {
        // The Game was built on hp_->platform, so it goes first, then the platform, and last the
        // folder both work in.
        g_.reset();
        hp_.reset();
        fs::remove_all(dir_);
    }
    void Put(const std::string& rel, const Bytes& b) {
        fs::path p = dir_ / rel;
        fs::create_directories(p.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before a loader opens it. A second Put under the same name replaces the
        // contents.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    // The three builders lay out the same list of entries in different ways. A failed build is
    // recorded as a test failure, but the test goes on with whatever is in the returned bytes.
    Bytes Relative(const std::vector<Bytes>& e) { Bytes a; EXPECT_TRUE(odn::BuildRelativeArchive(e, a)); return a; }
    Bytes Absolute(const std::vector<Bytes>& e) { Bytes a; EXPECT_TRUE(odn::BuildAbsoluteArchive(e, a)); return a; }
    Bytes Scrambled(const std::vector<Bytes>& e) { Bytes a; EXPECT_TRUE(odn::BuildScrambledArchive(e, a)); return a; }

    std::vector<ShownBox>& Boxes() { return hp_->boxes.shown; }

    fs::path dir_;
    std::unique_ptr<HeadlessPlatform> hp_;
    std::unique_ptr<Game> g_;
};

// Sprite colours in pairs of equal pixels: a picture of all-different pixels does not compress
// into SpriteScratch.
Bytes Paired(uint8_t seed) {
    Bytes px(kPixels * 3);
    // i / 6 numbers the pairs of pixels. With seed 1, pixels 0 and 1 are both 1, 2, 3 and pixels 2
    // and 3 are both 14, 15, 16.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i / 6) * 13 + i % 3 + seed);
    return px;
}

// Joins three colour bytes and one coverage byte per pixel and compresses the result. The top half
// gets the given coverage and the bottom half 0xff, so a test can tell from the alpha buffer that
// coverage followed its pixel.
Bytes Sprite(const Bytes& colour, uint8_t coverage) {
    Bytes rec(kPixels * 4);
    for (size_t i = 0; i < kPixels; ++i) {
        std::memcpy(&rec[i * 4], &colour[i * 3], 3);
        rec[i * 4 + 3] = i < kPixels / 2 ? coverage : 0xff;
    }
    return odn::EncodeRle32(rec.data(), kPixels);
}

}  // namespace

TEST(ArchiveNames, PathsAndMissingArchiveCodes) {
    struct Case { ArchiveId id; int number; const char* path; const char* text; };
    const Case cases[] = {
        {ArchiveId::Data00, 0, "Data00.odn", "エラーコード[0x18568700]"},
        {ArchiveId::Data01, 0, "data01.odn", "エラーコード[0x18569501]"},
        {ArchiveId::Data02, 0, "data02.odn", "エラーコード[0x18579502]"},
        {ArchiveId::Data03, 0, "data03.odn", "エラーコード[0x18576503]"},
        {ArchiveId::Data04, 0, "data04.odn", "エラーコード[0x18546504]"},
        {ArchiveId::Data05, 0, "data05.odn", "エラーコード[0x18947805]"},
        {ArchiveId::Data06, 0, "data06.odn", "エラーコード[0x17854606]"},
        {ArchiveId::Snd00, 0, "Snd\\data00.odn", "エラーコード[0x18525410]"},
        {ArchiveId::Snd01, 0, "Snd\\data01.odn", "エラーコード[0x18505420]"},
        {ArchiveId::Snd02, 0, "Snd\\data02.odn", "エラーコード[0x18512230]"},
        {ArchiveId::SndFurther, 7, "snd\\data07.odn", "エラーコード[0x18512230]"},
        {ArchiveId::SndFurther, 17, "snd\\data17.odn", "エラーコード[0x18512230]"},
    };
    // The number matters for SndFurther, where it is padded to two digits: 7 gives data07 and 17
    // gives data17. That id has no text of its own per number and shares the one of Snd02.
    for (const Case& c : cases) {
        EXPECT_EQ(ArchiveGamePath(c.id, c.number), c.path);
        EXPECT_STREQ(MissingArchiveText(c.id), c.text) << c.path;
    }
}

TEST_F(GameArchives, ScenarioIsDescrambledAndItsFirstCommandRuns) {
    const std::string first = "%SetInitialize(\"AdvDemoClass\", \"a\", \"b\", \"c\");\n";
    // The name on disk is in capitals while the game path is data02.odn, so this also covers
    // finding a file whatever its case.
    Put("DATA02.ODN", Scrambled({B(first), B("%Game_END;\n")}));
    ASSERT_TRUE(LoadScenario(*g_));
    // Descrambling has to give the relative layout byte for byte, index included, and not just the
    // script text.
    Bytes plain = Relative({B(first), B("%Game_END;\n")});
    EXPECT_EQ(g_->script.ScenarioBuffer, plain);
    // The class name is the first argument of %SetInitialize, so it can be here only if loading
    // also ran that command.
    EXPECT_STREQ(g_->shell.WindowClassName, "AdvDemoClass");
    EXPECT_GT(g_->script.ScriptPosition, 48u) << "one command was read";
    EXPECT_TRUE(Boxes().empty());
    FreeScenario(*g_);
    EXPECT_TRUE(g_->script.ScenarioBuffer.empty());
    EXPECT_EQ(g_->script.ScriptPosition, kNoPosition);
}

TEST_F(GameArchives, MissingScenarioQuitsWithAnUnownedBox) {
    // Nothing was put in the folder, so the load fails, asks the game to quit and shows one box.
    // The box has no owner window, unlike those of the picture loaders.
    EXPECT_FALSE(LoadScenario(*g_));
    EXPECT_EQ(g_->QuitRequested.load(), 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "エラーコード[0x18579502]");
    EXPECT_EQ(Boxes()[0].caption, "ファイルが存在しません。");
    EXPECT_EQ(Boxes()[0].buttons, BoxButtons::Ok);
    EXPECT_FALSE(Boxes()[0].owned);
}

// A folder under an archive's name is no archive: the game says the file is missing.
TEST_F(GameArchives, FoldersNamedLikeArchivesCountAsMissing) {
    for (const char* name : {"data02.odn", "Data00.odn", "data01.odn", "data05.odn", "data06.odn", "Snd/data00.odn"})
        fs::create_directories(dir_ / name);
    EXPECT_FALSE(LoadScenario(*g_));
    // Filled with 0xee so that a loader writing before it has found its archive would show.
    Bytes target(kFrameAlloc, 0xee), alpha(kFrameAlloc, 0xee);
    EXPECT_FALSE(LoadBackground(*g_, target.data(), 0));
    EXPECT_FALSE(LoadSprite(*g_, 0, target.data(), alpha.data(), 640, 480));
    EXPECT_FALSE(LoadRawFrame(*g_, 0, target.data()));
    Bytes data;
    EXPECT_FALSE(ReadMenuScriptArchive(*g_, data));
    EXPECT_FALSE(ReadArchiveEntry(*g_, ArchiveId::Snd00, 0, 0, data));
    EXPECT_EQ(target[0], 0xee);
    std::vector<std::string> texts;
    for (const ShownBox& b : Boxes()) texts.push_back(b.text);
    // The texts stand in the order of the calls above. One box per call also shows that an earlier
    // quit request does not silence later loads.
    EXPECT_EQ(texts, (std::vector<std::string>{"エラーコード[0x18579502]", "エラーコード[0x18568700]",
                                               "エラーコード[0x18569501]", "エラーコード[0x18947805]",
                                               "エラーコード[0x17854606]", "エラーコード[0x18525410]"}));
}

TEST_F(GameArchives, BackgroundsAndSpritesDecodeIntoTheBuffers) {
    const Bytes p0 = Pattern(1), p1 = Pattern(2);
    Put("data00.odn", Relative({odn::EncodeRle24(p0.data(), kPixels), odn::EncodeRle24(p1.data(), kPixels)}));
    Bytes target(kFrameAlloc, 0);
    // The entry just before the terminator.
    ASSERT_TRUE(LoadBackground(*g_, target.data(), 1));
    // The whole picture is compared from the first byte, so a flipped or shifted result would
    // fail.
    EXPECT_TRUE(std::equal(p1.begin(), p1.end(), target.begin()));
    ASSERT_TRUE(LoadBackground(*g_, target.data(), 0));
    EXPECT_TRUE(std::equal(p0.begin(), p0.end(), target.begin()));
    EXPECT_FALSE(LoadBackground(*g_, target.data(), 2)) << "the terminator is no entry";

    // Two index entries naming the same picture: the first of them is not an empty entry.
    Put("data00.odn", Relative({Bytes{}, odn::EncodeRle24(p1.data(), kPixels), odn::EncodeRle24(p0.data(), kPixels)}));
    std::fill(target.begin(), target.end(), 0);
    ASSERT_TRUE(LoadBackground(*g_, target.data(), 0));
    EXPECT_TRUE(std::equal(p1.begin(), p1.end(), target.begin()));

    const Bytes s0 = Paired(1), s1 = Paired(2);
    Put("Data01.ODN", Absolute({Sprite(s0, 0x80), Sprite(s1, 0)}));
    Bytes colour(kFrameAlloc, 0), alpha(kFrameAlloc, 0);
    ASSERT_TRUE(LoadSprite(*g_, 0, colour.data(), alpha.data(), 640, 480));
    EXPECT_TRUE(std::equal(s0.begin(), s0.end(), colour.begin()));
    // Coverage is spread over three bytes per pixel, like colour: bytes 0 to 2 all belong to pixel
    // 0. The last byte, 921599, lies in the bottom half and is 0xff.
    EXPECT_EQ(alpha[0], 0x80);
    EXPECT_EQ(alpha[2], 0x80);
    EXPECT_EQ(alpha[kPixels * 3 - 1], 0xff);
    // Starts the scratch zeroed and at full size, so nothing left there by the previous load can
    // stand in for the data of entry 1.
    g_->render.SpriteScratch.assign(kSpriteScratchBytes, 0);
    ASSERT_TRUE(LoadSpriteUnlocked(*g_, 1, colour.data(), alpha.data(), 640, 480));
    EXPECT_TRUE(std::equal(s1.begin(), s1.end(), colour.begin()));
    // Byte 5 belongs to pixel 1 and was 0x80 after the first sprite, so 0 shows that the alpha
    // buffer was written again.
    EXPECT_EQ(alpha[5], 0);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(GameArchives, RawFramesAndShortFrameFile) {
    Bytes frames(4 * odn::kRawFrameBytes);
    // Frame n holds n * 10 plus the offset within the frame modulo 7. Values run from 20 to 26 in
    // frame 2 and from 30 to 36 in frame 3, so one byte tells which frame it came from.
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = uint8_t(i / odn::kRawFrameBytes * 10 + i % odn::kRawFrameBytes % 7);
    // The fourth frame is cut 100 bytes short.
    frames.resize(frames.size() - 100);
    Put("data05.odn", frames);
    Bytes target(kFrameAlloc, 0xee);
    ASSERT_TRUE(LoadRawFrame(*g_, 2, target.data()));
    EXPECT_EQ(target[0], 20);
    // The target still holds frame 2 at this point. The short read replaces the first 921500 bytes
    // with frame 3 and then reports failure.
    EXPECT_FALSE(LoadRawFrame(*g_, 3, target.data())) << "shorter than the frame";
    EXPECT_EQ(target[0], 30) << "frame 3 starts at 3 x 921600 and keeps what was there";
    EXPECT_EQ(target[odn::kRawFrameBytes - 101], frames.back());
    // The first byte past the short read, at 921500, is still the 26 of frame 2 (921500 % 7 is 6).
    EXPECT_EQ(target[odn::kRawFrameBytes - 100], 20 + (odn::kRawFrameBytes - 100) % 7) << "the rest is left alone";
    Bytes untouched(kFrameAlloc, 0xee);
    ::testing::internal::CaptureStderr();
    // One frame past the end, a negative one, and one whose byte offset needs 64 bits: 2^30 x
    // 921600 would wrap to 0 in 32 bits and pass for frame 0.
    for (int f : {4, -1, 1 << 30}) {
        EXPECT_FALSE(LoadRawFrame(*g_, f, untouched.data())) << f;
        EXPECT_EQ(untouched[0], 0xee) << f;
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("data05.odn: entry 4 cannot be used: the file holds 3 whole frames\n"), std::string::npos) << err;
}

TEST_F(GameArchives, DamagedPicturesKeepWhatWasDecodedAndFail) {
    ::testing::internal::CaptureStderr();
    const Bytes p0 = Pattern(3);
    Bytes full = odn::EncodeRle24(p0.data(), kPixels);
    // Half of the compressed stream: the start of the picture can be decoded and the end cannot,
    // which the two checks on the target's first and last byte rely on.
    Bytes cut(full.begin(), full.begin() + long(full.size() / 2));
    Bytes bg = Relative({cut});
    Put("Data00.odn", bg);
    Bytes target(kFrameAlloc, 0xee);
    EXPECT_FALSE(LoadBackground(*g_, target.data(), 0));
    EXPECT_EQ(target[0], p0[0]);
    EXPECT_EQ(target[kFrameBytes - 1], 0xee);

    // An index with upper-case digits or an offset past the end leaves the target untouched.
    for (const char* field : {"0000000A", "00ffffff"}) {
        Bytes damaged = bg;
        // Bytes 8 to 15 of the index hold the offset as eight hex digits in text. The second
        // value, 00ffffff, is 16777215 and lies beyond this archive.
        std::memcpy(&damaged[8], field, 8);
        Put("Data00.odn", damaged);
        Bytes t(kFrameAlloc, 0xee);
        EXPECT_FALSE(LoadBackground(*g_, t.data(), 0)) << field;
        EXPECT_EQ(t[0], 0xee) << field;
    }
    EXPECT_FALSE(g_->QuitRequested.load()) << "damage is not a missing archive";

    // A sprite entry longer than SpriteScratch: what fits is decoded, the load fails.
    const Bytes sp = Paired(3);
    Bytes longSprite = Sprite(sp, 0x40);
    const size_t good = longSprite.size();
    // A good stream padded with zeros to one byte more than the scratch holds. The picture itself
    // still decodes, hence the 0x40 in alpha, yet the length alone makes the load fail.
    longSprite.resize(kSpriteScratchBytes + 1, 0);
    // Entry 1 is intact, so the refusals below come from the sizes asked for and not from the
    // data.
    Put("data01.odn", Absolute({longSprite, Sprite(sp, 1)}));
    Bytes colour(kFrameAlloc, 0xee), alpha(kFrameAlloc, 0xee);
    EXPECT_FALSE(LoadSprite(*g_, 0, colour.data(), alpha.data(), 640, 480));
    EXPECT_EQ(alpha[0], 0x40);
    EXPECT_GT(good, 0u);
    // Sizes the buffers cannot hold are refused before anything is written.
    Bytes c2(kFrameAlloc, 0xee), a2(kFrameAlloc, 0xee);
    // The last pair multiplies to +307200, the same as 640 x 480, so checking the product alone
    // would let it through.
    for (auto [w, h] : {std::pair{641, 480}, std::pair{0, 480}, std::pair{-640, -480}}) {
        EXPECT_FALSE(LoadSprite(*g_, 1, c2.data(), a2.data(), w, h)) << w << "x" << h;
    }
    EXPECT_EQ(c2[0], 0xee);
    ASSERT_TRUE(LoadSprite(*g_, 1, c2.data(), a2.data(), 2, 1)) << "a smaller picture still loads";
    // Two pixels fill bytes 0 to 5, and byte 6 is the first that must stay as it was.
    EXPECT_EQ(c2[6], 0xee);

    // Each damaged entry is told once, by file and entry, however often it is asked for.
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string cutLine = (dir_ / "Data00.odn").string() + ": entry 0 cannot be used: the picture data is damaged (it ends after ";
    EXPECT_NE(err.find(cutLine), std::string::npos) << err;
    EXPECT_NE(err.find((dir_ / "data01.odn").string() + ": entry 0 cannot be used: the entry is longer than any picture"),
              std::string::npos)
        << err;
    // Entry 0 of Data00.odn failed three times, once cut short and twice with a bad index, but
    // gave one line. The long sprite gave the other, and the refused sizes add none.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

TEST_F(GameArchives, MissingPictureArchivesReleaseTheLockBeforeTheBox) {
    // The probe replaces the platform's own boxes, to learn whether StateLock was free at the
    // moment a box came up.
    LockProbeBoxes probe(g_->StateLock);
    hp_->platform.boxes = &probe;
    Bytes colour(kFrameAlloc, 0xee), alpha(kFrameAlloc, 0xee);
    struct Case { const char* what; std::function<bool()> load; const char* text; };
    const Case cases[] = {
        {"background", [&] { return LoadBackground(*g_, colour.data(), 0); }, "エラーコード[0x18568700]"},
        {"sprite", [&] { return LoadSprite(*g_, 0, colour.data(), alpha.data(), 640, 480); }, "エラーコード[0x18569501]"},
        {"raw frame", [&] { return LoadRawFrame(*g_, 0, colour.data()); }, "エラーコード[0x18947805]"},
    };
    for (const Case& c : cases) {
        probe.shown.clear();
        // Cleared for each case, as the flag left by the previous loader would otherwise satisfy
        // the check.
        g_->QuitRequested = 0;
        EXPECT_FALSE(c.load()) << c.what;
        EXPECT_EQ(g_->QuitRequested.load(), 1) << c.what;
        ASSERT_EQ(probe.shown.size(), 1u) << c.what;
        EXPECT_EQ(probe.shown[0].text, c.text);
        EXPECT_EQ(probe.shown[0].caption, "ファイルが存在しません。");
        EXPECT_TRUE(probe.shown[0].owned) << c.what;
        EXPECT_TRUE(probe.shown[0].lockFree) << c.what;
    }
    EXPECT_EQ(colour[0], 0xee);
    // The probe is local to this test while the Game lives until TearDown, so the platform must
    // not keep pointing at it.
    hp_->platform.boxes = &hp_->boxes;
}

TEST_F(GameArchives, LockedLoadersWaitForTheRenderThreadUnlockedOnesDoNot) {
    const Bytes p0 = Pattern(4);
    Put("Data00.odn", Relative({odn::EncodeRle24(p0.data(), kPixels)}));
    Put("data01.odn", Absolute({Sprite(Paired(4), 9)}));
    // The uncompressed pattern is 921600 bytes, exactly one raw frame.
    Put("data05.odn", p0);
    Bytes colour(kFrameAlloc), alpha(kFrameAlloc);
    struct Case { const char* what; bool waits; std::function<bool()> load; };
    const Case cases[] = {
        {"background", true, [&] { return LoadBackground(*g_, colour.data(), 0); }},
        {"sprite", true, [&] { return LoadSprite(*g_, 0, colour.data(), alpha.data(), 640, 480); }},
        {"unlocked sprite", false, [&] { return LoadSpriteUnlocked(*g_, 0, colour.data(), alpha.data(), 640, 480); }},
        {"raw frame", false, [&] { return LoadRawFrame(*g_, 0, colour.data()); }},
    };
    for (const Case& c : cases) {
        std::promise<void> locked, release;
        // Plays the render thread: it takes StateLock, says so through locked, and keeps it until
        // release is set. Waiting for locked before starting the loader makes sure the lock is
        // really held by then.
        std::thread holder([&] {
            std::lock_guard<std::recursive_mutex> lock(g_->StateLock);
            locked.set_value();
            release.get_future().wait();
        });
        locked.get_future().wait();
        auto result = std::async(std::launch::async, c.load);
        // A loader that should wait is given 150 ms to finish wrongly. One that should not wait
        // gets up to 5 seconds, so a slow machine does not fail the test, and a quick load ends
        // the wait early.
        const bool finished = result.wait_for(std::chrono::milliseconds(c.waits ? 150 : 5000)) == std::future_status::ready;
        EXPECT_EQ(finished, !c.waits) << c.what;
        // Must come before result.get(): a loader blocked on StateLock cannot finish until the
        // holder lets go.
        release.set_value();
        holder.join();
        EXPECT_TRUE(result.get()) << c.what;
    }
}

TEST_F(GameArchives, EntryReadsForTheSoundAndMenuReaders) {
    // The number beside the data is stored apart from its real length: "OggS-a" is 6 bytes, but
    // 9004 is what comes back as size. The game path has a backslash and other capitals, and the
    // file must still be found.
    Put("snd/Data00.odn", [] { Bytes a; odn::BuildSoundArchive({{B("OggS-a"), 9004}, {B("OggS-bb"), 20}}, a); return a; }());
    Put("snd/DATA07.ODN", [] { Bytes a; odn::BuildSoundArchive({{B("seven"), 1}}, a); return a; }());
    Put("data03.odn", Absolute({B("pcm0"), B("pcm-one")}));
    Put("data06.odn", Scrambled({B("%SetMenu(1);$"), B("%ResetMenu;$")}));
    struct Case { ArchiveId id; int number, entry; const char* data; uint32_t size; };
    const Case cases[] = {
        {ArchiveId::Snd00, 0, 0, "OggS-a", 9004},
        {ArchiveId::Snd00, 0, 1, "OggS-bb", 20},
        {ArchiveId::SndFurther, 0, 1, "OggS-bb", 20},
        {ArchiveId::SndFurther, 7, 0, "seven", 1},
        {ArchiveId::Data03, 0, 1, "pcm-one", 0},
        {ArchiveId::Data06, 0, 1, "%ResetMenu;$", 0},
    };
    for (const Case& c : cases) {
        Bytes data;
        // Starting values that no expected result matches, so the checks fail if the reader leaves
        // size or missing unwritten. Archives without a stored size must give 0.
        uint32_t size = 77;
        bool missing = true;
        ASSERT_TRUE(ReadArchiveEntry(*g_, c.id, c.number, c.entry, data, &size, &missing)) << c.data;
        EXPECT_EQ(std::string(data.begin(), data.end()), c.data);
        EXPECT_EQ(size, c.size) << c.data;
        EXPECT_FALSE(missing);
    }
    Bytes data;
    bool missing = true;
    // Entry 2 is one past the last. The archive exists, so this fails without a box and with
    // missing set to false. A null size pointer is accepted.
    EXPECT_FALSE(ReadArchiveEntry(*g_, ArchiveId::Data03, 0, 2, data, nullptr, &missing));
    EXPECT_FALSE(missing);
    EXPECT_TRUE(Boxes().empty());
    // No data01 was put under snd, so this failure does set missing, show a box and request a
    // quit.
    EXPECT_FALSE(ReadArchiveEntry(*g_, ArchiveId::Snd01, 0, 0, data, nullptr, &missing));
    EXPECT_TRUE(missing);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "エラーコード[0x18505420]");
    EXPECT_EQ(g_->QuitRequested.load(), 1);

    ASSERT_TRUE(ReadMenuScriptArchive(*g_, data));
    // The menu reader returns the whole descrambled archive with its index, where ReadArchiveEntry
    // above gave a single entry of the same file.
    EXPECT_EQ(data, Relative({B("%SetMenu(1);$"), B("%ResetMenu;$")}));
}
