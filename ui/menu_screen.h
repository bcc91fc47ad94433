#pragma once
// Hover, click and right-click rules of the menu-screen modes (menus, load menu, extras,
// gallery, movie menus). Called by the input passes when GameMode is one of those modes.
struct Game;

bool IsMenuScreenMode(int mode);
void MenuScreenHover(Game& g);
void MenuScreenClick(Game& g, int x, int y);
void MenuScreenRightClick(Game& g);
