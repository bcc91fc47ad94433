/*
 * Declares the option screen's arming, opening, drawing and mouse calls.
 */
#pragma once
struct Game;

void ArmOptionScreen(Game& g, int entry);
bool OptionArmed(Game& g);
// The entry SetOptionSetup armed.
int ArmedOptionEntry(Game& g);
bool OpenOptionScreen(Game& g, int entry);
// LockedPass calls this under StateLock, with ComposeBuffer already black.
void ComposeOptionScreen(Game& g);
void OptionHover(Game& g, int x, int y);
void OptionClick(Game& g, int x, int y);
void OptionRightClick(Game& g);
