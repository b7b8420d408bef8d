#include "ui/easy_ui.h"

void EasyUiInit() {}
void EasyUiRelease() {}
void EasyUiUpdate() {}
