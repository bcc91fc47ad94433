// PENDING: placeholders until the subsystem provides these; each does nothing and reports failure.
#include "text/message.h"
#include "shell/game.h"

bool CreateGlyphFont(Game&) { return false; }
void DestroyGlyphFont(Game&) {}
int LayoutText(Game&, const char*, uint8_t*) { return 0; }
void ShowMessage(Game&, int, int, int, const char*) {}
void AppendMessage(Game&, const char*) {}
void EraseMessageText(Game&, int) {}
void ShowMessageWindow(Game&, int, int) {}
void HideMessageWindow(Game&, int) {}
void ShowNamePlate(Game&, int, int) {}
void HideNamePlate(Game&, int, int) {}
void MessageTypingStep(Game&) {}
