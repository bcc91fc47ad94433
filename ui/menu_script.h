#pragma once
struct Game;

bool BuildMenu(Game& g, int script, int animationSlot);
