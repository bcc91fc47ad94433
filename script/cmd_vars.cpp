// Game flags, counters, long counters and extras flags, and the branches that test them.
// Indices come straight from the script: outside a table a write is dropped and a read gives 0.
// A zero divisor gives 0.
#include <climits>
#include <cstdint>

#include "script/commands.h"
#include "script/interpreter.h"
#include "shell/game.h"

namespace {

// Commands that change or test the script's byte and long tables. At turns an index into a pointer
// or null, and Get and Put build on it, so the handlers need no range checks of their own. Byte
// counters either stop at 0 and 255 or keep the low 8 bits, depending on the command; long
// counters wrap at 32 bits. The test commands change no table: they end in Branch, which moves
// ScriptPosition to one of two sections.
template <typename T, size_t N>
T* At(T (&table)[N], int32_t i) {
    return i >= 0 && static_cast<size_t>(i) < N ? &table[i] : nullptr;
}

template <typename T, size_t N>
T Get(T (&table)[N], int32_t i) {
    T* p = At(table, i);
    return p ? *p : T{};
}

// T is deduced from both the table and the value, so the two types must agree; callers therefore
// cast to uint8_t for a byte table.
template <typename T, size_t N>
void Put(T (&table)[N], int32_t i, T v) {
    if (T* p = At(table, i)) *p = v;
}

// Arguments are unsigned decimal; a slot that wrapped past 2^31 still means a large value.
uint32_t Arg(const CommandLine& c, int i) { return static_cast<uint32_t>(c.ints[i]); }

// Keeps the low 32 bits by way of unsigned types, where wrapping is defined: 2147483647 + 1 comes
// back as -2147483648.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// op 0 add, 1 subtract, 2 multiply, anything else truncated division.
int64_t Operate(int64_t a, int64_t b, int32_t op) {
    switch (op) {
        case 0: return a + b;
        case 1: return a - b;
        case 2: return a * b;
        default: return b == 0 ? 0 : a / b;
    }
}

// 32-bit wrapping form for the long counters.
int32_t OperateLong(int32_t a, int32_t b, int32_t op) {
    switch (op) {
        case 0: return Wrap(int64_t(a) + b);
        case 1: return Wrap(int64_t(a) - b);
        case 2: return Wrap(int64_t(a) * b);
        default:
            if (b == 0) return 0;
            // The one quotient that does not fit in 32 bits; dividing would overflow, so the
            // wrapped value is returned directly.
            if (a == INT32_MIN && b == -1) return INT32_MIN;
            return a / b;
    }
}

uint8_t Clamp255(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Base from slot 1 plus a draw scaled by slot 2: 10 and 5 give at least 10 and at most 15.
int32_t RandomIn(Game& g, const CommandLine& c) {
    return Wrap(int64_t(Arg(c, 1)) + ScaledRandom(g, c.ints[2]));
}

// Counts the nonzero entries from first to last, both included. The limits are pulled into the
// table, and a first above last gives 0.
int32_t CountOmake(Game& g, int32_t first, int32_t last) {
    constexpr int32_t kMax = sizeof(g.script.OmakeFlags) - 1;
    if (first < 0) first = 0;
    if (last > kMax) last = kMax;
    int32_t n = 0;
    for (int32_t i = first; i <= last; ++i) n += g.script.OmakeFlags[i] != 0;
    return n;
}

// The list ends at its first 0, so entry 0 cannot be tested and an empty list counts as all set.
// An index outside the table reads as 0 and makes the answer false.
template <size_t N>
bool AllListedSet(uint8_t (&table)[N], const CommandLine& c) {
    for (int32_t index : c.ints) {
        if (index == 0) break;
        if (Get(table, index) != 1) return false;
    }
    return true;
}

// The first section starts behind the next '#', the second behind the '#' after that.
void Branch(Game& g, bool firstSection) { SkipPastMarks(g, '#', firstSection ? 1 : 2); }

}  // namespace

void Cmd_SetFlag(Game& g, const CommandLine& c) { Put(g.script.Flags, c.ints[0], uint8_t(1)); }
void Cmd_EraseFlag(Game& g, const CommandLine& c) { Put(g.script.Flags, c.ints[0], uint8_t(0)); }
void Cmd_SetOmake(Game& g, const CommandLine& c) { Put(g.script.OmakeFlags, c.ints[0], uint8_t(1)); }
void Cmd_EraseOmake(Game& g, const CommandLine& c) { Put(g.script.OmakeFlags, c.ints[0], uint8_t(0)); }

void Cmd_SetCount(Game& g, const CommandLine& c) {
    Put(g.script.Counters, c.ints[0], static_cast<uint8_t>(Arg(c, 1)));
}

// Saturates: 200 plus 100 stores 255, where a plain byte would wrap to 44.
void Cmd_AddCount(Game& g, const CommandLine& c) {
    auto& t = g.script.Counters;
    Put(t, c.ints[0], Clamp255(int64_t(Get(t, c.ints[0])) + Arg(c, 1)));
}

void Cmd_SumCount(Game& g, const CommandLine& c) {
    auto& t = g.script.Counters;
    Put(t, c.ints[0], Clamp255(int64_t(Get(t, c.ints[0])) - Arg(c, 1)));
}

void Cmd_RandCount(Game& g, const CommandLine& c) {
    Put(g.script.Counters, c.ints[0], static_cast<uint8_t>(RandomIn(g, c)));
}

// Slot 0 names the target, slots 1 and 2 the operand counters and slot 3 the operation; 5 minus 9
// stores 0.
void Cmd_SubCount(Game& g, const CommandLine& c) {
    auto& t = g.script.Counters;
    Put(t, c.ints[0], Clamp255(Operate(Get(t, c.ints[1]), Get(t, c.ints[2]), c.ints[3])));
}

void Cmd_SetLCount(Game& g, const CommandLine& c) { Put(g.script.LongCounters, c.ints[0], c.ints[1]); }

void Cmd_AddLCount(Game& g, const CommandLine& c) {
    auto& t = g.script.LongCounters;
    Put(t, c.ints[0], Wrap(int64_t(Get(t, c.ints[0])) + c.ints[1]));
}

void Cmd_SumLCount(Game& g, const CommandLine& c) {
    auto& t = g.script.LongCounters;
    Put(t, c.ints[0], Wrap(int64_t(Get(t, c.ints[0])) - c.ints[1]));
}

void Cmd_RandLCount(Game& g, const CommandLine& c) {
    Put(g.script.LongCounters, c.ints[0], RandomIn(g, c) & 0xff);
}

void Cmd_SubLCount(Game& g, const CommandLine& c) {
    auto& t = g.script.LongCounters;
    Put(t, c.ints[0], OperateLong(Get(t, c.ints[1]), Get(t, c.ints[2]), c.ints[3]));
}

void Cmd_SubCountPlus(Game& g, const CommandLine& c) {
    auto& t = g.script.LongCounters;
    Put(t, c.ints[0], OperateLong(Get(t, c.ints[1]), Get(g.script.Counters, c.ints[2]), c.ints[3]));
}

void Cmd_GetAverage(Game& g, const CommandLine& c) {
    auto& t = g.script.Counters;
    const int32_t part = Get(t, c.ints[1]);
    const int32_t whole = Get(t, c.ints[2]);
    // Whole percent, cut down: 1 of 3 gives 33, and 1 of 200 gives 0, which is raised to 1 below.
    int32_t q = whole == 0 ? 0 : part * 100 / whole;
    // A small share still counts as some progress.
    if (part != 0 && q == 0 && whole != 0) q = 1;
    Put(t, c.ints[0], static_cast<uint8_t>(q));
}

void Cmd_GetLAverage(Game& g, const CommandLine& c) {
    auto& t = g.script.LongCounters;
    // Held in 64 bits because part * 100 leaves the 32-bit range once part reaches 21474837.
    const int64_t part = Get(t, c.ints[1]);
    const int64_t whole = Get(t, c.ints[2]);
    int64_t q = whole == 0 ? 0 : part * 100 / whole;
    if (part > 0 && q == 0 && whole != 0) q = 1;
    Put(t, c.ints[0], Wrap(q));
}

void Cmd_GetOmakePlus(Game& g, const CommandLine& c) {
    Put(g.script.Counters, c.ints[0], static_cast<uint8_t>(CountOmake(g, c.ints[1], c.ints[2])));
}

void Cmd_GetLOmakePlus(Game& g, const CommandLine& c) {
    Put(g.script.LongCounters, c.ints[0], CountOmake(g, c.ints[1], c.ints[2]));
}

void Cmd_GetFlag(Game& g, const CommandLine& c) { Branch(g, AllListedSet(g.script.Flags, c)); }
void Cmd_GetOmake(Game& g, const CommandLine& c) { Branch(g, AllListedSet(g.script.OmakeFlags, c)); }

void Cmd_GetCount(Game& g, const CommandLine& c) {
    // Compared unsigned: an argument of 3000000000 sits in its slot as a negative number, which a
    // signed test would find below every counter.
    Branch(g, uint32_t{Get(g.script.Counters, c.ints[0])} >= Arg(c, 1));
}

void Cmd_CheckCount(Game& g, const CommandLine& c) {
    Branch(g, uint32_t{Get(g.script.Counters, c.ints[0])} == Arg(c, 1));
}

void Cmd_ComCount(Game& g, const CommandLine& c) {
    auto& t = g.script.Counters;
    Branch(g, Get(t, c.ints[0]) >= Get(t, c.ints[1]));
}
