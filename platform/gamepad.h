#pragma once
// A game controller mapped onto what the reader does with the mouse and keyboard: A clicks, B
// right-clicks, the D-pad (and the left stick) are the arrow keys, the shoulder buttons switch
// skip and auto mode, the right trigger held is Ctrl, Start opens the menu bar. The same mapping
// serves SDL's controllers and the headless `pad` input lines.
#include <atomic>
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
    // Keys the pad holds down, as the game polls them; a press released before the game looked
    // still counts until EndFrame(). The render thread asks too, so the state is atomic.
    bool KeyDown(Key k) const;
    bool Held(PadButton b) const { return (state_[int(b)].load() & (kHeld | kLatched)) != 0; }
    // Once a frame, after the game polled the keys.
    void EndFrame();

private:
    static constexpr uint8_t kHeld = 1, kLatched = 2;
    void Set(PadButton b, bool down);
    std::atomic<uint8_t> state_[int(PadButton::Count)] = {};
    std::atomic<int> stickY_{0}, stickX_{0};
};
