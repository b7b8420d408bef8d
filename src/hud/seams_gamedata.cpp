#include "hud/seams_gamedata.h"

// No support characters exist yet, so there is no selection to reset or check.
void ResetSupportCharas() {}
void CheckSupportCharas() {}
