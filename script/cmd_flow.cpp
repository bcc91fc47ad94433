// Jumps, calls and the random sections of movie scripts.
#include <mutex>

#include "movie/movie.h"
#include "render/render_state.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "shell/game.h"

namespace {

// Past the next n "%" even when n does not fit an int (length x groups of a damaged script).
void SkipCommandsLong(Game& g, int64_t n) {
    while (n > 0) {
        const int step = n > 0x40000000 ? 0x40000000 : static_cast<int>(n);
        SkipCommands(g, step);
        n -= step;
        if (g.script.ScriptPosition >= g.script.ScenarioBuffer.size()) return;
    }
}

bool AtEnd(const ScriptState& s) { return s.ScriptPosition >= s.ScenarioBuffer.size(); }

// A group of a random block may itself hold such a block; deeper nesting than this is a damaged
// script and would only exhaust the stack.
constexpr int kMaxGroupNesting = 8;
// Commands one random block may run in its frame, groups inside it included. A real group is a
// handful of commands; a jump inside a group of a damaged length loops for ever within the frame.
constexpr int64_t kMaxGroupCommands = 1 << 16;

void ChooseSection(Game& g) {
    ScriptState& s = g.script;
    SelectLoopRecord& loop = s.SelectLoop;
    s.ScriptPosition = loop.startPosition;
    int section = 0;
    if (loop.sections != 0) {
        const auto scaled = static_cast<int16_t>(ScaledRandom(g, loop.sections));
        section = scaled % loop.sections;
        if (section == g.ui.JumpIndex) section = (section + 1) % loop.sections;
    }
    g.ui.JumpIndex = section;
    SkipPastMarks(g, '#', section + 1);
    g.render.Layers[LayerBackground].flags = 1;
}

}  // namespace

void Cmd_LoadScript(Game& g, const CommandLine& c) {
    ScriptState& s = g.script;
    // Seek first, so that a block that is not there is told where the jump was made.
    SeekScriptEntry(g, c.ints[0]);
    s.CommandCounter = 0;
    s.MessageNumber = 0;
    s.CurrentBlock = c.ints[0];
}

void Cmd_CallScript(Game& g, const CommandLine& c) {
    ScriptState& s = g.script;
    CallReturnRecord& r = s.CallReturn;
    r.savedPosition = s.ScriptPosition;
    r.savedBlock = s.CurrentBlock;
    r.savedCounter = s.CommandCounter;
    r.savedMessageNumber = s.MessageNumber;
    s.MessageNumber = 0;
    r.calledBlock = c.ints[0];
    r.skip = c.ints[1];
    r.count = c.ints[2];
    r.InCalledScript = 1;
    SeekScriptEntry(g, c.ints[0]);
    SkipCommands(g, c.ints[1]);
    s.CommandCounter = 0;
    s.CurrentBlock = c.ints[0];
}

void Cmd_ReleaseScript(Game& g, const CommandLine&) { g.script.CallReturn.InCalledScript = 0; }

void Cmd_MovieScript_Randmize(Game& g, const CommandLine& c) {
    ScriptState& s = g.script;
    const int groups = c.ints[0];
    const int length = c.ints[1];
    const int slot = c.ints[2];
    if (groups <= 0 || length <= 0) return;
    if (s.GroupNesting >= kMaxGroupNesting) return;

    int r = ScaledRandom(g, groups) % groups;
    if (slot >= 0 && slot < 10) {
        if (r == s.LastGroup[slot]) r = (r + 1) % groups;
        s.LastGroup[slot] = r;
    }

    const size_t start = s.ScriptPosition;
    SkipCommandsLong(g, int64_t(length) * r);
    if (s.GroupNesting == 0) s.GroupCommandsLeft = kMaxGroupCommands;
    ++s.GroupNesting;
    for (int i = 0; i < length && !AtEnd(s) && s.GroupCommandsLeft > 0; ++i) {
        --s.GroupCommandsLeft;
        ExecuteCommand(g);
    }
    --s.GroupNesting;
    if (s.GroupNesting == 0 && s.GroupCommandsLeft <= 0)
        ReportScriptFault(g, "a random group ran " + std::to_string(kMaxGroupCommands) +
                                 " commands in one frame (a jump inside it loops); the group stops there");
    s.ScriptPosition = start;
    SkipCommandsLong(g, int64_t(length) * groups);
}

void Cmd_MovieScript_SelectPlay(Game& g, const CommandLine& c) {
    ScriptState& s = g.script;
    SelectLoopRecord& loop = s.SelectLoop;
    loop.active = 1;
    loop.startPosition = s.ScriptPosition;
    loop.played = 0;
    loop.limit = c.ints[0];
    loop.sections = c.ints[1];
    const int sections = loop.sections;
    const int pick = sections > 0 ? (NextRandom(g) * 10) % sections : 0;
    SkipPastMarks(g, '#', pick + 1);
}

void Cmd_MovieScript_EndLoop(Game& g, const CommandLine&) {
    SelectLoopRecord& loop = g.script.SelectLoop;
    if (!loop.active) return;
    ++loop.played;
    if (g.settings.MovieAutoPlay) {
        // The movie menu's automatic play keeps the loop going for ever.
        loop.played = 0;
        ChooseSection(g);
        return;
    }
    if (loop.played < loop.limit) {
        ChooseSection(g);
        return;
    }
    loop.limit = 0;
    loop.sections = 0;
    g.script.ScriptPosition = loop.startPosition;
    SkipToCommandNamed(g, "MovieScript_EndPlay", false);
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    std::vector<uint8_t>& background = g.render.BackgroundBuffer;
    if (background.size() >= static_cast<size_t>(kFrameAlloc))
        JpegMovie_DecodeFrame(g, background.data(), JpegMovie_LastFrame(g));
    loop.active = 0;
    g.render.Layers[LayerBackground].flags = 1;
}
