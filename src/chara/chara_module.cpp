#include "chara/chara_module.h"

#include "asset/load_queue.h"
#include "chara/seams_assets.h"

void RegisterCharaModule() {
  RegisterLoadKind(kLoadCharaResource, CharaResourceLoadStep, false);
}
