// The program itself, started as a reader would start it.
#include <gtest/gtest.h>

#include <sstream>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "shell/advplayer_args.h"
#include "text/sjis.h"
#include "tiny_game.h"

namespace {

struct Result {
    int code;
    std::string out;
};

// args goes into a shell line unquoted, so callers can add redirections or further commands and
// must quote paths themselves. Stderr is merged into out, so a message is found there whichever
// stream carried it.
Result RunProgram(const std::string& args) {
    const std::string cmd = std::string(ADV_BINARY_DIR) + "/advplayer " + args + " 2>&1";
    // -1000 lies outside the range of a signed char, so a pipe that did not open or a shell that
    // did not exit normally cannot be mistaken for an exit code.
    Result r{-1000, {}};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    // The output is drained before pclose, which closes the pipe and would cut off a child still
    // writing.
    for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) r.out.append(buf.data(), n);
    const int status = ::pclose(p);
    // A wait status keeps only eight bits of the exit code; the cast turns 255 back into -1.
    r.code = WIFEXITED(status) ? static_cast<signed char>(WEXITSTATUS(status)) : -1000;
    return r;
}

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        UsePrivateLockDir();
        // A fatal failure here skips the test body, so a missing binary is reported as such and
        // not as odd shell exit codes.
        ASSERT_TRUE(std::filesystem::exists(std::string(ADV_BINARY_DIR) + "/advplayer")) << "advplayer is not built";
    }
};

TEST_F(CommandLineTest, HelpVersionAndBadOptions) {
    const auto help = RunProgram("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("usage: advplayer"), std::string::npos);
    EXPECT_NE(help.out.find("--dump-at"), std::string::npos);
    EXPECT_EQ(RunProgram("--version").out, "advplayer 0.1.0\n");

    // Each text in says is looked for in the program's output. The -2 after --frames counts as a
    // bad value, not as a missing one, and 99999999999 does not fit in 32 bits.
    const struct { const char* args; const char* says; } bad[] = {
        {"--bogus", "unknown option '--bogus'"},
        {"--frames 3", "--frames works only with --headless"},
        {"--headless --frames", "--frames needs a value"},
        {"--headless --frames -2", "--frames wants a number"},
        {"--headless --seed 99999999999", "--seed wants a number"},
        {"--headless --dump-at 1,x --dump /tmp", "--dump-at wants frame numbers"},
        {"--headless --dump /tmp", "--dump needs --dump-at"},
        {"a b", "only one game directory"},
        {"--scale 4", "--scale wants 1, 2, 3 or fit"},
        {"--scale", "--scale needs a value"},
        {"--fullscreen --window", "--fullscreen and --window exclude each other"},
        {"--headless --scale fit", "--scale fit needs a window"},
        {"--gamepad yes", "--gamepad wants 'on' or 'off'"},
        {"--gamepad", "--gamepad needs a value"},
        {"/nonexistent/game/dir", "no such game directory"},
    };
    for (const auto& c : bad) {
        const auto r = RunProgram(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
        // The parser itself refuses them with the reason, rather than the program failing later.
        if (std::string(c.args).rfind("/nonexistent", 0) == 0) continue;
        // Splitting at white space gives the same words as the shell only while no row holds
        // quotes or wildcards.
        std::vector<std::string> words;
        std::istringstream in(c.args);
        for (std::string w; in >> w;) words.push_back(w);
        AdvPlayerArgs parsed;
        std::string why;
        EXPECT_FALSE(ParseAdvPlayerArgs(words, parsed, why)) << c.args;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.args << ": " << why;
    }
}

TEST_F(CommandLineTest, NoGameDirectoryAndNoArchiveHereGivesTheUsage) {
    // The process id keeps parallel runs apart, and remove_all clears leftovers of an earlier run
    // with the same id. The empty Snd directory shows that the folder alone does not make a game.
    const auto here = std::filesystem::temp_directory_path() / ("adv-noarg-" + std::to_string(::getpid()));
    std::filesystem::remove_all(here);
    std::filesystem::create_directories(here / "Snd");
    const std::string cd = "cd '" + here.string() + "' && ";
    const auto cases = {std::string(""), std::string("--headless --frames 2")};
    for (const auto& args : cases) {
        // RunProgram puts the program first in the line, so a --version call with its output
        // thrown away fills that place and the second command runs inside the directory. The shell
        // reports the status of its last command, which is the one under test.
        const auto r = RunProgram("--version >/dev/null; " + cd + std::string(ADV_BINARY_DIR) + "/advplayer " + args);
        EXPECT_EQ(r.code, 2) << args << ": " << r.out;
        EXPECT_NE(r.out.find("usage: advplayer"), std::string::npos) << args << ": " << r.out;
    }
    // Any archive, even one in Snd/ only, makes it a game directory: the game's own missing-scenario
    // path answers, as before.
    std::ofstream(here / "Snd" / "DATA00.ODN") << "x";
    const auto r = RunProgram("--version >/dev/null; " + cd + std::string(ADV_BINARY_DIR) + "/advplayer --headless --frames 2");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(r.out.find("usage: advplayer"), std::string::npos) << r.out;
    // Naming the directory keeps the missing-archive path too.
    std::filesystem::remove(here / "Snd" / "DATA00.ODN");
    EXPECT_EQ(RunProgram("--headless --frames 2 '" + here.string() + "'").code, 1);
    std::filesystem::remove_all(here);
}

TEST_F(CommandLineTest, TextHookPrintsEachMessageAndChoiceOnceWithTheSpeaker) {
    // Scripts hold their text as CP932, while the hook prints UTF-8, so the expected output below
    // needs no conversion.
    const auto msg = [](const char* utf8) { return Utf8ToCp932(utf8); };
    TinyGame game({"%SetInitialize(\"Hook\",\"a\",\"b\",\"c\");%LoadScript(1);",
                   "%SetMode(0);%SetWindow(0,1);%SetNameWindow(2,0);"
                   "%SetMessage(255,255,255,\"" + msg("波の/r音が/w　する") + "\");%MoveAll(1);"
                   "%SetNameWindow(5,0);%SetMessage(255,255,255,\"" + msg("「おかえり」") + "\");"
                   "%AddMessage(\"" + msg("と言った") + "\");%MoveAll(1);"
                   "%EraseNameWindow(1,0);%SetMessage(255,255,255,\"" + msg("静かだ") + "\");%MoveAll(1);"
                   "%SetSelect(\"" + msg("海へ") + "\",\"" + msg("家へ") + "\");"});
    std::ofstream(game.dir / "names.txt") << "2 灯子\n";
    const auto input = game.dir / "input.txt";
    // Clicks come slowly, so each page types for many frames before it is turned.
    std::ofstream(input) << "40 click 300 200\n80 click 300 200\n120 click 300 200\n160 click 300 200\n";
    const auto r = RunProgram("--headless --frames 220 --texthook stdout --input " + input.string() + " " +
                              game.dir.string() + " 2>/dev/null");
    // The comparison is exact, so a line repeated while its page is being typed would fail. The /r
    // and /w marks are dropped, the line with a known speaker gets brackets after the name, and
    // AddMessage sends just the added part, not the page again.
    EXPECT_EQ(r.code, 0) << r.out;
    // Plate 5 has no name in names.txt, so that line goes out bare; the erased plate names nobody.
    EXPECT_EQ(r.out, "灯子「波の音が　する」\n「おかえり」\nと言った\n静かだ\n・海へ\n・家へ\n");
    EXPECT_EQ(RunProgram("--headless --texthook clipboard " + game.dir.string()).code, 2);
    EXPECT_EQ(RunProgram("--texthook paper " + game.dir.string()).code, 2);
}

TEST_F(CommandLineTest, HeadlessRunPrintsTheTraceAndRepeats) {
    TinyGame game({"%SetInitialize(\"CmdGame\",\"a\",\"b\",\"c\");%LoadScript(1);",
                   "%SetCount(1,1);%SetWait(100);%SetCount(2,1);%SetMode(11);"});
    // SetWait(100) lasts about four ticks of 33 ms, so eight frames are enough to reach
    // SetMode(11).
    const std::string args = "--headless --frames 8 --seed 42 --trace - " + game.dir.string();
    const auto first = RunProgram(args);
    EXPECT_EQ(first.code, 0) << first.out;
    // rfind with position 0 matches at the very beginning or not at all. In the next check the
    // newline and the closing space keep frame=18 or mode=110 from matching.
    EXPECT_EQ(first.out.rfind("frame=1 mode=", 0), 0u) << first.out;
    EXPECT_NE(first.out.find("\nframe=8 mode=11 "), std::string::npos) << first.out;
    EXPECT_EQ(RunProgram(args).out, first.out);

    // The trace file gets the same lines.
    const auto file = game.dir / "trace.txt";
    EXPECT_EQ(RunProgram("--headless --frames 8 --seed 42 --trace " + file.string() + " " + game.dir.string()).code, 0);
    std::ifstream in(file);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, first.out);
}

// Code 1 means that the game could not start, code 2 that the arguments or the input script were
// refused.
TEST_F(CommandLineTest, ExitCodesOfTheProgramItself) {
    TinyGame empty({}, false);
    const auto missing = RunProgram("--headless --frames 3 " + empty.dir.string());
    EXPECT_EQ(missing.code, 1);
    // Nobody sees a headless run's boxes: the missing archive is told on stderr.
    EXPECT_NE(missing.out.find("ファイルが存在しません。"), std::string::npos) << missing.out;
    EXPECT_NE(missing.out.find("エラーコード[0x18579502]"), std::string::npos) << missing.out;
    // The box names no file; the line beside it names the one looked for.
    EXPECT_NE(missing.out.find("not found: " + (empty.dir / "data02.odn").string()), std::string::npos) << missing.out;

    TinyGame game({"%SetInitialize(\"CmdGame2\",\"a\",\"b\",\"c\");%SetMode(11);"});
    const auto input = game.dir / "input.txt";
    // The first line is well formed and counting starts at 1, so the error has to point to the
    // second.
    std::ofstream(input) << "1 click 10 10\n2 wheel sideways\n";
    const auto r = RunProgram("--headless --input " + input.string() + " " + game.dir.string());
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.out.find("line 2: "), std::string::npos) << r.out;
}

}  // namespace
