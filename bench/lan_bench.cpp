// The lobby's per-frame work and a packet's round trip on the LAN backend
// (ENet over 127.0.0.1), beside the same on the in-process loopback backend.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "net/lobby_wrapper.h"
#include "net/online_wrapper.h"
#include "platform/online/loopback_network.h"
#include "platform/online/online_service.h"

namespace {

constexpr int kUsers = 4;
constexpr int kGamePacketBytes = 636;
constexpr auto kSetUpTime = std::chrono::seconds(20);

// Services in profile folders of their own; on the LAN each takes a port of a
// range away from the game's.
class Users {
 public:
  Users(int count, bool lan) : lan_(lan), services_(static_cast<std::size_t>(count)) {
    LogSetLevel(LogLevel::Warn);
    const std::string root = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    root_ = root + "/lan_bench_" + std::to_string(getpid());
    for (int i = 0; i < count; ++i) {
      const std::string folder = root_ + "/user" + std::to_string(i);
      std::filesystem::create_directories(folder);
      std::ofstream(folder + "/config.ini")
          << "[online]\npersona_name=user" << i << (lan ? "\nbackend=lan\n" : "\nbackend=loopback\n");
      online::Service& s = services_[static_cast<std::size_t>(i)];
      s.SetLanPorts(static_cast<std::uint16_t>(30000 + (getpid() % 1000) * 8), 8);
      s.SetLanBroadcast(false);
      ok_ = s.Start(folder, &network_) && ok_;
    }
  }
  ~Users() {
    for (online::Service& s : services_) s.Stop();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  bool ok() const { return ok_; }
  online::Service& operator[](int i) { return services_[static_cast<std::size_t>(i)]; }
  int size() const { return static_cast<int>(services_.size()); }
  // Carries the loopback network's packets and pumps every service.
  void Pump() {
    network_.Step();
    for (online::Service& s : services_) s.RunCallbacks();
  }
  bool lan() const { return lan_; }

 private:
  bool lan_;
  bool ok_ = true;
  std::string root_;
  online::LoopbackNetwork network_;
  std::vector<online::Service> services_;
};

// Pumps until `done` holds; a wait that is not measured gives the sockets a
// moment between passes.
bool PumpUntil(Users& users, const std::function<bool()>& done, bool measured = false) {
  const auto end = std::chrono::steady_clock::now() + kSetUpTime;
  while (std::chrono::steady_clock::now() < end) {
    users.Pump();
    if (done()) return true;
    if (users.lan() && !measured) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

// One frame of a full room: each of four members writes a 636-byte packet,
// every service pumps and every wrapper runs its pre-update (membership, map,
// receive and send), on the loopback network and on the LAN, whose packets
// cross real sockets.
void BM_LobbyFrameFourMembers(benchmark::State& state) {
  Users users(kUsers, state.range(0) != 0);
  if (!users.ok()) {
    state.SkipWithError("a service did not start");
    return;
  }
  std::unique_ptr<net::OnlineWrapper> holders[kUsers];
  std::unique_ptr<net::LobbyWrapper> lobbies[kUsers];
  for (int i = 0; i < kUsers; ++i) {
    holders[i] = std::make_unique<net::OnlineWrapper>(users[i]);
    lobbies[i] = std::make_unique<net::LobbyWrapper>(users[i], *holders[i]);
    lobbies[i]->start();
    lobbies[i]->begin_lobby_mode();
    net::lobby_settings settings;
    settings.mask = 0x7ff;
    settings.ints[5] = 7000 + static_cast<int>(getpid() % 100000);
    lobbies[i]->set_lobby_settings(settings);
  }
  const auto frame = [&] {
    users.Pump();
    for (auto& l : lobbies) l->pre_update();
  };
  const auto until = [&](const std::function<bool()>& done) {
    return PumpUntil(users, [&] {
      for (auto& l : lobbies) l->pre_update();
      return done();
    });
  };
  lobbies[0]->lobby_create();
  bool ready = until([&] { return lobbies[0]->is_lobby_active(); });
  for (int i = 1; i < kUsers && ready; ++i) {
    net::LobbyWrapper& l = *lobbies[i];
    ready = until([&] {
      if (!l.is_lobby_op_idle()) return false;
      if (l.get_shown_room_count() > 0) return true;
      l.reset_search_filter();
      l.set_search_filter(5, net::kFilterEqual, 7000 + static_cast<int>(getpid() % 100000));
      l.lobby_search();
      return false;
    });
    l.select_room(0);
    l.lobby_join();
    ready = ready && until([&] { return l.is_lobby_op_idle() && l.is_lobby_active(); });
  }
  for (auto& l : lobbies) l->p2p_start();
  ready = ready && until([&] {
            for (auto& l : lobbies)
              if (l->get_member_info(kUsers - 1).user_id == 0) return false;
            return lobbies[0]->lobby_id() != 0 && users[0].GetNumLobbyMembers(lobbies[0]->lobby_id()) == kUsers;
          });
  if (!ready) {
    state.SkipWithError("the room did not fill");
    return;
  }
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
  int delivered = 0;
  for (auto& l : lobbies)
    for (int p = 0; p < net::kPeerCount; ++p) delivered += l->get_receive_slot(p).length == kGamePacketBytes;
  state.counters["peer_slots_filled"] = delivered;
  state.SetItemsProcessed(state.iterations() * kUsers * (kUsers - 1));
  lobbies[0]->lobby_leave();
  for (auto& l : lobbies) l.reset();
}
BENCHMARK(BM_LobbyFrameFourMembers)->ArgName("lan")->Arg(0)->Arg(1);

// A 636-byte unreliable packet from one member to another and straight back,
// the receiver pumping as fast as it can: on the loopback backend each way is
// one step of the network; on the LAN, the sockets' and ENet's time besides.
void BM_PacketRoundTrip(benchmark::State& state) {
  Users users(2, state.range(0) != 0);
  if (!users.ok()) {
    state.SkipWithError("a service did not start");
    return;
  }
  online::LobbyId lobby = 0;
  users[0].RegisterCallResult(
      users[0].CreateLobby(online::LobbyType::Public, 2), online::kLobbyCreatedId,
      [&](const void* data, bool) { lobby = static_cast<const online::LobbyCreated*>(data)->lobby; });
  const std::string tag = "bench" + std::to_string(getpid());
  bool ready = PumpUntil(users, [&] { return lobby != 0; }) && users[0].SetLobbyData(lobby, "tk", tag.c_str());
  int found = -1;
  users[1].AddRequestLobbyListStringFilter("tk", tag.c_str(), online::LobbyComparison::Equal);
  users[1].RegisterCallResult(users[1].RequestLobbyList(), online::kLobbyMatchListId, [&](const void* data, bool) {
    found = static_cast<const online::LobbyMatchList*>(data)->count;
  });
  ready = ready && PumpUntil(users, [&] { return found >= 0; }) && found == 1;
  int entered = 0;
  if (ready)
    users[1].RegisterCallResult(users[1].JoinLobby(lobby), online::kLobbyEnterId, [&](const void* data, bool) {
      entered = static_cast<const online::LobbyEnter*>(data)->response;
    });
  ready = ready && PumpUntil(users, [&] { return entered != 0; }) && entered == online::kLobbyEnterSuccess;
  ready = ready && users[0].AcceptP2PSessionWithUser(users[1].GetUserId()) &&
          users[1].AcceptP2PSessionWithUser(users[0].GetUserId());
  ready = ready && PumpUntil(users, [&] { return users[0].GetNumLobbyMembers(lobby) == 2; });
  if (!ready) {
    state.SkipWithError("the two did not meet");
    return;
  }
  unsigned char packet[kGamePacketBytes] = {};
  unsigned char read[online::kMaxPacketBytes];
  const online::UserId a = users[0].GetUserId(), b = users[1].GetUserId();
  // Carries one packet from `from` to `to`; false when it was lost.
  const auto carry = [&](int from, int to, online::UserId to_id) {
    if (!users[from].SendP2PPacket(to_id, packet, kGamePacketBytes, online::SendType::Unreliable, 0)) return false;
    return PumpUntil(
        users,
        [&] {
          int size = 0;
          online::UserId sender = 0;
          if (!users[to].IsP2PPacketAvailable(&size, 0)) return false;
          users[to].ReadP2PPacket(read, sizeof read, &size, &sender, 0);
          return size == kGamePacketBytes;
        },
        true);
  };
  long lost = 0;
  for (auto _ : state) {
    ++packet[0];
    if (!carry(0, 1, b) || !carry(1, 0, a)) ++lost;
  }
  state.counters["lost"] = static_cast<double>(lost);
}
BENCHMARK(BM_PacketRoundTrip)->ArgName("lan")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
