// Received player states from untrusted bytes: a member byte (any value) and
// a 56-byte record go to the party's store, then every remote slot replays
// what it holds. Whatever arrives, a puppet keeps finite places and gauges
// within their ranges.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/log.h"
#include "../tests/support/online_party.h"
#include "chara/party/player_net_state.h"

namespace {

constexpr float kMaxHitPoints = 1000.0f;

void BuildParty() {
  LogSetLevel(LogLevel::Off);
  BuildBareOnlineParty(kMaxHitPoints);
}

bool Finite(const Vec4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (BuildParty(), true);
  (void)ready;
  if (size < 1 + kPlayerNetStateBytes) return 0;
  const int member = static_cast<std::int8_t>(data[0]);
  PartyStoreRemoteNetState(data + 1, member);
  for (int slot = 1; slot < 4; ++slot) {
    PartyEditSlot(slot)->memberCount = 1;
    PartySlotReplay(slot);
    const CStoryPlayable* c = GetPartyCharacter(slot);
    if (!Finite(*c->GetPosition()) || !Finite(*c->GetRotation())) std::abort();
    if (!(c->GetHitPoints() >= 0.0f && c->GetHitPoints() <= kMaxHitPoints)) std::abort();
    if (!(c->GetSpecialGauge() >= 0.0f && c->GetSpecialGauge() <= 100.0f)) std::abort();
  }
  PartyIsWiped();
  return 0;
}
