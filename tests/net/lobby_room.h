#pragma once
// Several users of the lobby wrapper on one loopback network, stepped together;
// or the same users on the LAN backend over 127.0.0.1, where a wait is bounded
// by the wall clock instead of a count of frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/lobby_wrapper.h"
#include "net/online_wrapper.h"
#include "platform/online/loopback_network.h"
#include "platform/online/online_service.h"
#include "support/deadline.h"
#include "support/lan_test_ports.h"
#include "support/temp_dir.h"

namespace lobby_test {

// Several users on one loopback network, each with its service, holder and
// lobby wrapper, stepped together one frame at a time.
enum class Backend { Loopback, Lan };

class Room {
 public:
  explicit Room(int users, std::uint32_t seed = 1, Backend backend = Backend::Loopback)
      : lan_(backend == Backend::Lan), network_(seed), players_(static_cast<std::size_t>(users)) {
    // LAN rooms of test processes running side by side may answer each
    // other's searches: their room numbers carry the process id.
    if (lan_) tag_base_ = 1000 + static_cast<int>(getpid() % 1000000) * 16;
    for (int i = 0; i < users; ++i) {
      Player& p = players_[static_cast<std::size_t>(i)];
      // Fixed user ids: the links' drop, delay and reorder draw from generators
      // seeded by the ids, so a run repeats exactly. On the LAN each process
      // has ids of its own, so that no two tests' players claim the same one.
      const std::string folder = dir_.path() + "/user" + std::to_string(i);
      std::filesystem::create_directories(folder);
      const unsigned long long base = lan_ ? 0x00B2000000000000ull + (static_cast<unsigned long long>(getpid()) << 8)
                                           : 0x00A1000000001000ull;
      char id[17];
      std::snprintf(id, sizeof id, "%016llx", base + static_cast<unsigned long long>(i));
      std::ofstream(folder + "/config.ini")
          << "[online]\nuser_id=" << id << "\npersona_name=user" << i << (lan_ ? "\nbackend=lan\n" : "\n");
      p.service.SetLanPorts(LanTestPortBase(), kLanTestPortCount);
      p.service.SetLanBroadcast(false);
      p.service.SetLanSearchWindow(kLanTestSearchWindowMs);
      EXPECT_TRUE(p.service.Start(folder, &network_));
      p.holder = std::make_unique<net::OnlineWrapper>(p.service);
      p.lobby = std::make_unique<net::LobbyWrapper>(p.service, *p.holder);
      p.lobby->start();
      p.lobby->begin_lobby_mode();
    }
  }
  ~Room() {
    for (Player& p : players_) p.lobby.reset();
  }

  net::LobbyWrapper& L(int i) { return *players_[static_cast<std::size_t>(i)].lobby; }
  online::Service& S(int i) { return players_[static_cast<std::size_t>(i)].service; }
  online::UserId Id(int i) { return S(i).GetUserId(); }
  online::LoopbackNetwork& network() { return network_; }
  // A frozen player's game no longer steps (its service still takes packets).
  void Freeze(int i, bool frozen = true) { players_[static_cast<std::size_t>(i)].frozen = frozen; }
  // A cut-off player: neither its game nor its service runs, so nothing it
  // sends leaves and nothing sent to it is taken (as a stopped process).
  void Cut(int i, bool cut = true) { players_[static_cast<std::size_t>(i)].cut = cut; }

  void Frame() {
    network_.Step();
    for (Player& p : players_)
      if (!p.cut) p.service.RunCallbacks();
    for (Player& p : players_)
      if (!p.frozen && !p.cut) p.lobby->pre_update();
    // Packets on the LAN take their time: a frame gives them a little.
    if (lan_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Frames until `done` holds; false after `limit` frames (on the LAN, after
  // kLanWaitSeconds, whatever the limit).
  bool RunUntil(const std::function<bool()>& done, int limit = 100) {
    if (lan_) {
      Deadline deadline(kLanWaitSeconds);
      while (!deadline.Passed()) {
        if (done()) return true;
        Frame();
      }
      return done();
    }
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  // The room number that player i's room is tagged with (room quest, int 5).
  int Tag(int i) const { return tag_base_ + i; }

  // Player i creates a room tagged with its number (the room quest, int 5).
  void Create(int i, const char* password = nullptr) {
    net::lobby_settings settings;
    settings.mask = 0x7ff;
    settings.ints[0] = net::kCompatibilityNumber;
    settings.ints[5] = Tag(i);
    L(i).set_lobby_settings(settings);
    L(i).set_room_password(password != nullptr, password);
    L(i).lobby_create();
    ASSERT_TRUE(RunUntil([&] { return L(i).is_lobby_op_idle(); }));
    ASSERT_TRUE(L(i).is_lobby_active());
  }
  // Searches player `owner`'s room; the number of rooms shown.
  int Search(int i, int owner) {
    L(i).reset_search_filter();
    L(i).set_search_filter(5, net::kFilterEqual, Tag(owner));
    L(i).lobby_search();
    EXPECT_TRUE(RunUntil([&] { return L(i).is_lobby_op_idle(); }));
    return L(i).get_shown_room_count();
  }
  // Player i joins player `owner`'s room; the wrapper's error.
  int Join(int i, int owner, const char* password = "") {
    if (Search(i, owner) != 1) return -1;
    L(i).select_room(0);
    L(i).set_entered_password(password);
    L(i).lobby_join();
    EXPECT_TRUE(RunUntil([&] { return L(i).is_lobby_op_idle(); }));
    return L(i).get_lobby_error();
  }
  // Slot numbers of the room table by user id, as player i sees them.
  std::map<online::UserId, int> Slots(int i) {
    std::map<online::UserId, int> slots;
    for (int r = 0; r < net::kRoomMembers; ++r) {
      const net::member_info info = L(i).get_member_info(r);
      if (info.slot_index >= 0) slots[info.user_id] = info.slot_index + 1;
    }
    return slots;
  }

 private:
  static constexpr double kLanWaitSeconds = 20;
  struct Player {
    online::Service service;
    std::unique_ptr<net::OnlineWrapper> holder;
    std::unique_ptr<net::LobbyWrapper> lobby;
    bool frozen = false;
    bool cut = false;
  };
  ScopedTempDir dir_;
  bool lan_ = false;
  int tag_base_ = 100;
  online::LoopbackNetwork network_;
  std::vector<Player> players_;
};

}  // namespace lobby_test
