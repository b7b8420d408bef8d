#include "ui/ui_module.h"

#include "core/config.h"
#include "ui/notify_window.h"

namespace {
const NotifyWinOps kNotifyWindow{NotifyWinIsIdle, NotifyWinGetAnswer, NotifyWinAskNo};
}  // namespace

void RegisterUiModule() { SetNotifyWinOps(&kNotifyWindow); }
