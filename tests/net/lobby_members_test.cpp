// Membership, slots, the host member map and the members' packets.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "net/lobby_room.h"
#include "net/lobby_wrapper.h"
#include "support/deadline.h"
#include "support/log_capture.h"

namespace {

using lobby_test::Room;
using Bytes = std::vector<unsigned char>;

Bytes MapPacket(std::initializer_list<std::pair<int, online::UserId>> entries) {
  std::uint64_t map[net::kMemberMapEntries] = {};
  for (const auto& [index, id] : entries) map[index] = id;
  Bytes bytes(net::kMemberMapBytes);
  net::EncodeMemberMap(map, bytes.data());
  return bytes;
}

// Everything of one player's wrapper that a hostile packet must not change.
struct Snapshot {
  explicit Snapshot(const net::LobbyWrapper& l) {
    for (int i = 0; i < net::kLobbyRecords; ++i) lobby.push_back(Key(l.lobby_record(i)));
    for (int i = 0; i < net::kRoomMembers; ++i) {
      room.push_back(Key(l.room_record_at(i)));
      slots.push_back(l.is_slot_used(i));
      const net::receive_slot& s = l.get_receive_slot(i);
      received.push_back(std::string(reinterpret_cast<const char*>(s.bytes), static_cast<std::size_t>(s.length)));
    }
    active = l.is_lobby_active();
  }
  static std::string Key(const net::member_record& r) {
    return std::to_string(r.user_id) + "/" + std::to_string(r.slot) + "/" + std::to_string(r.receive_index);
  }
  bool operator==(const Snapshot&) const = default;
  std::vector<std::string> lobby, room, received;
  std::vector<bool> slots;
  bool active = false;
};

// Owner 0 and members 1 and 2 in one room, packets running.
void Fill(Room& room, int members) {
  room.Create(0);
  for (int i = 1; i < members; ++i) ASSERT_EQ(room.Join(i, 0), 0) << i;
  for (int i = 0; i < members; ++i) room.L(i).p2p_start();
  room.Frames(4);
}

TEST(LobbyPackets, OwnPacketInTheLoopBackSlotAStepLaterWhenPeersReadIt) {
  Room room(3);
  Fill(room, 3);
  const auto write = [&](int player, int length, unsigned char tag) {
    net::receive_slot& send = room.L(player).get_send_buffer();
    std::memset(send.bytes, tag, static_cast<std::size_t>(length));
    send.length = length;
  };
  const net::member_info sender = room.L(1).get_member_info(1);
  ASSERT_EQ(sender.is_self, 1);
  for (int length : {4, 536, 636}) {
    SCOPED_TRACE(length);
    write(1, length, static_cast<unsigned char>(length));
    room.Frame();  // sent in this frame's step; the loop-back slot still holds the one before
    EXPECT_NE(room.L(1).get_receive_slot(net::kLoopbackSlot).length, length);
    room.Frame();  // one step later: the own copy and the peers' reads together
    const net::receive_slot& own = room.L(1).get_receive_slot(net::kLoopbackSlot);
    EXPECT_EQ(own.length, length);
    EXPECT_EQ(own.bytes[length - 1], static_cast<unsigned char>(length));
    for (int reader : {0, 2}) {
      int index = -1;
      for (int r = 0; r < net::kRoomMembers; ++r)
        if (room.L(reader).get_member_info(r).user_id == room.Id(1))
          index = room.L(reader).get_member_info(r).receive_index;
      ASSERT_GE(index, 0);
      ASSERT_LT(index, net::kPeerCount);
      EXPECT_EQ(room.L(reader).get_receive_slot(index).length, length) << reader;
      EXPECT_EQ(room.L(reader).get_receive_slot(index).bytes[0], static_cast<unsigned char>(length)) << reader;
    }
  }
}

// Packets the owner's authority does not cover, or that carry nothing a slot
// could hold, change nothing at the receiver.
TEST(LobbyPackets, HostilePacketsChangeNoTableOrSlot) {
  Room room(4);
  Fill(room, 3);
  const online::UserId owner = room.Id(0), member = room.Id(2), stranger = room.Id(3);
  const online::UserId target = room.Id(1);
  const struct {
    const char* what;
    online::UserId from;
    Bytes bytes;
  } cases[] = {
      {"map from a member", member, MapPacket({{0, member}, {1, owner}, {2, target}})},
      {"map from a stranger", stranger, MapPacket({{0, stranger}, {1, target}})},
      {"leave from a member", member, Bytes(1, 0)},
      {"leave from a stranger", stranger, Bytes(1, 0)},
      {"owner's map with slots 5 to 32", owner, MapPacket({{4, member}, {17, target}, {31, owner}})},
      {"owner's map with strangers", owner, MapPacket({{0, stranger}, {1, 0x1234}, {3, 0x5678}})},
      {"2 bytes", member, Bytes(2, 7)},
      {"3 bytes", member, Bytes(3, 7)},
      {"2000 bytes", member, Bytes(2000, 7)},
      {"2000 bytes from the owner", owner, Bytes(2000, 7)},
  };
  room.S(1).AcceptP2PSessionWithUser(stranger);  // as if the service let the stranger through
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Nothing of the room's own traffic in between.
    for (int i : {0, 2}) room.Freeze(i);
    room.Frames(2);
    const Snapshot before(room.L(1));
    room.S(1).DeliverPacket(c.from, 0, c.bytes);
    room.Frames(2);  // read in the packet step, reaching the room table at the next sync
    EXPECT_TRUE(Snapshot(room.L(1)) == before);
    EXPECT_TRUE(room.L(1).is_lobby_active());
    for (int i : {0, 2}) room.Freeze(i, false);
  }
  // The owner's own map is obeyed.
  room.Freeze(0);
  room.S(1).DeliverPacket(owner, 0, MapPacket({{0, owner}, {1, member}, {2, target}}));
  room.Frames(2);
  EXPECT_EQ(room.Slots(1), (std::map<online::UserId, int>{{owner, 1}, {member, 2}, {target, 3}}));
  room.Freeze(0, false);
  // The owner's leave packet is a kick, and obeyed.
  room.S(1).DeliverPacket(owner, 0, Bytes(1, 0));
  room.Frame();
  EXPECT_FALSE(room.L(1).is_lobby_active());
  EXPECT_TRUE(room.L(1).has_left_room());
  EXPECT_EQ(room.S(0).GetNumLobbyMembers(room.L(0).lobby_id()), 2);
}

// Packets dropped by the wrapper are counted per sender and kind: the first is
// logged at once, the rest in a summary a second later, however many came.
TEST(LobbyPackets, DroppedPacketsAreCountedInAFewLogLines) {
  Room room(3);
  Fill(room, 3);
  const online::UserId member = room.Id(2);
  LogCapture log;
  const auto lobby_warnings = [&] {
    int n = 0;
    for (const LogCapture::Line& l : log.Lines()) n += l.level >= LogLevel::Warn && l.tag == "lobby";
    return n;
  };
  const struct {
    const char* kind;
    Bytes bytes;
  } cases[] = {
      {"a leave packet not from the lobby's owner", Bytes(1, 0)},
      {"a member map not from the lobby's owner", MapPacket({{0, member}})},
      {"a packet shorter than the game's header", Bytes(2, 7)},
      {"a packet shorter than the game's header", Bytes(3, 7)},
  };
  constexpr int kRounds = 10, kPerCase = 50;
  for (int round = 0; round < kRounds; ++round) {
    for (const auto& c : cases)
      for (int i = 0; i < kPerCase; ++i) room.S(1).DeliverPacket(member, 0, c.bytes);
    room.Frame();
  }
  EXPECT_LE(lobby_warnings(), 2) << log.All();
  const std::string sender = std::to_string(member);
  EXPECT_TRUE(log.Has(LogLevel::Warn, {cases[0].kind, sender.c_str()})) << log.All();
  // The summary a second later holds the rest, by kind.
  Deadline deadline(10);
  while (!deadline.Passed() && !log.Has(LogLevel::Warn, {"in the last", sender.c_str()})) room.Frame();
  const std::string leaves = std::to_string(kRounds * kPerCase - 1) + " x " + cases[0].kind;
  const std::string maps = std::to_string(kRounds * kPerCase) + " x " + cases[1].kind;
  const std::string shorts = std::to_string(2 * kRounds * kPerCase) + " x " + cases[2].kind;
  EXPECT_TRUE(log.Has(LogLevel::Warn, {leaves.c_str(), maps.c_str(), shorts.c_str()})) << log.All();
  EXPECT_LE(lobby_warnings(), 3) << log.All();
  EXPECT_TRUE(room.L(1).is_lobby_active());
}

TEST(LobbyPackets, SilentMemberDroppedKickedAndIgnoredByTheOwner) {
  Room room(3);
  Fill(room, 3);
  const online::LobbyId lobby = room.L(0).lobby_id();
  // Empty packets (nothing written to the send buffer) keep a member from silence.
  room.Frames(net::kSilentFrames + 50);
  EXPECT_EQ(room.Slots(0).size(), 3u);
  // Player 2's game stops (its service still answers): the owner drops it.
  room.Freeze(2);
  ASSERT_TRUE(room.RunUntil([&] { return room.Slots(0).size() == 2; }, net::kSilentFrames + 10));
  EXPECT_TRUE(room.L(0).is_ignored(room.Id(2)));
  // The kick reached player 2's service; its game obeys once it runs again.
  room.Freeze(2, false);
  ASSERT_TRUE(room.RunUntil([&] { return !room.L(2).is_lobby_active(); }, 5));
  EXPECT_TRUE(room.L(2).has_left_room());
  EXPECT_EQ(room.S(0).GetNumLobbyMembers(lobby), 2);
  room.Frames(3);
  EXPECT_FALSE(room.L(0).is_ignored(room.Id(2))) << "the ignore entry goes with the member";
  // Player 1 dropped player 2 too: nobody sent from it for as long.
  EXPECT_EQ(room.Slots(1), (std::map<online::UserId, int>{{room.Id(0), 1}, {room.Id(1), 2}}));
}

TEST(LobbyMembers, KickedMemberStaysOutUntilItsKickEnds) {
  Room room(3);
  Fill(room, 3);
  // Player 2 ignores the kick (its game is stopped), so it stays in the lobby.
  room.Freeze(2);
  room.L(0).kick_member_by_slot(2);
  room.Frames(3);
  EXPECT_EQ(room.Slots(0).count(room.Id(2)), 0u);
  room.Frames(net::kKickFrames - 10);
  EXPECT_EQ(room.Slots(0).count(room.Id(2)), 0u) << "not re-added while the kick runs";
  room.L(0).clear_events();
  room.Frames(12);
  ASSERT_EQ(room.L(0).events().size(), 1u);
  EXPECT_EQ(room.L(0).events()[0].code, net::kEventCodeKickFailed);
  EXPECT_EQ(room.Slots(0).count(room.Id(2)), 1u) << "the kick ended unobeyed: a member again";
}

TEST(LobbyMembers, FifthMemberGetsNoSlot) {
  Room room(5);
  Fill(room, 4);
  // The service let a fifth in (the loopback lobby holds four; added by hand).
  const online::LobbyId lobby = room.L(0).lobby_id();
  room.network().FindLobby(lobby)->members.push_back(room.Id(4));
  room.Frames(3);
  EXPECT_EQ(room.Slots(0).size(), 4u);
  EXPECT_EQ(room.Slots(0).count(room.Id(4)), 0u);
  bool in_lobby_table = false;
  for (int i = 0; i < net::kLobbyRecords; ++i)
    if (room.L(0).lobby_record(i).user_id == room.Id(4)) {
      in_lobby_table = true;
      EXPECT_EQ(room.L(0).lobby_record(i).slot, 0);
    }
  EXPECT_TRUE(in_lobby_table);
  // A slot frees: the fifth takes it.
  room.L(3).lobby_leave();
  ASSERT_TRUE(room.RunUntil([&] { return room.Slots(0).count(room.Id(4)) == 1; }, 10));
  EXPECT_EQ(room.Slots(0).at(room.Id(4)), 4);
}

// An old owner's map gives two members slot 2: the later one moves to the
// first free number and the lobby table is written back from the room table.
TEST(LobbyMembers, DuplicateSlotsAreRepairedAndWrittenBack) {
  Room room(4);
  Fill(room, 4);
  const online::UserId a = room.Id(0), b = room.Id(1), c = room.Id(2), d = room.Id(3);
  ASSERT_EQ(room.Slots(3), (std::map<online::UserId, int>{{a, 1}, {b, 2}, {c, 3}, {d, 4}}));
  room.Freeze(0);  // no fresh map from the owner in between
  // d takes 2 and b takes 3: c, later than b in the table, moves to 4.
  room.S(3).DeliverPacket(a, 0, MapPacket({{0, a}, {1, d}, {2, b}}));
  room.Frames(2);
  EXPECT_EQ(room.Slots(3), (std::map<online::UserId, int>{{a, 1}, {b, 3}, {c, 4}, {d, 2}}));
  for (int i = 0; i < net::kRoomMembers; ++i) {
    const net::member_record &r = room.L(3).room_record_at(i), &l = room.L(3).lobby_record(i);
    EXPECT_EQ(l.user_id, r.user_id) << i;
    EXPECT_EQ(l.slot, r.slot) << i;
  }
  // The owner's next map puts everyone back.
  room.Freeze(0, false);
  ASSERT_TRUE(room.RunUntil([&] { return room.Slots(3) == room.Slots(0); }, net::kMapBroadcastFrames + 5));
}

// A member that only takes packets counts the owner's maps: one on each
// change, else one every 301 frames.
TEST(LobbyMembers, MapIsBroadcastEvery301FramesOrOnChange) {
  Room room(3);
  Fill(room, 2);
  const online::LobbyId lobby = room.L(0).lobby_id();
  // Player 2 is in the lobby through its service only, and counts.
  room.Freeze(2);
  ASSERT_EQ(room.S(2).JoinLobby(lobby) != 0, true);
  room.S(2).AcceptP2PSessionWithUser(room.Id(0));
  int maps = 0;
  const auto count = [&] {
    int size = 0;
    online::UserId sender = 0;
    unsigned char buffer[online::kMaxPacketBytes];
    while (room.S(2).IsP2PPacketAvailable(&size, 0)) {
      room.S(2).ReadP2PPacket(buffer, sizeof buffer, &size, &sender, 0);
      if (size == net::kMemberMapBytes && sender == room.Id(0)) ++maps;
    }
  };
  room.Frames(5);
  count();
  EXPECT_EQ(maps, 1) << "the new member changed the map";
  maps = 0;
  for (int i = 0; i < 2 * (net::kMapBroadcastFrames + 1) + 2; ++i) {
    room.Frame();
    count();
  }
  EXPECT_EQ(maps, 2);
}

// Under loss, delay and reordering of every link every member's table comes
// to the owner's, through joins and a leave.
TEST(LobbyMembers, TablesConvergeUnderDropDelayAndReorder) {
  for (std::uint32_t seed : {3u, 11u, 29u}) {
    SCOPED_TRACE(seed);
    Room room(5, seed);
    online::LinkConditions bad;
    bad.drop = 0.4;
    bad.min_delay = 0;
    bad.max_delay = 6;
    bad.reorder = 0.3;
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j)
        if (i != j) room.network().SetLink(room.Id(i), room.Id(j), bad);
    Fill(room, 4);
    room.L(2).lobby_leave();
    room.Frames(20);
    ASSERT_EQ(room.Join(4, 0), 0);
    room.L(4).p2p_start();
    const auto agreed = [&] {
      const auto owner = room.Slots(0);
      if (owner.size() != 4) return false;
      for (int i : {1, 3, 4})
        if (room.Slots(i) != owner) return false;
      return true;
    };
    ASSERT_TRUE(room.RunUntil(agreed, 12 * net::kMapBroadcastFrames));
    room.Frames(50);
    EXPECT_TRUE(agreed());
  }
}

}  // namespace
