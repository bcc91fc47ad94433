#pragma once
struct Game;

void HoverPass(Game& g);
void KeyboardPass(Game& g);
void ClickAt(Game& g, int x, int y);
void RightClick(Game& g);
void AdvancePage(Game& g);
void ReplayVoice(Game& g);
// Menu-bar command; false when refused.
bool RunCommand(Game& g, int id);
