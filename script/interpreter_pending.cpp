// PENDING: placeholders until the subsystem provides these; each does nothing and reports failure.
#include "script/interpreter.h"
#include "shell/game.h"

void ExecuteCommand(Game&) {}
void SeekScriptEntry(Game&, int) {}
void SkipCommands(Game&, int) {}
void SkipPastMarks(Game&, uint8_t, int) {}
void SetScriptPosition(Game&, size_t) {}
void SkipToEndSkip(Game&) {}
int NextRandom(Game&) { return 0; }
void SeedRandom(Game&, uint32_t) {}
int ScaledRandom(Game&, int) { return 0; }
