// The room members' characters following their party setups: what makes a
// member rebuild (a new character or any byte of its form), what does not
// (the same setup again, a change while a rebuild runs), a slot that empties,
// when a member counts as busy, present and ready to draw, and that only a
// built character is put on or moved with its stand.
#include "net/lounge_members.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FakePort final : public net::LoungeMemberPort {
 public:
  void ReleaseCharacter(int slot) override { Log("release", slot); }
  void ReleaseResources(int slot) override { Log("resources", slot); }
  void RequestResources(int slot, const CharaBuildRecord& build) override {
    Log("request", slot);
    requested_key[slot] = build.key;
  }
  void CreateCharacter(int slot) override { Log("create", slot); }
  void PlaceCharacter(int slot, float, const Vec4&) override { Log("place", slot); }
  void MoveCharacter(int slot, float, const Vec4&) override { Log("move", slot); }
  void StepCharacter(int slot, float) override { ++steps[slot]; }
  void AnimateCharacter(int slot) override { ++animations[slot]; }

  int Count(const std::string& what, int slot) const {
    int n = 0;
    for (const auto& [w, s] : calls) n += (w == what && s == slot) ? 1 : 0;
    return n;
  }
  void Log(const char* what, int slot) { calls.emplace_back(what, slot); }

  std::vector<std::pair<std::string, int>> calls;
  std::int32_t requested_key[4] = {};
  int steps[4] = {};
  int animations[4] = {};
};

CharaBuildRecord Build(std::int32_t key) {
  CharaBuildRecord b{};
  b.key = key;
  return b;
}

FormHalf Form(std::int32_t weapon) {
  FormHalf f{};
  f.weaponKey = weapon;
  return f;
}

class LoungeMembersTest : public ::testing::Test {
 protected:
  // Member `slot` with its resources in and one frame run.
  void Loaded(int slot, std::int32_t key, const FormHalf& form) {
    members.Sync(slot, Build(key), form);
    members.LoadFinished(slot);
    members.Update(1.0f);
  }

  FakePort port;
  net::LoungeMembers members{&port};
};

TEST_F(LoungeMembersTest, ANewMemberLoadsOnceThenIsBuiltPlacedAndReady) {
  members.Sync(2, Build(77), Form(1));
  EXPECT_EQ(port.Count("resources", 2), 1);
  EXPECT_EQ(port.Count("request", 2), 1);
  EXPECT_EQ(port.requested_key[2], 77);
  EXPECT_TRUE(members.Present(2));
  EXPECT_TRUE(members.Busy(2));
  EXPECT_FALSE(members.ReadyToDraw(2));
  // While loading, the frame's update leaves the character alone.
  members.Update(1.0f);
  EXPECT_EQ(port.animations[2], 0);

  members.LoadFinished(2);
  EXPECT_EQ(port.Count("create", 2), 1);
  EXPECT_FALSE(members.Busy(2));
  // Built and stepped, but not yet through a late update.
  EXPECT_FALSE(members.ReadyToDraw(2));
  members.Update(1.0f);
  EXPECT_TRUE(members.ReadyToDraw(2));
  EXPECT_EQ(port.animations[2], 1);
  // Its first update only animates (the build stepped it); later ones step too.
  EXPECT_EQ(port.steps[2], 0);
  members.Update(1.0f);
  EXPECT_EQ(port.steps[2], 1);
  // A second finish of the same load builds nothing more.
  members.LoadFinished(2);
  EXPECT_EQ(port.Count("create", 2), 1);
}

TEST_F(LoungeMembersTest, OnlyACharacterOrFormChangeRebuildsAMember) {
  struct Case {
    const char* what;
    std::int32_t key;
    std::int32_t weapon;
    bool reload;
  } cases[] = {
      {"the same setup", 10, 1, false},
      {"another character", 11, 1, true},
      {"another weapon in the form", 10, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port.calls.clear();
    members.Reset();
    Loaded(0, 10, Form(1));
    port.calls.clear();
    members.Sync(0, Build(c.key), Form(c.weapon));
    EXPECT_EQ(port.Count("request", 0), c.reload ? 1 : 0);
    EXPECT_EQ(members.Busy(0), c.reload);
    EXPECT_TRUE(members.Present(0));
  }
}

TEST_F(LoungeMembersTest, AChangeWhileARebuildRunsWaitsForItsEnd) {
  members.Sync(1, Build(5), Form(1));
  members.Sync(1, Build(6), Form(1));
  members.Sync(1, Build(0), Form(0));
  EXPECT_EQ(port.Count("request", 1), 1);
  EXPECT_TRUE(members.Present(1));
  members.LoadFinished(1);
  members.Sync(1, Build(6), Form(1));
  EXPECT_EQ(port.Count("request", 1), 2);
  EXPECT_EQ(port.requested_key[1], 6);
}

TEST_F(LoungeMembersTest, AnEmptiedSlotHidesItsCharacterWithoutALoad) {
  Loaded(3, 9, Form(1));
  port.calls.clear();
  members.Sync(3, Build(0), Form(0));
  EXPECT_FALSE(members.Present(3));
  EXPECT_FALSE(members.ReadyToDraw(3));
  EXPECT_EQ(port.Count("release", 3), 1);
  EXPECT_EQ(port.Count("request", 3), 0);
  EXPECT_EQ(port.Count("resources", 3), 0);
  // A slot that was never filled does nothing at all.
  members.Sync(0, Build(0), Form(0));
  EXPECT_TRUE(port.calls.size() == 1u);
}

TEST_F(LoungeMembersTest, AForgottenSetupIsRebuiltAndACharacterIsPlacedOnlyOnceBuilt) {
  members.Sync(0, Build(4), Form(1));
  members.PutOn(0, 0.5f, Vec4(1, 0, 2, 1), 30.0f);
  members.Follow(0, 0.5f, Vec4(1, 0, 2, 1));
  EXPECT_EQ(port.Count("place", 0), 0);
  EXPECT_EQ(port.Count("move", 0), 0);
  members.LoadFinished(0);
  members.PutOn(0, 0.5f, Vec4(1, 0, 2, 1), 30.0f);
  members.Follow(0, 0.6f, Vec4(1, 0, 3, 1));
  EXPECT_EQ(port.Count("place", 0), 1);
  EXPECT_EQ(port.Count("move", 0), 1);

  members.ForgetSetup(0);
  EXPECT_FALSE(members.Present(0));
  members.Sync(0, Build(4), Form(1));
  EXPECT_EQ(port.Count("request", 0), 2);
  // Slots outside 0-3 are nobody.
  members.Sync(4, Build(4), Form(1));
  members.ForgetSetup(-1);
  EXPECT_FALSE(members.Present(4));
  EXPECT_FALSE(members.Busy(-1));
}

}  // namespace
