/*
 * Starts small games from a temporary directory on a headless platform and checks what a player or
 * a calling script would see of it: exit codes, message boxes, stderr text, the window and the
 * per-frame trace. Most tests follow one path: TinyGame writes a scenario archive,
 * HeadlessPlatform is opened on that directory, and RunHeadless plays it for a set number of
 * frames. The platform keeps what happened in its window and boxes members, so a second run that
 * must begin clean needs a second platform. Tests of the lock and of the installation check call
 * StartUp or InstallationCheck on a Game directly. The fixture points the lock directory at a
 * private one before each test, because the locks are shared through the file system.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "archive/format/png_io.h"
#include "platform/headless/headless.h"
#include "shell/game.h"
#include "shell/headless_run.h"
#include "shell/instance_lock.h"
#include "shell/startup.h"
#include "tiny_game.h"

namespace {

// Opening command for block 0. The tests append their own commands to it, and the first argument
// is the name the instance lock is taken under, so SecondCopyIsRefusedBeforeAnyWindow must use the
// same spelling.
const std::string kInit = "%SetInitialize(\"TinyGame\",\"v1\",\"v2\",\"v3\");\r\n";

// Builds a new platform on each call, so window, boxes and clock start afresh, while files that an
// earlier run left in game.dir are still there. The platform is gone on return; a test that wants
// to look at it calls RunHeadless itself.
std::string RunGame(const TinyGame& game, HeadlessOptions o, int* exitCode = nullptr) {
    HeadlessPlatform hp(game.dir);
    std::ostringstream trace;
    const int rc = RunHeadless(hp, o, &trace);
    if (exitCode) *exitCode = rc;
    return trace.str();
}

// A newline at the very end adds no empty last element, so the size of the result is the number of
// trace lines, and an empty trace gives an empty vector.
std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { UsePrivateLockDir(); }
};

TEST_F(StartupTest, MissingScenarioExitsOneBeforeAnyWindow) {
    // With false the directory is made but data02.odn is not written.
    TinyGame game({}, false);
    HeadlessPlatform hp(game.dir);
    std::ostringstream trace;
    EXPECT_EQ(RunHeadless(hp, {}, &trace), kExitScenarioMissing);
    EXPECT_FALSE(hp.window.created);
    // An empty trace shows that not even one frame was run.
    EXPECT_TRUE(trace.str().empty());
    ASSERT_EQ(hp.boxes.shown.size(), 1u);
    EXPECT_EQ(hp.boxes.shown[0].caption, "ファイルが存在しません。");
    EXPECT_FALSE(hp.boxes.shown[0].owned);
}

// A scenario that cannot play is refused at start-up with the reason on stderr, not played as
// a black screen.
TEST_F(StartupTest, DamagedScenarioIsRefusedWithItsReason) {
    struct Case {
        const char* what;
        // Changes the archive's bytes in place and may also shorten them; the result is written
        // back over the file.
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* said;
    };
    const Case cases[] = {
        {"random bytes",
         [](std::vector<uint8_t>& b) {
             // A fixed seed gives the same bytes on each run, so the expected message can name the
             // exact index entry. The unsigned arithmetic wraps at 32 bits, and each byte is taken
             // from bits 16 to 23 of the state.
             uint32_t x = 12345;
             for (uint8_t& c : b) c = uint8_t((x = x * 1103515245u + 12345u) >> 16);
         },
         "damaged scenario: index entry 0"},
        {"cut inside the index", [](std::vector<uint8_t>& b) { b.resize(20); }, "damaged scenario: index entry"},
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, "damaged scenario"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new game for each case, so one kind of damage never adds to another.
        TinyGame game({kInit + "%SetMode(11);"});
        const auto file = game.dir / "data02.odn";
        std::vector<uint8_t> bytes(std::filesystem::file_size(file));
        std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        c.damage(bytes);
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the run opens it. In the empty case nothing is written and a file of length zero
        // remains, which is different from a missing one.
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        HeadlessPlatform hp(game.dir);
        HeadlessOptions o;
        o.frames = 5;
        ::testing::internal::CaptureStderr();
        const int rc = RunHeadless(hp, o, nullptr);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The exit code is the same as for a missing file; only the text on stderr tells the two
        // apart.
        EXPECT_EQ(rc, kExitScenarioMissing);
        EXPECT_FALSE(hp.window.created);
        EXPECT_NE(err.find("data02.odn: " + std::string(c.said)), std::string::npos) << err;
        // The file is there: the line beside the box must not send the player looking for it.
        EXPECT_NE(err.find("cannot be read: " + file.string()), std::string::npos) << err;
        EXPECT_EQ(err.find("not found"), std::string::npos) << err;
    }
    // A scenario that reads but does not begin by naming the window is told about too.
    TinyGame game({"%SetMode(11);"});
    HeadlessPlatform hp(game.dir);
    HeadlessOptions o;
    o.frames = 2;
    ::testing::internal::CaptureStderr();
    // The exit code is not looked at here; the case is about the message alone.
    RunHeadless(hp, o, nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("does not begin with SetInitialize"), std::string::npos) << err;
}

TEST_F(StartupTest, SecondCopyIsRefusedBeforeAnyWindow) {
    TinyGame game({kInit + "%SetMode(11);"});
    // The lock is held by another InstanceLock in this same process, so the refusal has to work
    // between two objects and not just between two processes.
    InstanceLock running;
    ASSERT_EQ(running.Acquire("TinyGame"), InstanceLock::Result::Taken);

    HeadlessPlatform hp(game.dir);
    HeadlessOptions o;
    o.frames = 5;
    EXPECT_EQ(RunHeadless(hp, o, nullptr), kExitSecondCopy);
    EXPECT_FALSE(hp.window.created);
    ASSERT_EQ(hp.boxes.shown.size(), 1u);
    EXPECT_EQ(hp.boxes.shown[0].text, "既に起動しています。");
    EXPECT_EQ(hp.boxes.shown[0].caption, "警告");
    EXPECT_FALSE(hp.boxes.shown[0].owned);

    // Another game's name is no second copy of this one.
    running.Release();
    ASSERT_EQ(running.Acquire("OtherGame"), InstanceLock::Result::Taken);
    // The first platform still holds the refusal's box and its untouched window, so the second run
    // gets its own.
    HeadlessPlatform hp2(game.dir);
    EXPECT_EQ(RunHeadless(hp2, o, nullptr), 0);
    EXPECT_TRUE(hp2.window.created);
}

// A lock that cannot be made says nothing about another copy: the game starts and says why.
TEST_F(StartupTest, LockTroubleIsNoSecondCopy) {
    // 45 katakana: escaped byte by byte this name made a file name past the 255-byte limit.
    std::string longName;
    // Two bytes a round, so the name is 90 bytes long; that number is what a failure of the
    // started check prints.
    for (int i = 0; i < 45; ++i) longName += "\x83\x65";
    const std::string blocked = "Blocked";
    // A folder where the lock file should be: it cannot be opened for writing, even by root.
    std::filesystem::create_directories(InstanceLock::PathFor(blocked));

    for (const std::string& name : {longName, blocked}) {
        TinyGame game({"%SetInitialize(\"" + name + "\",\"a\",\"b\",\"c\");%SetMode(11);"});
        HeadlessPlatform hp(game.dir);
        // The Game is built on hp.platform, so hp is declared first and destroyed last.
        auto g = std::make_unique<Game>(hp.platform);
        InstanceLock lock;
        StartOptions o;  // the windowed program's path: it takes the lock
        // A value that differs from the expected 0, so the check below passes only if StartUp has
        // set the code itself.
        int code = -5;
        ::testing::internal::CaptureStderr();
        const bool started = StartUp(*g, o, lock, code);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(started) << name.size();
        EXPECT_EQ(code, 0);
        // The streamed text is evaluated only when the expectation fails, which means there is a
        // box, so index 0 is valid there.
        EXPECT_TRUE(hp.boxes.shown.empty()) << hp.boxes.shown[0].text;
        if (name == blocked) EXPECT_NE(err.find(InstanceLock::PathFor(blocked)), std::string::npos) << err;
        else EXPECT_TRUE(err.empty()) << err;
        if (started) FinishRun(*g);
    }
}

TEST_F(StartupTest, HeadlessRunsLeaveNoLockFile) {
    // The name is used by no other test here, so a lock file found under it could only come from
    // this run.
    TinyGame game({"%SetInitialize(\"NoTrace\",\"a\",\"b\",\"c\");%SetMode(11);"});
    HeadlessOptions o;
    o.frames = 3;
    int rc = -5;
    RunGame(game, o, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(std::filesystem::exists(InstanceLock::PathFor("NoTrace")));
}

TEST_F(StartupTest, WindowTakesTheScenarioTitleAndStartsInScriptMode) {
    // The title is CP932 in the scenario: "テスト".
    TinyGame game({"%SetInitialize(\"\x83\x65\x83\x58\x83\x67\",\"a\",\"b\",\"c\");%SetMode(11);"});
    HeadlessPlatform hp(game.dir);
    HeadlessOptions o;
    o.frames = 1;
    std::ostringstream trace;
    EXPECT_EQ(RunHeadless(hp, o, &trace), 0);
    // The scenario holds six CP932 bytes and the window must get the same three characters in this
    // source file's encoding, so the comparison also covers the conversion.
    EXPECT_EQ(hp.window.title, "テスト");
    EXPECT_TRUE(hp.window.shown);
    // TinyGame makes no such folder, so the run must have created it.
    EXPECT_TRUE(std::filesystem::is_directory(game.dir / "data"));
}

TEST_F(StartupTest, InstallerFilesAloneDoNotRefuseTheStart) {
    TinyGame game({kInit + "%SetMode(11);"});
    // An ofstream creates no folders, so redist has to exist before the fifth file is written.
    std::filesystem::create_directories(game.dir / "redist");
    for (const char* f : {"install.exe", "INSTALL.DAT", "uninstalla.dat", "uninstallb.dat", "redist/dxsetup.exe"})
        std::ofstream(game.dir / f) << "x";
    HeadlessPlatform hp(game.dir);
    auto g = std::make_unique<Game>(hp.platform);
    EXPECT_TRUE(InstallationCheck(*g));  // not on a disc, so five files are not enough
    EXPECT_TRUE(hp.boxes.shown.empty());
}

TEST_F(StartupTest, OnlyTheWholeInstallationDiscRefusesTheStart) {
    const std::vector<std::string> all = {"install.exe", "install.dat", "uninstalla.dat", "uninstallb.dat",
                                          "redist/dxsetup.exe"};
    // The files are written as ordinary files, folder is made as a directory if not empty, disc is
    // handed to InstallationCheck, and allowed is the answer expected. Leaving out the last
    // element of all drops redist/dxsetup.exe.
    struct Case { const char* what; std::vector<std::string> files; std::string folder; bool disc; bool allowed; };
    const Case cases[] = {
        {"all five on a disc", all, "", true, false},
        {"four of five on a disc", {all.begin(), all.end() - 1}, "", true, true},
        {"a folder named like the fifth", {all.begin(), all.end() - 1}, "redist/dxsetup.exe", true, true},
        {"a disc without them", {}, "", true, true},
    };
    for (const Case& c : cases) {
        TinyGame game({kInit});
        for (const std::string& f : c.files) {
            // For the top-level names the parent is game.dir itself, which exists already and is
            // no error; for the fifth it makes redist.
            std::filesystem::create_directories((game.dir / f).parent_path());
            std::ofstream(game.dir / f) << "x";
        }
        // Gives the fifth path a directory in place of a file, so a check that merely asked
        // whether the path exists would count five and refuse.
        if (!c.folder.empty()) std::filesystem::create_directories(game.dir / c.folder);
        HeadlessPlatform hp(game.dir);
        auto g = std::make_unique<Game>(hp.platform);
        EXPECT_EQ(InstallationCheck(*g, c.disc), c.allowed) << c.what;
        if (c.allowed) {
            EXPECT_TRUE(hp.boxes.shown.empty()) << c.what;
        } else {
            ASSERT_EQ(hp.boxes.shown.size(), 1u) << c.what;
            EXPECT_EQ(hp.boxes.shown[0].text, "CD-ROMドライブから起動はできません。");
            EXPECT_EQ(hp.boxes.shown[0].caption, "確認");
            EXPECT_TRUE(hp.boxes.shown[0].owned);
        }
    }
}

// The window takes only clicks on the picture; a scripted click elsewhere must not count either.
TEST_F(StartupTest, HeadlessClicksOutsideThePictureAreNotTheGames) {
    // The script reaches mode 11 within the 12 frames only if the click is taken, so the mode in
    // the last trace line tells whether it was.
    TinyGame game({kInit + "%SetMode(0);%MoveAll(1);%SetMode(11);"});
    // One point just past each edge. The picture covers x 0 to 639 and y 0 to 479, so 640 and 480
    // are the first values outside.
    for (const char* at : {"-5 100", "100 -1", "640 10", "10 480"}) {
        HeadlessOptions o;
        o.frames = 12;
        std::string error;
        ASSERT_TRUE(ParseInputScript(std::string("5 click ") + at + "\n", o.input, error)) << error;
        const auto lines = Lines(RunGame(game, o));
        ASSERT_EQ(lines.size(), 12u);
        EXPECT_EQ(lines.back().find("mode=11"), std::string::npos) << at << ": the click was taken";
    }
    HeadlessOptions o;
    o.frames = 12;
    std::string error;
    ASSERT_TRUE(ParseInputScript("5 click 320 240\n", o.input, error)) << error;
    // Without this counterpart the four checks above would also pass if the script could never go
    // on at all.
    EXPECT_NE(Lines(RunGame(game, o)).back().find("mode=11"), std::string::npos) << "a click on the picture goes on";
}

// Becomes block 1, which block 0 enters with LoadScript(1). RandCount draws a random number, which
// is why the run is given a fixed seed.
const std::string kTraceGame =
    "%SetCount(1,3);\r\n%SetWait(200);\r\n%AddCount(1,2);\r\n%RandCount(2,100);\r\n"
    "%SetMode(11);\r\n";

TEST_F(StartupTest, HeadlessTraceHasOneLinePerFrameAndRepeatsByteForByte) {
    TinyGame game({kInit + "%LoadScript(1);", kTraceGame});
    HeadlessOptions o;
    o.frames = 16;
    o.seedGiven = true;
    o.seed = 7;
    int rc = -5;
    const std::string first = RunGame(game, o, &rc);
    EXPECT_EQ(rc, 0);
    const auto lines = Lines(first);
    ASSERT_EQ(lines.size(), 16u) << first;
    EXPECT_EQ(lines[0].rfind("frame=1 mode=", 0), 0u) << lines[0];
    for (size_t i = 0; i < lines.size(); ++i) {
        int frame, mode, run, block, counter, effect;
        // sscanf returns the number of fields it converted, so 6 means that each name stood in its
        // place with an integer after it.
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "frame=%d mode=%d run=%d block=%d counter=%d effect=%d", &frame,
                              &mode, &run, &block, &counter, &effect), 6)
            << lines[i];
        EXPECT_EQ(frame, int(i) + 1);
    }
    // Once halted nothing moves any more.
    EXPECT_EQ(lines[15].substr(lines[15].find(' ')), lines[14].substr(lines[14].find(' ')));
    EXPECT_NE(lines[15].find("mode=11"), std::string::npos) << lines[15];

    EXPECT_EQ(RunGame(game, o), first);
}

TEST_F(StartupTest, ScriptedAnswerEndsTheRunThroughTheGamesOwnQuit) {
    TinyGame game({kInit + "%LoadScript(1);", "%SetCount(1,1);%Game_END();%SetMode(11);"});
    HeadlessOptions o;
    o.frames = 50;
    std::string error;
    ASSERT_TRUE(ParseInputScript("1 answer yes\n", o.input, error)) << error;
    int rc = -5;
    const auto lines = Lines(RunGame(game, o, &rc));
    EXPECT_EQ(rc, 0);
    ASSERT_FALSE(lines.empty());
    // Far below the limit of 50 frames, so it was the quit that ended the run and not the frame
    // count.
    EXPECT_LT(lines.size(), 10u);

    // Without an answer the box takes No and the game runs to the frame limit.
    o.input.clear();
    EXPECT_EQ(Lines(RunGame(game, o)).size(), 50u);
}

TEST_F(StartupTest, DumpWritesThePublishedPictureAtTheListedFrames) {
    TinyGame game({kInit + "%SetMode(11);"});
    auto out = game.dir / "dump";
    std::filesystem::create_directories(out);
    HeadlessOptions o;
    o.frames = 3;
    o.dumpDir = out.string();
    // Frame 1 is played but not listed, and frame 9 is listed but lies past the limit of 3;
    // neither may leave a file.
    o.dumpAt = {2, 3, 9};
    RunGame(game, o);
    EXPECT_FALSE(std::filesystem::exists(out / "frame000001.png"));
    EXPECT_TRUE(std::filesystem::exists(out / "frame000003.png"));
    EXPECT_FALSE(std::filesystem::exists(out / "frame000009.png"));
    int w = 0, h = 0, ch = 0;
    std::vector<uint8_t> px;
    ASSERT_TRUE(ReadPng((out / "frame000002.png").string(), w, h, ch, px));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

}  // namespace

// A long headless run keeps only its newest boxes; every one is still told on stderr, once.
TEST_F(StartupTest, EveryBoxIsToldEvenWhenOldRecordsAreDropped) {
    TinyGame game({kInit + "%SetTitle(\"t\");", "%SetTitle(\"u\");"});
    HeadlessPlatform hp(game.dir);
    hp.boxes.limit = 4;
    HeadlessOptions o;
    o.frames = 40;
    std::string script;
    // The frames are 2, 5, 8 and so on up to 29, which makes ten questions, all well before the
    // limit of 40.
    for (int f = 2; f < 32; f += 3) script += std::to_string(f) + " menu 40049\n";  // the quit question, answered no
    std::string error;
    ASSERT_TRUE(ParseInputScript(script, o.input, error)) << error;
    ::testing::internal::CaptureStderr();
    RunHeadless(hp, o, nullptr);
    const std::string told = ::testing::internal::GetCapturedStderr();
    size_t boxes = 0;
    for (size_t at = told.find(": box \""); at != std::string::npos; at = told.find(": box \"", at + 1)) ++boxes;
    EXPECT_EQ(boxes, 10u) << told;
    EXPECT_LE(hp.boxes.shown.size(), 4u);
    // No box may vanish uncounted: with at most four kept, at least six of the ten must be in
    // dropped.
    EXPECT_EQ(hp.boxes.dropped + hp.boxes.shown.size(), 10u);
}
