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
