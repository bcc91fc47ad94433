/*
 * Checks a scenario's blocks without running any script and gathers what it finds as file, line
 * and message. LintScenario works block by block: it parses the block into a list of commands with
 * their offsets, then checks each command's keyword and arguments against the blocks and the entry
 * counts of the archives, and last walks the '#' marks for sections without a jump. The later
 * passes build on the command list, so what the parser cannot reach is not checked. Findings stay
 * grouped by block, but section findings follow the argument findings, so line numbers can step
 * back within a block.
 */
#include "tools/lint.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "script/command_line.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "script/parse_text.h"

namespace tool {

namespace {

std::string BlockFile(size_t block) {
    char name[16];
    std::snprintf(name, sizeof name, "%04zu.txt", block);
    return name;
}

// Counts the newlines before pos and starts at 1, so a newline still belongs to the line it ends.
// The scan starts over at the block's beginning each time, a cost paid only when something is
// reported.
int LineAt(const std::vector<uint8_t>& text, size_t pos) {
    int line = 1;
    for (size_t i = 0; i < pos && i < text.size(); ++i) line += text[i] == '\n';
    return line;
}

bool Known(const char* name) {
    // Markers searched for by name; they have no handler of their own.
    if (std::strcmp(name, "MovieScript_EndPlay") == 0 || std::strcmp(name, "EndSkip") == 0) return true;
    for (int i = 0; i < kKeywordCount; ++i)
        if (std::strcmp(name, kKeywords[i].name) == 0) return true;
    return false;
}

bool IsJump(const std::string& name) {
    // Jumps, and the branches that themselves skip to a later mark.
    static const std::set<std::string> kJumps = {"LoadScript", "CallScript", "Game_END", "Reset", "SetMenu",
                                                  "MovieScript_EndLoop", "SetSelect", "SetSelect+", "SetSelect++",
                                                  "GetFlag", "GetOmake", "GetCount", "CheckCount", "ComCount"};
    return kJumps.count(name) != 0;
}

struct Command {
    CommandLine c;
    size_t at = 0;  // offset of its '%'
};

}  // namespace

std::string FormatFinding(const LintFinding& f) { return f.file + ":" + std::to_string(f.line) + ": " + f.message; }

std::vector<LintFinding> LintScenario(const std::vector<std::vector<uint8_t>>& blocks, const LintArchives& a) {
    std::vector<LintFinding> out;
    // A block that is there but empty counts as missing too. Negative numbers are turned away
    // before the cast, which would make a huge index of them.
    auto blockExists = [&](int b) { return b >= 0 && size_t(b) < blocks.size() && !blocks[size_t(b)].empty(); };
    for (size_t b = 0; b < blocks.size(); ++b) {
        const std::vector<uint8_t>& text = blocks[b];
        auto report = [&](size_t pos, const std::string& message) {
            out.push_back({BlockFile(b), LineAt(text, pos), message});
        };
        std::vector<Command> commands;
        for (size_t pos = 0; pos < text.size();) {
            Command cmd;
            size_t p = pos;
            // Looked up before parsing because ParseCommand moves p. Findings point at this
            // offset, and after a failed parse it tells a command that was cut off from trailing
            // text with no '%' left in it.
            const size_t percent = std::find(text.begin() + long(pos), text.end(), uint8_t('%')) - text.begin();
            if (!ParseCommand(text, p, cmd.c)) {
                if (percent < text.size()) report(percent, "command without its \";\" (the rest of the block is not read)");
                break;
            }
            cmd.at = percent;
            commands.push_back(cmd);
            pos = p + 1;
        }

        for (const Command& cmd : commands) {
            const CommandLine& c = cmd.c;
            const std::string name = c.name;
            // A count of -1 stands for an archive that was not found, so nothing is checked
            // against it. With zeroIsNone, entry 0 passes whatever the count. For 12 entries, 11
            // passes and 12 is reported.
            auto entryCheck = [&](int count, int entry, const char* archive, bool zeroIsNone) {
                if (count < 0 || (zeroIsNone && entry == 0)) return;
                if (entry >= count)
                    report(cmd.at, name + ": entry " + std::to_string(entry) + " is not in " + archive + " (" +
                                       std::to_string(count) + (count == 1 ? " entry)" : " entries)"));
            };
            // The limit itself is already out of range: a flag of 100 against limit 100 is
            // reported with the range 0..99.
            auto range = [&](int value, int limit, const char* what) {
                if (value >= limit)
                    report(cmd.at, name + ": " + what + " " + std::to_string(value) + " is out of range (0.." +
                                       std::to_string(limit - 1) + ")");
            };
            if (!Known(c.name)) {
                report(cmd.at, "unknown keyword \"" + ShiftJisToUtf8(c.name) + "\"");
                // The checks below choose by name, so an unknown keyword has no arguments worth
                // judging.
                continue;
            }
            // SetMenubar with 0 is left alone, while LoadScript and CallScript have block 0
            // checked like any other.
            if (name == "LoadScript" || name == "CallScript" || (name == "SetMenubar" && c.ints[0] != 0)) {
                if (!blockExists(c.ints[0]))
                    report(cmd.at, name + ": block " + std::to_string(c.ints[0]) + " does not exist");
            } else if (name == "SetBackGround" || name == "ChangeBackGround") {
                entryCheck(a.backgrounds, c.ints[0], "Data00.odn", true);
            } else if (name == "ScrollBackGround") {
                entryCheck(a.backgrounds, c.ints[0], "Data00.odn", true);
                entryCheck(a.backgrounds, c.ints[1], "Data00.odn", true);
            } else if (name == "SetCharactor" || name == "ChangeCharactor") {
                entryCheck(a.sprites, c.ints[0], "data01.odn", false);
                range(c.ints[8], 2, "character slot");
            } else if (name == "SetBGM") {
                entryCheck(a.music, c.ints[0], "data03.odn", true);
            } else if (name == "SetSE") {
                entryCheck(a.effects, c.ints[0], "data04.odn", false);
            } else if (name == "SetCV" || name == "SetCVEx") {
                // The second argument picks the voice archive and the first the entry in it. When
                // no voice archive at all was found, nothing is reported; a single missing one is
                // reported only if others are there.
                const int character = c.ints[1];
                if (character >= 18) {
                    range(character, 18, "voice character");
                } else if (auto it = a.voices.find(character); it != a.voices.end()) {
                    char archive[32];
                    std::snprintf(archive, sizeof archive, "Snd/data%02d.odn", character);
                    entryCheck(it->second, c.ints[0], archive, true);
                } else if (!a.voices.empty()) {
                    report(cmd.at, name + ": voice archive Snd/data" + std::string(character < 10 ? "0" : "") +
                                       std::to_string(character) + ".odn does not exist");
                }
            } else if (name == "SetFlag" || name == "EraseFlag") {
                range(c.ints[0], 100, "flag");
            } else if (name == "SetOmake" || name == "EraseOmake") {
                range(c.ints[0], 512, "extras flag");
            } else if (name == "SetCount" || name == "AddCount" || name == "SumCount" || name == "RandCount" ||
                       name == "GetCount" || name == "CheckCount") {
                range(c.ints[0], 100, "counter");
            } else if (name == "SetLCount" || name == "AddLCount" || name == "SumLCount" || name == "RandLCount") {
                range(c.ints[0], 10, "long counter");
            }
        }

        // Sections between two "#" marks are where a branch lands; without a jump of its own
        // one runs on into the section after it.
        std::vector<size_t> marks;
        {
            // Marks inside strings are text, not marks: only those between commands count.
            size_t prevEnd = 0;
            for (const Command& cmd : commands) {
                for (size_t i = prevEnd; i < cmd.at; ++i)
                    if (text[i] == '#') marks.push_back(i);
                size_t p = cmd.at;
                CommandLine scratch;
                // Parsed a second time only for the end offset, which the first pass did not keep.
                // The same bytes parsed there, so the result needs no check here.
                ParseCommand(text, p, scratch);
                prevEnd = p + 1;
            }
        }
        // Marks at 10, 50 and 90 give the sections 10..50 and 50..90. Writing the bound as m + 1
        // keeps it from wrapping when there are no marks, and a section without commands is passed
        // over.
        for (size_t m = 0; m + 1 < marks.size(); ++m) {
            bool jumps = false, any = false;
            for (const Command& cmd : commands) {
                if (cmd.at <= marks[m] || cmd.at >= marks[m + 1]) continue;
                any = true;
                jumps = jumps || IsJump(cmd.c.name);
            }
            if (any && !jumps) report(marks[m], "section has no jump: it runs on into the next section");
        }
    }
    return out;
}

}  // namespace tool
