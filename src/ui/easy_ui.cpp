#include "ui/easy_ui.h"

#include "ui/common_ui.h"
#include "ui/ui_camera.h"

void EasyUiInit() { SetupUiCamera(); }
void EasyUiRelease() { ReleaseUiCamera(); }
// The shared widgets animate with the camera of this frame.
void EasyUiUpdate() {
  UpdateUiCamera();
  GetCommonUi()->Animate();
}
