/*
 * Connects the UI to code that reaches it through registered pointers: the notify-window functions
 * and the layout camera's getter.
 */
#include "ui/ui_module.h"

#include "core/config.h"
#include "graphics/camera/camera_world.h"
#include "ui/notify_window.h"
#include "ui/ui_camera.h"

namespace {
const NotifyWinOps kNotifyWindow{NotifyWinIsIdle, NotifyWinGetAnswer, NotifyWinAskNo};
}  // namespace

void RegisterUiModule() {
  SetNotifyWinOps(&kNotifyWindow);
  SetLayoutCameraSource(GetUiCamera);
}
