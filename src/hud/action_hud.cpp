#include "hud/action_hud.h"

void ResetSupportCharas() {}
void CheckSupportCharas() {}
