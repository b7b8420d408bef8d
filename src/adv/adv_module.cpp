#include "adv/adv_module.h"

#include "adv/seams_shell.h"
#include "core/config.h"

void RegisterAdvModule() { SetCloseTextLookup(TextByKey); }
