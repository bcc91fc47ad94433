#pragma once
// Opening the game's archives through the platform's case-insensitive game paths.
#include "archive/archive.h"
#include "archive/format/index.h"

struct Game;

// False when the archive does not exist or cannot be opened (the caller shows the message).
bool OpenGameArchive(Game& g, ArchiveId id, int number, odn::FileSource& file);
