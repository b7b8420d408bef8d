// The game side of online play in a full room: four members on the loopback
// network, each with its member table and a 632-byte payload (636-byte
// packets), one of them with the lobby flow and its windows. Per frame the
// wrappers' pre-update is timed apart from the flow's and the tables' steps
// (thread CPU time), so the counters give both and their ratio in one run.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/log.h"
#include "loopback_room.h"
#include "net/net_flow.h"
#include "net/net_signin.h"

namespace {

constexpr int kMembers = 4;

void BM_NetFlowFrameFourMembers(benchmark::State& state) {
  LogSetLevel(LogLevel::Warn);
  bench_room::LoopbackRoom room("net_flow_bench", kMembers);
  if (!room.started()) {
    state.SkipWithError("a service did not start");
    return;
  }
  net::NetIconRequest icon;
  net::NetSignIn sign_in(room[0].service, *room[0].lobby, &icon);
  net::NetFlow flow(*room[0].lobby, *room[0].table, sign_in, icon);
  sign_in.Attach();
  flow.OpenNetWindows();
  flow.BeginLobbyFlow();

  double wrapper_us = 0, game_us = 0;
  const auto frame = [&] {
    const double t0 = bench_room::ThreadMicros();
    room.Pump();
    const double t1 = bench_room::ThreadMicros();
    flow.Step(0);
    for (bench_room::Member& m : room.members()) m.table->MemberTableStep();
    for (bench_room::Member& m : room.members()) m.table->BuildGamePacketStep();
    flow.PostStep(0, 1.0f);
    wrapper_us += t1 - t0;
    game_us += bench_room::ThreadMicros() - t1;
  };
  // The flow's game makes the room; the others find it and join as bare wrappers.
  bool ready = room.Until(frame, [&] { return flow.IsLobbyFlowReady(); });
  flow.CreateRoom();
  ready = ready && room.Until(frame, [&] { return flow.state() == 0; }) && flow.error() == net::kFlowSucceeded;
  ready = ready && room.JoinOthers(frame);
  std::vector<unsigned char> payload(net::kQuestPayloadBytes, 0x5A);
  for (bench_room::Member& m : room.members()) m.table->SetOwnPayload(payload.data(), static_cast<int>(payload.size()));
  ready = ready && room.Until(frame, [&] {
    for (bench_room::Member& m : room.members())
      for (int s = 0; s < kMembers; ++s)
        if (!m.table->GetMemberPayload(s, net::kQuestPayloadBytes)) return false;
    return true;
  });
  if (!ready) {
    state.SkipWithError("the room did not fill");
    return;
  }
  wrapper_us = game_us = 0;
  for (auto _ : state) frame();
  const double frames = static_cast<double>(state.iterations());
  state.counters["wrapper_us_per_frame"] = wrapper_us / frames;
  state.counters["flow_and_tables_us_per_frame"] = game_us / frames;
  state.counters["flow_and_tables_to_wrapper"] = wrapper_us > 0 ? game_us / wrapper_us : 0;
}
BENCHMARK(BM_NetFlowFrameFourMembers);

}  // namespace
