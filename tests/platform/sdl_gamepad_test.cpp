// A controller plugged in, pressed and pulled out, through SDL's virtual joystick.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "platform/sdl/sdl_gamepad.h"

namespace {

void Drain(SdlGamepads& pads) {
    SDL_GameControllerUpdate();
    for (SDL_Event e; SDL_PollEvent(&e);) pads.Handle(e);
}

}  // namespace

TEST(SdlGamepad, VirtualControllerIsOpenedPressedAndForgotten) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) != 0) GTEST_SKIP() << SDL_GetError();
    {
        SdlGamepads pads;
        ASSERT_TRUE(pads.Init());
        std::vector<WindowEvent> sent;
        pads.mapper.post = [&](const WindowEvent& e) { sent.push_back(e); };

        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        if (index < 0) GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
        Drain(pads);  // the added event opens it
        SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
        ASSERT_NE(j, nullptr);

        SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
        Drain(pads);
        SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 0);
        SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 1);
        Drain(pads);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].type, WindowEvent::LeftDown);
        EXPECT_EQ(sent[1].type, WindowEvent::Command);
        EXPECT_EQ(sent[1].value, 40046);

        SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
        SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
        Drain(pads);
        EXPECT_TRUE(pads.mapper.KeyDown(Key::Down));
        EXPECT_TRUE(pads.mapper.KeyDown(Key::Control));

        // Pulled out while held: nothing stays down.
        SDL_JoystickDetachVirtual(index);
        Drain(pads);
        EXPECT_FALSE(pads.mapper.KeyDown(Key::Down));
        EXPECT_FALSE(pads.mapper.KeyDown(Key::Control));
    }
    SDL_Quit();
}

// While the menu bar or a box has the controller its presses go there, never to the game, and
// a release always reaches the mapping so nothing stays held once they give it back.
TEST(SdlGamepad, MenuAndBoxTakePressesAndReleasesStillCount) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) != 0) GTEST_SKIP() << SDL_GetError();
    {
        SdlGamepads pads;
        ASSERT_TRUE(pads.Init());
        std::vector<WindowEvent> sent;
        std::vector<Key> menu, box;
        bool menuOpen = false, modal = false;
        pads.mapper.post = [&](const WindowEvent& e) { sent.push_back(e); };
        pads.mapper.openMenuBar = [&] { menuOpen = true; };
        pads.menuActive = [&] { return menuOpen; };
        pads.menuKey = [&](Key k) { menu.push_back(k); };
        pads.modalKey = [&](Key k) { box.push_back(k); };
        auto drain = [&] {
            SDL_GameControllerUpdate();
            for (SDL_Event e; SDL_PollEvent(&e);) pads.Handle(e, modal);
        };

        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        if (index < 0) GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
        drain();
        SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
        ASSERT_NE(j, nullptr);
        auto set = [&](int button, bool down) {
            SDL_JoystickSetVirtualButton(j, button, down ? 1 : 0);
            drain();
        };

        // Held down when Start opens the menu, let go while it is open.
        set(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
        set(SDL_CONTROLLER_BUTTON_START, true);
        set(SDL_CONTROLLER_BUTTON_START, false);
        ASSERT_TRUE(menuOpen);
        set(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
        pads.mapper.EndFrame();
        EXPECT_FALSE(pads.mapper.KeyDown(Key::Down)) << "the release went to the menu and the key stayed down";
        for (int b : {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_START}) {
            set(b, true);
            set(b, false);
        }
        EXPECT_EQ(menu, (std::vector<Key>{Key::Up, Key::Return, Key::Escape}));
        // A firm push of the stick walks one row; it must come back before it walks again.
        for (int v : {30000, 31000, 0, 30000}) {
            SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, Sint16(v));
            drain();
        }
        EXPECT_EQ(menu.size(), 5u);
        SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, 0);
        drain();
        menuOpen = false;

        // A box: A presses the focused button as Space does, B is Escape; other buttons do nothing there.
        modal = true;
        for (int b : {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_B}) {
            set(b, true);
            set(b, false);
        }
        EXPECT_EQ(box, (std::vector<Key>{Key::Space, Key::Escape}));
        modal = false;
        EXPECT_TRUE(sent.empty()) << "a press the menu or a box took reached the game";

        // Back with the game: a tap between two frames still counts once, then is gone.
        set(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
        set(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
        EXPECT_TRUE(pads.mapper.KeyDown(Key::Up));
        pads.mapper.EndFrame();
        EXPECT_FALSE(pads.mapper.KeyDown(Key::Up));
        set(SDL_CONTROLLER_BUTTON_A, true);
        ASSERT_EQ(sent.size(), 1u) << "A, released while a box had it, must click again";
        EXPECT_EQ(sent[0].type, WindowEvent::LeftDown);
        SDL_JoystickDetachVirtual(index);
        drain();
    }
    SDL_Quit();
}
