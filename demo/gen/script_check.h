#pragma once
// Reads the demo's UTF-8 scripts the way the runtime will, to catch at build time what the
// runtime would silently get wrong: text it cannot draw, pages longer than the window, and
// voice lines with no voice.
#include <map>
#include <string>
#include <vector>

namespace gen {

struct Command {
    std::string name;
    std::vector<long> ints;
    std::vector<std::string> strings;
    int line = 0;
};

// Commands of one script text, parsed with the runtime's rules (digits, commas, quoted strings).
std::vector<Command> ParseCommands(const std::string& text);

// Cells a message occupies in the window: 26 a line, "/r" breaks, "/s" an empty cell.
int MessageCells(const std::string& utf8);

struct VoiceLine {
    int archive;  // voice archive number: the character
    int entry;
    std::string text;
};

// Checks every text command of a block; appends one line per problem to `errors`.
// Collects the voice lines: a SetCV or SetCVEx and the message that follows it.
void CheckBlock(int block, const std::string& text, std::vector<std::string>& errors, std::vector<VoiceLine>& voices);

// The message text is drawn over everything, the cover of a full-screen fade included, and
// lives until a new message or an EraseMessage: text still shown when the background changes or
// the screen is covered floats over the new scene. Follows the jumps between blocks, so a page
// left shown at a block's end counts in the block it jumps to. One line per such command.
void CheckSceneChanges(const std::map<int, std::string>& blocks, std::vector<std::string>& errors);

}  // namespace gen
