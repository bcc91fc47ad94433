#pragma once
// Message boxes and the frame of the game's modal dialogs, drawn with Dear ImGui inside the game
// window. The window (platform/sdl) runs the nested loop; these draw one turn of it.
#include <functional>
#include <string>

#include "platform/platform.h"

struct Game;

struct MessageBoxView {
    std::string text, caption;
    BoxButtons buttons = BoxButtons::Ok;
    BoxIcon icon = BoxIcon::None;
    int answer = 0;  // set once a button is chosen
    // The box is a desktop window of its own, titled by the window manager: the contents fill
    // it with no title of their own. `size` receives what they need, to fit the window to.
    bool ownWindow = false;
    float size[2] = {0, 0};
};

// One turn of a box centred over the display, at the dialogs' scale in the game window. The
// first button has the focus at first; Return and Space press the focused one, Escape the last
// (No, Cancel, or OK for a lone button), Y and N answer a Yes/No box.
void DrawMessageBox(MessageBoxView& box);
// The answer a box takes when it is dismissed without a choice (window closed).
int DismissAnswer(BoxButtons buttons);

// How much larger than at 1x the window's dialogs and boxes are drawn: they follow the picture's
// scale, so one over a full-screen picture keeps its proportion. Within an ImGui frame.
float DialogScale();

// The frame every game dialog is drawn in: centred, titled, not movable, over a dimmed picture.
// Always pair with EndDialogWindow().
bool BeginDialogWindow(const char* title, float width, float height = 0.0f);
void EndDialogWindow();

// Runs a modal dialog in the game window: `frame` draws its contents once per redraw and returns
// false when the dialog ends. Returns false when it could not run (no window) or the window was
// closed meanwhile.
bool RunModalDialog(Game& g, const std::function<bool()>& frame);

// Loads the Japanese dialog font (IPAGothic through fontconfig) into the current ImGui context
// and sets the dialogs' style. False when no font file was found; ImGui's own font is used then.
bool SetupDialogFont(float pixelSize = 16.0f);
// The atlas holds the glyphs of the program's own texts. Texts a game gives (slot titles, menu
// labels) are passed here while drawn; glyphs they need that the atlas lacks are noted, and
// RebuildDialogFont adds them between frames: true when the atlas changed, so the renderer's
// font texture must be made again. ReleaseDialogFont before the context is destroyed.
void NeedDialogGlyphs(const std::string& utf8);
bool RebuildDialogFont();
void ReleaseDialogFont();
// The font file fontconfig picks for a family name ("" when none).
std::string FindFontFile(const char* family);
