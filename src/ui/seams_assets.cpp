#include "ui/seams_assets.h"

void UiGroupSetup() {}
void UiGroupTeardown() {}
