// Stage event data from arbitrary bytes: the reader keeps inside the section,
// and the events it builds run their frames (triggers, enter and exit
// handlers, ends) with a player walking through them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "stage/event_ctrl.h"
#include "stage/event_hooks.h"

namespace {
CCast g_player;
EffectHandle g_next = 0;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  g_player.Init();
  StageEventHooks hooks;
  hooks.partyMember = [](int slot) -> CCast* { return slot == 0 ? &g_player : nullptr; };
  SetStageEventHooks(hooks);
  // No effect runtime here: handles are counted, not drawn.
  SetEventEffectHost({[](const EffectSpawnRequest&) { return g_next++ & 0xffff; }, [](EffectHandle) {}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7fffffff) return 0;
  CEventCtrl& events = GetEventCtrl();
  events.Reset();
  events.ReadEvents(StageEventContext{data, static_cast<std::int32_t>(size), nullptr, "fuzz"}, 1);
  events.PostRead();
  // The player walks to each event's place and stays a few frames.
  for (int i = 0; i < events.GetEventCount() && i < 32; ++i) {
    g_player.SetPosition(*events.GetEvent(i)->GetPosition());
    for (int f = 0; f < 3; ++f) events.Update(1.0f);
    events.Animate();
  }
  for (int slot = 0; slot < kEventSlotCount; ++slot) {
    const CEvent* e = events.GetSlot(slot);
    if (e && (e < events.GetEvent(0) || e > events.GetEvent(events.GetEventCount() - 1))) std::abort();
  }
  events.Release();
  events.Reset();
  return 0;
}
