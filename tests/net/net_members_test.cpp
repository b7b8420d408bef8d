// The game's member table over scripted peers on the loopback network: the
// rebuild, the notices, the barriers and the packet of every frame.
#include "net/net_members.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hud/hud_neighbours.h"
#include "lib/game_packet_writer.h"
#include "net/lobby_room.h"
#include "net/lobby_wrapper.h"

namespace {

using lobby_test::Room;

// A room of `users` players, each with the game's member table over its wrapper.
class Tables {
 public:
  explicit Tables(int users) : room(users) {
    for (int i = 0; i < users; ++i) tables.push_back(std::make_unique<net::NetMemberTable>(room.L(i)));
  }
  net::NetMemberTable& T(int i) { return *tables[static_cast<std::size_t>(i)]; }
  // One game frame: the wrappers' pre-update, then each player's table step
  // and the packet of the frame, as the net hooks run them.
  void Frame() {
    room.Frame();
    for (auto& t : tables) t->MemberTableStep();
    for (auto& t : tables) t->BuildGamePacketStep();
  }
  bool RunUntil(const std::function<bool()>& done, int limit = 100) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  // A header or payload set now has reached every table, the own one through
  // the loop-back slot: built at the end of this frame, sent in the next, read
  // in the one after.
  void Settle() {
    for (int i = 0; i < kPacketLagFrames + 1; ++i) Frame();
  }
  static constexpr int kPacketLagFrames = 2;

  // Player i enters the room with the packets running.
  void Enter(int i) {
    T(i).StartGamePackets();
    room.L(i).p2p_start();
  }
  // Owner 0 and members 1.. in one room, packets running; each joins once the
  // tables of those before it have settled.
  void Fill(int members) {
    room.Create(0);
    Enter(0);
    for (int i = 0; i < members; ++i) {
      if (i > 0) {
        ASSERT_EQ(room.Join(i, 0), 0) << i;
        Enter(i);
      }
      ASSERT_TRUE(RunUntil([&] {
        for (int p = 0; p <= i; ++p)
          for (int s = 0; s <= i; ++s)
            if (!T(p).IsNetMemberPresent(s)) return false;
        return true;
      })) << i;
    }
  }
  std::vector<int> Codes(int i) {
    std::vector<int> codes;
    for (const net::MemberNotice& n : T(i).notices()) codes.push_back(n.code);
    return codes;
  }

  Room room;
  std::vector<std::unique_ptr<net::NetMemberTable>> tables;
};

TEST(NetMemberTable, MembersAgreeOnSlotsHostAndSelf) {
  Tables t(3);
  t.Fill(3);
  for (int p = 0; p < 3; ++p) {
    for (int s = 0; s < 3; ++s) {
      EXPECT_TRUE(t.T(p).IsNetMemberPresent(s)) << p << "/" << s;
      EXPECT_EQ(t.T(p).IsNetMemberSelf(s), s == p) << p << "/" << s;
      EXPECT_EQ(t.T(p).IsNetMemberHost(s), s == 0) << p << "/" << s;
      char name[net::kMemberNameBytes];
      ASSERT_TRUE(t.T(p).GetMemberDisplayName(s, name));
      EXPECT_EQ(std::string(name), "user" + std::to_string(s));
    }
    EXPECT_FALSE(t.T(p).IsNetMemberPresent(3));
    EXPECT_EQ(t.T(p).IsLocalPlayerHost(), p == 0);
    EXPECT_EQ(t.T(p).GetLocalMemberIndex(), p);
    EXPECT_EQ(t.T(p).GetHostMemberIndex(), 0);
  }
  // Each saw those who joined after it; a player's own entry posts nothing,
  // whoever was there already.
  ASSERT_EQ(t.Codes(0), (std::vector<int>{net::kNoticeMemberJoined, net::kNoticeMemberJoined}));
  EXPECT_EQ(std::string(t.T(0).notices()[0].name), "user1");
  EXPECT_EQ(std::string(t.T(0).notices()[1].name), "user2");
  EXPECT_EQ(t.Codes(1), (std::vector<int>{net::kNoticeMemberJoined}));
  EXPECT_TRUE(t.Codes(2).empty());
}

// A member that stops sending leaves its last packet in its slot: the
// payload still reads, but it is new only in the frame it arrived, so what
// it asks for once is not done again every frame. The own packet comes back
// new every frame it is sent.
TEST(NetMemberTable, APacketIsNewOnlyInTheFrameItArrived) {
  Tables t(2);
  t.Fill(2);
  unsigned char block[net::kRoomPayloadBytes] = {7};
  t.T(1).SetOwnPayload(block, sizeof block);
  ASSERT_TRUE(t.RunUntil([&] { return t.T(0).GetMemberPayload(1, net::kRoomPayloadBytes) != nullptr; }));
  for (int frame = 0; frame < 5; ++frame) {
    EXPECT_TRUE(t.T(0).IsMemberPacketNew(1)) << frame;
    EXPECT_TRUE(t.T(0).IsMemberPacketNew(0)) << "the own packet, frame " << frame;
    t.Frame();
  }
  t.room.Freeze(1);
  t.Settle();  // what was on its way arrives
  for (int frame = 0; frame < 120; ++frame) {
    ASSERT_NE(t.T(0).GetMemberPayload(1, net::kRoomPayloadBytes), nullptr) << frame;
    EXPECT_FALSE(t.T(0).IsMemberPacketNew(1)) << frame;
    t.Frame();
  }
  EXPECT_TRUE(t.T(0).IsMemberPacketNew(0));
  t.room.Freeze(1, false);
  ASSERT_TRUE(t.RunUntil([&] { return t.T(0).IsMemberPacketNew(1); }));
}

TEST(NetMemberTable, QueriesOutsideARoom) {
  Tables t(1);
  // Offline, and in a room whose packets do not run, nobody is present and the
  // local player counts as host.
  EXPECT_TRUE(t.T(0).IsLocalPlayerHost());
  EXPECT_FALSE(t.T(0).IsNetMemberPresent(0));
  EXPECT_EQ(t.T(0).GetHostMemberIndex(), 0);
  EXPECT_EQ(t.T(0).GetMemberPhase(0), 255);
  EXPECT_EQ(t.T(0).GetMemberPayload(0, net::kRoomPayloadBytes), nullptr);
  EXPECT_EQ(t.T(0).GetMemberPhase(-1), 255);
  EXPECT_EQ(t.T(0).GetMemberPhase(4), 255);
  EXPECT_FALSE(t.T(0).IsNetMemberPresent(4));
}

TEST(NetMemberTable, MemberGaugeNamesAreThePresentMembersDisplayNames) {
  Tables t(3);
  t.Fill(3);
  for (int p = 0; p < 3; ++p) {
    for (int s = 0; s < 3; ++s) {
      const char16_t* name = net::MemberGaugeName(t.T(p), s);
      ASSERT_NE(name, nullptr) << p << "/" << s;
      EXPECT_EQ(std::u16string(name), u"user" + std::u16string(1, static_cast<char16_t>(u'0' + s))) << p << "/" << s;
    }
    for (int s : {3, 4, -1}) EXPECT_EQ(net::MemberGaugeName(t.T(p), s), nullptr) << p << "/" << s;
  }
  // Each slot keeps its own text: a later slot's name does not overwrite it.
  const char16_t* first = net::MemberGaugeName(t.T(0), 0);
  net::MemberGaugeName(t.T(0), 1);
  EXPECT_EQ(std::u16string(first), u"user0");
  // The HUD asks the game's table, where outside a room nobody is present.
  ASSERT_NE(GetHudScreenHooks().memberName, nullptr);
  EXPECT_EQ(GetHudScreenHooks().memberName(0), nullptr);
}

TEST(NetMemberTable, AloneInTheRoomPassesItsOwnBarrier) {
  Tables t(1);
  t.Fill(1);
  EXPECT_FALSE(t.T(0).AllMembersInPhase(8)) << "the own header starts absent";
  t.T(0).SetOwnPhase(8);
  EXPECT_TRUE(t.T(0).AllMembersInPhase(8));
  t.Settle();
  EXPECT_EQ(t.T(0).GetMemberPhase(0), 8) << "the own packet comes back through the loop-back slot";
  EXPECT_TRUE(t.T(0).AllMembersInPhase(8));
  EXPECT_TRUE(t.T(0).IsLocalPlayerHost());
}

TEST(NetMemberTable, PacketOfFrameNIsReadOneStepAfterItWasSent) {
  Tables t(2);
  t.Fill(2);
  t.T(1).SetOwnPhase(8);
  t.T(1).SetOwnSubState(0);
  t.Settle();
  // The sub-state of frame n is built at its end, sent in frame n + 1 and read
  // by the peer and by the own loop-back in frame n + 2, frame after frame.
  for (int n = 1; n <= 8; ++n) {
    t.T(1).SetOwnSubState(n);
    t.Frame();
    const int sent = std::max(0, n - Tables::kPacketLagFrames);
    EXPECT_EQ(t.T(0).GetMemberSubState(1), sent) << n;
    EXPECT_EQ(t.T(1).GetMemberSubState(1), sent) << "own loop-back, " << n;
  }
  t.Settle();
  EXPECT_EQ(t.T(0).GetMemberSubState(1), 8);
  EXPECT_EQ(t.T(0).GetMemberPhase(1), 8);
}

TEST(NetMemberTable, BarriersWaitForEveryPresentMember) {
  Tables t(3);
  t.Fill(3);
  for (int p = 0; p < 3; ++p) t.T(p).SetOwnPhase(8);
  t.T(2).SetOwnPhase(5);
  t.Settle();
  EXPECT_FALSE(t.T(0).AllMembersInPhase(8));
  EXPECT_TRUE(t.T(0).AllMembersInPhases(8, 5));
  EXPECT_FALSE(t.T(0).AllMembersInPhases(8, 10));
  t.T(2).SetOwnPhase(8);
  for (int p = 0; p < 3; ++p) t.T(p).SetOwnSubState(p == 1 ? 0 : 1);
  t.Settle();
  for (int p = 0; p < 3; ++p) EXPECT_TRUE(t.T(p).AllMembersInPhase(8)) << p;
  EXPECT_FALSE(t.T(0).AllMembersInSubState(1)) << "member 1 is not ready";
  t.T(1).SetOwnSubState(1);
  t.Settle();
  for (int p = 0; p < 3; ++p) EXPECT_TRUE(t.T(p).AllMembersInSubState(1)) << p;
}

TEST(NetMemberTable, PayloadOnlyForTheExpectedLength) {
  Tables t(2);
  t.Fill(2);
  std::vector<unsigned char> room(net::kRoomPayloadBytes), quest(net::kQuestPayloadBytes);
  for (std::size_t i = 0; i < room.size(); ++i) room[i] = static_cast<unsigned char>(i * 7);
  for (std::size_t i = 0; i < quest.size(); ++i) quest[i] = static_cast<unsigned char>(i * 3 + 1);
  const struct {
    const char* what;
    const std::vector<unsigned char>* payload;  // null: header only
    int expected;
    bool handed_out;
  } cases[] = {
      {"room payload read in the room", &room, net::kRoomPayloadBytes, true},
      {"room payload read as a quest one", &room, net::kQuestPayloadBytes, false},
      {"quest payload read in a quest", &quest, net::kQuestPayloadBytes, true},
      {"quest payload read as a room one", &quest, net::kRoomPayloadBytes, false},
      {"header only", nullptr, net::kRoomPayloadBytes, false},
  };
  for (const auto& c : cases) {
    if (c.payload) {
      ASSERT_TRUE(t.T(1).SetOwnPayload(c.payload->data(), static_cast<int>(c.payload->size())));
    } else {
      t.T(1).ClearOwnPayload();
    }
    t.Settle();
    const unsigned char* got = t.T(0).GetMemberPayload(1, c.expected);
    EXPECT_EQ(got != nullptr, c.handed_out) << c.what;
    if (got && c.payload) {
      EXPECT_EQ(std::memcmp(got, c.payload->data(), c.payload->size()), 0) << c.what;
    }
  }
  std::vector<unsigned char> too_long(net::kPacketBufferBytes - net::kGamePacketHeaderBytes + 1);
  EXPECT_FALSE(t.T(1).SetOwnPayload(too_long.data(), static_cast<int>(too_long.size())));
  EXPECT_TRUE(t.T(1).SetOwnPayload(too_long.data(), static_cast<int>(too_long.size()) - 1));
}

TEST(NetMemberTable, PeerPacketsOfOtherLengthsHandOutNoPayload) {
  Tables t(2);
  t.Fill(2);
  const struct {
    int payload_bytes;
    int expected;
    bool handed_out;
  } cases[] = {
      {net::kRoomPayloadBytes, net::kRoomPayloadBytes, true},
      {net::kRoomPayloadBytes - 1, net::kRoomPayloadBytes, false},
      {net::kRoomPayloadBytes + 1, net::kRoomPayloadBytes, false},
      {net::kQuestPayloadBytes, net::kQuestPayloadBytes, true},
      {net::kPacketBufferBytes - net::kGamePacketHeaderBytes, net::kQuestPayloadBytes, false},
      {0, net::kRoomPayloadBytes, false},
  };
  for (const auto& c : cases) {
    const Bytes packet = WriteGamePacket(8, 1, PatternedPayload(static_cast<std::size_t>(c.payload_bytes), 17));
    t.room.L(0).dispatch_packet(t.room.Id(1), packet.data(), static_cast<int>(packet.size()));
    t.T(0).MemberTableStep();
    EXPECT_EQ(t.T(0).GetMemberPhase(1), 8) << c.payload_bytes;
    const unsigned char* got = t.T(0).GetMemberPayload(1, c.expected);
    ASSERT_EQ(got != nullptr, c.handed_out) << c.payload_bytes;
    if (got) {
      EXPECT_EQ(std::memcmp(got, packet.data() + 4, static_cast<std::size_t>(c.expected)), 0);
    }
  }
}

TEST(NetMemberTable, ShortPacketsLeaveTheLastHeader) {
  Tables t(2);
  t.Fill(2);
  t.T(1).SetOwnPhase(8);
  t.Settle();
  ASSERT_EQ(t.T(0).GetMemberPhase(1), 8);
  // A scripted peer sends 2 and 3 bytes: the wrapper drops them, and an
  // empty packet carries no header: the phase stays.
  for (int length : {0, 2, 3}) {
    const unsigned char bytes[3] = {9, 9, 9};
    t.room.L(0).dispatch_packet(t.room.Id(1), bytes, length);
    t.T(0).MemberTableStep();
    EXPECT_EQ(t.T(0).GetMemberPhase(1), 8) << length;
    EXPECT_EQ(t.T(0).GetMemberPayload(1, net::kRoomPayloadBytes), nullptr) << length;
  }
}

TEST(NetMemberTable, LeavingPhaseDropsTheMemberInTheSameFrame) {
  Tables t(3);
  t.Fill(3);
  t.T(0).DiscardNotices();
  t.T(2).SetPhaseLeaving();
  t.T(2).BuildGamePacketStep();
  // Member 2's packet of phase 7 arrives; the owner reads it in its next step.
  bool seen = false;
  for (int i = 0; i < 10 && !seen; ++i) {
    t.room.Frame();
    t.T(0).MemberTableStep();
    seen = !t.T(0).IsNetMemberPresent(2);
    t.T(0).BuildGamePacketStep();
    t.T(1).MemberTableStep();
    t.T(1).BuildGamePacketStep();
  }
  ASSERT_TRUE(seen);
  EXPECT_EQ(t.T(0).GetMemberPhase(2), 255);
  ASSERT_EQ(t.Codes(0), (std::vector<int>{net::kNoticeMemberLeft}));
  EXPECT_EQ(std::string(t.T(0).notices()[0].name), "user2");
  t.Frame();
  EXPECT_EQ(t.T(0).GetMemberPhase(2), 255);
  EXPECT_EQ(t.T(0).GetMemberSubState(2), 255);
  EXPECT_TRUE(t.T(0).IsNetMemberPresent(1));
}

TEST(NetMemberTable, LowerSlotHostsWhenTheOwnerHoldsNoRecord) {
  Tables t(3);
  t.Fill(3);
  // The owner's game stops stepping and its record is dropped from the others'
  // tables (as a silent member is): the lower remaining slot becomes host.
  t.room.Freeze(0);
  t.room.L(1).remove_member_by_slot(0);
  t.T(1).MemberTableStep();
  EXPECT_FALSE(t.T(1).IsNetMemberPresent(0));
  EXPECT_TRUE(t.T(1).IsNetMemberHost(1));
  EXPECT_TRUE(t.T(1).IsLocalPlayerHost());
  EXPECT_EQ(t.T(1).GetHostMemberIndex(), 1);
}

TEST(NetMemberTable, ResetPostsNoNotices) {
  Tables t(2);
  t.Fill(2);
  t.T(0).DiscardNotices();
  t.T(0).ResetMemberTable();
  t.T(0).MemberTableStep();
  EXPECT_TRUE(t.T(0).notices().empty()) << "the rebuild after a reset is silent";
  EXPECT_TRUE(t.T(0).IsNetMemberPresent(1));
  t.Frame();
  EXPECT_TRUE(t.T(0).notices().empty());

  // Leaving online play: the whole table back to that of a game that never
  // entered a room, and it stays so while the wrapper still holds the room.
  t.T(0).SetOwnPhase(8);
  t.T(0).Reset();
  t.Frame();
  EXPECT_FALSE(t.T(0).IsRunning());
  EXPECT_FALSE(t.T(0).IsNetMemberPresent(0));
  EXPECT_FALSE(t.T(0).record(1).present);
  EXPECT_EQ(t.T(0).GetMemberPhase(1), 255);
  EXPECT_EQ(t.T(0).own_header().phase, 255);
  EXPECT_TRUE(t.T(0).IsLocalPlayerHost());
}

TEST(NetMemberTable, NamesAreCutAndWidened) {
  const struct {
    const char* utf8;
    std::u16string wide;
  } cases[] = {
      {"abc", u"abc"},
      {"\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a\xFFz", u"a\uFFFDz"},
      {"a\xC3z", u"a\uFFFDz"},
      {"\xC0\x80", u"\uFFFD"},
      {"\xED\xA0\x80!", u"\uFFFD!"},
  };
  for (const auto& c : cases) {
    char16_t out[net::kMemberNameBytes];
    const int n = net::WidenUtf8(c.utf8, out, net::kMemberNameBytes);
    EXPECT_EQ(std::u16string(out), c.wide) << c.utf8;
    EXPECT_EQ(n, static_cast<int>(c.wide.size()) + 1) << c.utf8;
  }
  char16_t small[4];
  EXPECT_EQ(net::WidenUtf8("abcdef", small, 4), 4);
  EXPECT_EQ(std::u16string(small), u"abc");
}

}  // namespace
