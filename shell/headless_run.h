#pragma once
// `advplayer --headless`: the game on the headless platform, driven frame by frame from an input
// script, with a trace of every frame and pictures dumped at chosen frames.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/gamepad.h"
#include "platform/platform.h"

struct HeadlessPlatform;

struct InputAction {
    enum Kind { Click, RightClick, KeyPress, Wheel, Move, Answer, Menu, DialogLine, Pad };
    int frame = 0;
    Kind kind = Click;
    int x = 0, y = 0;
    Key key = Key::Return;
    bool down = false;  // KeyPress: down or up; Wheel: false down, true up
    int answer = 0;     // Answer: AnswerYes ...
    int command = 0;    // Menu: the menu-bar command id
    DialogAction dialog;  // DialogLine: the action on the open dialog
    PadButton pad = PadButton::A;  // Pad: the controller button (with `down`)
    int line = 0;
};

// Lines "F click X Y", "F rclick", "F key NAME down|up", "F wheel up|down", "F move X Y",
// "F answer yes|no|ok|cancel", "F menu ID" (a menu-bar command), "F dialog click ID",
// "F dialog select|double ID INDEX", "F dialog slider ID VALUE" (the open dialog's controls);
// blank lines and lines starting with '#' are skipped. On a bad line returns false with `error`
// naming the line.
bool ParseInputScript(const std::string& text, std::vector<InputAction>& out, std::string& error);
// Key names as input scripts spell them ("Return", "PageUp", ...), case-insensitive.
bool KeyFromName(const std::string& name, Key& key);

struct HeadlessOptions {
    std::vector<InputAction> input;
    int64_t frames = -1;  // -1: until the game quits
    bool seedGiven = false;
    uint32_t seed = 0;
    std::string dumpDir;
    std::vector<int> dumpAt;
    bool textHookStdout = false;  // --texthook stdout
    // Click and move positions are given in a picture this many times larger, as on a window of
    // that scale; they map to picture pixels as the window maps its pointer.
    int scale = 1;
    int fullScreenOverride = -1;  // --fullscreen 1, --window 0
    std::string saveDir;  // --save-dir
};

// Runs the whole program on `hp`; trace lines go to `trace` when given. Returns the exit code.
int RunHeadless(HeadlessPlatform& hp, const HeadlessOptions& o, std::ostream* trace);
