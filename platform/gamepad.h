#pragma once
// A game controller mapped onto what the reader does with the mouse and keyboard: A clicks, B
// right-clicks, the D-pad (and the left stick) are the arrow keys, the shoulder buttons switch
// skip and auto mode, the right trigger held is Ctrl, Start opens the menu bar. The same mapping
// serves SDL's controllers and the headless `pad` input lines.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

enum class PadButton { A, B, X, Y, Back, Start, LeftShoulder, RightShoulder, Up, Down, Left, Right, RightTrigger, Count };

// "a", "b", "start", "lb", "rb", "up", "rt" ... as input lines spell them; false for others.
bool PadButtonFromName(const std::string& name, PadButton& out);

class GamepadMapper {
public:
    // What a press turns into besides held keys: a window event for the game (clicks and menu
    // commands), or opening the menu bar.
    std::function<void(const WindowEvent&)> post;
    std::function<void()> openMenuBar;

    void Button(PadButton b, bool down);
    // The left stick's vertical and horizontal axes and the right trigger, -32768..32767.
    void StickY(int value);
    void StickX(int value);
    void Trigger(int value);
    // All released (the controller went away).
    void Reset();
    // Keys the pad holds down, as the game polls them.
    bool KeyDown(Key k) const;

private:
    bool held_[int(PadButton::Count)] = {};
    int stickY_ = 0, stickX_ = 0;
};
