#include "core/file_table.h"

// Weak while the game-data code still carries its own temporary save-image
// bridge with this same function; make it an ordinary definition once that
// bridge is gone.
__attribute__((weak)) bool SaveImageExists(const char* path) { return FileExists(path); }
