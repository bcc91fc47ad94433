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
    // Closes them all; SDL itself must still be up.
    void Close();
    bool Ready() const { return ready_; }
    // Controller events go to the mapping, to `menuKey` while the menu bar has the keys, or to
    // `modalKey` while a box or dialog is open (`modal`). True when the event was one of them.
    bool Handle(const SDL_Event& e, bool modal = false);
    GamepadMapper mapper;
    // While it returns true the menu bar has the keys: the D-pad and the stick move through it,
    // A chooses, B and Start close it. Gets the key it should act on.
    std::function<bool()> menuActive;
    std::function<void(Key)> menuKey;
    // A box or dialog: A is Space (presses the focused control), B is Escape, the D-pad the arrow keys.
    std::function<void(Key)> modalKey;

private:
    void StickToMenu(int x, int y);
    std::vector<_SDL_GameController*> open_;
    bool ready_ = false;
    int stickX_ = 0, stickY_ = 0;
    int stickDir_ = 0;  // the direction the stick last walked the menu in: 0 none, 1..4
};
