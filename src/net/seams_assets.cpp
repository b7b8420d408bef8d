/*
 * Passes a lounge member's index through the load queue, packed into a pointer argument and
 * unpacked by the load step, which ends the request.
 */
#include "net/seams_assets.h"

#include <cstdint>

#include "asset/load_queue.h"

void LoungeMemberSetup(int) {}

bool QueueLoungeMemberSetup(int index) {
  return QueueLoadRequest(kLoadLoungeMember, reinterpret_cast<void*>(static_cast<std::intptr_t>(index)), nullptr, nullptr,
                          nullptr);
}

void LoungeMemberLoadStep(LoadRequest* r) {
  LoungeMemberSetup(static_cast<int>(reinterpret_cast<std::intptr_t>(r->p[0])));
  EndLoadRequest(r);
}
