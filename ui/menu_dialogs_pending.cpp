// PENDING: the save and load dialogs; until they come the commands are refused.
#include "shell/game.h"
#include "ui/menu_dialogs.h"

bool OpenSaveLoadDialog(Game&, bool) { return false; }
