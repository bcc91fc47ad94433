// PENDING: placeholders until the subsystem provides these; each does nothing and reports failure.
#include "save/save.h"
#include "shell/game.h"

bool Save_Write(Game&, int) { return false; }
bool Save_Read(Game&, int) { return false; }
bool SystemData_Read(Game&) { return false; }
bool SystemData_Write(Game&) { return false; }
void SystemData_ApplyDefaults(Game&) {}
