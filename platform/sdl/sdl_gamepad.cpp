#include "platform/sdl/sdl_gamepad.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace {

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

}  // namespace

SdlGamepads::~SdlGamepads() {
    for (auto* c : open_) SDL_GameControllerClose(c);
    if (ready_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool SdlGamepads::Init() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "advplayer: no game controllers: %s\n", SDL_GetError());
        return false;
    }
    ready_ = true;
    // Controllers present at start come as added events too; they are opened there.
    return true;
}

bool SdlGamepads::Handle(const SDL_Event& e) {
    if (!ready_) return false;
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED:
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
                if (std::find(open_.begin(), open_.end(), c) == open_.end()) open_.push_back(c);
                std::fprintf(stderr, "advplayer: game controller: %s\n", SDL_GameControllerName(c));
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
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            PadButton b;
            if (!ToPad(e.cbutton.button, b)) return true;
            const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
            if (menuActive && menuActive() && menuKey) {
                if (!down) return true;
                switch (b) {
                    case PadButton::Up: menuKey(Key::Up); break;
                    case PadButton::Down: menuKey(Key::Down); break;
                    case PadButton::Left: menuKey(Key::Left); break;
                    case PadButton::Right: menuKey(Key::Right); break;
                    case PadButton::A: menuKey(Key::Return); break;
                    case PadButton::B:
                    case PadButton::Start: menuKey(Key::Escape); break;
                    default: break;
                }
                return true;
            }
            mapper.Button(b, down);
            return true;
        }
        case SDL_CONTROLLERAXISMOTION:
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) mapper.StickY(e.caxis.value);
            else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) mapper.StickX(e.caxis.value);
            else if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) mapper.Trigger(e.caxis.value);
            return true;
        default:
            return false;
    }
}
