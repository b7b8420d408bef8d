// One frame of an online party's replication: three received 56-byte
// records stored and replayed on their puppets (a character update each),
// the time of a frame in microseconds.
#include <benchmark/benchmark.h>

#include "base/log.h"
#include "chara/party/party.h"
#include "chara/party/party_member.h"
#include "chara/party/party_objects.h"
#include "chara/party/player_net_state.h"
#include "chara/party/story_playable.h"
#include "gamedata/net_member_queries.h"
#include "stage/quest_state.h"

namespace {

void BuildParty() {
  NetMemberQueryHooks hooks;
  hooks.is_present = [](int) { return true; };
  hooks.is_self = [](int i) { return i == 0; };
  SetNetMemberQueryHooks(hooks);
  SetOnlineFlag(true);
  PartyReset();
  for (int i = 0; i < 4; ++i) {
    CStoryPlayable* c = GetPartyCharacter(i);
    c->SetMaxHitPoints(1000.0f);
    c->SetPartMaximum(0, 1000.0f);
    PartyMember* m = PartyGetMember(i);
    m->SetForm(0, c);
    m->SelectForm(0);
    PartySlot* s = PartyEditSlot(i);
    s->members[0] = s->active = m;
    s->memberCount = 1;
  }
}

void BM_StoreAndReplayThreeMembers(benchmark::State& state) {
  const LogLevel level = LogGetLevel();
  LogSetLevel(LogLevel::Off);
  BuildParty();
  unsigned char wire[3][kPlayerNetStateBytes];
  float t = 0.0f;
  for (auto _ : state) {
    for (int k = 0; k < 3; ++k) {
      PlayerNetState s;
      s.action = -1;
      s.hitPoints = 500.0f + t;
      s.specialGauge = 40.0f;
      s.position[0] = t * (k + 1);
      s.rotation[1] = 0.01f * t;
      EncodePlayerNetState(s, wire[k]);
      PartyStoreRemoteNetState(wire[k], k + 1);
    }
    for (int slot = 1; slot < 4; ++slot) PartySlotReplay(slot);
    t += 1.0f;
  }
  PartyRelease();
  SetOnlineFlag(false);
  SetNetMemberQueryHooks(NetMemberQueryHooks{});
  LogSetLevel(level);
}
BENCHMARK(BM_StoreAndReplayThreeMembers)->Unit(benchmark::kMicrosecond);

}  // namespace
