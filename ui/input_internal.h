#pragma once
// Pieces of the input handling shared with the menu-bar commands and the choice commands.
#include "platform/platform.h"

struct Game;

bool IsChoiceMode(int mode);
int ChoiceRows(int mode);
// The choice row under (x, y), or -1; the row tests are strict on every edge.
int ChoiceRowAt(Game& g, int x, int y);
void ChooseRow(Game& g, int row);
// A modal "確認" box; the render thread stands still while it is open.
int ConfirmBox(Game& g, const char* text, BoxButtons buttons);
// Lays History[index] out as the shown message and puts its name plate in place.
void ShowHistoryEntry(Game& g, int index);
void LeaveBacklog(Game& g);
// Keyboard focus back to the game window (from the menu bar or a box).
void FocusMainWindow(Game& g);
// Starts a LayerScreenFade transition of the given kind at rate 2550.
void StartScreenTransition(Game& g, int32_t kind);
