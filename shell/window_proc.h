#pragma once
// The game window's procedure: what each window event does to the game. Shared by the SDL main
// loop and the headless runner.
#include "platform/platform.h"

struct Game;

// After the window exists: input state as a freshly created window has it.
void OnWindowCreated(Game& g);
void HandleWindowEvent(Game& g, const WindowEvent& e);
// The loop's test whether a tick may run now (not paused, and a resume after reactivation due).
bool TickAllowed(Game& g);

// How long after reactivation a windowed game starts ticking again.
constexpr uint32_t kResumeDelayMs = 350;
