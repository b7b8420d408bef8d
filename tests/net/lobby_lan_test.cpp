// The game's lobby wrapper on the LAN backend over 127.0.0.1: the flows the
// loopback tests pin frame by frame, here through real connections, waited on
// by the wall clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "net/lobby_room.h"
#include "support/deadline.h"
#include "support/log_capture.h"
#include "net/lobby_wrapper.h"

namespace {

using lobby_test::Backend;
using lobby_test::Room;
using Slots = std::map<online::UserId, int>;

constexpr int kGamePacketBytes = 636;

// Where `reader` puts `sender`'s packets; -1 when it has no slot for it.
int ReceiveIndexOf(Room& room, int reader, int sender) {
  for (int r = 0; r < net::kRoomMembers; ++r) {
    const net::member_info info = room.L(reader).get_member_info(r);
    if (info.user_id == room.Id(sender)) return info.receive_index;
  }
  return -1;
}

// Each of `players` writes a 636-byte packet of its own every frame until
// every other one holds it in its slot, and its own shows in its loop-back slot.
bool PacketsGoRound(Room& room, std::initializer_list<int> players) {
  return room.RunUntil([&] {
    bool all = true;
    for (int from : players) {
      net::receive_slot& send = room.L(from).get_send_buffer();
      std::memset(send.bytes, 0x40 + from, kGamePacketBytes);
      send.length = kGamePacketBytes;
      const net::receive_slot& own = room.L(from).get_receive_slot(net::kLoopbackSlot);
      all = all && own.length == kGamePacketBytes && own.bytes[kGamePacketBytes - 1] == 0x40 + from;
      for (int reader : players) {
        if (reader == from) continue;
        const int index = ReceiveIndexOf(room, reader, from);
        if (index < 0 || index >= net::kPeerCount) {
          all = false;
          continue;
        }
        const net::receive_slot& got = room.L(reader).get_receive_slot(index);
        all = all && got.length == kGamePacketBytes && got.bytes[0] == 0x40 + from &&
              got.bytes[kGamePacketBytes - 1] == 0x40 + from;
      }
    }
    return all;
  });
}

TEST(LobbyOverLan, CreateSearchJoinPacketsKickAndLeave) {
  Room room(4, 1, Backend::Lan);
  room.Create(0, "secret");
  const online::LobbyId lobby = room.L(0).lobby_id();
  ASSERT_NE(lobby, 0u);

  // The room as a searcher sees it, from the search's answer alone.
  ASSERT_EQ(room.Search(1, 0), 1);
  net::room_summary summary;
  ASSERT_TRUE(room.L(1).get_room_summary(0, &summary));
  EXPECT_EQ(summary.ints[0], net::kCompatibilityNumber);
  EXPECT_EQ(summary.ints[5], room.Tag(0));
  EXPECT_EQ(summary.has_password, 1);
  EXPECT_EQ(summary.closed, 0);
  EXPECT_STREQ(summary.owner_name, "user0");

  EXPECT_EQ(room.Join(1, 0, "wrong"), net::kLobbyErrorWrongPassword);
  room.L(1).clear_lobby_error();
  EXPECT_EQ(room.S(0).GetNumLobbyMembers(lobby), 1) << "a wrong password never reaches the owner";
  ASSERT_EQ(room.Join(1, 0, "secret"), net::kLobbyErrorNone);
  ASSERT_EQ(room.Join(2, 0, "secret"), net::kLobbyErrorNone);
  const Slots three = {{room.Id(0), 1}, {room.Id(1), 2}, {room.Id(2), 3}};
  ASSERT_TRUE(
      room.RunUntil([&] { return room.Slots(0) == three && room.Slots(1) == three && room.Slots(2) == three; }));
  EXPECT_EQ(room.L(2).get_member_info(0).is_owner, 1);

  for (int i = 0; i < 3; ++i) room.L(i).p2p_start();
  EXPECT_TRUE(PacketsGoRound(room, {0, 1, 2}));

  // A join the owner refuses (no longer joinable after the search): error 4.
  ASSERT_EQ(room.Search(3, 0), 1);
  ASSERT_TRUE(room.S(0).SetLobbyJoinable(lobby, false));
  room.Frames(5);
  ASSERT_EQ(room.L(3).select_room(0), 0);
  room.L(3).set_entered_password("secret");
  room.L(3).lobby_join();
  ASSERT_TRUE(room.RunUntil([&] { return room.L(3).is_lobby_op_idle(); }));
  EXPECT_EQ(room.L(3).get_lobby_error(), net::kLobbyErrorJoinFailed);
  room.L(3).clear_lobby_error();
  EXPECT_EQ(room.S(0).GetNumLobbyMembers(lobby), 3);

  // Closed after the search: the join gets in, reads "op" 0, and leaves (error 3).
  ASSERT_TRUE(room.S(0).SetLobbyJoinable(lobby, true));
  ASSERT_EQ(room.Search(3, 0), 1);
  ASSERT_TRUE(room.S(0).SetLobbyData(lobby, "op", "0"));
  ASSERT_EQ(room.L(3).select_room(0), 0);
  room.L(3).set_entered_password("secret");
  room.L(3).lobby_join();
  ASSERT_TRUE(room.RunUntil([&] { return room.L(3).is_lobby_op_idle(); }));
  EXPECT_EQ(room.L(3).get_lobby_error(), net::kLobbyErrorRoomClosed);
  EXPECT_FALSE(room.L(3).is_lobby_active());
  ASSERT_TRUE(room.RunUntil([&] { return room.S(0).GetNumLobbyMembers(lobby) == 3; }));
  ASSERT_TRUE(room.S(0).SetLobbyData(lobby, "op", "1"));

  // The owner's kick is a leave packet: player 2 obeys and goes.
  room.L(0).kick_member(room.Id(2));
  const Slots two = {{room.Id(0), 1}, {room.Id(1), 2}};
  ASSERT_TRUE(
      room.RunUntil([&] { return !room.L(2).is_lobby_active() && room.Slots(0) == two && room.Slots(1) == two; }));
  EXPECT_TRUE(room.L(2).has_left_room());
  EXPECT_EQ(room.S(0).GetNumLobbyMembers(lobby), 2);

  // A member leaving by itself.
  room.L(1).lobby_leave();
  ASSERT_TRUE(room.RunUntil([&] { return room.Slots(0) == Slots{{room.Id(0), 1}}; }));
  EXPECT_FALSE(room.L(1).is_lobby_active());
}

TEST(LobbyOverLan, OwnerLeavingHandsTheRoomOverAndItIsRewritten) {
  Room room(3, 1, Backend::Lan);
  room.Create(0);
  const online::LobbyId lobby = room.L(0).lobby_id();
  ASSERT_EQ(room.Join(1, 0), net::kLobbyErrorNone);
  ASSERT_EQ(room.Join(2, 0), net::kLobbyErrorNone);
  const Slots three = {{room.Id(0), 1}, {room.Id(1), 2}, {room.Id(2), 3}};
  ASSERT_TRUE(room.RunUntil([&] { return room.Slots(1) == three && room.Slots(2) == three; }));

  room.L(0).lobby_leave();
  // The first to join hosts, and writes itself into the room's data.
  ASSERT_TRUE(room.RunUntil([&] {
    return room.S(1).GetLobbyData(lobby, "ho") == std::to_string(room.Id(1)) &&
           room.L(2).current_room().owner_id == room.Id(1);
  }));
  EXPECT_EQ(room.S(2).GetLobbyData(lobby, "hn"), "user1");
  const Slots two = {{room.Id(1), 2}, {room.Id(2), 3}};
  ASSERT_TRUE(room.RunUntil([&] { return room.Slots(1) == two && room.Slots(2) == two; }));
  EXPECT_EQ(room.L(2).get_member_info(1).is_owner, 1);

  // Still found under its first owner's room number, now with the new owner's name.
  ASSERT_EQ(room.Search(0, 0), 1);
  net::room_summary summary;
  ASSERT_TRUE(room.L(0).get_room_summary(0, &summary));
  EXPECT_STREQ(summary.owner_name, "user1");
  room.L(0).select_room(0);
  room.L(0).set_entered_password("");
  room.L(0).lobby_join();
  ASSERT_TRUE(room.RunUntil([&] { return room.L(0).is_lobby_op_idle(); }));
  ASSERT_EQ(room.L(0).get_lobby_error(), net::kLobbyErrorNone);
  const Slots back = {{room.Id(0), 1}, {room.Id(1), 2}, {room.Id(2), 3}};
  ASSERT_TRUE(room.RunUntil([&] { return room.Slots(0) == back && room.Slots(1) == back && room.Slots(2) == back; }));
  for (int i = 0; i < 3; ++i) room.L(i).p2p_start();
  EXPECT_TRUE(PacketsGoRound(room, {0, 1, 2}));
}

// The owner's kick holds against a member whose game never reads it (a
// frozen game, or one that ignores the leave packet): the owner's lobby puts
// it out, the others drop it, it learns it is out once its game runs again,
// and it cannot come straight back.
TEST(LobbyOverLan, TheOwnersKickHoldsAgainstAMemberThatDoesNotGo) {
  Room room(3, 1, Backend::Lan);
  room.Create(0);
  const online::LobbyId lobby = room.L(0).lobby_id();
  ASSERT_EQ(room.Join(1, 0), net::kLobbyErrorNone);
  ASSERT_EQ(room.Join(2, 0), net::kLobbyErrorNone);
  const Slots three = {{room.Id(0), 1}, {room.Id(1), 2}, {room.Id(2), 3}};
  ASSERT_TRUE(
      room.RunUntil([&] { return room.Slots(0) == three && room.Slots(1) == three && room.Slots(2) == three; }));

  room.Freeze(2);
  room.L(0).kick_member(room.Id(2));
  const Slots two = {{room.Id(0), 1}, {room.Id(1), 2}};
  ASSERT_TRUE(room.RunUntil([&] {
    return room.S(0).GetNumLobbyMembers(lobby) == 2 && room.S(1).GetNumLobbyMembers(lobby) == 2 &&
           room.Slots(0) == two && room.Slots(1) == two;
  })) << "members in the owner's lobby: "
      << room.S(0).GetNumLobbyMembers(lobby);
  EXPECT_EQ(room.S(2).GetNumLobbyMembers(lobby), 0) << "it was told it is out";

  room.Freeze(2, false);
  ASSERT_TRUE(room.RunUntil([&] { return !room.L(2).is_lobby_active(); }));
  EXPECT_TRUE(room.L(2).has_left_room());
  EXPECT_NE(room.Join(2, 0), net::kLobbyErrorNone) << "a member put out does not come straight back";
  EXPECT_FALSE(room.L(2).is_lobby_active());
  room.Frames(10);
  EXPECT_EQ(room.S(0).GetNumLobbyMembers(lobby), 2);
}

// Host, guest and a searcher. The guest is cut off (neither its game nor its
// network runs) for eight seconds, until the host has dropped it; its owner
// lost, the guest hosts its own copy of the lobby. Once back it learns the
// host still holds the lobby and gives its copy up, its game seeing the
// lobby gone; the searcher finds one room, the host's, and the guest joins
// it again. The guest's port comes first, so its answers would reach the
// searcher first.
TEST(LobbyOverLan, AGuestCutOffForEightSecondsLeavesOneRoomOwnedByTheHost) {
  constexpr int kGuest = 0, kHost = 1, kSearcher = 2;
  LogCapture logged;
  Room room(3, 1, Backend::Lan);
  room.Create(kHost);
  const online::LobbyId lobby = room.L(kHost).lobby_id();
  ASSERT_EQ(room.Join(kGuest, kHost), net::kLobbyErrorNone);
  const Slots both = {{room.Id(kHost), 1}, {room.Id(kGuest), 2}};
  ASSERT_TRUE(room.RunUntil([&] { return room.Slots(kHost) == both && room.Slots(kGuest) == both; }));

  // Frames at the game's pace: the wrapper drops a member silent for a
  // minute of frames, which frames run flat out would reach within the cut.
  const auto paced = [&](const std::function<bool()>& done, double seconds) {
    Deadline deadline(seconds);
    while (!deadline.Passed()) {
      if (done()) return true;
      room.Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    return done();
  };
  room.Cut(kGuest);
  Deadline cut(8);
  // A cut the host has not noticed yet is no split: it lasts until it has.
  ASSERT_TRUE(paced([&] { return cut.Passed() && room.S(kHost).GetNumLobbyMembers(lobby) == 1; }, 30));
  room.Cut(kGuest, false);

  ASSERT_TRUE(paced([&] { return !room.L(kGuest).is_lobby_active(); }, 30))
      << "the guest still holds a copy of the lobby, owned by "
      << (room.S(kGuest).GetLobbyOwner(lobby) == room.Id(kGuest) ? "itself" : "another");
  EXPECT_TRUE(room.L(kGuest).has_left_room());
  EXPECT_EQ(room.S(kGuest).GetLobbyOwner(lobby), 0u);
  EXPECT_EQ(room.S(kHost).GetLobbyOwner(lobby), room.Id(kHost));
  EXPECT_TRUE(room.L(kHost).is_lobby_active());

  ASSERT_EQ(room.Search(kSearcher, kHost), 1);
  net::room_summary summary;
  ASSERT_TRUE(room.L(kSearcher).get_room_summary(0, &summary));
  EXPECT_STREQ(summary.owner_name, "user1");

  ASSERT_EQ(room.Join(kGuest, kHost), net::kLobbyErrorNone) << logged.All();
  ASSERT_TRUE(room.RunUntil([&] { return room.Slots(kHost).size() == 2 && room.Slots(kGuest) == room.Slots(kHost); }));
}

}  // namespace
