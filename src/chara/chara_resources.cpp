#include "chara/chara_resources.h"

#include <cstdint>

#include "asset/load_queue.h"

void CharaDataReset() {}
void CharaResourceAreasFree() {}

namespace {
const void* g_commonAttack = nullptr;
}

void RunCharaResourceSetup(void*) {}
// Keeps the block so the stage can find it; the tables are not laid out yet.
void ReadCommonAttackTables(const void* data, int) { g_commonAttack = data; }
const void* GetCommonAttackTables() { return g_commonAttack; }

bool QueueCharaResourceSetup(void* object) {
  return QueueLoadRequest(kLoadCharaResource, object, nullptr, nullptr, nullptr);
}

void CharaResourceLoadStep(LoadRequest* r) {
  RunCharaResourceSetup(r->p[0]);
  EndLoadRequest(r);
}
