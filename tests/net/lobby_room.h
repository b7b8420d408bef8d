#pragma once
// Several users of the lobby wrapper on one loopback network, stepped together.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/lobby_wrapper.h"
#include "net/online_wrapper.h"
#include "platform/online/loopback_network.h"
#include "platform/online/online_service.h"
#include "support/temp_dir.h"

namespace lobby_test {

// Several users on one loopback network, each with its service, holder and
// lobby wrapper, stepped together one frame at a time.
class Room {
 public:
  explicit Room(int users, std::uint32_t seed = 1) : network_(seed), players_(static_cast<std::size_t>(users)) {
    for (int i = 0; i < users; ++i) {
      Player& p = players_[static_cast<std::size_t>(i)];
      EXPECT_TRUE(p.service.Start(dir_.path() + "/user" + std::to_string(i), &network_));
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

  void Frame() {
    network_.Step();
    for (Player& p : players_) p.service.RunCallbacks();
    for (Player& p : players_)
      if (!p.frozen) p.lobby->pre_update();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Frames until `done` holds; false after `limit` frames.
  bool RunUntil(const std::function<bool()>& done, int limit = 100) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }

  // Player i creates a room tagged with its number (the room quest, int 5).
  void Create(int i, const char* password = nullptr) {
    net::lobby_settings settings;
    settings.mask = 0x7ff;
    settings.ints[0] = net::kCompatibilityNumber;
    settings.ints[5] = 100 + i;
    L(i).set_lobby_settings(settings);
    L(i).set_room_password(password != nullptr, password);
    L(i).lobby_create();
    ASSERT_TRUE(RunUntil([&] { return L(i).is_lobby_op_idle(); }));
    ASSERT_TRUE(L(i).is_lobby_active());
  }
  // Searches player `owner`'s room; the number of rooms shown.
  int Search(int i, int owner) {
    L(i).reset_search_filter();
    L(i).set_search_filter(5, net::kFilterEqual, 100 + owner);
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
  struct Player {
    online::Service service;
    std::unique_ptr<net::OnlineWrapper> holder;
    std::unique_ptr<net::LobbyWrapper> lobby;
    bool frozen = false;
  };
  ScopedTempDir dir_;
  online::LoopbackNetwork network_;
  std::vector<Player> players_;
};

}  // namespace lobby_test
