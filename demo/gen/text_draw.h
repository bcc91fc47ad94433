#pragma once
// Renders UTF-8 text into a canvas with FreeType, using the Japanese face fontconfig finds.
#include <string>

#include "demo/gen/canvas.h"

namespace gen {

struct TextStyle {
    int pixelSize = 20;
    Col colour = {1, 1, 1};
    float alpha = 1;
    float outline = 0;  // pixels of soft outline drawn first
    Col outlineColour = {0, 0, 0};
    float outlineAlpha = 0.8f;
    float spacing = 0;  // extra pixels between characters
};

// Width in pixels of the text as DrawText would lay it out.
int MeasureText(const std::string& utf8, const TextStyle& style);
// Draws with the pen's baseline at (x, baseline). Returns false when no font was found.
bool DrawText(Canvas& canvas, const std::string& utf8, float x, float baseline, const TextStyle& style);
// Draws centred horizontally on cx, vertically centred on cy.
bool DrawTextCentred(Canvas& canvas, const std::string& utf8, float cx, float cy, const TextStyle& style);

}  // namespace gen
