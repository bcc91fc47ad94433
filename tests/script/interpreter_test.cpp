#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "scenario_fixture.h"

namespace {

CommandLine Parse(const std::string& text, bool* ok = nullptr, size_t* end = nullptr) {
    std::vector<uint8_t> buf(text.begin(), text.end());
    buf.shrink_to_fit();
    size_t pos = 0;
    CommandLine c;
    const bool parsed = ParseCommand(buf, pos, c);
    if (ok) *ok = parsed;
    if (end) *end = pos;
    return c;
}

struct ParseCase {
    const char* text;
    const char* name;
    std::vector<int32_t> ints;  // the first slots; the rest must be 0
    std::vector<std::string> strings;
};

TEST(ParseCommand, ArgumentsByteForByte) {
    const ParseCase cases[] = {
        {"%SetBackGround(12,1);", "SetBackGround", {12, 1}, {}},
        {"%SetWait(500,0);", "SetWait", {500, 0}, {}},
        {"%SetWait(500);", "SetWait", {500}, {}},
        {"%SetMessage(255,128,0,\"text\");", "SetMessage", {255, 128, 0}, {"text"}},
        {"%SetTitle(\"only\");", "SetTitle", {}, {"only"}},
        // A minus sign, spaces and letters are ignored; empty slots read 0.
        {"%AddLCount( -5 , x7 );", "AddLCount", {5, 7}, {}},
        {"%SubCount(,,3);", "SubCount", {0, 0, 3}, {}},
        // The byte after a closing quote is not looked at, so this "," does not move the slot.
        {"%LoadJpegMovieEx(\"a.mov\",4,9);", "LoadJpegMovieEx", {4, 9}, {"a.mov"}},
        {"%Foo(1,\"x\"2,3);", "Foo", {1, 0, 3}, {"x"}},
        // Strings may hold ";", "%" and ",", and go to the string slots in order.
        {"%SetSelect(\"a;b\",\"c%d\",\"e,f\");", "SetSelect", {}, {"a;b", "c%d", "e,f"}},
        // Text before the "%" is ignored; the name is taken as written, spaces and all.
        {"# comment\r\n%Name With Space (1);", "Name With Space ", {1}, {}},
        // Integers past 2^32 wrap instead of overflowing.
        {"%SetLCount(0,4294967295);", "SetLCount", {0, -1}, {}},
    };
    for (const ParseCase& pc : cases) {
        SCOPED_TRACE(pc.text);
        bool ok = false;
        size_t end = 0;
        const CommandLine c = Parse(pc.text, &ok, &end);
        ASSERT_TRUE(ok);
        EXPECT_STREQ(c.name, pc.name);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(c.ints[i], i < int(pc.ints.size()) ? pc.ints[i] : 0) << "slot " << i;
        for (int i = 0; i < 4; ++i)
            EXPECT_STREQ(c.strings[i], i < int(pc.strings.size()) ? pc.strings[i].c_str() : "") << "string " << i;
        EXPECT_EQ(pc.text[end], ';');
    }
}

TEST(ParseCommand, StringDirectlyBeforeSemicolonSwallowsIt) {
    size_t end = 0;
    bool ok = false;
    const std::string text = "%SetTitle(\"t\";%SetFlag(3);%SetFlag(4);";
    const CommandLine c = Parse(text, &ok, &end);
    ASSERT_TRUE(ok);
    EXPECT_STREQ(c.name, "SetTitle");
    EXPECT_STREQ(c.strings[0], "t");
    EXPECT_EQ(c.ints[0], 3);  // the digit of the swallowed command
    EXPECT_EQ(end, text.find(";%SetFlag(4)"));
}

TEST(ParseCommand, OverlongPartsAreCutToTheirSlots) {
    const std::string longName(400, 'N');
    const std::string longText(300, 's');
    std::string text = "%" + longName + "(1,2,3,4,5,6,7,8,9,10,11,12,\"" + longText +
                       "\",\"b\",\"c\",\"d\",\"e\",\"f\");%Next(5);";
    size_t end = 0;
    bool ok = false;
    const CommandLine c = Parse(text, &ok, &end);
    ASSERT_TRUE(ok);
    EXPECT_EQ(std::strlen(c.name), sizeof(c.name) - 1);
    EXPECT_EQ(std::string(c.name), longName.substr(0, sizeof(c.name) - 1));
    EXPECT_EQ(c.ints[9], 10);  // the eleventh and twelfth integers are dropped
    EXPECT_EQ(std::string(c.strings[0]), longText.substr(0, sizeof(c.strings[0]) - 1));
    EXPECT_STREQ(c.strings[3], "d");  // the fifth and sixth strings are dropped
    EXPECT_EQ(end, text.find(";%Next"));
}

TEST(ParseCommand, IncompleteCommandsAreNotParsed) {
    const char* cases[] = {
        "",
        "no command here",
        "%SetFlag",           // no "("
        "%SetFlag(1",         // no ";"
        "%SetTitle(\"open",   // string never closed
        "%SetTitle(\"x\"",    // the skipped byte after the quote lies past the end
        "%SetTitle(\"x\";",   // the ";" was swallowed and nothing follows
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        bool ok = true;
        Parse(text, &ok);
        EXPECT_FALSE(ok);
    }
}

class InterpreterTest : public ScenarioTest {};

TEST_F(InterpreterTest, UnknownOrMisspelledCommandIsIgnoredAndCostsAFrame) {
    Load({"%Foo(1,2);%setflag(6);%SetFlag(5);"});
    Step();
    EXPECT_EQ(S().CommandCounter, 1);
    EXPECT_EQ(S().ScriptRun, 1);
    Step();
    EXPECT_EQ(S().Flags[6], 0);  // names compare case-sensitively
    EXPECT_EQ(S().Flags[5], 0);
    Step();
    EXPECT_EQ(S().Flags[5], 1);
    EXPECT_EQ(S().CommandCounter, 3);
}

TEST_F(InterpreterTest, SwallowedSemicolonHidesTheNextCommand) {
    Load({"%SetTitle(\"t\";%SetFlag(3);%SetFlag(4);"});
    Step();
    EXPECT_STREQ(S().SceneTitle, "t");
    Step();
    EXPECT_EQ(S().Flags[3], 0);
    EXPECT_EQ(S().Flags[4], 1);
}

TEST_F(InterpreterTest, RunningOffTheEndStopsTheScript) {
    for (const char* tail : {"", "%SetFlag(2", "%SetTitle(\"x"}) {
        SCOPED_TRACE(tail);
        Load({std::string("%SetFlag(1);") + tail});
        Step();
        ASSERT_EQ(S().Flags[1], 1);
        const int counter = S().CommandCounter;
        Step();
        EXPECT_EQ(S().ScriptRun, 0);
        EXPECT_EQ(S().ScriptPosition, S().ScenarioBuffer.size());
        EXPECT_EQ(S().CommandCounter, counter);
        EXPECT_EQ(S().Flags[2], 0);
        Step();  // fetching again at the end stays harmless
        EXPECT_EQ(S().ScriptPosition, S().ScenarioBuffer.size());
    }
}

TEST_F(InterpreterTest, NoPositionFetchesNothing) {
    Load({"%SetFlag(1);"});
    S().ScriptPosition = kNoPosition;
    Step();
    EXPECT_EQ(S().Flags[1], 0);
    EXPECT_EQ(S().ScriptRun, 0);
}

TEST_F(InterpreterTest, LoadScriptEntersTheBlock) {
    Load({"%LoadScript(2);%SetFlag(1);", "%SetFlag(2);", "%SetFlag(3);"});
    S().MessageNumber = 4;
    Step();
    EXPECT_EQ(S().CurrentBlock, 2);
    EXPECT_EQ(S().CommandCounter, 0);
    EXPECT_EQ(S().MessageNumber, 0);
    EXPECT_EQ(S().ScriptRun, 1);
    Step();
    EXPECT_EQ(S().Flags[3], 1);
    EXPECT_EQ(S().Flags[1], 0);
}

TEST_F(InterpreterTest, CallScriptRunsItsRangeThenReturns) {
    Load({"%SetFlag(40);%CallScript(5,2,3);%SetFlag(50);", "", "", "", "",
          "%SetFlag(1);%SetFlag(2);%SetFlag(3);%SetFlag(4);%SetFlag(5);%SetFlag(6);"});
    S().MessageNumber = 7;
    Step(2);
    EXPECT_EQ(S().CallReturn.InCalledScript, 1);
    EXPECT_EQ(S().CurrentBlock, 5);
    EXPECT_EQ(S().MessageNumber, 0);
    Step();
    EXPECT_EQ(S().Flags[3], 1);
    EXPECT_EQ(S().Flags[2], 0);
    Step();
    EXPECT_EQ(S().Flags[4], 1);
    EXPECT_EQ(S().CallReturn.InCalledScript, 1);
    // The third command runs with the caller's position and counters already restored.
    Step();
    EXPECT_EQ(S().Flags[5], 1);
    EXPECT_EQ(S().CallReturn.InCalledScript, 0);
    EXPECT_EQ(S().CurrentBlock, 0);
    EXPECT_EQ(S().CommandCounter, 2);
    EXPECT_EQ(S().MessageNumber, 7);
    Step();
    EXPECT_EQ(S().Flags[50], 1);
    EXPECT_EQ(S().Flags[6], 0);
}

TEST_F(InterpreterTest, FlowCommandsInsideACalledRangeEndTheCall) {
    for (const char* cmd : {"%SetSelect(\"a\",\"b\");", "%SetSelect+(1,2,0,\"a\",\"b\");", "%LoadScript(0);",
                            "%SetMode(2);"}) {
        SCOPED_TRACE(cmd);
        Load({"%CallScript(1,0,3);%SetFlag(50);", std::string("%SetFlag(1);") + cmd + "%SetFlag(2);"});
        g->GameMode = ModeMessage;
        Step(3);
        EXPECT_EQ(S().Flags[1], 1);
        EXPECT_EQ(S().CallReturn.InCalledScript, 0);
        EXPECT_EQ(S().CurrentBlock, 0);
        EXPECT_EQ(g->GameMode, ModeMessage);  // the command itself did not run
        EXPECT_EQ(S().ScriptRun, 1);
        Step();
        EXPECT_EQ(S().Flags[50], 1);
        EXPECT_EQ(S().Flags[2], 0);
        S().Flags[1] = S().Flags[50] = 0;
    }
}

TEST_F(InterpreterTest, ReleaseScriptTurnsTheCalledRangeIntoTheMainFlow) {
    Load({"%CallScript(1,0,2);%SetFlag(50);", "%ReleaseScript();%SetFlag(1);%SetFlag(2);"});
    Step(4);
    EXPECT_EQ(S().Flags[2], 1);
    EXPECT_EQ(S().Flags[50], 0);
    EXPECT_EQ(S().CurrentBlock, 1);
}

TEST_F(InterpreterTest, SeekScriptEntryFindsEveryBlockAndRefusesOthers) {
    Load({"%SetFlag(1);", "", "%SetFlag(3);"});
    size_t offset = 0;
    ASSERT_TRUE(ScriptEntryOffset(S().ScenarioBuffer, 0, offset));
    EXPECT_EQ(offset, 4u * 16u);  // entry 0 at offset 0 starts right after the terminator
    ASSERT_TRUE(SeekScriptEntry(*g, 2));  // the entry just before the terminator
    Step();
    EXPECT_EQ(S().Flags[3], 1);

    S().FaultSink = [](const std::string&) {};
    for (int block : {3, 4, -1, 1000000}) {
        SCOPED_TRACE(block);
        S().ScriptRun = 1;
        EXPECT_FALSE(SeekScriptEntry(*g, block));
        EXPECT_EQ(S().ScriptPosition, S().ScenarioBuffer.size());
        EXPECT_EQ(S().ScriptRun, 0);
    }
}

TEST(ScriptEntryOffset, DamagedIndexes) {
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    size_t offset = 0;
    // No terminator at all.
    EXPECT_FALSE(ScriptEntryOffset(bytes("blk0000000000000blk0000100000004"), 0, offset));
    // An offset beyond the end of the data.
    EXPECT_FALSE(ScriptEntryOffset(bytes("blk0000000000100--end---ffffffff%A();"), 0, offset));
    ASSERT_TRUE(ScriptEntryOffset(bytes("blk000000000000a--end---ffffffff0123456789abc"), 0, offset));
    EXPECT_EQ(offset, 32u + 10u);
    // Digits other than lowercase hexadecimal make the index damaged rather than read wrong:
    // an upper-case offset, and a terminator spelt with bytes that would convert to 15.
    EXPECT_FALSE(ScriptEntryOffset(bytes("blk000000000000A--end---ffffffff0123456789abcdefghijklmnopq"), 0, offset));
    EXPECT_FALSE(ScriptEntryOffset(bytes("blk0000000000000--end---????????%A();"), 0, offset));
    // A cut-off last entry is not read.
    EXPECT_FALSE(ScriptEntryOffset(bytes("blk00000000000"), 0, offset));
    EXPECT_FALSE(ScriptEntryOffset({}, 0, offset));
}

TEST_F(InterpreterTest, SkipsOverMarksAndCommands) {
    Load({"%GetFlag(0);#%SetFlag(1);#%SetFlag(2);#%SetFlag(3);"});
    Step();  // an empty list holds: the first section is taken
    EXPECT_EQ(S().ScriptPosition, Find("%SetFlag(1)"));

    Load({"%Mark();#%SetFlag(1);#%SetFlag(2);"});
    Step();
    SkipPastMarks(*g, '#', 2);
    Step();
    EXPECT_EQ(S().Flags[1], 0);
    EXPECT_EQ(S().Flags[2], 1);

    Load({"%A();%B();%SetFlag(3);%SetFlag(4);"});
    SkipCommands(*g, 3);
    EXPECT_EQ(S().ScriptPosition, Find("SetFlag(3)"));
    SkipCommands(*g, 0);
    SkipPastMarks(*g, '#', -1);
    EXPECT_EQ(S().ScriptPosition, Find("SetFlag(3)"));
    SkipCommands(*g, 9);
    EXPECT_EQ(S().ScriptPosition, S().ScenarioBuffer.size());
    SkipPastMarks(*g, '#', 1);
    EXPECT_EQ(S().ScriptPosition, S().ScenarioBuffer.size());

    SetScriptPosition(*g, 1u << 30);
    EXPECT_EQ(S().ScriptPosition, S().ScenarioBuffer.size());
}

// A save finds its place again by skipping CommandCounter commands from the block's start; after a
// branch that place must be in the branch taken, not in the sections jumped over.
TEST_F(InterpreterTest, ACounterAfterABranchLeadsBackIntoTheBranchTaken) {
    const struct {
        bool flagSet;
        int last;  // the flag the command fetched last sets: a restore runs that command again
    } cases[] = {{true, 11}, {false, 13}};
    for (const auto& c : cases) {
        Load({"%SetTitle(\"t\");%GetFlag(5);#%SetFlag(10);%SetFlag(11);#%SetFlag(12);%SetFlag(13);"});
        S().Flags[5] = c.flagSet;
        for (int i = 0; i < 4; ++i) Step();
        ASSERT_EQ(S().Flags[c.last], 1);
        const int counter = S().CommandCounter;
        S().Flags[c.last] = 0;
        ASSERT_TRUE(SeekScriptEntry(*g, S().CurrentBlock));
        SkipCommands(*g, counter - 1);
        Step();
        EXPECT_EQ(S().Flags[c.last], 1) << c.flagSet;
    }
}

TEST_F(InterpreterTest, SkipToEndSkipStopsOnItsNameAndCountsCommands) {
    Load({"%A(1);%EndSkipX();%B(\"x\");%EndSkip();%SetFlag(1);"});
    S().CommandCounter = 10;
    SkipToEndSkip(*g);
    EXPECT_EQ(S().ScriptPosition, Find("();%SetFlag(1)"));
    EXPECT_EQ(S().CommandCounter, 14);
    Step();  // "EndSkip" itself never runs; the next command does
    EXPECT_EQ(S().Flags[1], 1);

    Load({"%A();%B();"});
    SkipToEndSkip(*g);
    EXPECT_EQ(S().ScriptPosition, S().ScenarioBuffer.size());
}

TEST_F(InterpreterTest, RandomIsRepeatableAndScaled) {
    SeedRandom(*g, 1234);
    std::vector<int> first;
    for (int i = 0; i < 50; ++i) first.push_back(NextRandom(*g));
    SeedRandom(*g, 1234);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(NextRandom(*g), first[i]);

    std::set<int> seen;
    for (int i = 0; i < 5000; ++i) {
        const int r = NextRandom(*g);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        const int s = ScaledRandom(*g, 6);
        ASSERT_GE(s, 0);
        ASSERT_LE(s, 6);
        seen.insert(s);
    }
    for (int v = 0; v < 6; ++v) EXPECT_TRUE(seen.count(v)) << v;
    EXPECT_EQ(ScaledRandom(*g, 0), 0);
}

TEST_F(InterpreterTest, RandomGroupRunsOneGroupNowAndNeverTheSameTwiceInARow) {
    // Three groups of two commands; each run marks its group in counter 1 and counts runs in 2.
    Load({"%MovieScript_Randmize(3,2,0);"
          "%SetCount(1,1);%AddCount(2,1);"
          "%SetCount(1,2);%AddCount(2,1);"
          "%SetCount(1,3);%AddCount(2,1);"
          "%AddCount(3,1);%LoadScript(0);"});
    std::set<int> groups;
    int previous = 0;
    for (int round = 1; round <= 60; ++round) {
        Step();
        ASSERT_EQ(S().Counters[2], round) << "exactly one group ran in the frame";
        const int group = S().Counters[1];
        EXPECT_NE(group, previous);
        groups.insert(group);
        previous = group;
        Step();
        ASSERT_EQ(S().Counters[3], round) << "the block's end was skipped to";
        Step();
    }
    EXPECT_EQ(groups.size(), 3u);
}

TEST_F(InterpreterTest, RandomGroupWithDamagedSizesStaysInTheBuffer) {
    for (const char* cmd : {"%MovieScript_Randmize(0,2,0);", "%MovieScript_Randmize(3,0,0);",
                            "%MovieScript_Randmize(2,2,99);", "%MovieScript_Randmize(4000000000,4000000000,0);",
                            "%MovieScript_Randmize(1,1000000,0);"}) {
        SCOPED_TRACE(cmd);
        Load({std::string(cmd) + "%AddCount(1,1);%AddCount(1,1);%AddCount(1,1);%AddCount(1,1);"});
        S().Counters[1] = 0;
        Step(6);
        EXPECT_LE(S().ScriptPosition, S().ScenarioBuffer.size());
    }
    // Random blocks inside random blocks, nested far deeper than any script does.
    std::string nested;
    for (int i = 0; i < 2000; ++i) nested += "%MovieScript_Randmize(1,1,0);";
    Load({nested + "%SetFlag(1);"});
    Step();
    EXPECT_LE(S().ScriptPosition, S().ScenarioBuffer.size());
    // A group whose jump leads back to its own block runs on within the frame until its length
    // is spent: with a damaged length, that frame would never end.
    std::vector<std::string> faults;
    S().FaultSink = [&](const std::string& f) { faults.push_back(f); };
    Load({"%MovieScript_Randmize(1,20000000,0);%AddLCount(1,1);%LoadScript(0);"});
    S().LongCounters[1] = 0;
    Step();
    EXPECT_LT(S().LongCounters[1], 100000);
    EXPECT_EQ(faults.size(), 1u);
    EXPECT_LE(S().ScriptPosition, S().ScenarioBuffer.size());
}

TEST_F(InterpreterTest, SelectPlayLoopsSectionsThenLeavesAfterEndPlay) {
    g->render.BackgroundBuffer.assign(kFrameAlloc, 0);
    const std::string block =
        "%MovieScript_SelectPlay(3,3);"
        "#%AddCount(1,1);%MovieScript_EndLoop();"
        "#%AddCount(2,1);%MovieScript_EndLoop();"
        "#%AddCount(3,1);%MovieScript_EndLoop();"
        "%MovieScript_EndPlay();%SetFlag(9);";
    Load({block});
    Step();
    EXPECT_EQ(S().SelectLoop.active, 1);
    int chosen = -1;  // the section the last EndLoop picked
    for (int played = 1; played <= 3; ++played) {
        g->render.Layers[LayerBackground].flags = 0;
        Step();  // a section's one command
        int section = -1;
        for (int k = 0; k < 3; ++k)
            if (S().Counters[k + 1] != 0) section = k;
        ASSERT_NE(section, -1);
        if (chosen >= 0) {
            EXPECT_EQ(section, chosen);
        }
        std::memset(S().Counters, 0, sizeof(S().Counters));
        const int before = g->ui.JumpIndex;
        Step();  // its EndLoop
        EXPECT_EQ(g->render.Layers[LayerBackground].flags, 1);
        if (played < 3) {
            chosen = g->ui.JumpIndex;
            if (played > 1) {
                EXPECT_NE(chosen, before) << "a new choice never repeats the last one";
            }
        }
    }
    EXPECT_EQ(S().SelectLoop.active, 0);
    EXPECT_EQ(S().SelectLoop.limit, 0);
    Step();
    EXPECT_EQ(S().Flags[9], 1);
}

TEST_F(InterpreterTest, SelectPlayNeverEndsWithMovieAutoPlay) {
    g->settings.MovieAutoPlay = 1;
    Load({"%MovieScript_SelectPlay(1,2);#%AddCount(1,1);%MovieScript_EndLoop();"
          "#%AddCount(1,1);%MovieScript_EndLoop();%MovieScript_EndPlay();%SetFlag(9);"});
    Step(41);
    EXPECT_EQ(S().Flags[9], 0);
    EXPECT_EQ(S().Counters[1], 20);
    EXPECT_EQ(S().SelectLoop.active, 1);
}

TEST_F(InterpreterTest, LoopCommandsWithoutALoopOrSectionsStayHarmless) {
    Load({"%MovieScript_EndLoop();%SetFlag(1);%MovieScript_SelectPlay(2,0);#%MovieScript_EndLoop();"
          "%MovieScript_EndPlay();%SetFlag(2);"});
    Step(2);
    EXPECT_EQ(S().Flags[1], 1);  // EndLoop outside a loop does nothing
    Step(4);  // no sections: the one after the first "#" plays as often as the limit says
    EXPECT_EQ(S().SelectLoop.active, 0);
    EXPECT_EQ(S().Flags[2], 1);

    // A loop whose EndPlay is missing ends at the end of the buffer.
    Load({"%MovieScript_SelectPlay(1,1);#%MovieScript_EndLoop();%SetFlag(3);"});
    Step(3);
    EXPECT_EQ(S().SelectLoop.active, 0);
    EXPECT_EQ(S().ScriptPosition, S().ScenarioBuffer.size());
    EXPECT_EQ(S().Flags[3], 0);
}

}  // namespace
