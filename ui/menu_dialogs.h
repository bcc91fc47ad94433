#pragma once
// The modal dialogs the menu bar opens: save and load, settings, sound settings.
struct Game;

bool OpenSaveLoadDialog(Game& g, bool save);
bool OpenSettingsDialog(Game& g);
bool OpenSoundDialog(Game& g);
