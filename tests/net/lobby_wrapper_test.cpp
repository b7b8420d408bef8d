/*
 * Runs several players' lobby wrappers against one lobby service and checks what each player sees
 * of a room as it is created, found, joined, left and handed on. Room drives the players: L(i) is
 * the wrapper of player i and S(i) the service as that player uses it, so a test acts through one
 * and reads the effect through the other. A request that is not refused at once only starts in its
 * call, and Frames or RunUntil step the players until the answer is in. An error stays set until
 * clear_lobby_error, so it is cleared between cases.
 */
#include "net/lobby_wrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "net/lobby_room.h"

namespace {

using lobby_test::Room;
using net::LobbyWrapper;

TEST(LobbyData, StrictValues) {
  const struct {
    const char* text;
    bool ok;
    int value;
  } ints[] = {{"103", true, 103},       {"-5", true, -5},
              {"0", true, 0},           {"", false, 0},
              {"12a", false, 0},        {" 1", false, 0},
              {"+1", false, 0},         {"2147483647", true, 2147483647},
              {"2147483648", false, 0}, {"-2147483648", true, -2147483647 - 1},
              {"-", false, 0},          {"0x10", false, 0}};
  for (const auto& c : ints) {
    // 77 marks the output as untouched: a refused text such as "2147483648", one above the largest
    // int, must leave the caller's value as it was.
    int value = 77;
    EXPECT_EQ(net::ParseLobbyInt(c.text, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 77) << c.text;
  }
  std::uint64_t id = 0;
  EXPECT_TRUE(net::ParseLobbyUserId("18446744073709551615", &id));
  EXPECT_EQ(id, UINT64_MAX);
  EXPECT_FALSE(net::ParseLobbyUserId("18446744073709551616", &id));
  EXPECT_FALSE(net::ParseLobbyUserId("-1", &id));

  // Texts are cut before a character that does not fit, and terminated.
  char text[6];
  // The fill leaves no zero byte in the buffer, so a missing terminator would show. "ab" and the
  // two-byte é take 4 of the 6 bytes; the three-byte € would need 7 and is dropped whole.
  std::memset(text, 'x', sizeof text);
  net::CopyLobbyText(text, sizeof text, "ab\xC3\xA9\xE2\x82\xAC");  // "abé€"
  EXPECT_STREQ(text, "ab\xC3\xA9");
  // Here the six bytes of text would fit exactly but leave no room for the terminator, so the last
  // character goes.
  net::CopyLobbyText(text, sizeof text, "abcd\xC3\xA9");
  EXPECT_STREQ(text, "abcd");
  net::CopyLobbyText(text, sizeof text, "abcdefgh");
  EXPECT_STREQ(text, "abcde");

  std::uint64_t map[net::kMemberMapEntries] = {}, back[net::kMemberMapEntries] = {};
  // Eight different bytes show the order: each entry is written lowest byte first, so 0x08 leads
  // and 0x01 ends it. Entry 31 starts at byte 31 * 8 = 248.
  map[0] = 0x0102030405060708ull;
  map[31] = 9;
  unsigned char bytes[net::kMemberMapBytes];
  net::EncodeMemberMap(map, bytes);
  EXPECT_EQ(bytes[0], 0x08);
  EXPECT_EQ(bytes[7], 0x01);
  EXPECT_EQ(bytes[248], 9);
  net::DecodeMemberMap(bytes, back);
  EXPECT_TRUE(std::equal(std::begin(map), std::end(map), std::begin(back)));
}

TEST(LobbyWrapper, CreatePublishesTheRoomAndOthersFindAndJoinIt) {
  Room room(3);
  room.Create(0, "secret");
  const online::LobbyId lobby = room.L(0).lobby_id();
  ASSERT_NE(lobby, 0u);
  EXPECT_EQ(room.S(0).GetLobbyData(lobby, "op"), "1");
  EXPECT_EQ(room.S(0).GetLobbyData(lobby, "ho"), std::to_string(room.Id(0)));
  // The numbered keys count from 1 and the record's ints from 0: the 103 under "01" comes back
  // from the search below as ints[0], and "06" is ints[5].
  EXPECT_EQ(room.S(0).GetLobbyData(lobby, "01"), "103");
  EXPECT_EQ(room.S(0).GetLobbyData(lobby, "06"), "100");
  EXPECT_EQ(room.S(0).GetLobbyData(lobby, "ps"), "secret");
  EXPECT_EQ(room.S(0).GetLobbyData(lobby, "13"), "") << "bit 13 is not in the mask";
  EXPECT_EQ(room.L(0).current_room().owner_id, room.Id(0));

  ASSERT_EQ(room.Search(1, 0), 1);
  net::room_summary summary;
  ASSERT_TRUE(room.L(1).get_room_summary(0, &summary));
  EXPECT_EQ(summary.ints[0], 103);
  EXPECT_EQ(summary.has_password, 1);
  EXPECT_EQ(summary.closed, 0);
  EXPECT_EQ(summary.member_count, -1) << "a lobby we are not in shows no member count";

  EXPECT_EQ(room.Join(1, 0, "wrong"), net::kLobbyErrorWrongPassword);
  EXPECT_EQ(room.S(0).GetNumLobbyMembers(lobby), 1) << "a wrong password never reaches the service";
  // A refused join still leaves the wrapper busy, until its error is cleared; only then is the
  // next join tried.
  EXPECT_TRUE(room.L(1).is_lobby_busy());
  room.L(1).clear_lobby_error();
  EXPECT_EQ(room.Join(1, 0, "secret"), net::kLobbyErrorNone);
  EXPECT_TRUE(room.L(1).is_lobby_active());
  EXPECT_EQ(room.L(1).lobby_id(), lobby);
  EXPECT_EQ(room.Join(2, 0, "secret"), net::kLobbyErrorNone);
  room.Frames(3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(room.Slots(i), (std::map<online::UserId, int>{{room.Id(0), 1}, {room.Id(1), 2}, {room.Id(2), 3}}))
        << "player " << i;
  // Members are indexed from 0 and slots numbered from 1, so the player in slot 3 is member 2 and
  // the owner in slot 1 is member 0.
  const net::member_info self = room.L(2).get_member_info(2);
  EXPECT_EQ(self.is_self, 1);
  EXPECT_EQ(self.receive_index, net::kLoopbackSlot);
  EXPECT_EQ(room.L(2).get_member_info(0).is_owner, 1);
}

TEST(LobbyWrapper, RequestErrors) {
  Room room(3);
  room.Create(0);
  const online::LobbyId lobby = room.L(0).lobby_id();

  // Busy: a search while the create runs changes neither list.
  ASSERT_EQ(room.Search(1, 0), 1);
  room.L(1).lobby_create();
  room.L(1).lobby_search();
  EXPECT_EQ(room.L(1).get_lobby_error(), net::kLobbyErrorBusy);
  EXPECT_TRUE(room.L(1).is_lobby_busy());
  EXPECT_EQ(room.L(1).get_shown_room_count(), 1);
  // The refused search does not stop the create. It gets its frames to finish, then player 1
  // leaves the new lobby and clears the error, so that neither carries over into the cases below.
  room.Frames(5);
  room.L(1).lobby_leave();
  room.Frames(2);
  room.L(1).clear_lobby_error();

  // No room chosen.
  room.L(2).lobby_join();
  EXPECT_EQ(room.L(2).get_lobby_error(), net::kLobbyErrorJoinFailed);
  room.L(2).clear_lobby_error();

  // "op" gone after the search: closed (error 3) without contacting the service.
  ASSERT_EQ(room.Search(2, 0), 1);
  ASSERT_GE(room.L(2).select_room(0), 0);
  ASSERT_TRUE(room.S(0).SetLobbyData(lobby, "op", ""));
  room.L(2).lobby_join();
  EXPECT_EQ(room.L(2).get_lobby_error(), net::kLobbyErrorRoomClosed);
  // Only the host is counted, so the refused join added no member.
  EXPECT_EQ(room.S(0).GetNumLobbyMembers(lobby), 1);
  room.L(2).clear_lobby_error();
  ASSERT_TRUE(room.S(0).SetLobbyData(lobby, "op", "1"));

  // The service refuses (the room stopped taking players): error 4.
  ASSERT_EQ(room.Search(2, 0), 1);
  ASSERT_GE(room.L(2).select_room(0), 0);
  ASSERT_TRUE(room.S(0).SetLobbyJoinable(lobby, false));
  room.L(2).lobby_join();
  // Unlike the closed room above, this refusal is known only from the service's answer: no error
  // right after the call, then error 4 once the operation is idle.
  EXPECT_EQ(room.L(2).get_lobby_error(), net::kLobbyErrorNone);
  ASSERT_TRUE(room.RunUntil([&] { return room.L(2).is_lobby_op_idle(); }));
  EXPECT_EQ(room.L(2).get_lobby_error(), net::kLobbyErrorJoinFailed);
  EXPECT_FALSE(room.L(2).is_lobby_active());
  EXPECT_FALSE(room.L(2).is_own_lobby());
  room.L(2).clear_lobby_error();

  // "op" removed after the join started: the step takes the lobby as open;
  // "0" closes it (error 3, and the lobby is left).
  ASSERT_TRUE(room.S(0).SetLobbyJoinable(lobby, true));
  for (const char* op : {"", "0"}) {
    SCOPED_TRACE(op);
    ASSERT_EQ(room.Search(2, 0), 1);
    ASSERT_GE(room.L(2).select_room(0), 0);
    room.L(2).lobby_join();
    // Written after lobby_join, so the check made in that call has already passed with "1" and
    // only the later step meets the new value.
    ASSERT_TRUE(room.S(0).SetLobbyData(lobby, "op", op));
    ASSERT_TRUE(room.RunUntil([&] { return room.L(2).is_lobby_op_idle(); }));
    const bool open = std::string(op).empty();
    EXPECT_EQ(room.L(2).get_lobby_error(), open ? net::kLobbyErrorNone : net::kLobbyErrorRoomClosed);
    // With the key gone player 2 stays in beside the host, giving 2 members; with "0" it is out
    // again and the host is alone.
    EXPECT_EQ(room.S(0).GetNumLobbyMembers(lobby), open ? 2 : 1);
    room.L(2).clear_lobby_error();
    room.L(2).lobby_leave();
    room.Frames(2);
    // Back to open for the next pass, whose lobby_join would otherwise be refused at once, as in
    // the case of the removed key above.
    ASSERT_TRUE(room.S(0).SetLobbyData(lobby, "op", "1"));
  }
}

// A creation the service answers as failed ends at once with error 4, not at the game's time-out.
TEST(LobbyWrapper, AFailedCreationEndsAtOnce) {
  Room room(1);
  // This call is made only for its handle. Handles are taken to count up by one, so the create
  // below gets before + 1, and the failure can be queued for it in advance. Another service call
  // in between would shift the handle and the queued answer would miss the create.
  const online::CallHandle before = room.S(0).FindLeaderboard("daved_Orivave");
  const online::LobbyCreated failed{online::kResultFail, 0};
  room.S(0).QueueResult(online::kLobbyCreatedId, before + 1, &failed, sizeof failed);
  room.L(0).lobby_create();
  room.Frames(2);
  EXPECT_TRUE(room.L(0).is_lobby_op_idle());
  EXPECT_EQ(room.L(0).get_lobby_error(), net::kLobbyErrorJoinFailed);
  EXPECT_FALSE(room.L(0).is_lobby_active());
  EXPECT_FALSE(room.L(0).is_own_lobby());
}

TEST(LobbyWrapper, SixOfTenRoomsAreShownBySeededShuffle) {
  Room room(11);
  for (int i = 1; i <= 10; ++i) room.Create(i);
  std::vector<std::vector<std::string>> shows;
  // The repeated 5 checks that a seed fixes the choice, the 6 that another seed changes it.
  for (std::uint32_t seed : {5u, 5u, 6u}) {
    room.L(0).seed_shuffle(seed);
    room.L(0).reset_search_filter();
    room.L(0).lobby_search();
    ASSERT_TRUE(room.RunUntil([&] { return room.L(0).is_lobby_op_idle(); }));
    ASSERT_EQ(room.L(0).get_found_room_count(), 10);
    ASSERT_EQ(room.L(0).get_shown_room_count(), 6);
    std::vector<std::string> shown;
    std::set<int> distinct;
    for (int i = 0; i < 6; ++i) {
      net::room_summary s;
      ASSERT_TRUE(room.L(0).get_room_summary(i, &s));
      // ints[5] tells the rooms apart: player 1's room has 101, player 10's has 110.
      shown.push_back(std::to_string(s.ints[5]));
      distinct.insert(s.ints[5]);
    }
    EXPECT_EQ(distinct.size(), 6u);
    shows.push_back(shown);
  }
  EXPECT_EQ(shows[0], shows[1]) << "the same seed shows the same rooms";
  EXPECT_NE(shows[0], shows[2]);
  const std::vector<std::string> first_six = {"101", "102", "103", "104", "105", "106"};
  EXPECT_TRUE(shows[0] != first_six || shows[2] != first_six) << "the shuffle moves rooms";

  // The accept predicate sees every found room.
  room.L(0).set_search_accept([](const net::room_record& r) { return r.ints[5] % 2 == 0; });
  room.L(0).lobby_search();
  ASSERT_TRUE(room.RunUntil([&] { return room.L(0).is_lobby_op_idle(); }));
  // Of 101 to 110 the five even ones pass. The found count is taken after the predicate, and five
  // is below the limit of six, so all of them are shown.
  EXPECT_EQ(room.L(0).get_found_room_count(), 5);
  EXPECT_EQ(room.L(0).get_shown_room_count(), 5);
}

TEST(LobbyWrapper, LeaveAndAutomaticLeave) {
  Room room(3);
  room.Create(0);
  const online::LobbyId lobby = room.L(0).lobby_id();
  ASSERT_EQ(room.Join(1, 0), 0);
  ASSERT_EQ(room.Join(2, 0), 0);
  room.L(1).lobby_leave();
  room.Frames(2);
  EXPECT_FALSE(room.L(1).is_lobby_active());
  EXPECT_EQ(room.S(0).GetNumLobbyMembers(lobby), 2);
  // A cancel while inside: the next steps leave by themselves.
  room.L(2).cancel_lobby();
  ASSERT_TRUE(room.RunUntil([&] { return !room.L(2).is_lobby_active(); }, 5));
  EXPECT_EQ(room.S(0).GetNumLobbyMembers(lobby), 1);
  room.Frames(3);
  // Both leavers are gone from the host's map while the host keeps slot 1, and their leaving does
  // not count as the host's own.
  EXPECT_EQ(room.Slots(0), (std::map<online::UserId, int>{{room.Id(0), 1}}));
  EXPECT_FALSE(room.L(0).has_left_room());
}

// The owner leaves: the first-joined member owns the lobby, rewrites its data,
// and the others' room records follow.
TEST(LobbyWrapper, OwnerChangeRewritesLobbyData) {
  Room room(3);
  room.Create(0);
  const online::LobbyId lobby = room.L(0).lobby_id();
  ASSERT_EQ(room.Join(1, 0), 0);
  ASSERT_EQ(room.Join(2, 0), 0);
  // Lets the slots settle on all three players before the owner goes, since the check at the end
  // expects them unchanged.
  room.Frames(3);
  room.L(0).lobby_leave();
  // First the new owner writes its id into the lobby data, then player 2's room record takes it
  // over; each wait has at most 10 as its limit.
  ASSERT_TRUE(room.RunUntil([&] { return room.S(1).GetLobbyData(lobby, "ho") == std::to_string(room.Id(1)); }, 10));
  ASSERT_TRUE(room.RunUntil([&] { return room.L(2).current_room().owner_id == room.Id(1); }, 10));
  EXPECT_EQ(room.L(1).current_room().owner_id, room.Id(1));
  EXPECT_EQ(room.S(1).GetLobbyData(lobby, "op"), "1");
  room.Frames(5);
  for (int i : {1, 2}) {
    // Slots are not renumbered when the owner leaves: 2 and 3 stay, slot 1 is empty, and the new
    // owner is member 1, the one in slot 2.
    EXPECT_EQ(room.Slots(i), (std::map<online::UserId, int>{{room.Id(1), 2}, {room.Id(2), 3}})) << i;
    EXPECT_EQ(room.L(i).get_member_info(1).is_owner, 1) << i;
  }
}

}  // namespace
