// Received player states from untrusted bytes: a member byte (any value) and
// a 56-byte record go to the party's store, then every remote slot replays
// what it holds. Whatever arrives, a puppet keeps finite places and gauges
// within their ranges.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/log.h"
#include "chara/party/party.h"
#include "chara/party/party_member.h"
#include "chara/party/player_net_state.h"
#include "chara/party/story_playable.h"
#include "chara/party/party_objects.h"
#include "gamedata/net_member_queries.h"
#include "stage/quest_state.h"

namespace {

constexpr float kMaxHitPoints = 1000.0f;

// An online party of four without resources: slot 0 is this machine.
void BuildParty() {
  LogSetLevel(LogLevel::Off);
  NetMemberQueryHooks hooks;
  hooks.is_present = [](int) { return true; };
  hooks.is_self = [](int i) { return i == 0; };
  SetNetMemberQueryHooks(hooks);
  SetOnlineFlag(true);
  PartyReset();
  for (int i = 0; i < 4; ++i) {
    CStoryPlayable* c = GetPartyCharacter(i);
    c->SetMaxHitPoints(kMaxHitPoints);
    c->SetPartMaximum(0, kMaxHitPoints);
    c->SetHitPoints(kMaxHitPoints);
    PartyMember* m = PartyGetMember(i);
    m->SetForm(0, c);
    m->SelectForm(0);
    PartySlot* s = PartyEditSlot(i);
    s->members[0] = s->active = m;
    s->memberCount = 1;
  }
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
