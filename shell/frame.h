#pragma once
struct Game;

bool FrameTick(Game& g);
bool FrameUpdate(Game& g);
void ResetGame(Game& g);
// mode 1 full screen, 0 windowed, other values do nothing.
bool ApplyDisplayMode(Game& g, int mode);
