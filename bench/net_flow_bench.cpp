// The game side of online play in a full room: four members on the loopback
// network, each with its member table and a 632-byte payload (636-byte
// packets), one of them with the lobby flow and its windows. Per frame the
// wrappers' pre-update is timed apart from the flow's and the tables' steps
// (thread CPU time), so the counters give both and their ratio in one run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "net/lobby_wrapper.h"
#include "net/net_flow.h"
#include "net/net_members.h"
#include "net/net_signin.h"
#include "net/online_wrapper.h"
#include "platform/online/loopback_network.h"
#include "platform/online/online_service.h"

namespace {

constexpr int kMembers = 4;
constexpr int kSetUpFrames = 400;

double ThreadMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

struct Member {
  online::Service service;
  std::unique_ptr<net::OnlineWrapper> holder;
  std::unique_ptr<net::LobbyWrapper> lobby;
  std::unique_ptr<net::NetMemberTable> table;
};

void BM_NetFlowFrameFourMembers(benchmark::State& state) {
  LogSetLevel(LogLevel::Warn);
  const std::string root = (std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp") +
                           std::string("/net_flow_bench_") + std::to_string(getpid());
  online::LoopbackNetwork network(1);
  std::vector<Member> members(kMembers);
  for (int i = 0; i < kMembers; ++i) {
    Member& m = members[static_cast<std::size_t>(i)];
    const std::string folder = root + "/user" + std::to_string(i);
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/config.ini") << "[online]\npersona_name=user" << i << "\nbackend=loopback\n";
    if (!m.service.Start(folder, &network)) {
      state.SkipWithError("a service did not start");
      return;
    }
    m.holder = std::make_unique<net::OnlineWrapper>(m.service);
    m.lobby = std::make_unique<net::LobbyWrapper>(m.service, *m.holder);
    m.table = std::make_unique<net::NetMemberTable>(*m.lobby);
    m.lobby->start();
  }
  net::NetIconRequest icon;
  net::NetSignIn sign_in(members[0].service, *members[0].lobby, &icon);
  net::NetFlow flow(*members[0].lobby, *members[0].table, sign_in, icon);
  sign_in.Attach();
  flow.OpenNetWindows();
  flow.BeginLobbyFlow();

  double wrapper_us = 0, game_us = 0;
  const auto frame = [&] {
    const double t0 = ThreadMicros();
    network.Step();
    for (Member& m : members) m.service.RunCallbacks();
    for (Member& m : members) m.lobby->pre_update();
    const double t1 = ThreadMicros();
    flow.Step(0);
    for (Member& m : members) m.table->MemberTableStep();
    for (Member& m : members) m.table->BuildGamePacketStep();
    flow.PostStep(0, 1.0f);
    wrapper_us += t1 - t0;
    game_us += ThreadMicros() - t1;
  };
  const auto until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < kSetUpFrames; ++i) {
      if (done()) return true;
      frame();
    }
    return done();
  };
  // The flow's game makes the room; the others find it and join as bare wrappers.
  bool ready = until([&] { return flow.IsLobbyFlowReady(); });
  flow.CreateRoom();
  ready = ready && until([&] { return flow.state() == 0; }) && flow.error() == net::kFlowSucceeded;
  for (int i = 1; i < kMembers && ready; ++i) {
    net::LobbyWrapper& l = *members[static_cast<std::size_t>(i)].lobby;
    l.begin_lobby_mode();
    l.set_search_filter(0, net::kFilterEqual, net::kCompatibilityNumber);
    l.lobby_search();
    ready = until([&] { return l.is_lobby_op_idle(); }) && l.select_room(0) >= 0;
    if (!ready) break;
    l.lobby_join();
    ready = until([&] { return l.is_lobby_op_idle() && l.is_lobby_active(); });
    members[static_cast<std::size_t>(i)].table->StartGamePackets();
    l.p2p_start();
  }
  std::vector<unsigned char> payload(net::kQuestPayloadBytes, 0x5A);
  for (Member& m : members) m.table->SetOwnPayload(payload.data(), static_cast<int>(payload.size()));
  ready = ready && until([&] {
            for (Member& m : members)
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
  for (Member& m : members) {
    m.table.reset();
    m.lobby->end_lobby_mode();
    m.lobby.reset();
    m.service.Stop();
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_NetFlowFrameFourMembers);

}  // namespace
