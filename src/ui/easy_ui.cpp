#include "ui/easy_ui.h"

#include "ui/ui_camera.h"

void EasyUiInit() { SetupUiCamera(); }
void EasyUiRelease() { ReleaseUiCamera(); }
void EasyUiUpdate() { UpdateUiCamera(); }
