// A scenario whose blocks cannot be found or read: one line about it, and the script stops.
#include <gtest/gtest.h>

#include "scenario_fixture.h"

namespace {

class DamagedScenarioTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        g->script.FaultSink = [this](const std::string& line) { told.push_back(line); };
    }
    std::vector<std::string> told;
};

TEST_F(DamagedScenarioTest, FaultsAreToldOnceAndTheScriptStaysStopped) {
    struct Case {
        const char* what;
        std::vector<std::string> blocks;
        int steps;  // until the fault
        const char* line;
    };
    const Case cases[] = {
        {"a jump to a block that is not there", {"%SetFlag(2);%LoadScript(7);%SetFlag(1);"}, 2,
         "scenario block 0, command 2: block 7 cannot be found (no such entry)"},
        {"a call into a block that is not there", {"%CallScript(9,0,2);%SetFlag(1);"}, 1,
         "block 9 cannot be found"},
        {"the last block runs off the end", {"%SetFlag(2);"}, 2, "command 1: the script runs off the end"},
        {"a command cut off", {"%SetFlag(2);%SetFlag(1"}, 2, "a command is cut off"},
        {"a string left open", {"%SetFlag(2);%SetTitle(\"open);"}, 2, "a command is cut off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        told.clear();
        S().Flags[1] = 0;
        Load(c.blocks);
        Step(c.steps);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(c.line), std::string::npos) << told[0];
        EXPECT_EQ(S().ScriptRun, 0);
        // Whatever lets the script run again (a click, a game reset), it runs nothing more.
        for (int i = 0; i < 3; ++i) {
            S().ScriptRun = 1;
            Step();
        }
        EXPECT_EQ(S().Flags[1], 0) << "a command after the fault ran";
        EXPECT_EQ(told.size(), 1u) << told.back();
    }
}

TEST_F(DamagedScenarioTest, AGoodJumpAfterAFaultIsToldAgainWhenItFails) {
    Load({"%LoadScript(5);", "%SetFlag(1);"});
    Step();
    ASSERT_EQ(told.size(), 1u);
    // Loading a save or returning to the title seeks a block anew.
    ASSERT_TRUE(SeekScriptEntry(*g, 1));
    S().ScriptRun = 1;
    Step(2);
    EXPECT_EQ(S().Flags[1], 1);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[1].find("runs off the end"), std::string::npos) << told[1];
}

}  // namespace
