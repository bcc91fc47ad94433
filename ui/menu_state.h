#pragma once
// The menu bar's model (menu 105): item states, check marks and the Return-to-title label.
struct Game;

// Each set bit selects one change: 0x4 gray 40048, 0x8 enable 40048, 0x800 check marks of
// 40046/40068 follow AutoMode/SkipMode.
void UpdateMenuState(Game& g, int mask);
void MenuStateForMode(Game& g, int refreshAll);
bool ReturnLabelIsDefault(Game& g);
