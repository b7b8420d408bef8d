// One frame of an offline party of two members, each in two forms, as the
// stage runs it: the pad action decode, then the party update (the local
// slot's pad brain, the active member's clocks and character update, the
// resting partner, the accumulators). No resources are loaded, so the
// characters have no bodies: this is the party's own share of a frame.
#include <benchmark/benchmark.h>

#include "chara/pad_actions.h"
#include "chara/party/party.h"
#include "gamedata/game_record.h"
#include "gamedata/play_state.h"
#include "stage/quest_state.h"

namespace {

void BM_PartyFrame(benchmark::State& state) {
  InitGameRecord(false);
  SetOnlineFlag(false);
  SetPartyCount(2);
  SetPartySlot(0, 0, 0);
  SetPartySlot(1, 1, 0);
  PartyReset();
  PartyBuildRoster();
  PartyBindResources();
  PartyCreate();
  PartyPlaceAtStart(Vec4(0, 0, 0, 1), Vec4(0, 0, 0, 0));
  PartyStart();
  if (!PartySlotIsActive(0) || PartyGetSlot(0)->memberCount != 2) {
    state.SkipWithError("the party of two was not built");
    PartyRelease();
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodePadAction());
    PartyUpdate();
  }
  PartyRelease();
  ResetPlayState();
}
BENCHMARK(BM_PartyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
