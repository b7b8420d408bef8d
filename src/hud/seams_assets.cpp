#include "hud/seams_assets.h"

void ActionHudSetup() {}
