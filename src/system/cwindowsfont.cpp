#include "system/cwindowsfont.h"

// No system font exists yet, so a reset has no font objects to release or
// create again.
void ReleaseWindowsFontObjects() {}
void RestoreWindowsFonts() {}
