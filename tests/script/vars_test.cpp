/*
 * Runs short script texts through the interpreter and checks what they leave in the flag and
 * counter tables of S(). The table-driven tests clear the arrays they use before each row, because
 * one state serves the whole test and values would otherwise leak from row to row. Run plays a
 * script until it ends or stops itself, while the branch test steps by hand to see which section
 * was chosen.
 */
#include <cstring>
#include <set>
#include <string>

#include "scenario_fixture.h"

namespace {

class VarsTest : public ScenarioTest {
protected:
    // Runs every command of `script` once.
    void Run(const std::string& script) {
        Load({script});
        while (S().ScriptPosition < S().ScenarioBuffer.size() && S().ScriptRun) Step();
    }
};

struct CounterCase {
    const char* script;
    int index;
    int expected;
};

TEST_F(VarsTest, CountersSaturateAndWrapAsTheirTablesSay) {
    // SetCount keeps the low eight bits (300 - 256 = 44), while AddCount stops at 255 and
    // SumCount, which subtracts, stops at 0. The last argument of SubCount chooses add (0),
    // subtract (1), multiply (2) or divide (3, and 99 as well). GetAverage gives a percentage that
    // wraps at 256, yet a small share such as 1 of 200 gives 1, not 0. GetOmake+ counts set flags
    // between two bounds, both included; a reversed range gives 0.
    const CounterCase cases[] = {
        {"%SetCount(1,300);", 1, 44},
        {"%SetCount(1,250);%AddCount(1,10);", 1, 255},
        {"%SetCount(1,250);%AddCount(1,4294967295);", 1, 255},
        {"%SetCount(1,5);%SumCount(1,10);", 1, 0},
        {"%SetCount(1,9);%SumCount(1,4);", 1, 5},
        {"%SetCount(1,3);%SetCount(2,5);%SubCount(3,1,2,1);", 3, 0},
        {"%SetCount(1,20);%SetCount(2,20);%SubCount(3,1,2,2);", 3, 255},
        {"%SetCount(1,200);%SetCount(2,100);%SubCount(3,1,2,0);", 3, 255},
        {"%SetCount(1,7);%SetCount(2,2);%SubCount(3,1,2,3);", 3, 3},
        {"%SetCount(1,7);%SetCount(2,2);%SubCount(3,1,2,99);", 3, 3},
        {"%SetCount(3,9);%SetCount(1,7);%SubCount(3,1,2,3);", 3, 0},  // zero divisor
        {"%SetCount(1,1);%SetCount(2,200);%GetAverage(3,1,2);", 3, 1},
        {"%SetCount(2,200);%GetAverage(3,1,2);", 3, 0},
        {"%SetCount(1,50);%SetCount(2,200);%GetAverage(3,1,2);", 3, 25},
        {"%SetCount(1,255);%SetCount(2,10);%GetAverage(3,1,2);", 3, 2550 % 256},
        {"%SetCount(3,9);%SetCount(1,5);%GetAverage(3,1,2);", 3, 0},  // zero whole
        {"%SetOmake(3);%SetOmake(5);%SetOmake(511);%GetOmake+(1,0,511);", 1, 3},
        {"%SetOmake(3);%SetOmake(5);%GetOmake+(1,4,5);", 1, 1},
        {"%SetOmake(3);%GetOmake+(1,5,3);", 1, 0},
        {"%SetOmake(3);%GetOmake+(1,0,600);", 1, 1},
    };
    // The rows with a zero divisor or whole first put 9 in the target, so the expected 0 has to be
    // written, not just left there.
    for (const CounterCase& c : cases) {
        SCOPED_TRACE(c.script);
        std::memset(S().Counters, 0, sizeof(S().Counters));
        std::memset(S().OmakeFlags, 0, sizeof(S().OmakeFlags));
        Run(c.script);
        EXPECT_EQ(S().Counters[c.index], c.expected);
    }
}

TEST_F(VarsTest, LongCountersWrapAndTakeCounterOperands) {
    // Long counters are signed 32-bit and wrap: 100000 * 100000 leaves 1410065408, and 30000000 *
    // 100 leaves 3000000000 - 4294967296 = -1294967296. Division drops the fraction toward zero
    // (-7 / 2 is -3), and INT32_MIN / -1, which overflows in C++, has to give INT32_MIN. SubCount+
    // takes its second operand from the byte counters.
    const CounterCase cases[] = {
        {"%SetLCount(1,123456789);", 1, 123456789},
        {"%SumLCount(1,5);", 1, -5},
        {"%SetLCount(1,2147483647);%AddLCount(1,1);", 1, INT32_MIN},
        {"%SetLCount(1,100000);%SetLCount(2,100000);%SubLCount(3,1,2,2);", 3, int32_t(uint32_t(100000u * 100000u))},
        {"%SumLCount(1,7);%SetLCount(2,2);%SubLCount(3,1,2,3);", 3, -3},
        {"%SetLCount(3,4);%SetLCount(1,7);%SubLCount(3,1,2,3);", 3, 0},  // zero divisor
        {"%SetLCount(1,2147483648);%SumLCount(2,1);%SubLCount(3,1,2,3);", 3, INT32_MIN},
        {"%SetLCount(1,10);%SetCount(5,4);%SubCount+(3,1,5,1);", 3, 6},
        {"%SetLCount(1,10);%SetCount(5,4);%SubCount+(3,1,5,2);", 3, 40},
        {"%SetLCount(1,1);%SetLCount(2,1000);%GetLAverage(3,1,2);", 3, 1},
        {"%SetLCount(1,30);%SetLCount(2,60);%GetLAverage(3,1,2);", 3, 50},
        {"%SumLCount(1,30);%SetLCount(2,60);%GetLAverage(3,1,2);", 3, -50},
        {"%SetLCount(1,30000000);%SetLCount(2,1);%GetLAverage(3,1,2);", 3, -1294967296},
        {"%SetLCount(3,8);%SetLCount(1,30);%GetLAverage(3,1,2);", 3, 0},  // zero whole
        {"%SetOmake(1);%SetOmake(2);%GetLOmake+(4,0,511);", 4, 2},
    };
    for (const CounterCase& c : cases) {
        SCOPED_TRACE(c.script);
        std::memset(S().LongCounters, 0, sizeof(S().LongCounters));
        std::memset(S().Counters, 0, sizeof(S().Counters));
        std::memset(S().OmakeFlags, 0, sizeof(S().OmakeFlags));
        Run(c.script);
        EXPECT_EQ(S().LongCounters[c.index], c.expected);
    }
}

// Values 1 to 6 must all turn up, which 3000 draws make practically certain; 7, base plus range,
// is accepted but not demanded.
TEST_F(VarsTest, RandomCountsStayWithinBaseAndRange) {
    std::set<int> seen;
    for (int i = 0; i < 3000; ++i) {
        Run("%RandCount(1,1,6);%RandLCount(2,250,20);");
        const int v = S().Counters[1];
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 7);
        seen.insert(v);
        // Only the low eight bits of base + random remain: 250..270 becomes 250..255, 0..14.
        const int l = S().LongCounters[2];
        ASSERT_TRUE((l >= 250 && l <= 255) || (l >= 0 && l <= 14)) << l;
    }
    for (int v = 1; v <= 6; ++v) EXPECT_TRUE(seen.count(v)) << v;
}

TEST_F(VarsTest, IndicesOutsideTheTablesChangeNothing) {
    Run("%SetFlag(100);%SetFlag(4000000000);%SetOmake(512);%SetCount(100,5);%AddCount(1000,5);"
        "%SumCount(100,1);%RandCount(100,1,1);%SubCount(100,1,2,0);%SetLCount(10,5);%AddLCount(10,1);"
        "%SumLCount(10,1);%RandLCount(10,1,1);%SubLCount(10,1,2,0);%SubCount+(10,1,2,0);"
        "%GetAverage(100,1,2);%GetLAverage(10,1,2);%GetOmake+(100,0,511);%GetLOmake+(10,0,511);");
    // A default-built state is the reference, so no command with a valid target may run before
    // these comparisons.
    const ScriptState fresh;
    EXPECT_EQ(std::memcmp(S().Flags, fresh.Flags, sizeof(fresh.Flags)), 0);
    EXPECT_EQ(std::memcmp(S().Counters, fresh.Counters, sizeof(fresh.Counters)), 0);
    EXPECT_EQ(std::memcmp(S().LongCounters, fresh.LongCounters, sizeof(fresh.LongCounters)), 0);
    EXPECT_EQ(std::memcmp(S().OmakeFlags, fresh.OmakeFlags, sizeof(fresh.OmakeFlags)), 0);

    // Reads outside a table give 0.
    Run("%SetCount(1,9);%SubCount(2,1,500,0);%SetLCount(1,4);%SubLCount(2,1,99,0);");
    EXPECT_EQ(S().Counters[2], 9);
    EXPECT_EQ(S().LongCounters[2], 4);
}

struct BranchCase {
    const char* setup;
    const char* branch;
    int section;  // 1 or 2
};

TEST_F(VarsTest, BranchesTakeTheFirstSectionOnlyWhenTheConditionHolds) {
    // GetFlag and GetOmake need all listed flags set. GetCount holds from the given value upward
    // (8 passes for 7), CheckCount only on equality. A counter outside the table reads as 0, so
    // GetCount(999,0) holds.
    const BranchCase cases[] = {
        {"%SetFlag(3);%SetFlag(5);", "%GetFlag(3,5,0,7);", 1},
        {"%SetFlag(3);", "%GetFlag(3,5,0);", 2},
        {"%SetFlag(5);", "%GetFlag(3,5);", 2},
        {"", "%GetFlag(0,3);", 1},  // the list ends at its first 0
        {"", "%GetFlag();", 1},
        {"", "%GetFlag(250);", 2},  // outside the table: not set
        {"%SetOmake(300);%SetOmake(2);", "%GetOmake(300,2);", 1},
        {"%SetOmake(300);", "%GetOmake(300,2);", 2},
        {"%SetCount(4,7);", "%GetCount(4,7);", 1},
        {"%SetCount(4,6);", "%GetCount(4,7);", 2},
        {"%SetCount(4,8);", "%GetCount(4,7);", 1},
        {"%SetCount(4,7);", "%CheckCount(4,7);", 1},
        {"%SetCount(4,8);", "%CheckCount(4,7);", 2},
        {"%SetCount(4,3);%SetCount(5,3);", "%ComCount(4,5);", 1},
        {"%SetCount(4,2);%SetCount(5,3);", "%ComCount(4,5);", 2},
        {"", "%GetCount(999,0);", 1},
    };
    for (const BranchCase& c : cases) {
        SCOPED_TRACE(std::string(c.setup) + c.branch);
        std::memset(S().Flags, 0, sizeof(S().Flags));
        std::memset(S().Counters, 0, sizeof(S().Counters));
        std::memset(S().OmakeFlags, 0, sizeof(S().OmakeFlags));
        // The two sections store different numbers in counter 90, so a 0 there means that neither
        // ran. Stepping by hand stops after one command of the section, before anything later
        // could overwrite the number.
        Load({std::string(c.setup) + c.branch + "#%SetCount(90,1);#%SetCount(90,2);"});
        while (S().ScriptPosition + 1 < Find(c.branch)) Step();
        Step();  // the branch
        Step();  // the first command of the section it chose
        EXPECT_EQ(S().Counters[90], c.section);
    }
}

}  // namespace
