#include "adv/adv_module.h"

#include "adv/text_lookup.h"
#include "core/config.h"

void RegisterAdvModule() { SetCloseTextLookup(TextByKey); }
