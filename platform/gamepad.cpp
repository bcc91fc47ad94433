/*
 * Turns controller input into two things: events sent once at the moment of a press, and key
 * states the game polls. Button and Trigger write per-button bits in state_, the stick setters
 * store raw axis values, and KeyDown combines both when asked. EndFrame must follow the frame's
 * polling, since it clears the latches that keep short presses visible.
 */
#include "platform/gamepad.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr int kStickDeadZone = 16000;   // about half way: a resting stick never moves the rows
constexpr int kTriggerHeld = 12000;

// Menu-bar commands the shoulder buttons send: skip mode and auto mode.
constexpr int kSkipCommand = 40068;
constexpr int kAutoCommand = 40046;

}  // namespace

bool PadButtonFromName(const std::string& name, PadButton& out) {
    std::string n = name;
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    static const struct {
        const char* name;
        PadButton button;
    } kNames[] = {{"a", PadButton::A},          {"b", PadButton::B},           {"x", PadButton::X},
                  {"y", PadButton::Y},          {"back", PadButton::Back},     {"start", PadButton::Start},
                  {"lb", PadButton::LeftShoulder}, {"rb", PadButton::RightShoulder}, {"up", PadButton::Up},
                  {"down", PadButton::Down},    {"left", PadButton::Left},     {"right", PadButton::Right},
                  {"rt", PadButton::RightTrigger}};
    for (const auto& e : kNames)
        if (n == e.name) {
            out = e.button;
            return true;
        }
    return false;
}

void GamepadMapper::Set(PadButton b, bool down) {
    std::atomic<uint8_t>& s = state_[int(b)];
    // A press sets both bits and a release clears just kHeld: down gives 3, up before the poll
    // leaves 2, which Held still reports, and EndFrame brings it to 0.
    if (down) s.fetch_or(uint8_t(kHeld | kLatched));
    else s.fetch_and(uint8_t(~kHeld));
}

void GamepadMapper::Button(PadButton b, bool down) {
    // Read before Set changes the bits, so a repeated down sends nothing. Only kHeld is tested, so
    // a second press within one frame still counts as new.
    const bool pressed = down && !(state_[int(b)].load() & kHeld);
    Set(b, down);
    if (!pressed) return;
    auto send = [&](WindowEvent::Type t, int value) {
        // Calling an empty std::function throws, so without a receiver the event is dropped.
        if (post) post({t, value});
    };
    switch (b) {
        case PadButton::A: send(WindowEvent::LeftDown, 0); break;
        case PadButton::B: send(WindowEvent::RightDown, 0); break;
        case PadButton::LeftShoulder: send(WindowEvent::Command, kSkipCommand); break;
        case PadButton::RightShoulder: send(WindowEvent::Command, kAutoCommand); break;
        case PadButton::Start:
            if (openMenuBar) openMenuBar();
            break;
        default: break;
    }
}

void GamepadMapper::StickY(int value) { stickY_.store(value); }
void GamepadMapper::StickX(int value) { stickX_.store(value); }
// Going through Set latches a short pull just as for a button; exactly 12000 still counts as
// released.
void GamepadMapper::Trigger(int value) { Set(PadButton::RightTrigger, value > kTriggerHeld); }

void GamepadMapper::Reset() {
    // This clears latches too, so a press not yet polled is lost.
    for (auto& s : state_) s.store(0);
    stickY_.store(0);
    stickX_.store(0);
}

void GamepadMapper::EndFrame() {
    for (auto& s : state_) s.fetch_and(uint8_t(~kLatched));
}

bool GamepadMapper::KeyDown(Key k) const {
    const int y = stickY_.load(), x = stickX_.load();
    switch (k) {
        // Negative y is up. The stick has no latch: a flick that returns to centre between two
        // polls goes unseen.
        case Key::Up: return Held(PadButton::Up) || y < -kStickDeadZone;
        case Key::Down: return Held(PadButton::Down) || y > kStickDeadZone;
        case Key::Left: return Held(PadButton::Left) || x < -kStickDeadZone;
        case Key::Right: return Held(PadButton::Right) || x > kStickDeadZone;
        case Key::Control: return Held(PadButton::RightTrigger);
        default: return false;
    }
}
