// One frame of an online party's replication: three received 56-byte
// records stored and replayed on their puppets (a character update each),
// the time of a frame in microseconds.
#include <benchmark/benchmark.h>

#include "base/log.h"
#include "../tests/support/online_party.h"
#include "chara/party/player_net_state.h"

namespace {

void BM_StoreAndReplayThreeMembers(benchmark::State& state) {
  const LogLevel level = LogGetLevel();
  LogSetLevel(LogLevel::Off);
  BuildBareOnlineParty(1000.0f);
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
