// The accessory placement editor on the demo data's UI archives with a
// stand-in preview whose accessory cats carry placement entries: the default
// a chosen accessory takes, the placement a slot keeps, the value stepping of
// each field, free moving, the preview camera, and OK against every other
// way out, which must leave the save record as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asset/cat_archive.h"
#include "core/memory_area.h"
#include "gamedata/inventory.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/chara_data_writer.h"
#include "net/lounge_view.h"
#include "setup_screen_fixture.h"

namespace story_menu_test {
namespace {

// Save records and equip records hold name keys as signed 32-bit numbers, so the hashed key is
// cast once here for writing and comparing.
int32_t W(const char* s) { return static_cast<int32_t>(K(s)); }
// Flattens a placement as joint, rotation, position, scale. The editor's field numbers put
// position before rotation, so an index into this vector is not a field number.
std::vector<int> Values(const AccessoryPlacement& p) {
  return {p.joint,       p.rotation[0], p.rotation[1], p.rotation[2], p.position[0],
          p.position[1], p.position[2], p.scale[0],    p.scale[1],    p.scale[2]};
}
// The record keeps a slot's placement as ten 16-bit numbers in `colours`. Copying the bytes avoids
// reading that array through another type.
std::vector<int> SlotValues(int chara, int slot) {
  AccessoryPlacement p;
  std::memcpy(&p, GetCharaSaveRecord(chara)->formA.colours[slot], sizeof p);
  return Values(p);
}
// Joint 0, no rotation, no offset, and 100 on the three scale axes, which are percentages.
const std::vector<int> kNeutral = {0, 0, 0, 0, 0, 0, 0, 100, 100, 100};

// Drives the whole setup screen with pad input, starting from two owned accessories and one cat
// for each of the first two slots.
class AccessoryEditorTest : public SetupScreenTest {
 protected:
  void SetUp() override {
    SetupScreenTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so it has to be checked
    // here before its data is used.
    if (HasFatalFailure()) return;
    InstallVars(Vars() + "bit 1 GET_ACCE000 0\nbit 1 GET_ACCE001 0\nbit 1 GET_ACCE002 0\n");
    // The banks are reset before ownership is set, since a later reset would clear it again.
    // GET_ACCE002 stays 0, which leaves acc00 and acc01 as list rows 0 and 1.
    for (int bank = 0; bank < 4; ++bank) ResetGameVarBank(bank, false);
    SetGameVar("GET_ACCE000", 1);
    SetGameVar("GET_ACCE001", 1);
    accessories_ = BuildEquipBlock(kEquipAccessories, {EquipRecord(kEquipAccessories, {W("acc00"), 0}),
                                                       EquipRecord(kEquipAccessories, {W("acc01"), 1}),
                                                       EquipRecord(kEquipAccessories, {W("acc02"), 2})});
    ASSERT_TRUE(BindEquipTableBlock(kEquipAccessories, accessories_.data(), static_cast<int>(accessories_.size())));

    ASSERT_TRUE(pool_.MakeBuff(2));
    area_ = CreateArea("SETUP_ACC_TEST", 0x100000, 0, 0x100000, 0);
    ASSERT_NE(area_, nullptr);
    // The accessory in slot 0 sits on the left knee first, and has a record
    // for the head; slot 1's cat has no placement entry.
    CatWriter placed;
    // A record gives the joint, then position, rotation and scale factors. The editor shows the
    // factors as percentages: 1.5, 1 and 0.8 become 150, 100 and 80.
    placed.Add(kCatParamTables, "POSINFO",
               tools::WriteAttachRecords({{"", "knee_L", {10, 20, 30}, {0, -90, 45}, {1.5f, 1, 0.8f}},
                                          {"", "head", {0, 5, 0}, {0, 0, 0}, {1, 1, 1}}}));
    CatWriter bare;
    bare.Add(kCatParamTables, "OTHER", Bytes(16, 0));
    // The preview hands out cats by slot, not by accessory key, so acc01 placed in slot 0 also
    // gets the knee record.
    g_fake.accessoryCats[0] = Load("EQACCE00", placed);
    g_fake.accessoryCats[1] = Load("EQACCE01", bare);
    // The camera's state lies outside the screen object and would otherwise carry over from the
    // test before.
    PreviewCamReset();
  }
  void TearDown() override {
    // The order matters: first the screen that uses the cats, then the cats, then the area they
    // were loaded into. The screen may be absent when SetUp stopped early.
    if (screen_) screen_->Release();
    pool_.ReleaseCats();
    DestroyArea("SETUP_ACC_TEST");
    SetupScreenTest::TearDown();
  }
  // Builds an archive and binds it under `name`. The checks are EXPECT because ASSERT can't be
  // used in a function that returns a value; after a failure the slot is still returned.
  const CatSlot* Load(const char* name, const CatWriter& w) {
    images_.push_back(std::make_unique<Bytes>(w.Build()));
    CatSlot* slot = pool_.GetCat(name);
    EXPECT_TRUE(CatLoadFromMemory(name, slot, area_, images_.back()->data(), images_.back()->size()));
    EXPECT_TRUE(CatBind(slot));
    return slot;
  }
  // Writes character 0's slot directly, past the editor. `values` needs ten entries in the order
  // of Values(); a null key stores 0, an empty slot. The other slots keep their contents because a
  // full copy of the record is changed and stored.
  void Place(int slot, const char* key, std::vector<int> values) {
    CharaSaveRecord r = *GetCharaSaveRecord(0);
    r.formA.accessoryKeys[slot] = key ? W(key) : 0;
    for (int i = 0; i < 10; ++i) r.formA.colours[slot][i] = static_cast<std::int16_t>(values[i]);
    SetCharaSaveRecord(0, &r);
  }
  void Settle() {
    // Waits for the cursor and window motions, so that the next button meets a page at rest.
    ASSERT_TRUE(StepUntil([&] { return !screen_->Cursor().IsBusy() && !screen_->MainWindow().IsBusy(); }));
  }
  // From the top page through slot `slot` and list row `row` to the field page.
  void OpenEditor(int slot, int row) {
    screen_->SetTopRow(5);
    Step(kButtonCross);
    ASSERT_EQ(screen_->GetPage(), kSetupPageAccSlots);
    Settle();
    screen_->SetListRow(slot);
    Step(kButtonCross);
    ASSERT_EQ(screen_->GetPage(), kSetupPageAccList);
    Settle();
    // The accessory list has a cursor of its own, so the row is reached by key presses and not
    // with SetListRow. `row` counts owned accessories.
    for (int i = 0; i < row; ++i) Step(0, kButtonDown);
    Step(kButtonCross);
    // Confirm first enters a passing page that equips the accessory; the field page follows some
    // frames later, hence the polling.
    ASSERT_EQ(screen_->GetPage(), kSetupPageAccEquip);
    ASSERT_TRUE(StepUntil([&] { return screen_->GetPage() == kSetupPageAccFields; }));
    Settle();
  }
  // One frame with held buttons and sticks as well.
  void StepHeld(ButtonMask held, ButtonMask pressed = 0, ButtonMask repeat = 0, float left[2] = nullptr,
                float right[2] = nullptr) {
    // The pad is filled between the poll and the update, so the update sees these values and not
    // what the poll left. A null stick counts as centred.
    PollFrameInput(1.0f);
    PadState* pad = GetPadState();
    pad->held = held;
    pad->pressed = pressed;
    pad->repeat = repeat;
    for (int i = 0; i < 2; ++i) {
      pad->leftStick[i] = left ? left[i] : 0.0f;
      pad->rightStick[i] = right ? right[i] : 0.0f;
    }
    screen_->Update();
    screen_->Animate(1.0f);
    *pad = PadState{};
  }
  // The value page of `field` with the edited placement's value set first.
  void EditField(int field, int value) {
    // Puts the value straight into the edited placement, then opens its page with confirm. The
    // screen must be on the field page. Fields 0 to 9 are joint, position, rotation and scale; 10
    // is the OK button and has no value.
    AccessoryPlacement p = screen_->GetEditorPlacement();
    std::int16_t* slots[10] = {&p.joint,       &p.position[0], &p.position[1], &p.position[2], &p.rotation[0],
                               &p.rotation[1], &p.rotation[2], &p.scale[0],    &p.scale[1],    &p.scale[2]};
    *slots[field] = static_cast<std::int16_t>(value);
    screen_->SetEditorPlacement(p);
    screen_->SetAccFieldIndex(field);
    Step(kButtonCross);
    ASSERT_EQ(screen_->GetPage(), kSetupPageAccValue);
  }
  // Uses the same numbering as EditField, so `field` must lie in 0 to 9.
  int FieldOf(int field) const {
    const AccessoryPlacement& p = screen_->GetEditorPlacement();
    const std::int16_t values[10] = {p.joint,       p.position[0], p.position[1], p.position[2], p.rotation[0],
                                     p.rotation[1], p.rotation[2], p.scale[0],    p.scale[1],    p.scale[2]};
    return values[field];
  }

  Bytes accessories_;
  CCatAsset pool_;
  MemoryArea* area_ = nullptr;
  // Holds the archive images until the fixture is destroyed, which is after TearDown has released
  // the cats. Separate allocations keep their addresses fixed while the list grows.
  std::vector<std::unique_ptr<Bytes>> images_;
};

TEST_F(AccessoryEditorTest, AChosenAccessoryTakesItsFirstJointsDefaultAndOkKeepsIt) {
  OpenFull();
  OpenEditor(0, 0);
  // Knee_L (joint 9) with its record's values, shown on the preview.
  const std::vector<int> knee = {9, 0, -90, 45, 10, 20, 30, 150, 100, 80};
  EXPECT_EQ(Values(screen_->GetEditorPlacement()), knee);
  // The reset placement is what triangle returns to; right after choosing, it equals the edited
  // one.
  EXPECT_EQ(Values(screen_->GetResetPlacement()), knee);
  EXPECT_EQ(screen_->GetRememberedJoint(), 9);
  EXPECT_EQ(g_fake.lastJoint, 9) << "the manipulator sits on the joint";
  AccessoryPlacement shown;
  std::memcpy(&shown, g_fake.lastForm.colours[0], sizeof shown);
  EXPECT_EQ(Values(shown), knee);
  // Until OK the save record holds the accessory with the neutral placement.
  EXPECT_EQ(GetCharaSaveRecord(0)->formA.accessoryKeys[0], W("acc00"));
  EXPECT_EQ(SlotValues(0, 0), kNeutral);

  // Up from the joint field is OK; confirm there commits and goes back to
  // the slots once the panel is out.
  Step(0, kButtonUp);
  EXPECT_EQ(screen_->GetAccFieldIndex(), 10);
  EXPECT_EQ(screen_->DecideButton().GetState(), CSetupAccKetteiButton::kLoop);
  Step(kButtonCross);
  EXPECT_EQ(screen_->GetPage(), kSetupPageAccDone);
  // The record is written in the frame of the confirm, before the panel has moved out.
  EXPECT_EQ(SlotValues(0, 0), knee);
  ASSERT_TRUE(StepUntil([&] { return screen_->GetPage() == kSetupPageAccSlots; }));
  screen_->Close();
  EXPECT_EQ(SlotValues(0, 0), knee) << "a committed placement survives closing";
  EXPECT_EQ(GetCharaSaveRecord(0)->formA.accessoryKeys[0], W("acc00"));
}

TEST_F(AccessoryEditorTest, AnAccessoryWithoutPlacementEntryGoesToJointZeroNeutral) {
  OpenFull();
  // Slot 1 has the cat whose table is named OTHER, so the search for POSINFO finds nothing.
  OpenEditor(1, 1);
  EXPECT_EQ(Values(screen_->GetEditorPlacement()), kNeutral);
  EXPECT_EQ(screen_->GetRememberedJoint(), 0);
}

TEST_F(AccessoryEditorTest, TheSameAccessoryKeepsItsPlacementAnotherTakesItsOwnDefault) {
  // Joint 3, rotation 10, 20, 30, position 5, -5, 40 and scale 120, 90, 100: no value matches the
  // knee default, so a mix-up of the two would show.
  const std::vector<int> placed = {3, 10, 20, 30, 5, -5, 40, 120, 90, 100};
  Place(0, "acc00", placed);
  OpenFull();
  OpenEditor(0, 0);
  EXPECT_EQ(Values(screen_->GetEditorPlacement()), placed);
  EXPECT_EQ(screen_->GetRememberedJoint(), 3) << "the manipulator sits where the accessory is";
  // Triangle: the accessory's values at the kept joint (hips has no record).
  Step(kButtonTriangle);
  EXPECT_EQ(Values(screen_->GetEditorPlacement()), (std::vector<int>{3, 0, 0, 0, 0, 0, 0, 100, 100, 100}));
  Step(kButtonCircle);
  ASSERT_TRUE(StepUntil([&] { return screen_->GetPage() == kSetupPageAccList; }));
  Settle();

  // acc01 in the slot that holds acc00: acc01's own default, not acc00's
  // placement.
  Place(0, "acc00", placed);
  // The list comes back on row 0, so one step down reaches acc01.
  Step(0, kButtonDown);
  Step(kButtonCross);
  ASSERT_TRUE(StepUntil([&] { return screen_->GetPage() == kSetupPageAccFields; }));
  EXPECT_EQ(Values(screen_->GetEditorPlacement()), (std::vector<int>{9, 0, -90, 45, 10, 20, 30, 150, 100, 80}));
}

TEST_F(AccessoryEditorTest, BackAndInterruptionsRestoreTheSlotExactly) {
  const std::vector<int> placed = {3, 10, 20, 30, 5, -5, 40, 120, 90, 100};
  Place(0, "acc01", placed);
  OpenFull();
  // A copy by value, because the pointer leads to the live record that the editor changes.
  const CharaSaveRecord before = *GetCharaSaveRecord(0);
  OpenEditor(0, 0);
  // Changes the position as well as the accessory, so going back has two things to undo.
  EditField(1, 0);
  Step(0, kButtonUp);
  Step(kButtonCross);
  ASSERT_EQ(screen_->GetPage(), kSetupPageAccFields);
  EXPECT_EQ(GetCharaSaveRecord(0)->formA.accessoryKeys[0], W("acc00"));
  Step(kButtonCircle);
  EXPECT_EQ(screen_->GetPage(), kSetupPageAccCancel);
  // The slot is restored in the frame of the button press, not when the list page returns.
  EXPECT_EQ(std::memcmp(&before, GetCharaSaveRecord(0), sizeof before), 0) << "back";
  EXPECT_EQ(PreviewCamGetSide(), 5000.0f) << "the character leaves the view";
  ASSERT_TRUE(StepUntil([&] { return screen_->GetPage() == kSetupPageAccList; }));
  EXPECT_EQ(std::memcmp(&before, GetCharaSaveRecord(0), sizeof before), 0);
  EXPECT_EQ(PreviewCamGetSide(), 0.0f);

  // Closing the screen, releasing it (as the room does when a quest starts)
  // or resetting its windows in the middle of an edit.
  for (const char* how : {"close", "release", "reset"}) {
    SCOPED_TRACE(how);
    Settle();
    // The list still stands on row 0, so confirm starts another edit of acc00 in the slot that
    // holds acc01.
    Step(kButtonCross);
    ASSERT_TRUE(StepUntil([&] { return screen_->GetPage() == kSetupPageAccFields; }));
    EXPECT_NE(std::memcmp(&before, GetCharaSaveRecord(0), sizeof before), 0);
    // The third letter tells "reset" from the other two, and the first letter then tells "close"
    // from "release".
    if (how[2] == 's') {
      screen_->ResetWindows();
    } else {
      if (how[0] == 'c') screen_->Close();
      screen_->Release();
    }
    EXPECT_EQ(std::memcmp(&before, GetCharaSaveRecord(0), sizeof before), 0);
    // Closing and releasing end the screen, so it is opened again and led back to the list for the
    // next round. "reset" is the last case and needs no way back.
    if (how[2] != 's') {
      OpenFull();
      screen_->SetTopRow(5);
      Step(kButtonCross);
      Settle();
      Step(kButtonCross);
      Settle();
    }
  }
}

TEST_F(AccessoryEditorTest, ValueSteppingWrapsClampsAndStopsAsOneTable) {
  OpenFull();
  OpenEditor(0, 0);
  struct Case {
    const char* name;
    int field, start;
    int slowSteps;    // repeat up (+) or down (-) frames
    ButtonMask fast;  // then held frames with this button
    int fastFrames;
    int want, wantHoldSteps;
  };
  // Positions run from -600 to 600, rotations from 0 to 359 and scales from 50 to 300. Example of
  // fast down: -570 less 20 slow steps is -590, ten held frames reach -600 with a count of 30, and
  // the eleventh stays there and clears the count.
  const Case cases[] = {
      {"position 600 plus one wraps", 1, 600, 1, 0, 0, -600, 1},
      {"position -600 minus one wraps", 3, -600, -1, 0, 0, 600, 1},
      {"rotation 0 minus one", 4, 0, -1, 0, 0, 359, 1},
      {"rotation 359 plus one", 6, 359, 1, 0, 0, 0, 1},
      {"scale 300 plus one", 7, 300, 1, 0, 0, 50, 1},
      {"scale 50 minus one", 9, 50, -1, 0, 0, 300, 1},
      {"fast up stops at the top", 2, 570, 20, kButtonUp, 30, 600, 0},
      {"fast up below the top goes on", 2, 500, 20, kButtonUp, 5, 525, 25},
      {"fast down stops below the bottom only", 2, -570, -20, kButtonDown, 10, -600, 30},
      {"fast down past the bottom", 2, -570, -20, kButtonDown, 11, -600, 0},
  };
  for (const Case& c : cases) {
    // Opening the value page starts the step count at 0, so the cases don't influence one another.
    EditField(c.field, c.start);
    for (int i = 0; i < std::abs(c.slowSteps); ++i) Step(0, c.slowSteps > 0 ? kButtonUp : kButtonDown);
    for (int i = 0; i < c.fastFrames; ++i) StepHeld(c.fast);
    EXPECT_EQ(FieldOf(c.field), c.want) << c.name;
    EXPECT_EQ(screen_->GetHoldSteps(), c.wantHoldSteps) << c.name;
    // Circle here just leaves the value page; on the field page the same button discards the whole
    // edit.
    Step(kButtonCircle);
    ASSERT_EQ(screen_->GetPage(), kSetupPageAccFields) << c.name;
    EXPECT_EQ(FieldOf(c.field), c.want) << "back keeps the edited value";
  }
  // After fast stepping stopped at 600 the next slow step wraps.
  EditField(2, 570);
  // 570 plus 20 slow steps is 590. Ten held frames bring it to 600 and the other ten change
  // nothing.
  for (int i = 0; i < 20; ++i) Step(0, kButtonUp);
  for (int i = 0; i < 20; ++i) StepHeld(kButtonUp);
  ASSERT_EQ(FieldOf(2), 600);
  Step(0, kButtonUp);
  EXPECT_EQ(FieldOf(2), -600);
  // Six idle frames end a run of slow steps.
  for (int i = 0; i < 6; ++i) Step();
  EXPECT_EQ(screen_->GetHoldSteps(), 0);
}

TEST_F(AccessoryEditorTest, AJointChangeTakesThatJointsDefaultAndWrapsOverEighteen) {
  OpenFull();
  OpenEditor(0, 0);
  struct Case {
    int from;
    ButtonMask step;
    std::vector<int> want;
  };
  // Up lowers the joint number and down raises it, the reverse of the other fields. The joints are
  // 0 to 17.
  const Case cases[] = {
      {1, kButtonUp, {0, 0, 0, 0, 0, 5, 0, 100, 100, 100}},         // head's record
      {0, kButtonUp, {17, 0, 0, 0, 0, 0, 0, 100, 100, 100}},        // wraps to hand_L, no record
      {17, kButtonDown, {0, 0, 0, 0, 0, 5, 0, 100, 100, 100}},      // wraps to head
      {8, kButtonDown, {9, 0, -90, 45, 10, 20, 30, 150, 100, 80}},  // knee_L
  };
  for (const Case& c : cases) {
    EditField(0, c.from);
    Step(0, c.step);
    // The new joint's default is loaded on a page of its own that lasts one frame; after it the
    // value page is back.
    EXPECT_EQ(screen_->GetPage(), kSetupPageAccDefault) << c.from;
    Step();
    EXPECT_EQ(screen_->GetPage(), kSetupPageAccValue) << c.from;
    EXPECT_EQ(Values(screen_->GetEditorPlacement()), c.want) << c.from;
    EXPECT_EQ(screen_->GetRememberedJoint(), c.want[0]);
    Step(kButtonCross);
    ASSERT_EQ(screen_->GetPage(), kSetupPageAccFields);
  }
}

TEST_F(AccessoryEditorTest, FieldsMoveByTheirTable) {
  OpenFull();
  OpenEditor(0, 0);
  struct Case {
    int from;
    ButtonMask dir;
    int to;
  };
  // The fields form a grid: joint on top, then rows 1-3, 4-6 and 7-9, then OK. Left and right wrap
  // within a row, up and down change rows, and down from OK returns to the joint.
  const Case cases[] = {{0, kButtonLeft, 0},  {0, kButtonDown, 1}, {1, kButtonLeft, 3},  {3, kButtonRight, 1},
                        {5, kButtonUp, 2},    {6, kButtonDown, 9}, {8, kButtonDown, 10}, {10, kButtonRight, 10},
                        {10, kButtonDown, 0}, {2, kButtonUp, 0}};
  for (const Case& c : cases) {
    screen_->SetAccFieldIndex(c.from);
    Step(0, c.dir);
    EXPECT_EQ(screen_->GetAccFieldIndex(), c.to) << c.from << " " << c.dir;
  }
}

TEST_F(AccessoryEditorTest, FreeMoveScalesUniformlyAndTheValuePageByAxis) {
  OpenFull();
  OpenEditor(0, 0);
  Step(kButtonSquare);
  ASSERT_EQ(screen_->GetPage(), kSetupPageAccFreeMove);
  float grow[2] = {0.0f, 1.0f};
  for (int i = 0; i < 3; ++i) StepHeld(0, 0, 0, nullptr, grow);
  // The x scale leads: 150 plus 2 in each of three frames is 156, and y and z take that value in
  // place of their own 100 and 80.
  EXPECT_EQ(Values(screen_->GetEditorPlacement()), (std::vector<int>{9, 0, -90, 45, 10, 20, 30, 156, 156, 156}));
  for (int i = 0; i < 100; ++i) StepHeld(0, 0, 0, nullptr, grow);
  // 156 plus 100 frames of 2 would be 356; free moving stops at 300 and does not wrap as the value
  // page does.
  EXPECT_EQ(screen_->GetEditorPlacement().scale[2], 300);
  // Held up moves 2.5 a frame, cut to whole units each frame.
  for (int i = 0; i < 4; ++i) StepHeld(kButtonUp);
  // From 20 the height goes 22, 24, 26, 28, as each 22.5 or the like loses its half; without the
  // cut it would be 30.
  EXPECT_EQ(screen_->GetEditorPlacement().position[1], 28);
  AccessoryPlacement shown;
  std::memcpy(&shown, g_fake.lastForm.colours[0], sizeof shown);
  EXPECT_EQ(shown.position[1], 28) << "the preview follows every frame";
  Step(kButtonSquare);
  ASSERT_EQ(screen_->GetPage(), kSetupPageAccFields);
  EditField(8, 120);
  // The value page leaves the other axes alone, so y is 120 between two 300s.
  EXPECT_EQ(Values(screen_->GetEditorPlacement()), (std::vector<int>{9, 0, -90, 45, 10, 28, 30, 300, 120, 300}));
}

TEST_F(AccessoryEditorTest, ThePreviewCameraMovesWithinItsLimits) {
  OpenFull();
  OpenEditor(0, 0);
  // Both are directions of the left stick, which moves the camera; the right stick stays centred
  // in this test.
  float right[2] = {1.0f, 0.0f};
  float up[2] = {0.0f, 1.0f};
  // Far more frames than the way needs, so the value read is the limit itself.
  for (int i = 0; i < 200; ++i) StepHeld(0, 0, 0, up);
  EXPECT_FLOAT_EQ(PreviewCamGetHeight(), 160.0f);
  // The distance goes to its far end first, where the side range has its full 140.
  for (int i = 0; i < 40; ++i) StepHeld(kButtonL1);
  EXPECT_FLOAT_EQ(PreviewCamGetDistance(), 300.0f);
  for (int i = 0; i < 200; ++i) StepHeld(0, 0, 0, right);
  EXPECT_FLOAT_EQ(PreviewCamGetSide(), -140.0f);
  // Coming nearer narrows the side range: at -360 it is 140 x 40 / 700.
  for (int i = 0; i < 80; ++i) StepHeld(kButtonR1);
  EXPECT_FLOAT_EQ(PreviewCamGetDistance(), -360.0f);
  // No stick is held while coming nearer: the narrowing range itself pulls the side from -140 to
  // -8.
  EXPECT_FLOAT_EQ(PreviewCamGetSide(), -8.0f);
}

}  // namespace
}  // namespace story_menu_test
