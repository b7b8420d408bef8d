#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "net/lobby_wrapper.h"
#include "net/online_wrapper.h"
#include "platform/online/loopback_network.h"
#include "platform/online/online_service.h"

namespace {

constexpr int kUsers = 4;
constexpr int kGamePacketBytes = 636;

// One frame of a full room on the loopback network: each of four members
// writes a 636-byte packet, the network carries them, every service pumps and
// every wrapper runs its pre-update (membership, map, receive and send).
void BM_LobbyFrameFourMembers(benchmark::State& state) {
  const std::string root = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
  online::LoopbackNetwork network;
  online::Service services[kUsers];
  std::unique_ptr<net::OnlineWrapper> holders[kUsers];
  std::unique_ptr<net::LobbyWrapper> lobbies[kUsers];
  for (int i = 0; i < kUsers; ++i) {
    if (!services[i].Start(root + "/lobby_bench_" + std::to_string(getpid()) + "_" + std::to_string(i), &network)) {
      state.SkipWithError("the service did not start");
      return;
    }
    holders[i] = std::make_unique<net::OnlineWrapper>(services[i]);
    lobbies[i] = std::make_unique<net::LobbyWrapper>(services[i], *holders[i]);
    lobbies[i]->start();
    lobbies[i]->begin_lobby_mode();
  }
  const auto frame = [&] {
    network.Step();
    for (online::Service& s : services) s.RunCallbacks();
    for (auto& l : lobbies) l->pre_update();
  };
  const auto until_idle = [&](net::LobbyWrapper& l) {
    for (int i = 0; i < 50 && !l.is_lobby_op_idle(); ++i) frame();
  };
  lobbies[0]->lobby_create();
  until_idle(*lobbies[0]);
  for (int i = 1; i < kUsers; ++i) {
    lobbies[i]->lobby_search();
    until_idle(*lobbies[i]);
    lobbies[i]->select_room(0);
    lobbies[i]->lobby_join();
    until_idle(*lobbies[i]);
  }
  for (auto& l : lobbies) l->p2p_start();
  for (int i = 0; i < 10; ++i) frame();
  unsigned char tag = 0;
  for (auto _ : state) {
    ++tag;
    for (auto& l : lobbies) {
      net::receive_slot& send = l->get_send_buffer();
      std::memset(send.bytes, tag, kGamePacketBytes);
      send.length = kGamePacketBytes;
    }
    frame();
  }
  // Every member read the others' packets of the frame before (one frame of round trip each way).
  int delivered = 0;
  for (auto& l : lobbies)
    for (int p = 0; p < net::kPeerCount; ++p) delivered += l->get_receive_slot(p).length == kGamePacketBytes;
  state.counters["peer_slots_filled"] = delivered;
  state.SetItemsProcessed(state.iterations() * kUsers * (kUsers - 1));
  lobbies[0]->lobby_leave();
  for (auto& l : lobbies) l.reset();
}
BENCHMARK(BM_LobbyFrameFourMembers);

}  // namespace
