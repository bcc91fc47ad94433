#include "platform/sdl/sdl_gamepad.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// False means the button has no counterpart here; out is then left unset, so the result must be
// checked before out is read.
bool ToPad(uint8_t button, PadButton& out) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: out = PadButton::A; return true;
        case SDL_CONTROLLER_BUTTON_B: out = PadButton::B; return true;
        case SDL_CONTROLLER_BUTTON_X: out = PadButton::X; return true;
        case SDL_CONTROLLER_BUTTON_Y: out = PadButton::Y; return true;
        case SDL_CONTROLLER_BUTTON_BACK: out = PadButton::Back; return true;
        case SDL_CONTROLLER_BUTTON_START: out = PadButton::Start; return true;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: out = PadButton::LeftShoulder; return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: out = PadButton::RightShoulder; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: out = PadButton::Up; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: out = PadButton::Down; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: out = PadButton::Left; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: out = PadButton::Right; return true;
        default: return false;
    }
}

// A key for a box or menu, or Count for a button that has none there.
Key KeyFor(PadButton b) {
    switch (b) {
        case PadButton::Up: return Key::Up;
        case PadButton::Down: return Key::Down;
        case PadButton::Left: return Key::Left;
        case PadButton::Right: return Key::Right;
        case PadButton::A: return Key::Return;
        case PadButton::B: return Key::Escape;
        default: return Key::Count;
    }
}

// The menu needs a firm push, and the stick must come back near the middle before it moves
// again, so one push walks one row.
constexpr int kStickPush = 24000;
constexpr int kStickRest = 8000;

}  // namespace

SdlGamepads::~SdlGamepads() { Close(); }

void SdlGamepads::Close() {
    // The controllers must be closed before the subsystem that serves them is quit below.
    for (auto* c : open_) SDL_GameControllerClose(c);
    open_.clear();
    mapper.Reset();
    if (ready_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    ready_ = false;
}

bool SdlGamepads::Init() {
    if (ready_) return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "advplayer: no game controllers: %s\n", SDL_GetError());
        return false;
    }
    ready_ = true;
    // Controllers present at start come as added events too; they are opened there.
    return true;
}

// One push gives one key: y = -30000 sends Up and sets stickDir_ to 1, and later readings send
// nothing until both axes are under 8000. On a diagonal the larger axis wins, the vertical one on
// a tie.
void SdlGamepads::StickToMenu(int x, int y) {
    if (std::abs(x) < kStickRest && std::abs(y) < kStickRest) {
        stickDir_ = 0;
        return;
    }
    // Any nonzero value blocks a step, including the -1 that Handle sets.
    if (stickDir_ != 0 || !menuKey) return;
    if (std::abs(y) >= kStickPush && std::abs(y) >= std::abs(x)) {
        stickDir_ = y < 0 ? 1 : 2;
        menuKey(y < 0 ? Key::Up : Key::Down);
    } else if (std::abs(x) >= kStickPush) {
        stickDir_ = x < 0 ? 3 : 4;
        menuKey(x < 0 ? Key::Left : Key::Right);
    }
}

bool SdlGamepads::Handle(const SDL_Event& e, bool modal) {
    if (!ready_) return false;
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED:
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
                if (std::find(open_.begin(), open_.end(), c) == open_.end()) {
                    open_.push_back(c);
                    std::fprintf(stderr, "advplayer: game controller: %s\n", SDL_GameControllerName(c));
                } else {
                    SDL_GameControllerClose(c);  // the second reference SDL just handed out
                }
            }
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            for (auto it = open_.begin(); it != open_.end(); ++it) {
                if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == e.cdevice.which) {
                    SDL_GameControllerClose(*it);
                    open_.erase(it);
                    break;
                }
            }
            mapper.Reset();  // nothing stays held by a controller that is gone
            stickX_ = stickY_ = stickDir_ = 0;
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            PadButton b;
            if (!ToPad(e.cbutton.button, b)) return true;
            const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
            // A release always reaches the mapping, so no button stays held there because a box
            // or the menu took its press.
            if (!down) {
                mapper.Button(b, false);
                return true;
            }
            if (modal) {
                // A presses the control with the focus, which is Space there: Return would be the
                // box's first button whatever the D-pad chose.
                const Key k = b == PadButton::A ? Key::Space : KeyFor(b);
                if (modalKey && k != Key::Count) modalKey(k);
                return true;
            }
            if (menuActive && menuActive() && menuKey) {
                if (b == PadButton::Start) menuKey(Key::Escape);
                else if (KeyFor(b) != Key::Count) menuKey(KeyFor(b));
                return true;
            }
            mapper.Button(b, true);
            return true;
        }
        case SDL_CONTROLLERAXISMOTION:
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) stickY_ = e.caxis.value;
            else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) stickX_ = e.caxis.value;
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) mapper.StickY(e.caxis.value);
            else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) mapper.StickX(e.caxis.value);
            else if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) mapper.Trigger(e.caxis.value);
            if (!modal && menuActive && menuActive()) StickToMenu(stickX_, stickY_);
            else if (std::abs(stickX_) < kStickRest && std::abs(stickY_) < kStickRest) stickDir_ = 0;
            else stickDir_ = -1;  // pushed before the menu opened: it must come back first
            return true;
        default:
            return false;
    }
}
