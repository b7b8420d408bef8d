// The adventure portrait holder without a face rig: its placements at two
// back-buffer widths, its entrances, exits and slides frame by frame, the
// on-screen test, and the expression tables it reads.
#include <gtest/gtest.h>

#include "adv/adv_part_tables.h"
#include "adv/adv_portrait.h"
#include "adv/adv_scene.h"
#include "core/timer.h"
#include "system/csystem.h"

namespace {

// Portrait holders are driven without a face rig: a test places, moves or dismisses one, calls
// Update a number of times and compares the resulting box, slot and visible flag. Boxes are given
// by their centre, measured from the middle of the screen with y pointing up. The frame step is
// shared by all tests, so the fixture sets it to 1 before and after each one. The remaining tests
// check the pure functions beside the holder: slot placement, the on-screen test, the expression
// tables and the list of still scenes.
class AdvPortraitTest : public ::testing::Test {
 protected:
  // The expected numbers below depend on this size: half the width is 480, and the height of 544
  // is the starting depth of the entrance from below.
  void SetUp() override {
    SetBackBufferSize(960, 544);
    SetFrameStep(1.0f);
    p_.Init();
  }
  // One test raises the frame step to 2, which would make later tests slide twice as fast if it
  // stayed.
  void TearDown() override {
    p_.Release();
    SetFrameStep(1.0f);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) p_.Update(nullptr);
  }
  AdvPortrait p_;
};

struct PlacementCase {
  int width, slot, x, y, size;
};

TEST(AdvPortraitPlacement, SlotsAtTwoWidths) {
  // Wider screens scale the unrounded placement, so results are not always twice the 960 values:
  // slot 17 goes from -112 to -225 and slot 10 from -272 to -545. Boxes are square, so one size
  // serves for width and height. Slots that have no placement, or lie outside the range, give an
  // all-zero box.
  const PlacementCase cases[] = {
      {960, 0, -353, -24, 576},
      {960, 1, 353, -24, 576},
      {960, 2, -230, -24, 576},
      {960, 3, 230, -24, 576},
      {960, 4, 0, -24, 576},
      {960, 5, -312, 10, 672},
      {960, 6, 312, 10, 672},
      {960, 7, -192, 10, 672},
      {960, 8, 192, 10, 672},
      {960, 9, 0, 10, 672},
      {960, 10, -272, 12, 768},
      {960, 11, 272, 12, 768},
      {960, 12, -153, 12, 768},
      {960, 13, 153, 12, 768},
      {960, 14, 0, 12, 768},
      {960, 15, -338, -10, 616},
      {960, 16, 338, -10, 616},
      {960, 17, -112, -5, 642},
      {960, 18, 112, -5, 642},
      {960, 24, -350, -32, 576},
      {960, 25, -174, -5, 632},
      {960, 26, 174, -5, 632},
      {960, 27, 350, -32, 576},
      {960, 34, 296, 8, 736},
      {1920, 0, -706, -48, 1152},
      {1920, 10, -545, 24, 1536},
      {1920, 17, -225, -10, 1284},
      {1920, 34, 592, 16, 1472},
      // Slots without a placement.
      {960, 19, 0, 0, 0},
      {960, 20, 0, 0, 0},
      {960, 23, 0, 0, 0},
      {960, 28, 0, 0, 0},
      {960, 33, 0, 0, 0},
      {960, 35, 0, 0, 0},
      {960, -1, 0, 0, 0},
      {1920, 31, 0, 0, 0},
  };
  for (const PlacementCase& c : cases) {
    const PortraitRect r = AdvPortraitPlacement(c.slot, c.width);
    EXPECT_EQ(r.x, c.x) << "slot " << c.slot << " at " << c.width;
    EXPECT_EQ(r.y, c.y) << "slot " << c.slot << " at " << c.width;
    EXPECT_EQ(r.w, c.size) << "slot " << c.slot << " at " << c.width;
    EXPECT_EQ(r.h, c.size) << "slot " << c.slot << " at " << c.width;
  }
}

TEST_F(AdvPortraitTest, EntrancesSlideInFromTheirSideAndLandOnTheSlot) {
  struct Case {
    int entrance, startX, startY;
  };
  // Slot 1 at 960: (353, -24), 576 wide; 544 high.
  const Case cases[] = {{1, 480 + 576, -24}, {2, -(480 + 576), -24}, {3, 353, -544}};
  for (const Case& c : cases) {
    p_.Init();
    p_.SetVisible(true);
    p_.PlaceAtSlot(1, c.entrance, 30);
    Frames(1);
    const float t = 1.0f / 30.0f;
    // Positions are interpolated in floating point and truncated. Entering from the right, the
    // first of 30 frames gives 1056 - 703 / 30 = 1032.57, drawn at 1032.
    EXPECT_EQ(p_.DrawBox().x, static_cast<int>(c.startX + (353 - c.startX) * t)) << "entrance " << c.entrance;
    EXPECT_EQ(p_.DrawBox().y, static_cast<int>(c.startY + (-24 - c.startY) * t)) << "entrance " << c.entrance;
    Frames(28);
    // Both coordinates are folded into one number because each entrance moves along one axis only,
    // so a difference in either of them has to count.
    EXPECT_NE(p_.DrawBox().x * 1000 + p_.DrawBox().y, 353 * 1000 - 24) << "still sliding after 29 frames";
    Frames(1);
    EXPECT_EQ(p_.DrawBox().x, 353);
    EXPECT_EQ(p_.DrawBox().y, -24);
    EXPECT_EQ(p_.DrawBox().w, 576);
    EXPECT_EQ(p_.CurrentSlot(), 1);
    EXPECT_TRUE(p_.Visible());
  }
}

TEST_F(AdvPortraitTest, AppearStandsAtOnceAndDisappearHidesWhenItsFramesHavePassed) {
  p_.SetVisible(true);
  p_.PlaceAtSlot(0, 0, 30);
  Frames(1);
  EXPECT_EQ(p_.DrawBox().x, -353) << "the appear timer stands the portrait at its box at once";

  // Transition 0 does not move the portrait; it only counts frames. The visible flag survives 29
  // updates and falls in the 30th.
  p_.StartTransition(0, 30);
  Frames(29);
  EXPECT_TRUE(p_.Visible());
  Frames(1);
  EXPECT_FALSE(p_.Visible()) << "cleared at the update in which 30 frames have passed";

  // The flag has to be raised again, since the transition before has cleared it.
  p_.SetVisible(true);
  p_.StartTransition(0, 0);
  Frames(1);
  EXPECT_FALSE(p_.Visible()) << "0 frames: gone at the next update";
}

TEST_F(AdvPortraitTest, ExitsSlideOutAndMovesSlideBetweenSlots) {
  p_.SetVisible(true);
  p_.PlaceAtSlot(4, 0, 0);
  Frames(1);
  p_.StartTransition(2, 10);
  Frames(10);
  // The exit to the left ends where the entrance from the left begins, at -1056. Unlike the
  // disappearing transition it leaves the visible flag set, so callers cannot use that flag to
  // tell whether the portrait is still in view.
  EXPECT_EQ(p_.DrawBox().x, -(480 + 576));
  EXPECT_TRUE(p_.Visible()) << "a slide out keeps the visible flag";
  EXPECT_EQ(p_.CurrentSlot(), 4) << "the slot stays";

  p_.PlaceAtSlot(0, 0, 0);
  // No update lies between placing and moving, so the later call must win: the portrait ends at
  // slot 11 and not at slot 0.
  p_.MoveTo(11, 0);
  Frames(1);
  EXPECT_EQ(p_.DrawBox().x, 272) << "a slide of 0 frames lands at the next update";
  EXPECT_EQ(p_.DrawBox().w, 768);
  EXPECT_EQ(p_.CurrentSlot(), 11);

  // Half way from slot 11 to slot 0 at a frame step of 2.
  SetFrameStep(2.0f);
  p_.MoveTo(0, 20);
  // Five updates at a step of 2 cover 10 of the 20 frames. The x value is then 272 - 312.5 =
  // -40.5, truncated to -40, and the width is 672.
  Frames(5);
  EXPECT_EQ(p_.DrawBox().x, static_cast<int>(272.0f + (-353.0f - 272.0f) * 0.5f));
  EXPECT_EQ(p_.DrawBox().w, static_cast<int>(768.0f + (576.0f - 768.0f) * 0.5f));
  // The current slot changes as soon as the move begins, so the depth is already the 576 of slot 0
  // while the drawn width is still 672. Slot 20 has no placement and gives 0.
  EXPECT_EQ(p_.Depth(), 576) << "the depth is the width of the current slot's placement";
  p_.MoveTo(20, 0);
  EXPECT_EQ(p_.Depth(), 0);
}

TEST(AdvPortraitScreen, APortraitIsDrawnWhilePartlyOnScreen) {
  struct Case {
    PortraitRect box;
    bool on;
  };
  // A 960 by 544 screen: x from -480 to 480, y from -272 to 272.
  const Case cases[] = {
      {{0, 0, 576, 576}, true},    {{-700, 0, 576, 576}, true},   // off the left edge by more than half
      {{-767, 0, 576, 576}, true}, {{-768, 0, 576, 576}, false},  // just touching the left edge
      {{767, 0, 576, 576}, true},  {{768, 0, 576, 576}, false},   //
      {{0, -500, 576, 576}, true}, {{0, -560, 576, 576}, false},  // slid below the bottom
      {{0, 559, 576, 576}, true},  {{0, 560, 576, 576}, false},   //
      {{0, 0, 0, 0}, false},                                      // a slot without placement
  };
  for (const Case& c : cases) EXPECT_EQ(AdvPortrait::IsOnScreen(c.box, 960, 544), c.on) << c.box.x << "," << c.box.y;
}

TEST(AdvPartTables, ModelsAndTheirSets) {
  struct CountCase {
    int model, count;
  };
  // Models without sets, negative models and those far out of range all give 0 instead of failing,
  // so callers may ask about any number.
  const CountCase counts[] = {{0, 39}, {1, 4}, {2, 2}, {3, 0}, {14, 0}, {25, 0}, {26, 0}, {-1, 0}, {1000, 0}};
  for (const CountCase& c : counts) EXPECT_EQ(PartSetCount(c.model), c.count) << "model " << c.model;

  struct SetCase {
    int model, set, group, variant;
    std::vector<int> parts;
  };
  const SetCase sets[] = {
      {0, 0, 1, 0, {}},     {0, 14, 1, 4, {22, 34, 36}}, {0, 15, 3, 6, {20, 37}},
      {0, 26, 1, 11, {25}}, {0, 37, 2, 10, {26, 33}},    {0, 38, 0, 13, {29}},
      {1, 0, 1, 0, {}},     {1, 3, 0, 0, {35, 36}},      {2, 0, 1, 0, {}},
  };
  for (const SetCase& c : sets) {
    const PartSetRecord* r = FindPartSet(c.model, c.set);
    // This must stop the test at once, because the lines below read through the pointer.
    ASSERT_NE(r, nullptr) << c.model << "/" << c.set;
    EXPECT_EQ(r->group, c.group) << c.model << "/" << c.set;
    EXPECT_EQ(r->variant, c.variant) << c.model << "/" << c.set;
    // The lengths must agree before the loop, which is bounded by the record's count and would
    // otherwise read past the expected list.
    ASSERT_EQ(r->count, static_cast<int>(c.parts.size())) << c.model << "/" << c.set;
    for (int k = 0; k < r->count; ++k) EXPECT_EQ(r->parts[k], c.parts[k]) << c.model << "/" << c.set;
  }
  // Every model's set 0 is the neutral face.
  for (int m = 0; m < kPortraitModelCount; ++m)
    if (PartSetCount(m) > 0) {
      EXPECT_EQ(FindPartSet(m, 0)->group, 1) << m;
      EXPECT_EQ(FindPartSet(m, 0)->count, 0) << m;
    }
  // Nothing outside the tables.
  EXPECT_EQ(FindPartSet(0, 39), nullptr);
  // Model 0 has 39 sets, so 38 is the last valid index and 39 is already outside. Models with no
  // sets have no set 0 either.
  EXPECT_EQ(FindPartSet(0, -1), nullptr);
  EXPECT_EQ(FindPartSet(14, 0), nullptr);
  EXPECT_EQ(FindPartSet(26, 0), nullptr);

  struct GroupCase {
    int group, e0, e1, e2;
    std::vector<int> parts;
  };
  const GroupCase groups[] = {{0, 5, 6, 7, {}},           {1, 5, 6, 7, {}},           {2, 10, 11, 12, {4, 5, 6}},
                              {3, 13, 14, 15, {7, 8, 9}}, {6, 5, 6, 7, {30, 34, 35}}, {7, 16, 17, 18, {29, 30, 31}}};
  for (const GroupCase& c : groups) {
    const PartGroupRecord* g = FindPartGroup(c.group);
    ASSERT_NE(g, nullptr);
    // The three values are packed two digits each, so 5, 6, 7 compares as 50607. This works only
    // while each value stays below 100.
    EXPECT_EQ(g->e0 * 10000 + g->e1 * 100 + g->e2, c.e0 * 10000 + c.e1 * 100 + c.e2) << "group " << c.group;
    ASSERT_EQ(g->count, static_cast<int>(c.parts.size()));
    for (int k = 0; k < g->count; ++k) EXPECT_EQ(g->parts[k], c.parts[k]);
  }
  EXPECT_EQ(FindPartGroup(8), nullptr);
  EXPECT_EQ(FindPartGroup(-1), nullptr);

  struct MotionCase {
    int model, pose, motion, set;
  };
  // For models 0 and 1, pose 0 with motion 0 leads to set 0. Other poses or motions of model 0,
  // and models without sets, give -1, which is distinct from the valid set 0.
  const MotionCase motions[] = {{0, 0, 0, 0},   {1, 0, 0, 0},   {0, 1, 0, -1},  {0, 0, 1, -1},
                                {14, 0, 0, -1}, {26, 0, 0, -1}, {-3, 0, 0, -1}, {0, 0, -1, -1}};
  for (const MotionCase& c : motions)
    EXPECT_EQ(FindMotionPartSet(c.model, c.pose, c.motion), c.set) << c.model << "/" << c.pose << "/" << c.motion;
}

TEST_F(AdvPortraitTest, AHolderWithoutTablesOrModelTakesNoPartSetOrMotion) {
  // Set 0 exists in the tables for model 0, but this holder has been given no model, so the
  // request is ignored and the current set stays at -1. Likewise the motion does not start and the
  // holder remains idle.
  p_.ApplyPartSet(0, true);
  EXPECT_EQ(p_.CurrentPartSet(), -1);
  EXPECT_EQ(p_.MouthGroup(), 0);
  p_.PlayMotion(0);
  EXPECT_TRUE(p_.IsIdle());
  // A frame of an empty holder draws nothing and keeps its box.
  p_.SetVisible(true);
  p_.PlaceAtSlot(2, 0, 0);
  Frames(1);
  EXPECT_EQ(p_.DrawBox().x, -230);
}

TEST(AdvAnimatedScenes, StillScriptsByExactName) {
  struct Case {
    const char* name;
    bool animated;
  };
  // Names must match completely and in the same case: adv3060 and ADV306 are not taken for adv306,
  // and a suffix needs its own entry, as adv308_5 is still while adv308_6 is animated. Empty and
  // null names count as animated.
  const Case cases[] = {{"adv306", false},   {"adv306_2", false}, {"adv308", false},  {"adv308_2", false},
                        {"adv308_5", false}, {"adv308_6", true},  {"adv306_3", true}, {"ADV306", true},
                        {"adv3060", true},   {"adv_s000", true},  {"", true},         {nullptr, true}};
  // The failure message replaces a null name with a word, because a null character pointer must
  // not be streamed.
  for (const Case& c : cases)
    EXPECT_EQ(AdvController::IsAnimatedScript(c.name), c.animated) << (c.name ? c.name : "null");
}

}  // namespace
