#pragma once
#include <cstdint>

struct Game;

// Glyph font (returns false with a clear message when no usable font is found).
bool CreateGlyphFont(Game& g);
void DestroyGlyphFont(Game& g);
// Rasterises one two-byte code into g.text.Glyph; 1, or 0 when there is no glyph buffer.
int RasteriseGlyph(Game& g, uint16_t code);

// Lays Shift-JIS text out into a 245760-byte coverage plane; returns the number of cells used.
// Appends to the wait-point and line-jump lists. The char* form rewrites every full-width space
// of the text as "/s" in place (message and history text keep that form); the const form works
// on a copy.
int LayoutText(Game& g, char* text, uint8_t* coveragePlane);
int LayoutText(Game& g, const char* text, uint8_t* coveragePlane);
// Empties the wait-point and line-jump lists (a new message, a loaded game, a reset).
void ClearMessageMarks(Game& g);

void ShowMessage(Game& g, int red, int green, int blue, const char* text);
void AppendMessage(Game& g, const char* text);
void EraseMessageText(Game& g, int speed);
void ShowMessageWindow(Game& g, int speed, int style);
void HideMessageWindow(Game& g, int speed);
void ShowNamePlate(Game& g, int n, int speed);
void HideNamePlate(Game& g, int instant, int speed);
// Run by the effect update while ActiveEffect is 6 and the text layer types.
void MessageTypingStep(Game& g);
// The click that ends a wait point (ClickCounter down to 0 in ModeTransition): typing goes on
// from the original start time, so the cells the elapsed time covers show at once.
void ResumeMessageTyping(Game& g);

// Sheet source of name plate n (120 x 30 at screen (0, 345)).
void NamePlateSource(int n, int& srcX, int& srcY);
