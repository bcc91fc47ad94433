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

void GamepadMapper::Button(PadButton b, bool down) {
    bool& held = held_[int(b)];
    const bool pressed = down && !held;
    held = down;
    if (!pressed) return;
    auto send = [&](WindowEvent::Type t, int value) {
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

void GamepadMapper::StickY(int value) { stickY_ = value; }
void GamepadMapper::StickX(int value) { stickX_ = value; }
void GamepadMapper::Trigger(int value) { held_[int(PadButton::RightTrigger)] = value > kTriggerHeld; }

void GamepadMapper::Reset() {
    std::fill(std::begin(held_), std::end(held_), false);
    stickY_ = stickX_ = 0;
}

bool GamepadMapper::KeyDown(Key k) const {
    auto held = [&](PadButton b) { return held_[int(b)]; };
    switch (k) {
        case Key::Up: return held(PadButton::Up) || stickY_ < -kStickDeadZone;
        case Key::Down: return held(PadButton::Down) || stickY_ > kStickDeadZone;
        case Key::Left: return held(PadButton::Left) || stickX_ < -kStickDeadZone;
        case Key::Right: return held(PadButton::Right) || stickX_ > kStickDeadZone;
        case Key::Control: return held(PadButton::RightTrigger);
        default: return false;
    }
}
