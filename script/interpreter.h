#pragma once
// The one-command-per-call interpreter and the position primitives other subsystems use.
// Positions are byte offsets into ScenarioBuffer. Nothing here reads outside the buffer: a
// fetch or a skip that runs off its end leaves the position at the end (ScenarioBuffer.size()).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script/command_line.h"

struct Game;

// Fetches, parses and executes one command. A fetch that finds no complete command (no "%",
// no "(" after the name, no ";" after the arguments, an open string) executes nothing, leaves
// the position at the end of the buffer and clears ScriptRun.
void ExecuteCommand(Game& g);
// Moves to the first byte of script block `block`. A block outside the index, or a damaged
// index, is told as a fault and stops the script for good: the position goes to the end of the
// buffer (so nothing that sets ScriptRun again can run on after the failed jump), ScriptRun is
// cleared and the result is false.
bool SeekScriptEntry(Game& g, int block);
// Past the next n "%" (n <= 0: nothing).
void SkipCommands(Game& g, int n);
// Past the next n bytes equal to `mark` (n <= 0: nothing); the commands passed over count in
// CommandCounter, so the position stays what a save's restore finds again.
void SkipPastMarks(Game& g, uint8_t mark, int n);
// Positions beyond the buffer are clamped to its end.
void SetScriptPosition(Game& g, size_t position);
// On the "(" of the next "EndSkip" command, counting each command name read.
void SkipToEndSkip(Game& g);
// On the "(" of the next command named `name`, reading names only (arguments are not parsed);
// each name read adds one to CommandCounter when `count`. At the end of the buffer when none.
bool SkipToCommandNamed(Game& g, const char* name, bool count);
// One line about a damaged scenario, naming the block and command where it was met.
void ReportScriptFault(Game& g, const std::string& what);
// 0..32767 from the process-wide generator.
int NextRandom(Game& g);
void SeedRandom(Game& g, uint32_t seed);
// The integer part of R x n / 32767 for a fresh R.
int ScaledRandom(Game& g, int n);

// Byte-level pieces, shared with the tests and the fuzz targets.

// Parses the command that follows `pos` into `out` (which is reset first). On success `pos` is
// left on the command's ";". Arguments beyond the slots are dropped: integers after the tenth,
// strings after the fourth; names and strings are cut to fit their slot with the terminating
// zero kept. Returns false when no complete command follows.
bool ParseCommand(const std::vector<uint8_t>& buffer, size_t& pos, CommandLine& out);
// Offset of block `block`'s text in a scenario buffer (16-byte entries, eight lowercase hex
// digits at entry*16+8, closed by an entry reading ffffffff, data after it); false for a block
// outside the index, a missing terminator, a field that is not lowercase hexadecimal or an
// offset past the end.
bool ScriptEntryOffset(const std::vector<uint8_t>& buffer, int block, size_t& offset);
