// The room's read of the members' blocks (written with the tools' room block
// writer): which members are read, what a block gives (party setup, ready,
// rank, chat, the host's quest) and what a bad block is refused or brought
// into range.
#include "net/room_exchange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/name_hash.h"
#include "gamedata/equip_tables.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "lib/room_payload_writer.h"
#include "net/chat_manager.h"

namespace {

// Runs net::ReadRoomMembers and the room payload writer against four scripted peers. The fixture
// binds small equipment, program and quest tables; Seat turns a RoomPayloadDesc into a member's
// block, and one read spreads it over status_, the party setups, the chat manager and the quest id
// and index. The setups and quest values are global, so SetUp clears them, and looping tests
// prepare again what they compare. The last test goes the other way: it writes a block with the
// game's writer, reads it back and compares it with the bytes of the tools' writer.
struct Peer {
  bool present = false;
  int phase = net::kPhaseRoom;
  int sub_state = 0;
  Bytes block;
  bool fresh = true;  // the block came this frame
};

class FakePeers final : public net::RoomPeerView {
 public:
  bool Present(int slot) const override { return peers[slot].present; }
  int Phase(int slot) const override { return peers[slot].phase; }
  int SubState(int slot) const override { return peers[slot].sub_state; }
  // Gives the block only when its length is exactly the size asked for; one byte more or less
  // gives null. The pointer goes into the peer's own vector, so it holds until that block is
  // replaced or resized.
  const unsigned char* Payload(int slot, int size) const override {
    const Bytes& b = peers[slot].block;
    return static_cast<int>(b.size()) == size ? b.data() : nullptr;
  }
  bool PacketNew(int slot) const override { return peers[slot].fresh; }
  int LocalSlot() const override { return local; }
  int HostSlot() const override { return host; }
  // Derived from the two slots, so a test changes sides by setting `local` alone.
  bool IsHost() const override { return local == host; }

  Peer peers[4];
  int local = 0, host = 0;
};

NameKey Key(const char* name) { return NameHash(name); }

// Records of one key each (key at offset 0); programs 1 to 3.
class RoomExchangeTest : public ::testing::Test {
 protected:
  // The table bytes live in fixture members, so they outlast every binding made here; TearDown
  // unbinds before they are destroyed.
  void SetUp() override {
    auto one = [](int table, const char* key, std::vector<std::uint8_t>& store) {
      store.assign(static_cast<std::size_t>(kEquipRecordSize[table]), 0);
      const std::uint32_t k = Key(key);
      std::memcpy(store.data(), &k, 4);
      BindEquipTable(table, store.data(), 1);
    };
    one(kEquipCostumes, "cos", costume_);
    one(kEquipWeapons, "wep", weapon_);
    one(kEquipTable2, "t2", table2_);
    one(kEquipAccessories, "acc", accessory_);
    one(kEquipProcessors, "pro", processor_);
    // Each program record starts with its id as a four-byte integer. Only 1, 2 and 3 exist, which
    // makes program 4 the unknown one below.
    programs_.assign(3 * kProgramRecordSize, 0);
    for (int id = 1; id <= 3; ++id) std::memcpy(programs_.data() + (id - 1) * kProgramRecordSize, &id, 4);
    BindEquipTable(kEquipPrograms, programs_.data(), 3);
    // Three quests.
    quests_.assign(4 + 3 * sizeof(QuestRecord), 0);
    // The quest table is a four-byte count followed by that many zeroed records: quest 2 is found
    // in it, quest 3 is not.
    const std::int32_t count = 3;
    std::memcpy(quests_.data(), &count, 4);
    ASSERT_TRUE(BindQuestTable(quests_.data(), static_cast<int>(quests_.size())));
    ResetPartySetups();
    for (int i = 0; i < 4; ++i) ClearPartySetup(i);
    SetQuestId(0);
    SetQuestIndex(0);
  }
  void TearDown() override {
    for (int t = 0; t < kEquipTableCount; ++t) BindEquipTable(t, nullptr, 0);
    UnbindQuestTables();
  }
  // A description whose keys are all bound in SetUp, with program 3 as the last known id. Fields
  // not set here keep their defaults, so each case can spoil one field and know that nothing else
  // caused the refusal.
  static RoomPayloadDesc Good(int chara) {
    RoomPayloadDesc s;
    s.setup.chara = chara;
    s.setup.weapon = Key("wep");
    s.setup.costume = Key("cos");
    s.setup.table2 = Key("t2");
    s.setup.accessories[0] = Key("acc");
    s.setup.programs[0] = 3;
    s.rank = 4;
    return s;
  }
  // Sets only presence and block. Phase, sub state and freshness keep their earlier values, so a
  // test that changed them must set them again for its next case.
  void Seat(int slot, const RoomPayloadDesc& desc) {
    peers_.peers[slot].present = true;
    peers_.peers[slot].block = WriteRoomPayloadBytes(desc);
  }

  std::vector<std::uint8_t> costume_, weapon_, table2_, accessory_, processor_, programs_, quests_;
  FakePeers peers_;
  net::MemberRoomStatus status_[4];
};

TEST_F(RoomExchangeTest, AGoodBlockGivesSetupReadyRankAndChat) {
  RoomPayloadDesc desc = Good(5);
  desc.ready = 1;
  desc.setup.offset2 = 0x1234;
  desc.chat = {{1, 2, 3, 60}, {2, 2, 4, 60}};
  Seat(1, desc);
  // SetUp does not reset the chat manager, so the tests compare how far its count grows instead of
  // its total.
  const int before = GetChatManager().received();
  EXPECT_EQ(net::ReadRoomMembers(peers_, status_), 1);
  CharaSetupRecord got{};
  GetPartySetup(&got, 1);
  EXPECT_EQ(got.charaId, 5);
  EXPECT_EQ(got.unused[0], 0);
  EXPECT_EQ(got.unused[1], 0) << "the int16 at offset 2 is not used";
  EXPECT_EQ(static_cast<NameKey>(got.form.weaponKey), Key("wep"));
  EXPECT_EQ(status_[1].present, 1);
  EXPECT_EQ(status_[1].ready, 1);
  EXPECT_EQ(status_[1].rank, 4);
  EXPECT_EQ(GetChatManager().received() - before, 2);
  EXPECT_EQ(status_[0].present, 0);
  EXPECT_EQ(GetPartySetupChara(0), -1);
}

TEST_F(RoomExchangeTest, BadFieldsAreRefusedOrBroughtIntoRange) {
  // A bad setup field refuses the whole setup, but the block still counts as read and its rank is
  // still taken. A rank outside 0 to 9 is clamped instead: -7 gives 0 and 100 gives 9. Accessory 4
  // and program 5 are spoiled to show that the check goes past the first entry.
  const struct Case {
    const char* what;
    void (*spoil)(RoomPayloadDesc&);
    bool setup_taken;
    int rank;
  } cases[] = {
      {"a good block", [](RoomPayloadDesc&) {}, true, 4},
      {"character 28", [](RoomPayloadDesc& s) { s.setup.chara = 28; }, false, 4},
      {"character -1", [](RoomPayloadDesc& s) { s.setup.chara = -1; }, false, 4},
      {"unknown weapon", [](RoomPayloadDesc& s) { s.setup.weapon = Key("nope"); }, false, 4},
      {"unknown costume", [](RoomPayloadDesc& s) { s.setup.costume = Key("nope"); }, false, 4},
      {"unknown equipment", [](RoomPayloadDesc& s) { s.setup.table2 = Key("nope"); }, false, 4},
      {"unknown processor", [](RoomPayloadDesc& s) { s.setup.processor = Key("nope"); }, false, 4},
      {"a known processor", [](RoomPayloadDesc& s) { s.setup.processor = Key("pro"); }, true, 4},
      {"unknown accessory", [](RoomPayloadDesc& s) { s.setup.accessories[4] = Key("nope"); }, false, 4},
      {"unknown program", [](RoomPayloadDesc& s) { s.setup.programs[5] = 4; }, false, 4},
      {"rank below 0", [](RoomPayloadDesc& s) { s.rank = -7; }, true, 0},
      {"rank above 9", [](RoomPayloadDesc& s) { s.rank = 100; }, true, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The member's last good setup: character 2.
    Seat(2, Good(2));
    // This first read stores character 2, so afterwards 2 means that the new setup was refused and
    // 9 that it was taken.
    net::ReadRoomMembers(peers_, status_);
    ASSERT_EQ(GetPartySetupChara(2), 2);
    RoomPayloadDesc desc = Good(9);
    c.spoil(desc);
    Seat(2, desc);
    EXPECT_EQ(net::ReadRoomMembers(peers_, status_), 1);
    EXPECT_EQ(GetPartySetupChara(2), c.setup_taken ? 9 : 2);
    EXPECT_EQ(status_[2].rank, c.rank);
  }
}

TEST_F(RoomExchangeTest, ChatCountsAboveThreeGiveThree) {
  RoomPayloadDesc desc = Good(1);
  desc.chat = {{1, 1, 1, 60}, {2, 1, 2, 60}, {3, 1, 3, 60}};
  // The count is set apart from the list: the block claims 200 messages but carries three.
  desc.chat_count = 200;
  Seat(3, desc);
  const int before = GetChatManager().received();
  net::ReadRoomMembers(peers_, status_);
  EXPECT_EQ(GetChatManager().received() - before, 3);
}

TEST_F(RoomExchangeTest, OnlyMembersInTheRoomAtSubStateZeroWithAWholeBlockAreRead) {
  const struct Case {
    const char* what;
    int phase, sub_state;
    int size_change;
    bool read;
  } cases[] = {
      {"in the room", net::kPhaseRoom, 0, 0, true},  {"ready and waiting", net::kPhaseRoom, 1, 0, false},
      {"already in the quest", 5, 0, 0, false},      {"a byte short", net::kPhaseRoom, 0, -1, false},
      {"a byte long", net::kPhaseRoom, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this reset the ready flag and setup read in the first case would still stand in the
    // later ones, which expect 0 and -1.
    status_[1] = net::MemberRoomStatus{};
    ClearPartySetup(1);
    RoomPayloadDesc desc = Good(6);
    desc.ready = 1;
    Seat(1, desc);
    peers_.peers[1].phase = c.phase;
    peers_.peers[1].sub_state = c.sub_state;
    // A change of -1 converts to the largest size_t, and the unsigned sum wraps round to one byte
    // less than before.
    peers_.peers[1].block.resize(peers_.peers[1].block.size() + static_cast<std::size_t>(c.size_change));
    EXPECT_EQ(net::ReadRoomMembers(peers_, status_), c.read ? 1 : 0);
    EXPECT_EQ(status_[1].ready, c.read ? 1 : 0) << "the last state stays";
    EXPECT_EQ(GetPartySetupChara(1), c.read ? 6 : -1);
  }
}

TEST_F(RoomExchangeTest, TheQuestFollowsTheHostsBlockWhenTheTableHasIt) {
  // With host quest 2, a member takes both id and index, while the host itself gets only the index
  // and its id stays 0. Quests 3 and -1 are not in the table and leave both at 0.
  const struct Case {
    const char* what;
    int local;
    int host_quest;
    int quest_id, quest_index;
  } cases[] = {
      {"a member takes the host's quest", 1, 2, 2, 2},
      {"the host keeps its own id", 0, 2, 0, 2},
      {"an unknown quest changes nothing", 1, 3, 0, 0},
      {"a negative quest changes nothing", 1, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetQuestId(0);
    SetQuestIndex(0);
    peers_.local = c.local;
    peers_.host = 0;
    RoomPayloadDesc host = Good(1);
    host.quest_id = c.host_quest;
    Seat(0, host);
    RoomPayloadDesc other = Good(3);
    other.quest_id = 1;  // a member's own choice does not count
    Seat(1, other);
    net::ReadRoomMembers(peers_, status_);
    EXPECT_EQ(GetQuestId(), c.quest_id);
    EXPECT_EQ(GetQuestIndex(), c.quest_index);
  }
}

TEST(RoomPayloadWrite, TheOwnBlockReadsBack) {
  CharaSetupRecord setup{};
  setup.charaId = 7;
  // Not zero on purpose, so that the check for 0 in the written block can fail.
  setup.unused[0] = 9;
  setup.level = 12;
  const ChatEntry chat[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  net::RoomPayload own;
  net::WriteRoomPayload(&own, 2, true, 3, setup, chat, 2);
  net::RoomPayloadFields f;
  ASSERT_TRUE(net::ReadRoomPayload(reinterpret_cast<const unsigned char*>(&own), sizeof own, &f));
  EXPECT_EQ(f.quest_id, 2);
  EXPECT_TRUE(f.ready);
  EXPECT_EQ(f.rank, 3);
  EXPECT_EQ(f.chat_count, 2);
  EXPECT_EQ(f.chat[1].phrase, 7);
  EXPECT_EQ(f.setup.charaId, 7);
  EXPECT_EQ(f.setup.level, 12);
  EXPECT_EQ(own.chara_setup[2], 0) << "sent as 0";
  // The tools' writer and the game agree on the layout.
  RoomPayloadDesc desc;
  desc.quest_id = 2;
  desc.ready = 1;
  desc.rank = 3;
  desc.chat = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  desc.setup.chara = 7;
  desc.setup.level = 12;
  const Bytes written = WriteRoomPayloadBytes(desc);
  // Must stop the test on a mismatch, because the memcmp below reads sizeof own bytes from both
  // blocks.
  ASSERT_EQ(written.size(), sizeof own);
  EXPECT_EQ(std::memcmp(written.data(), &own, sizeof own), 0);
}

}  // namespace
