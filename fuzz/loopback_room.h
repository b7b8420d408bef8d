#pragma once
// What the room fuzzers share: players on one loopback network that live for
// the whole run (their profile folders go at exit), a room that the first of
// them creates and the others search and join, frames stepped for everybody,
// and a reader that hands out the input byte by byte (zeros once it runs out).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/lobby_wrapper.h"
#include "net/online_wrapper.h"
#include "platform/online/loopback_network.h"
#include "platform/online/online_service.h"

namespace fuzz_room {

inline void Trap(bool ok) {
  if (!ok) __builtin_trap();
}

// Signed-in players on one loopback network, each in a folder of its own
// named by the fuzzer's tag and the process.
class World {
 public:
  World(const char* tag, int players) : tag_(tag), services_(static_cast<std::size_t>(players)) {
    for (int i = 0; i < players; ++i) services_[static_cast<std::size_t>(i)].Start(Folder(i), &network_);
  }
  // The run ends by exit(): the players sign out and their folders go with them.
  void Remove() {
    for (online::Service& s : services_) s.Stop();
    for (int i = 0; i < players(); ++i) {
      std::error_code ec;
      std::filesystem::remove_all(Folder(i), ec);
    }
  }
  online::LoopbackNetwork& network() { return network_; }
  online::Service& service(int i) { return services_[static_cast<std::size_t>(i)]; }
  std::vector<online::Service>& services() { return services_; }
  int players() const { return static_cast<int>(services_.size()); }

 private:
  std::string Folder(int player) const {
    const char* root = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(root) + "/" + tag_ + "_" + std::to_string(getpid()) + "_" + std::to_string(player);
  }

  std::string tag_;
  online::LoopbackNetwork network_;
  std::vector<online::Service> services_;
};

// The fuzzer's world, made on first use; it lives for the whole run.
inline World& TheWorld(const char* tag, int players) {
  static World* world = nullptr;
  if (!world) {
    world = new World(tag, players);
    std::atexit([] { world->Remove(); });
  }
  return *world;
}

// The first `members` players of the world with their lobby wrappers in lobby
// mode. Derived rooms add what runs after the wrappers each frame.
class Room {
 public:
  Room(World& world, int members) : w(world), members_(members) {
    for (int i = 0; i < members; ++i) {
      holders.push_back(std::make_unique<net::OnlineWrapper>(w.service(i)));
      lobbies.push_back(std::make_unique<net::LobbyWrapper>(w.service(i), *holders.back()));
      lobbies.back()->start();
      lobbies.back()->begin_lobby_mode();
    }
  }
  virtual ~Room() {
    for (auto& l : lobbies) l->end_lobby_mode();
    lobbies.clear();
    for (online::Service& s : w.services()) s.LeaveLobby(lobby);
    // Nothing of this run reaches the next: every packet in flight is read away.
    for (int step = 0; step < 8; ++step) {
      w.network().Step();
      for (online::Service& s : w.services()) {
        s.RunCallbacks();
        int size = 0;
        unsigned char buffer[online::kMaxPacketBytes];
        online::UserId sender = 0;
        while (s.IsP2PPacketAvailable(&size, 0)) s.ReadP2PPacket(buffer, sizeof buffer, &size, &sender, 0);
      }
    }
  }
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;

  void Frame() {
    w.network().Step();
    for (online::Service& s : w.services()) s.RunCallbacks();
    for (auto& l : lobbies) l->pre_update();
    AfterLobbies();
  }
  // The first member creates a room tagged with the process, the others find
  // and join it, then every member starts its packets and the room settles.
  bool Setup(int settle_frames) {
    net::lobby_settings settings;
    settings.mask = 0x7ff;
    settings.ints[5] = static_cast<int>(getpid() & 0xFFFF);
    lobbies[0]->set_lobby_settings(settings);
    lobbies[0]->lobby_create();
    if (!Until(*lobbies[0]) || !lobbies[0]->is_lobby_active()) return false;
    lobby = lobbies[0]->lobby_id();
    for (int i = 1; i < members_; ++i) {
      lobbies[i]->set_search_filter(5, net::kFilterEqual, settings.ints[5]);
      lobbies[i]->lobby_search();
      if (!Until(*lobbies[i]) || lobbies[i]->select_room(0) < 0) return false;
      lobbies[i]->lobby_join();
      if (!Until(*lobbies[i]) || !lobbies[i]->is_lobby_active()) return false;
    }
    for (int i = 0; i < members_; ++i) StartPackets(i);
    for (int i = 0; i < settle_frames; ++i) Frame();
    return true;
  }
  online::UserId Id(int i) { return w.service(i).GetUserId(); }

  World& w;
  std::vector<std::unique_ptr<net::OnlineWrapper>> holders;
  std::vector<std::unique_ptr<net::LobbyWrapper>> lobbies;
  online::LobbyId lobby = 0;

 protected:
  virtual void AfterLobbies() {}
  virtual void StartPackets(int i) { lobbies[static_cast<std::size_t>(i)]->p2p_start(); }

 private:
  bool Until(net::LobbyWrapper& l) {
    for (int i = 0; i < 20 && !l.is_lobby_op_idle(); ++i) Frame();
    return l.is_lobby_op_idle();
  }

  int members_;
};

struct Reader {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  // A 16-bit little-endian word.
  std::size_t Word() {
    const std::size_t low = Byte();
    return low | static_cast<std::size_t>(Byte()) << 8;
  }
  std::vector<unsigned char> Bytes(std::size_t count) {
    std::vector<unsigned char> out(count, 0);
    const std::size_t take = count < n ? count : n;
    if (take) std::memcpy(out.data(), p, take);
    p += take;
    n -= take;
    return out;
  }
};

}  // namespace fuzz_room
