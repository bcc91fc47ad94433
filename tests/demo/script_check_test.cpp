// The demo's build check of its scenario, on small fixtures and on the demo's own scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "demo/gen/script_check.h"

namespace fs = std::filesystem;

namespace {

// Runs the scenario checks of the demo build on small made-up blocks and then on the demo's real
// scripts. A scenario is a map from block number to script text, and the checks append one line
// per problem to a list, so an empty list means a pass. The fixtures pin down when message text
// counts as still shown at a change of scene, across jumps and choices. The last test parses the
// commands itself to see which pictures the scenes use.
std::vector<std::string> SceneErrors(const std::map<int, std::string>& blocks) {
    std::vector<std::string> errors;
    gen::CheckSceneChanges(blocks, errors);
    return errors;
}

const std::string kPage = "%SetMessage(255,255,255,\"あ\");\n%MoveAll(1);\n";

TEST(SceneChangeCheck, TextLeftShownAcrossAChangeOfSceneIsRefused) {
    struct Case {
        const char* what;
        std::map<int, std::string> blocks;
        std::vector<std::string> errors;  // a piece of each expected line, in order
    };
    const Case cases[] = {
        {"hiding the window leaves the text", {{100, kPage + "%EraseWindow(1);\n%FadeOUT(1,1,0,0);\n"}},
         {"block 0100 line 4 (FadeOUT)"}},
        {"erased first", {{100, kPage + "%EraseMessage(0);\n%EraseWindow(1);\n%FadeOUT(1,1,0,0);\n%SetBackGround(3,0);\n"}},
         {}},
        {"every kind of scene change",
         {{100, kPage + "%ChangeBackGround(4,1,0);\n" + kPage + "%ScrollBackGround(1,2,0,1,1,1);\n" + kPage +
                    "%EraseBackGround(1);\n" + kPage + "%SetBackGround(2,0);\n"}},
         {"(ChangeBackGround)", "(ScrollBackGround)", "(EraseBackGround)", "(SetBackGround)"}},
        {"a page carried into the next block",
         {{100, kPage + "%LoadScript(101);\n"}, {101, "%ChangeBackGround(4,1,0);\n"}},
         {"block 0101 line 1 (ChangeBackGround)"}},
        {"a block reached only from the title starts without text", {{101, "%SetBackGround(4,1);\n" + kPage}}, {}},
        {"choice text stays shown after the choice",
         {{100, kPage + "%SetSelect(\"はい\",\"いいえ\");\n#\n%LoadScript(102);\n#\n%LoadScript(103);\n"},
          {102, "%EraseMessage(0);\n%SetBackGround(4,1);\n"},
          {103, "%SetBackGround(4,1);\n"}},
         {"block 0103 line 1"}},
        // The second section starts where the choice left it, not where the first one ended.
        {"a section after a jump",
         {{100, kPage + "%SetSelect(\"はい\",\"いいえ\");\n#\n%EraseMessage(0);\n%LoadScript(5);\n#\n%SetBackGround(4,1);\n"}},
         {"block 0100 line 8 (SetBackGround)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto errors = SceneErrors(c.blocks);
        // Must stop the test on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(errors.size(), c.errors.size()) << (errors.empty() ? "" : errors[0]);
        for (size_t i = 0; i < errors.size(); ++i) EXPECT_NE(errors[i].find(c.errors[i]), std::string::npos) << errors[i];
    }
}

std::map<int, std::string> DemoScenario() {
    std::map<int, std::string> blocks;
    for (const auto& e : fs::directory_iterator(fs::path(ADV_SOURCE_DIR) / "demo" / "script" / "scenario")) {
        if (e.path().extension() != ".txt") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        // The file name is the block number, read as decimal: 0100.txt becomes block 100. A .txt
        // file whose name does not start with a number makes stoi throw.
        blocks[std::stoi(e.path().stem().string())] = s.str();
    }
    return blocks;
}

TEST(DemoScenario, PassesTheBuildCheck) {
    const auto blocks = DemoScenario();
    // Guards against an empty pass: with no scripts found, the checks below would have nothing to
    // complain about.
    ASSERT_GT(blocks.size(), 10u);
    std::vector<std::string> errors;
    std::vector<gen::VoiceLine> voices;
    for (const auto& [b, text] : blocks) gen::CheckBlock(b, text, errors, voices);
    gen::CheckSceneChanges(blocks, errors);
    EXPECT_TRUE(errors.empty()) << errors.size() << " problems, the first: " << errors[0];
}

// The next-scene button and the way back to the title show background 8 by itself, between two
// scenes: a picture that one scene (the title, say) also shows would flash up there.
TEST(DemoScenario, BackgroundEightBelongsToNoScene) {
    for (const auto& [b, text] : DemoScenario()) {
        for (const gen::Command& c : gen::ParseCommands(text)) {
            // An argument left out counts as 0, so a FadeOUT with fewer than four arguments is
            // treated like one whose fourth is 0, and its first argument is checked as a picture.
            auto arg = [&](size_t n) { return n < c.ints.size() ? c.ints[n] : 0L; };
            std::vector<long> pictures;
            if (c.name == "SetBackGround" || c.name == "ChangeBackGround") pictures = {arg(0)};
            if (c.name == "ScrollBackGround") pictures = {arg(0), arg(1)};
            if (c.name == "FadeOUT" && arg(3) == 0) pictures = {arg(0)};
            for (long p : pictures) EXPECT_NE(p, 8) << "block " << b << " line " << c.line << " (" << c.name << ")";
        }
    }
}

}  // namespace
