// Fetch, parse and dispatch of scenario commands, and the position primitives.
#include "script/interpreter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "archive/format/index.h"
#include "script/commands.h"
#include "shell/game.h"

namespace {

// Runs the scenario one command at a time over a raw byte buffer. ExecuteCommand parses from
// ScriptPosition, stores the new position, raises CommandCounter, settles a called range that
// ends, and then dispatches by name. Handlers steer the script through the skip and seek
// functions, which change ScriptPosition; some also count the commands they pass. A search that
// finds nothing gives the buffer's size, and a position there means nothing is left: the next
// fetch fails and clears ScriptRun.
size_t FindByte(const std::vector<uint8_t>& b, size_t from, uint8_t byte) {
    if (from >= b.size()) return b.size();
    const void* hit = std::memchr(b.data() + from, byte, b.size() - from);
    return hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - b.data()) : b.size();
}

// Past the next n occurrences of `byte` from `pos`; the end of the buffer when they run out.
size_t SkipPast(const std::vector<uint8_t>& b, size_t pos, uint8_t byte, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        size_t hit = FindByte(b, pos, byte);
        if (hit >= b.size()) return b.size();
        pos = hit + 1;
    }
    return pos;
}

// Names must match exactly, case included. ExecuteCommand ignores the result, so an unknown
// command is passed over without a report.
bool Dispatch(Game& g, const CommandLine& c) {
    for (int i = 0; i < kKeywordCount; ++i) {
        if (std::strcmp(c.name, kKeywords[i].name) == 0) {
            kKeywords[i].handler(g, c);
            return true;
        }
    }
    return false;
}

// A savedPosition of kNoPosition leaves the position where it is; block, counter and message
// number are restored in either case.
void ReturnFromCall(ScriptState& s) {
    CallReturnRecord& r = s.CallReturn;
    if (r.savedPosition != kNoPosition) s.ScriptPosition = r.savedPosition;
    s.CurrentBlock = r.savedBlock;
    s.CommandCounter = r.savedCounter;
    s.MessageNumber = r.savedMessageNumber;
    r.InCalledScript = 0;
    r.savedPosition = kNoPosition;
}

// When one of these comes before the last command of a called range, ExecuteCommand restores the
// caller and returns without running it.
bool EndsCallEarly(const char* name) {
    return std::strcmp(name, "LoadScript") == 0 || std::strcmp(name, "SetSelect") == 0 ||
           std::strcmp(name, "SetSelect+") == 0 || std::strcmp(name, "SetMode") == 0;
}

}  // namespace

// On success pos rests on the closing ';'; on failure it is left as it was. Numbers and strings
// fill separate arrays, so ("x",5) gives strings[0] = "x" and ints[0] = 5. There are no negative
// numbers: a '-' is passed over like any other unknown byte.
bool ParseCommand(const std::vector<uint8_t>& b, size_t& pos, CommandLine& out) {
    out = CommandLine{};
    const size_t size = b.size();
    size_t i = FindByte(b, pos, '%');
    if (i >= size) return false;
    ++i;

    size_t nameLen = 0;
    while (i < size && b[i] != '(') {
        if (nameLen < sizeof(out.name) - 1) out.name[nameLen++] = static_cast<char>(b[i]);
        ++i;
    }
    if (i >= size) return false;

    int slot = 0;
    int str = 0;
    constexpr int kInts = sizeof(out.ints) / sizeof(out.ints[0]);
    constexpr int kStrings = sizeof(out.strings) / sizeof(out.strings[0]);
    while (i < size && b[i] != ';') {
        const uint8_t ch = b[i];
        if (ch >= '0' && ch <= '9') {
            // Unsigned arithmetic lets a long number wrap instead of overflowing: 4294967295 is
            // stored as -1.
            if (slot < kInts)
                out.ints[slot] = static_cast<int32_t>(static_cast<uint32_t>(out.ints[slot]) * 10u + (ch - '0'));
            ++i;
        } else if (ch == ',') {
            if (slot < kInts) ++slot;
            ++i;
        } else if (ch == '"') {
            const size_t close = FindByte(b, i + 1, '"');
            if (close >= size) return false;
            if (str < kStrings) {
                size_t len = close - (i + 1);
                if (len > sizeof(out.strings[0]) - 1) len = sizeof(out.strings[0]) - 1;
                std::memcpy(out.strings[str], b.data() + i + 1, len);
                ++str;
            }
            // The byte after the closing quote is passed over unseen: a "," there does not
            // move to the next slot, and a ";" there does not end the command.
            i = close + 2;
        } else {
            ++i;
        }
    }
    if (i >= size) return false;
    pos = i;
    return true;
}

// Unlike SeekScriptEntry, this changes no game state and reports no fault; offset is written only
// on success.
bool ScriptEntryOffset(const std::vector<uint8_t>& b, int block, size_t& offset) {
    const odn::LocateResult r = odn::LocateRelativeEntry(odn::MemorySource(b), block);
    if (!r.ok()) return false;
    offset = static_cast<size_t>(r.where.offset);
    return true;
}

void ReportScriptFault(Game& g, const std::string& what) {
    const ScriptState& s = g.script;
    const std::string line = "scenario block " + std::to_string(s.CurrentBlock) + ", command " +
                             std::to_string(s.CommandCounter) + ": " + what;
    if (s.FaultSink) s.FaultSink(line);
    else std::fprintf(stderr, "advplayer: %s\n", line.c_str());
}

void ExecuteCommand(Game& g) {
    ScriptState& s = g.script;
    CommandLine c;
    size_t pos = s.ScriptPosition;
    if (!ParseCommand(s.ScenarioBuffer, pos, c)) {
        // Told once: later fetches at the end find the same nothing.
        if (!s.StoppedByFault) {
            const bool noCommand = s.ScriptPosition >= s.ScenarioBuffer.size() ||
                                   FindByte(s.ScenarioBuffer, s.ScriptPosition, '%') >= s.ScenarioBuffer.size();
            ReportScriptFault(g, noCommand ? "the script runs off the end of the scenario; it stops here"
                                           : "a command is cut off (no \"(\", \";\" or closing quote before the "
                                             "end of the scenario); the script stops here");
            s.StoppedByFault = true;
        }
        s.ScriptPosition = s.ScenarioBuffer.size();
        s.ScriptRun = 0;
        return;
    }
    // Stored before the handler runs, because branch and skip commands move on from here; storing
    // it later would undo their jump.
    s.ScriptPosition = pos;
    ++s.CommandCounter;

    // With a count of 3 and a counter started at 0, commands 1 and 2 run inside the called range;
    // at the third the caller is restored first, and then that command runs.
    if (s.CallReturn.InCalledScript) {
        if (s.CommandCounter < s.CallReturn.count) {
            if (EndsCallEarly(c.name)) {
                ReturnFromCall(s);
                return;
            }
        } else {
            // The last command of the range runs with the caller's position already back.
            ReturnFromCall(s);
        }
    }
    Dispatch(g, c);
}

// CurrentBlock and CommandCounter are left to the caller. Clearing StoppedByFault lets a later
// stop be reported again.
bool SeekScriptEntry(Game& g, int block) {
    ScriptState& s = g.script;
    const odn::LocateResult r = odn::LocateRelativeEntry(odn::MemorySource(s.ScenarioBuffer), block);
    if (!r.ok()) {
        ReportScriptFault(g, "block " + std::to_string(block) + " cannot be found (" + odn::IndexFaultText(r.fault) +
                                 "); the script stops here");
        s.StoppedByFault = true;
        s.ScriptPosition = s.ScenarioBuffer.size();
        s.ScriptRun = 0;
        return false;
    }
    s.ScriptPosition = static_cast<size_t>(r.where.offset);
    s.StoppedByFault = false;
    return true;
}

// Ends just behind the nth '%', inside that command, so the next fetch finds the one after it.
// CommandCounter stays unchanged.
void SkipCommands(Game& g, int n) {
    ScriptState& s = g.script;
    if (n > 0) s.ScriptPosition = SkipPast(s.ScenarioBuffer, s.ScriptPosition, '%', n);
}

// From the ';' before #%A();%B();#%C(); an n of 2 stops behind the second '#' and adds 2 to the
// counter, while an n of 1 adds nothing.
void SkipPastMarks(Game& g, uint8_t mark, int n) {
    ScriptState& s = g.script;
    if (n <= 0) return;
    const size_t from = s.ScriptPosition;
    s.ScriptPosition = SkipPast(s.ScenarioBuffer, from, mark, n);
    // A save restores its place by skipping CommandCounter commands from the block's start, so the
    // commands of the sections jumped over count as passed; otherwise a game saved after a branch
    // would come back in the branch not taken.
    if (from < s.ScriptPosition)
        s.CommandCounter += int32_t(std::count(s.ScenarioBuffer.begin() + std::ptrdiff_t(from),
                                               s.ScenarioBuffer.begin() + std::ptrdiff_t(s.ScriptPosition), uint8_t('%')));
}

void SetScriptPosition(Game& g, size_t position) {
    const size_t size = g.script.ScenarioBuffer.size();
    g.script.ScriptPosition = position > size ? size : position;
}

// On a match the position is left at the '(' of the named command, so that command is passed and
// not run. With count set it is counted like those before it. Without a match the position goes to
// the end.
bool SkipToCommandNamed(Game& g, const char* name, bool count) {
    ScriptState& s = g.script;
    const std::vector<uint8_t>& b = s.ScenarioBuffer;
    const size_t len = std::strlen(name);
    size_t pos = s.ScriptPosition;
    for (;;) {
        const size_t i = FindByte(b, pos, '%');
        if (i >= b.size()) break;
        const size_t nameStart = i + 1;
        const size_t open = FindByte(b, nameStart, '(');
        if (open >= b.size()) break;
        if (count) ++s.CommandCounter;
        pos = open;
        if (open - nameStart == len && std::memcmp(b.data() + nameStart, name, len) == 0) {
            s.ScriptPosition = open;
            return true;
        }
    }
    s.ScriptPosition = b.size();
    return false;
}

void SkipToEndSkip(Game& g) { SkipToCommandNamed(g, "EndSkip", true); }

// A linear congruential step: state 1 becomes 2745024, whose bits 16 to 30 give 41. Results run
// from 0 to 32767.
int NextRandom(Game& g) {
    uint32_t& st = g.script.RandomState;
    st = st * 214013u + 2531011u;
    return static_cast<int>((st >> 16) & 0x7fff);
}

void SeedRandom(Game& g, uint32_t seed) { g.script.RandomState = seed; }

// The product is cut toward zero: a draw of 16384 with n = 10 gives a little over 5, so 5.
int ScaledRandom(Game& g, int n) {
    return static_cast<int>(NextRandom(g) * static_cast<double>(n) * (1.0 / 32767.0));
}
