#include "chara/chara_module.h"

#include "asset/load_queue.h"
#include "chara/chara_resources.h"

void RegisterCharaModule() { RegisterLoadKind(kLoadCharaResource, CharaResourceLoadStep, false); }
