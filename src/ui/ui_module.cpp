#include "ui/ui_module.h"

#include "core/config.h"
#include "ui/seams_gamedata.h"
#include "ui/seams_shell.h"

namespace {
const NotifyWinOps kNotifyWindow{NotifyWinIsIdle, NotifyWinGetAnswer, NotifyWinAskNo};
}  // namespace

void RegisterUiModule() { SetNotifyWinOps(&kNotifyWindow); }
