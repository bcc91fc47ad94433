#pragma once
// SDL's game controllers, opened as they are plugged in and closed as they go, fed into the
// shared controller mapping.
#include <functional>
#include <vector>

#include "platform/gamepad.h"

union SDL_Event;
struct _SDL_GameController;

class SdlGamepads {
public:
    ~SdlGamepads();
    // Opens the controllers present now; false when SDL has no controller support here.
    bool Init();
    // Controller events go to the mapping (or to `menu` while the menu bar has the keys).
    // True when the event was one of them.
    bool Handle(const SDL_Event& e);
    GamepadMapper mapper;
    // While it returns true the menu bar has the keys: the D-pad moves through it, A chooses,
    // B and Start close it. Gets the key it should act on.
    std::function<bool()> menuActive;
    std::function<void(Key)> menuKey;

private:
    std::vector<_SDL_GameController*> open_;
    bool ready_ = false;
};
