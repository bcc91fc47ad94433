// Lint on a scenario with one fault of each kind, and on one with none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/sjis.h"
#include "tools/lint.h"

namespace {

// Blocks are linted as CP932 bytes, so the tests' UTF-8 is converted first; no terminator is
// added.
std::vector<uint8_t> Block(const std::string& utf8) {
    const std::string s = Utf8ToCp932(utf8);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// The position in `blocks` is the block number: findings for blocks[1] are printed under 0001.txt.
// Findings keep the order in which the linter returns them.
std::vector<std::string> Lint(const std::vector<std::string>& blocks, const tool::LintArchives& a) {
    std::vector<std::vector<uint8_t>> bytes;
    for (const auto& b : blocks) bytes.push_back(Block(b));
    std::vector<std::string> out;
    for (const auto& f : tool::LintScenario(bytes, a)) out.push_back(tool::FormatFinding(f));
    return out;
}

// These are entry counts, so the highest valid number is one less: with 5 backgrounds, entry 4
// passes and 7 fails. `voices` maps an archive number to its count, which leaves archive 7 absent.
tool::LintArchives Archives() {
    tool::LintArchives a;
    a.backgrounds = 5;
    a.sprites = 3;
    a.music = 2;
    a.effects = 4;
    a.voices = {{0, 10}, {1, 10}};
    return a;
}

}  // namespace

TEST(Lint, OneFaultOfEachKindWithItsLine) {
    const auto found = Lint(
        {"%SetInitialize(\"L\",\"a\",\"b\",\"c\");\n%LoadScript(1);\n",
         "%SetBackGround(4,0);\n"
         "%SetBackGround(7,0);\n"                       // 2: not in Data00
         "%SetCharactor(3,0,0,0,0,640,480,0,0);\n"     // 3: not in data01
         "%SetBGM(2);\n"                                // 4: not in data03
         "%SetSE(3,0);%SetCV(10,1,0);\n"                // 5: voice 10 of archive 1
         "%SetCVEx(1,7,0);\n"                           // 6: no Snd/data07.odn
         "%SetFlag(100);\n"                             // 7: flag out of range
         "%SetBackGroud(1,0);\n"                        // 8: unknown keyword
         "%SetSelect(\"上\",\"下\");\n"
         "#%SetMessage(255,255,255,\"上の道\");\n"      // 10: a section without a jump
         "#%LoadScript(9);\n"                           // 11: a block that does not exist
         "#%LoadScript(2);\n",
         "%Game_END();\n"},
        Archives());
    const std::vector<std::string> want = {
        "0001.txt:2: SetBackGround: entry 7 is not in Data00.odn (5 entries)",
        "0001.txt:3: SetCharactor: entry 3 is not in data01.odn (3 entries)",
        "0001.txt:4: SetBGM: entry 2 is not in data03.odn (2 entries)",
        "0001.txt:5: SetCV: entry 10 is not in Snd/data01.odn (10 entries)",
        "0001.txt:6: SetCVEx: voice archive Snd/data07.odn does not exist",
        "0001.txt:7: SetFlag: flag 100 is out of range (0..99)",
        "0001.txt:8: unknown keyword \"SetBackGroud\"",
        "0001.txt:11: LoadScript: block 9 does not exist",
        "0001.txt:10: section has no jump: it runs on into the next section",
    };
    EXPECT_EQ(found, want);
}

// The full-width mark sits inside a quoted message and must be read as text. The section that
// holds only a SetSelect also passes, so a choice counts as a way out of its section.
TEST(Lint, CleanScenarioAndMarksInsideTextAreNotSections) {
    EXPECT_TRUE(Lint({"%SetInitialize(\"L\",\"a\",\"b\",\"c\");%LoadScript(1);",
                      "%SetMessage(255,255,255,\"＃一番\");%GetFlag(3);%LoadScript(2);#%SetSelect(\"a\",\"b\");"
                      "#%LoadScript(2);#%LoadScript(1);",
                      "%SetBGM(0);%SetBackGround(0,0);%Game_END();"},
                     Archives())
                    .empty());
    // Archives that were not found are not checked; a cut command is.
    const auto cut = Lint({"%SetBackGround(99,0);%LoadScript(0"}, tool::LintArchives{});
    // A single finding shows both halves: with no counts given, background 99 is passed over,
    // while the unclosed LoadScript is still reported.
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0], "0000.txt:1: command without its \";\" (the rest of the block is not read)");
}

#ifdef ODNTOOL_PATH
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

namespace {

// Runs the tool through the shell, so `args` is split at spaces. Standard error is folded into
// `out`, which holds this run's output only. The result is the exit code, or -1 if the pipe could
// not be opened or the program did not exit normally.
int Tool(const std::string& args, std::string& out) {
    out.clear();
    FILE* p = popen((std::string(ODNTOOL_PATH) + " " + args + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

// The demo is what creators copy from: it must lint clean, and info must find it whole.
TEST(Lint, DemoGameIsCleanAndInfoFindsEveryArchive) {
    const std::string game = std::string(ADV_BINARY_DIR) + "/demo/game";
    if (!std::filesystem::exists(game + "/data02.odn")) GTEST_SKIP() << "the demo game is not built";
    std::string out;
    EXPECT_EQ(Tool("lint " + game + "/data02.odn", out), 0) << out;
    EXPECT_EQ(Tool("lint " + game + "/data06.odn", out), 0) << out;
    EXPECT_EQ(Tool("info " + game, out), 0) << out;
    EXPECT_NE(out.find("data02.odn       scenario"), std::string::npos) << out;
    EXPECT_NE(out.find("title \""), std::string::npos) << out;
    EXPECT_NE(out.find("(new voice layout)"), std::string::npos) << out;
    EXPECT_EQ(out.find("FAULT"), std::string::npos) << out;
    EXPECT_EQ(Tool("list --json " + game + "/data03.odn", out), 0) << out;
    // rfind from position 0 can match only at the start, so this asks that the JSON begins the
    // output with nothing before it.
    EXPECT_EQ(out.rfind("{\"archive\": ", 0), 0u) << out;
    EXPECT_NE(out.find("\"kind\": \"music\""), std::string::npos) << out;
    EXPECT_EQ(Tool("verify --quiet " + game + "/data03.odn", out), 0);
    // Both output streams are captured, so a quiet verify must print neither a summary nor a
    // warning.
    EXPECT_EQ(out, "");
    EXPECT_EQ(Tool("lint " + game + "/data03.odn", out), 1) << out;
    // The exit codes differ: 1 for an archive that lint cannot take, 2 for an option that does not
    // belong to the command.
    EXPECT_EQ(Tool("extract --json " + game + "/data03.odn /tmp/x", out), 2) << out;
}
#endif
