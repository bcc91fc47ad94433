#pragma once
#include <cstdint>

struct Game;

// Glyph font (returns false with a clear message when no usable font is found).
bool CreateGlyphFont(Game& g);
void DestroyGlyphFont(Game& g);

// Lays Shift-JIS text out into a coverage plane; returns the number of cells used.
int LayoutText(Game& g, const char* text, uint8_t* coveragePlane);
void ShowMessage(Game& g, int red, int green, int blue, const char* text);
void AppendMessage(Game& g, const char* text);
void EraseMessageText(Game& g, int speed);
void ShowMessageWindow(Game& g, int speed, int style);
void HideMessageWindow(Game& g, int speed);
void ShowNamePlate(Game& g, int n, int speed);
void HideNamePlate(Game& g, int instant, int speed);
// Run by the effect update while ActiveEffect is 6 and the text layer types.
void MessageTypingStep(Game& g);
