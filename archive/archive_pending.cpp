// PENDING: placeholders until the subsystem provides these; each does nothing and reports failure.
#include "archive/archive.h"
#include "shell/game.h"

// Answers with fixed values and leaves its arguments untouched: names and texts come back empty,
// loads and reads return false, and ShowMissingArchive neither requests quitting nor shows a box.
std::string ArchiveGamePath(ArchiveId, int) { return {}; }
const char* MissingArchiveText(ArchiveId) { return ""; }
void ShowMissingArchive(Game&, ArchiveId, bool) {}
bool LoadScenario(Game&) { return false; }
void FreeScenario(Game&) {}
bool LoadBackground(Game&, uint8_t*, int) { return false; }
bool LoadSprite(Game&, int, uint8_t*, uint8_t*, int, int) { return false; }
bool LoadSpriteUnlocked(Game&, int, uint8_t*, uint8_t*, int, int) { return false; }
bool LoadRawFrame(Game&, int, uint8_t*) { return false; }
// Only the return value carries the result; *missing and data keep what the caller put there.
bool ReadArchiveEntry(Game&, ArchiveId, int, int, std::vector<uint8_t>&, uint32_t*, bool*) { return false; }
bool ReadMenuScriptArchive(Game&, std::vector<uint8_t>&) { return false; }
