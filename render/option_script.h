#pragma once
// The option script: "%Keyword(integers);" lines of one menu-script entry, ended by "$".
// Pure byte handling (no game state), shared with the option screen, odntool and the fuzz target.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/option_screen_state.h"

constexpr int kOptionArguments = 16;
constexpr size_t kOptionNameMax = 255;

struct OptionCommand {
    std::string name;
    int32_t args[kOptionArguments] = {};
};

// Everything the screen is built from.
struct OptionLayout {
    OptionElement elements[kOptionElements] = {};  // 0..126 used
    bool hasState = false;
    int32_t background = 0, atlas = 0;  // sprite pictures of "SetOptionState"
    int32_t testEffect = 0;
    int32_t testVoice[3] = {};
};

// Reads commands from `text` up to the "$" that ends the script. Integers only: digits build the
// current argument, "," moves to the next, ";" ends the command, any other byte is skipped.
// False with a one-line reason for a script that runs off its end, a name without "(" or longer
// than kOptionNameMax, more than kOptionArguments arguments, or a number beyond 2^31 - 1.
bool ReadOptionScript(const uint8_t* text, size_t length, std::vector<OptionCommand>& out, std::string& error);

// Fills the layout from the commands; unknown keywords are ignored and a choice outside its
// keyword's range makes no element. False with a reason for an element index outside 0..126 or a
// voice group outside 0..2.
bool BuildOptionLayout(const std::vector<OptionCommand>& commands, OptionLayout& out, std::string& error);

// Both steps.
bool ParseOptionScript(const uint8_t* text, size_t length, OptionLayout& out, std::string& error);

// True for the keywords the option screen knows ("SetOptionState", "SetBGMVolume" ...).
bool IsOptionKeyword(const std::string& name);
