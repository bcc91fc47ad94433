// The program itself, started as a reader would start it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "tiny_game.h"

namespace {

struct Result {
    int code;
    std::string out;
};

Result RunProgram(const std::string& args) {
    const std::string cmd = std::string(ADV_BINARY_DIR) + "/advplayer " + args + " 2>&1";
    Result r{-1000, {}};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) r.out.append(buf.data(), n);
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? static_cast<signed char>(WEXITSTATUS(status)) : -1000;
    return r;
}

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        UsePrivateLockDir();
        ASSERT_TRUE(std::filesystem::exists(std::string(ADV_BINARY_DIR) + "/advplayer")) << "advplayer is not built";
    }
};

TEST_F(CommandLineTest, HelpVersionAndBadOptions) {
    const auto help = RunProgram("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("usage: advplayer"), std::string::npos);
    EXPECT_NE(help.out.find("--dump-at"), std::string::npos);
    EXPECT_EQ(RunProgram("--version").out, "advplayer 0.1.0\n");

    const struct { const char* args; const char* says; } bad[] = {
        {"--bogus", "unknown option '--bogus'"},
        {"--frames 3", "--frames works only with --headless"},
        {"--headless --frames", "--frames needs a value"},
        {"--headless --frames -2", "--frames wants a number"},
        {"--headless --seed 99999999999", "--seed wants a number"},
        {"--headless --dump-at 1,x --dump /tmp", "--dump-at wants frame numbers"},
        {"--headless --dump /tmp", "--dump needs --dump-at"},
        {"a b", "only one game directory"},
        {"/nonexistent/game/dir", "no such game directory"},
    };
    for (const auto& c : bad) {
        const auto r = RunProgram(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
    }
}

TEST_F(CommandLineTest, HeadlessRunPrintsTheTraceAndRepeats) {
    TinyGame game({"%SetInitialize(\"CmdGame\",\"a\",\"b\",\"c\");%LoadScript(1);",
                   "%SetCount(1,1);%SetWait(100);%SetCount(2,1);%SetMode(11);"});
    const std::string args = "--headless --frames 8 --seed 42 --trace - " + game.dir.string();
    const auto first = RunProgram(args);
    EXPECT_EQ(first.code, 0) << first.out;
    EXPECT_EQ(first.out.rfind("frame=1 mode=", 0), 0u) << first.out;
    EXPECT_NE(first.out.find("\nframe=8 mode=11 "), std::string::npos) << first.out;
    EXPECT_EQ(RunProgram(args).out, first.out);

    // The trace file gets the same lines.
    const auto file = game.dir / "trace.txt";
    EXPECT_EQ(RunProgram("--headless --frames 8 --seed 42 --trace " + file.string() + " " + game.dir.string()).code, 0);
    std::ifstream in(file);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, first.out);
}

TEST_F(CommandLineTest, ExitCodesOfTheProgramItself) {
    TinyGame empty({}, false);
    const auto missing = RunProgram("--headless --frames 3 " + empty.dir.string());
    EXPECT_EQ(missing.code, 1);
    // Nobody sees a headless run's boxes: the missing archive is told on stderr.
    EXPECT_NE(missing.out.find("ファイルが存在しません。"), std::string::npos) << missing.out;
    EXPECT_NE(missing.out.find("エラーコード[0x18579502]"), std::string::npos) << missing.out;

    TinyGame game({"%SetInitialize(\"CmdGame2\",\"a\",\"b\",\"c\");%SetMode(11);"});
    const auto input = game.dir / "input.txt";
    std::ofstream(input) << "1 click 10 10\n2 wheel sideways\n";
    const auto r = RunProgram("--headless --input " + input.string() + " " + game.dir.string());
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.out.find("line 2: "), std::string::npos) << r.out;
}

}  // namespace
