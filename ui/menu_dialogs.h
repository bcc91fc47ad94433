#pragma once
// The modal dialogs the menu bar opens: save and load, settings, sound settings.
struct Game;

bool OpenSaveLoadDialog(Game& g, bool save);
bool OpenSettingsDialog(Game& g);
bool OpenSoundDialog(Game& g);
// False for a menu command whose dialog this build does not have yet; the menu bar shows such
// an item disabled. True for every other id.
bool DialogAvailable(int commandId);
