// The room's 3D scene on the layouts the demo data ships (data_src/ui/layouts
// room_bg*, room_pos, room_load, room_*p*, room_effect), drawn on the
// recording device: the stands' places from the "POS" model, the loading sign
// while a member's character is built, the character and its appear effect
// once it stands, the camera switched off by the shop and the setup, and a
// room left with nobody on the stage.
#include "net/room_scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/timer.h"
#include "support/demo_layouts.h"
#include "ui/layout_fixture.h"

namespace {

Bytes BuildCat() {
  return BuildDemoLayoutCat({"room_bg0.layout", "room_bg0a.layout", "room_bg1.layout", "room_bg1a.layout",
                             "room_pos.layout", "room_load.layout", "room_1p.layout", "room_1pa.layout",
                             "room_2p.layout", "room_2pa.layout", "room_3p.layout", "room_3pa.layout", "room_4p.layout",
                             "room_4pa.layout", "room_effect.layout"});
}

class NullPort final : public net::LoungeMemberPort {
 public:
  void ReleaseCharacter(int) override {}
  void ReleaseResources(int) override {}
  void RequestResources(int slot, const CharaBuildRecord&) override { ++requests[slot]; }
  void CreateCharacter(int) override {}
  void PlaceCharacter(int slot, float, const Vec4& position) override { placed_at[slot] = position; }
  void MoveCharacter(int slot, float, const Vec4& position) override { moved_to[slot] = position; }
  void StepCharacter(int, float) override {}
  void AnimateCharacter(int) override {}
  int requests[4] = {};
  Vec4 placed_at[4] = {};
  Vec4 moved_to[4] = {};
};

class FakeCharas final : public net::RoomSceneCharas {
 public:
  bool LoadDone(int slot) const override { return loaded[slot]; }
  void PartySetup(int slot, CharaBuildRecord* build, FormHalf* form) const override {
    *build = CharaBuildRecord{};
    build->key = key[slot];
    *form = FormHalf{};
  }
  void Draw(int slot, const Mat44&, const Mat44&) override { drawn.push_back(slot); }
  std::int32_t key[4] = {};
  bool loaded[4] = {};
  std::vector<int> drawn;
};

class RoomSceneTest : public layout_test::LayoutFixture {
 protected:
  Bytes MakeCat() override { return BuildCat(); }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LayoutFixture::SetUp());
    fps_ = GetTargetFpsF();
    scene_.Init();
    scene_.CreateLayouts(cat_);
    scene_.Enter();
    scene_.LoadStep();
  }
  void TearDown() override {
    scene_.Release();
    LayoutFixture::TearDown();
  }
  // One room frame: the exchange's refresh, the update and the draw.
  void Frame() {
    scene_.PreFrame();
    scene_.Update(0.0f, 1.0f);
    charas_.drawn.clear();
    scene_.Draw();
  }
  int FramesUntil(const std::function<bool()>& done, int limit) {
    for (int n = 1; n <= limit; ++n) {
      Frame();
      if (done()) return n;
    }
    return -1;
  }
  // How often the last draw drew the item for the slot.
  int Drawn(int slot, int item) const {
    int n = 0;
    for (int i = 0; i < scene_.drawn_count(); ++i)
      n += scene_.drawn(i).slot == slot && scene_.drawn(i).item == item ? 1 : 0;
    return n;
  }

  NullPort port_;
  net::LoungeMembers members_{&port_};
  FakeCharas charas_;
  net::RoomScene scene_{&members_, &charas_};
  float fps_ = 60.0f;
};

TEST_F(RoomSceneTest, TwoMembersStandOnTheirPlacesLoadingThenTheirCharactersAppearOnce) {
  charas_.key[0] = 100;
  charas_.key[2] = 300;
  Frame();
  EXPECT_EQ(port_.requests[0], 1);
  EXPECT_EQ(port_.requests[2], 1);
  EXPECT_EQ(scene_.stage().present_count(), 2);
  // Two members stand on "POS" nodes 3 and 5.
  EXPECT_FLOAT_EQ(scene_.stage().place(0).x, -70.0f);
  EXPECT_FLOAT_EQ(scene_.stage().place(1).x, 70.0f);
  EXPECT_FLOAT_EQ(scene_.stage().place(1).z, 40.0f);
  // The four background layers first, then the stands: markers, then the
  // animated markers and the loading signs; no character yet.
  ASSERT_GE(scene_.drawn_count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(scene_.drawn(i).slot, -1);
    EXPECT_EQ(scene_.drawn(i).layer, i);
  }
  for (int slot : {0, 2}) {
    EXPECT_EQ(Drawn(slot, net::kDrawMarker), 1);
    EXPECT_EQ(Drawn(slot, net::kDrawMarkerAnim), 1);
    EXPECT_EQ(Drawn(slot, net::kDrawLoading), 1);
    EXPECT_EQ(Drawn(slot, net::kDrawCharacter), 0);
  }
  EXPECT_EQ(Drawn(1, net::kDrawMarker), 0);

  // The resources come in: within the move's second and the fade each
  // character stands on its stand and shows, the sign gone.
  charas_.loaded[0] = charas_.loaded[2] = true;
  const int frames = FramesUntil([&] { return charas_.drawn.size() == 2u; }, static_cast<int>(fps_ * 3));
  ASSERT_GT(frames, 0);
  EXPECT_LE(frames, static_cast<int>(fps_ * 1.3f));
  for (int slot : {0, 2}) {
    EXPECT_EQ(Drawn(slot, net::kDrawLoading), 0);
    EXPECT_EQ(scene_.appear_effects(slot), 1);
    EXPECT_EQ(Drawn(slot, net::kDrawEffect), 1);
    EXPECT_FLOAT_EQ(port_.placed_at[slot].x, scene_.stage().stand(slot).target_position.x);
  }
  // The effect plays once and ends; the characters stay, turning with their
  // stands on the stage.
  for (int i = 0; i < 120; ++i) Frame();
  EXPECT_EQ(Drawn(0, net::kDrawEffect), 0);
  for (int slot : {0, 2}) {
    EXPECT_FLOAT_EQ(port_.moved_to[slot].x, scene_.stage().stand(slot).position.x);
    EXPECT_FLOAT_EQ(port_.moved_to[slot].z, scene_.stage().stand(slot).position.z);
  }
  EXPECT_EQ(scene_.appear_effects(0), 1);
  EXPECT_EQ(charas_.drawn.size(), 2u);
}

TEST_F(RoomSceneTest, TheShopHidesTheSceneAndItsReturnCatchesUpWithTheSetups) {
  charas_.key[1] = 7;
  Frame();
  EXPECT_GT(scene_.drawn_count(), 0);
  scene_.CameraOff();
  charas_.key[3] = 8;
  scene_.Update(0.0f, 1.0f);
  scene_.Draw();
  EXPECT_EQ(scene_.drawn_count(), 0);
  scene_.CameraOn();
  EXPECT_EQ(port_.requests[3], 1);
  scene_.Draw();
  EXPECT_GT(scene_.drawn_count(), 0);
}

TEST_F(RoomSceneTest, ALeftRoomShowsNobodyAndAnInactiveSceneNeitherMovesNorDraws) {
  charas_.key[0] = 1;
  Frame();
  scene_.Leave();
  // Leaving drops the characters: until the next refresh nobody stands.
  scene_.Update(0.0f, 1.0f);
  scene_.Draw();
  EXPECT_EQ(scene_.stage().present_count(), 0);
  EXPECT_EQ(Drawn(0, net::kDrawMarker), 0);
  EXPECT_EQ(port_.requests[0], 1);

  net::RoomScene idle(&members_, &charas_);
  idle.Init();
  idle.Update(0.0f, 1.0f);
  idle.Draw();
  EXPECT_EQ(idle.drawn_count(), 0);
  EXPECT_FLOAT_EQ(idle.stage().yaw(), 0.0f);
}

}  // namespace
