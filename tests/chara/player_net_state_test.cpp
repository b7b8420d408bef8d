// The 56-byte player state: its wire layout, the party's stored records, the
// wipe test's reading of them, and the replay of a record on a puppet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "chara/party/party.h"
#include "chara/party/player_net_state.h"
#include "gamedata/net_member_queries.h"
#include "stage/quest_state.h"
#include "state_fixture.h"

namespace {

using chara_test::StateFixture;

// Copies the four bytes out instead of casting the pointer, since a byte buffer promises no float
// alignment and the cast would break the aliasing rules.
float FloatAt(const unsigned char* b, int at) {
  float f;
  std::memcpy(&f, b + at, 4);
  return f;
}
std::int32_t IntAt(const unsigned char* b, int at) {
  std::int32_t v;
  std::memcpy(&v, b + at, 4);
  return v;
}

// The number fields get values that differ from their neighbours', so two swapped fields show up
// in the offset checks. The reserved byte is set non-zero because only the whole-record comparison
// covers it.
PlayerNetState Sample() {
  PlayerNetState s;
  s.action = 42;
  s.linkWord = 0x000A0812;
  s.motionFrame = 7.5f;
  s.hitPoints = 321.0f;
  s.specialGauge = 55.0f;
  s.chargeGauge = 12.0f;
  s.position[0] = 1, s.position[1] = 2, s.position[2] = 3;
  s.rotation[0] = 0.1f, s.rotation[1] = 0.2f, s.rotation[2] = 0.3f;
  s.reserved[0] = 0xEE;
  s.respawnSeconds = 17;
  s.down = 1;
  return s;
}

// Position and rotation are three packed floats each, so checking the first and last element fixes
// the middle one: x at 24 and z at 32 leave 28 for y.
TEST(PlayerNetStateWire, FieldsSitAtTheirOffsetsAndComeBack) {
  unsigned char b[kPlayerNetStateBytes];
  EncodePlayerNetState(Sample(), b);
  EXPECT_EQ(IntAt(b, 0), 42);
  EXPECT_EQ(IntAt(b, 4), 0x000A0812);
  EXPECT_FLOAT_EQ(FloatAt(b, 8), 7.5f);
  EXPECT_FLOAT_EQ(FloatAt(b, 12), 321.0f);
  EXPECT_FLOAT_EQ(FloatAt(b, 16), 55.0f);
  EXPECT_FLOAT_EQ(FloatAt(b, 20), 12.0f);
  EXPECT_FLOAT_EQ(FloatAt(b, 24), 1.0f);
  EXPECT_FLOAT_EQ(FloatAt(b, 32), 3.0f);
  EXPECT_FLOAT_EQ(FloatAt(b, 36), 0.1f);
  EXPECT_FLOAT_EQ(FloatAt(b, 44), 0.3f);
  EXPECT_EQ(b[52], 17);
  EXPECT_EQ(b[kNetStateDownByte], 1);
  const PlayerNetState back = DecodePlayerNetState(b);
  // Comparing the decoded struct's memory with the wire bytes also requires the struct to have the
  // wire's layout, reserved bytes included. Reordering its members breaks this even if encode and
  // decode still agree.
  EXPECT_EQ(std::memcmp(&back, b, kPlayerNetStateBytes), 0);
}

// Runs the party online with members 0 and 2 present and 0 as the local one; 1 and 3 are absent.
class PartyNetRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    SetOnlineFlag(true);
    PartyReset();
    NetMemberQueryHooks hooks;
    hooks.is_present = [](int i) { return i == 0 || i == 2; };
    hooks.is_self = [](int i) { return i == 0; };
    SetNetMemberQueryHooks(hooks);
  }
  // The hooks, the party and the online flag outlive the fixture object, so each is put back or
  // later tests would inherit them.
  void TearDown() override {
    SetNetMemberQueryHooks(NetMemberQueryHooks{});
    PartyRelease();
    SetOnlineFlag(false);
  }
};

TEST_F(PartyNetRecords, StoredPerMemberOutOfRangeIgnoredAndForgottenAtReset) {
  unsigned char b[kPlayerNetStateBytes], out[kPlayerNetStateBytes];
  EncodePlayerNetState(Sample(), b);
  EXPECT_FALSE(PartyLoadRemoteNetState(out, 2)) << "nothing arrived yet";
  // -1 and 4 lie just outside the valid 0 to 3. The loop after this checks that no such store
  // landed in a real member's record.
  for (int member : {-1, 4, 7, 1000}) PartyStoreRemoteNetState(b, member);
  for (int m = 0; m < 4; ++m) EXPECT_EQ(PartyReceivedNetState(m), nullptr) << m;
  PartyStoreRemoteNetState(b, 2);
  ASSERT_TRUE(PartyLoadRemoteNetState(out, 2));
  EXPECT_EQ(std::memcmp(out, b, kPlayerNetStateBytes), 0);
  EXPECT_FALSE(PartyLoadRemoteNetState(out, 7));
  PartyReset();
  EXPECT_EQ(PartyReceivedNetState(2), nullptr) << "the last quest's record is gone";
}

// With slot 0 empty, the answer hangs on member 2 alone: no record counts as up, down 1 as wiped,
// and down 0 as up again.
TEST_F(PartyNetRecords, TheWipeTestReadsTheDownByteOfPresentMembers) {
  // The local slot 0 has no member (wiped); member 2 is present.
  EXPECT_FALSE(PartyIsWiped()) << "no record from member 2 yet: up";
  PlayerNetState s;
  unsigned char b[kPlayerNetStateBytes];
  s.down = 1;
  EncodePlayerNetState(s, b);
  PartyStoreRemoteNetState(b, 2);
  EXPECT_TRUE(PartyIsWiped());
  s.down = 0;
  EncodePlayerNetState(s, b);
  PartyStoreRemoteNetState(b, 2);
  EXPECT_FALSE(PartyIsWiped());
  // A member that is not present does not count, whatever it sent.
  s.down = 0;
  // Member 3 is absent and reports itself up; if it were counted, the final check would come out
  // false.
  EncodePlayerNetState(s, b);
  PartyStoreRemoteNetState(b, 3);
  s.down = 1;
  EncodePlayerNetState(s, b);
  PartyStoreRemoteNetState(b, 2);
  EXPECT_TRUE(PartyIsWiped());
}

class PuppetReplay : public StateFixture {
 protected:
  // The starting action, hit points and position all differ from what a record carries or a clamp
  // yields, so both an applied and an ignored value can be seen.
  void SetUp() override {
    StateFixture::SetUp();
    chara.SetMaxHp(1000.0f);
    chara.SetHitPoints(500.0f);
    chara.PlayActionByIndex(5, 0);
    chara.SetPosition(Vec4(9, 9, 9, 0));
  }
  PlayerNetState Record(int action, float frame) {
    PlayerNetState r;
    r.action = action;
    r.motionFrame = frame;
    r.hitPoints = 400.0f;
    r.specialGauge = 30.0f;
    r.position[0] = 10, r.position[1] = 0, r.position[2] = 20;
    r.rotation[1] = 1.5f;
    return r;
  }
};

TEST_F(PuppetReplay, TheSameActionCorrectsTheFrameANewOneStartsAtTheSentFrame) {
  // Taken after the set-up has started action 5, so the replay alone is measured.
  const int changes = chara.GetStateChangeCount();
  ReplayNetState(&chara, Record(5, 20.0f));
  EXPECT_EQ(chara.GetActionNumber(), 5);
  EXPECT_FLOAT_EQ(Body().frame, 20.0f);
  EXPECT_FLOAT_EQ(Part().frame, 20.0f) << "the part models follow";
  EXPECT_EQ(Body().motion, Key(5)) << "not restarted";
  EXPECT_EQ(chara.GetStateChangeCount(), changes);
  EXPECT_FLOAT_EQ(chara.GetPosition()->x, 10.0f);
  EXPECT_FLOAT_EQ(chara.GetRotation()->y, 1.5f);
  EXPECT_FLOAT_EQ(chara.GetHitPoints(), 400.0f);
  EXPECT_FLOAT_EQ(chara.GetSpecialGauge(), 30.0f);

  ReplayNetState(&chara, Record(6, 12.9f));
  EXPECT_EQ(chara.GetActionNumber(), 6);
  EXPECT_EQ(Body().motion, Key(6));
  EXPECT_FLOAT_EQ(Body().frame, 12.0f) << "the frame is truncated";

  // The sent frame of 30 is ignored along with the action: the motion stays at 12.
  ReplayNetState(&chara, Record(-1, 30.0f));
  EXPECT_EQ(chara.GetActionNumber(), 6) << "-1 leaves the action";
  EXPECT_FLOAT_EQ(Body().frame, 12.0f);
}

TEST_F(PuppetReplay, MalformedValuesChangeNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  PlayerNetState r = Record(9999, 3.0f);
  // One bad component rejects the whole vector: x stays 9 instead of becoming 10, and below, an
  // infinite z keeps the yaw at 0 instead of 1.5.
  r.position[1] = nan;
  r.rotation[2] = inf;
  r.hitPoints = nan;
  r.specialGauge = -inf;
  // 70 is neither the record's usual 30 nor a clamp limit, so minus infinity clamped to 0 would be
  // noticed.
  chara.SetSpecial(70.0f);
  ReplayNetState(&chara, r);
  EXPECT_EQ(chara.GetActionNumber(), 5) << "an unknown action leaves the puppet as it is";
  EXPECT_FLOAT_EQ(chara.GetPosition()->x, 9.0f);
  EXPECT_FLOAT_EQ(chara.GetRotation()->y, 0.0f);
  EXPECT_FLOAT_EQ(chara.GetHitPoints(), 500.0f);
  EXPECT_FLOAT_EQ(chara.GetSpecialGauge(), 70.0f);

  const struct {
    float hp, gauge, wantHp, wantGauge;
  } clamps[] = {{5000.0f, 250.0f, 1000.0f, 100.0f}, {-30.0f, -5.0f, 0.0f, 0.0f}};
  // Finite values out of range are clamped, not dropped: 5000 hit points become the maximum of
  // 1000 and a gauge of 250 becomes 100, then the negative row takes both to 0.
  for (const auto& c : clamps) {
    // The NaN frame must not keep the finite hit points and gauge in the same record from being
    // applied.
    r = Record(5, nan);
    r.hitPoints = c.hp;
    r.specialGauge = c.gauge;
    ReplayNetState(&chara, r);
    EXPECT_FLOAT_EQ(chara.GetHitPoints(), c.wantHp);
    EXPECT_FLOAT_EQ(chara.GetSpecialGauge(), c.wantGauge);
  }
}

}  // namespace
