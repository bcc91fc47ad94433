// PENDING: placeholders until the menu-bar model provides these.
#include "ui/menu_state.h"
#include "shell/game.h"

void UpdateMenuState(Game&, int) {}
void MenuStateForMode(Game&, int) {}
bool ReturnLabelIsDefault(Game&) { return true; }
