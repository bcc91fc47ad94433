// PENDING: the save/load, settings and sound dialogs come with the menu bar; until then the
// commands are refused.
#include "shell/game.h"
#include "ui/menu_dialogs.h"

bool OpenSaveLoadDialog(Game&, bool) { return false; }
bool OpenSettingsDialog(Game&) { return false; }
bool OpenSoundDialog(Game&) { return false; }
