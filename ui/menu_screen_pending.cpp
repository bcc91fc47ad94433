// PENDING: the menu-screen rules come with the menu screens; until then those modes ignore input.
#include "ui/menu_screen.h"
#include "shell/game.h"

void MenuScreenHover(Game&) {}
void MenuScreenClick(Game&, int, int) {}
void MenuScreenRightClick(Game&) {}
