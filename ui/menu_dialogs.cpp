#include "ui/menu_dialogs.h"

// Every dialog of the menu bar is built; the hook stays for a build that lacks one.
bool DialogAvailable(int) { return true; }
