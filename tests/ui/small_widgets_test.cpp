// State icons, cursors, the general UI template and the UI camera's projection.
#include <gtest/gtest.h>

#include <cstring>

#include "core/timer.h"
#include "graphics/ccamera.h"
#include "ui/cursor_widgets.h"
#include "ui/general_ui.h"
#include "ui/layout_fixture.h"
#include "ui/state_icon.h"
#include "ui/ui_camera.h"

namespace {

using layout_test::LayoutFixture;

// ---- projection ----

TEST(UiCameraTest, ProjectsUiPointsToVirtualScreenPixels) {
  // The matrices are read from the camera after its update, so both calls come before the getters.
  SetupUiCamera();
  UpdateUiCamera();
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  // The UI origin is the centre of a 960 x 544 screen with y pointing up, so px = 480 + x and py =
  // 272 - y. The point (100, 50) lands on 580, 222.
  const struct {
    Vec4 point;
    float px, py;
  } cases[] = {{Vec4(0, 0, 0, 1), 480, 272},
               {Vec4(-480, 272, 0, 1), 0, 0},
               {Vec4(480, -272, 0, 1), 960, 544},
               {Vec4(100, 50, 0, 1), 580, 222}};
  for (const auto& c : cases) {
    Vec4 out(0, 0, 0, 0);
    ASSERT_TRUE(ProjectToScreen(out, c.point, view, proj));
    EXPECT_NEAR(out.x, c.px, 0.01f);
    EXPECT_NEAR(out.y, c.py, 0.01f);
    float x = 0, y = 0;
    ASSERT_TRUE(UiPosToScreen(c.point, &x, &y));
    EXPECT_NEAR(x, c.px, 0.01f);
    Vec4 back;
    // The way back undoes the same sum: pixel 580, 222 gives 580 - 480 = 100 and 272 - 222 = 50. A
    // pixel has no depth, so z comes back as 0 and w as 1.
    ScreenToUiPos(back, Vec4(c.px, c.py, 0, 1));
    EXPECT_NEAR(back.x, c.point.x, 0.01f);
    EXPECT_NEAR(back.y, c.point.y, 0.01f);
    EXPECT_EQ(back.z, 0.0f);
    EXPECT_EQ(back.w, 1.0f);

    // The same through a local point, an identity world and view x projection.
    Mat44 world, viewProj;
    // With an identity world the local point is already the world point, so the combined matrix
    // has to give the same viewport position as view and projection passed separately.
    Mat44SetIdentity(world);
    Mat44Multiply(viewProj, view, proj);
    Vec4 viewport;
    ASSERT_TRUE(ProjectLocalToViewport(viewport, c.point, world, viewProj));
    Vec4 expected;
    ASSERT_TRUE(ProjectToViewport(expected, c.point, view, proj));
    EXPECT_NEAR(viewport.x, expected.x, 1e-5f);
    EXPECT_NEAR(viewport.y, expected.y, 1e-5f);
  }
  EXPECT_EQ(GetUiCamera(), GetUiCamera());
}

TEST(UiCameraTest, APointWithAClipWOfZeroHasNoPlace) {
  Mat44 view, flat;
  Mat44SetIdentity(view);
  std::memset(&flat, 0, sizeof flat);
  // The entries that would produce w stay zero, so every point gets a clip w of 0 and there is
  // nothing to divide by.
  flat(0, 0) = flat(1, 1) = flat(2, 2) = 1.0f;  // no w at all
  Vec4 out(7, 8, 9, 10);
  EXPECT_FALSE(ProjectToViewport(out, Vec4(1, 2, 3, 1), view, flat));
  EXPECT_FALSE(ProjectToScreen(out, Vec4(1, 2, 3, 1), view, flat));
  EXPECT_FALSE(ProjectLocalToViewport(out, Vec4(1, 2, 3, 1), view, flat));
  // A failed projection leaves the output as it was: 7 and 8 are the values set before the three
  // calls.
  EXPECT_EQ(out.x, 7.0f);
  EXPECT_EQ(out.y, 8.0f);
}

// ---- state icon ----

class SmallWidgetsTest : public LayoutFixture {
 protected:
  void SetUp() override {
    LayoutFixture::SetUp();
    SetFrameStep(1.0f);  // icons step by the frame step
  }
};

TEST_F(SmallWidgetsTest, StateIconsGoOnToTheirFollowUpStates) {
  StateIconUi icon;
  icon.Init();
  icon.Load(cat_, "TEST_ICON");
  ASSERT_EQ(icon.GetLayoutCount(), 1);
  EXPECT_EQ(icon.GetState(), StateIconUi::kNone);
  // States 0, 3 and 4 move on to 2, 1 and 6 when their motion ends. States 1 and 2 name 7 as
  // follow-up but loop, so after 100 ticks they are still themselves.
  const struct { int state, follow, settled; } cases[] = {{0, 2, 2}, {3, 1, 1}, {4, 6, 6}, {1, 7, 1}, {2, 7, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    icon.SetState(c.state);
    EXPECT_EQ(icon.GetFollowUpState(), c.follow);
    for (int n = 0; n < 100; ++n) icon.Tick();
    EXPECT_EQ(icon.GetState(), c.settled);
    const bool loops = c.settled == 1 || c.settled == 2;
    EXPECT_EQ(icon.GetLayoutModel(0)->IsMotionLooping(), loops);
  }
  // State 4 holds its last frame: nothing plays after it.
  icon.SetState(4);
  for (int n = 0; n < 100; ++n) icon.Tick();
  EXPECT_EQ(icon.GetState(), StateIconUi::kHold);
  EXPECT_TRUE(icon.IsLayoutMotionEnd());
  // Playing a pair directly takes the icon out of its state chain: both the state and the
  // follow-up fall back to none.
  icon.PlayPair(1, true);
  EXPECT_EQ(icon.GetState(), StateIconUi::kNone);
  EXPECT_EQ(icon.GetFollowUpState(), StateIconUi::kNone);

  // A copy has the same model and looks; an attached icon follows the part.
  StateIconUi copy;
  copy.Init();
  copy.CopyFrom(icon);
  ASSERT_NE(copy.GetLayoutModel(0), nullptr);
  EXPECT_EQ(copy.GetLayoutModel(0)->Model(), icon.GetLayoutModel(0)->Model());
  icon.SetPositionXYZ(100, 50, 0);
  icon.Tick();
  copy.AttachTo(&icon, "j_right");
  EXPECT_EQ(copy.GetParentPart(), icon.FindPartByName(0, "j_right"));
  copy.Tick();
  // The icon was moved to 100, 50 and ticked first, and the part lies 20 to the right of it, so
  // the attached copy ends up at 120, 50 after its own tick.
  EXPECT_NEAR(copy.GetPosition().x, 120.0f, 0.01f);
  EXPECT_NEAR(copy.GetPosition().y, 50.0f, 0.01f);
  copy.Release();
  icon.Release();
  EXPECT_EQ(icon.GetParentPart(), -1);
}

// ---- cursors ----

int RunToMotionChange(CMenuBaseUi& w, int limit = 300) {
  // Counts the frames until another motion is current and gives -1 when the limit passes without a
  // change. Falling to motion -1 counts as a change, while a loop that starts over does not.
  const int m = w.GetCurrentMotion();
  for (int n = 1; n <= limit; ++n) {
    w.Update(1.0f);
    w.Animate();
    if (w.GetCurrentMotion() != m) return n;
  }
  return -1;
}

TEST_F(SmallWidgetsTest, CursorMotionsChainByTheirTables) {
  CCursorUDUi cursor;
  cursor.Init();
  // Loading from a null cat adds no layout and does not stand in the way of the real load after
  // it.
  cursor.Load(nullptr, "TEST_CUR");
  EXPECT_EQ(cursor.GetLayoutCount(), 0);
  cursor.Load(cat_, "TEST_CUR");
  ASSERT_EQ(cursor.GetLayoutCount(), 1);
  EXPECT_EQ(cursor.GetMotionEntry(10), nullptr);
  // Motions 0 and 4 settle in loop 1, 5 and 9 in loop 6. Motions 2 and 7 have no follow-up, so the
  // current motion becomes -1 and the layout is hidden.
  const struct { int start, next; } chains[] = {{0, 1}, {4, 1}, {5, 6}, {9, 6}, {2, -1}, {7, -1}};
  for (const auto& c : chains) {
    SCOPED_TRACE(c.start);
    ASSERT_TRUE(cursor.PlayMotion(0, c.start, 1.0f, -1));
    cursor.Draw(Mat44Identity(), Mat44Identity());
    ASSERT_GT(RunToMotionChange(cursor), 0);
    EXPECT_EQ(cursor.GetCurrentMotion(), c.next);
    EXPECT_EQ(cursor.IsLayoutVisible(0), c.next >= 0);  // a motion without follow-up hides it
    if (c.next >= 0) {
      EXPECT_EQ(RunToMotionChange(cursor, 120), -1);  // the follow-up loops
    }
  }
  EXPECT_TRUE(cursor.In());
  cursor.Release();
}

TEST_F(SmallWidgetsTest, NewIconAndSelectCursorOutRules) {
  CNewIconUi mark;
  mark.Init();
  mark.Load(cat_, "TEST_CUR");
  EXPECT_FALSE(mark.Out());  // not opened
  ASSERT_TRUE(mark.In());
  EXPECT_TRUE(mark.Out());
  EXPECT_TRUE(mark.IsMotion(kUiMotionIn));  // Out plays nothing
  mark.Release();

  CSelectCur select;
  select.Init();
  select.LoadDefault(cat_);  // no "SELECT_CUR" in the test cat
  EXPECT_EQ(select.GetLayoutCount(), 0);
  select.Load(cat_, "TEST_CUR");
  ASSERT_TRUE(select.In());
  // While motion 2 plays, Out is refused. Once it has run back into LOOP by itself, Out is
  // accepted and starts motion 3.
  ASSERT_TRUE(select.PlayMotion(0, 2, 1.0f, -1));  // a press
  EXPECT_FALSE(select.Out());
  ASSERT_GT(RunToMotionChange(select), 0);
  EXPECT_TRUE(select.IsMotion(kUiMotionLoop));  // back to LOOP by itself
  EXPECT_TRUE(select.Out());
  EXPECT_TRUE(select.IsMotion(3));
  select.Release();

  CSoundIconUi sound;
  sound.Init();
  sound.Load(cat_, "TEST_WIN");
  EXPECT_FALSE(sound.IsPlaying());
  ASSERT_TRUE(sound.In());
  EXPECT_TRUE(sound.IsPlaying());
  sound.DrawPartial(Mat44Identity(), Mat44Identity());
  EXPECT_TRUE(sound.IsLayoutVisible(0));
  ASSERT_TRUE(sound.Out());
  // The flag drops as soon as Out is accepted, without waiting for a closing motion to finish.
  EXPECT_FALSE(sound.IsPlaying());
  sound.Release();
}

// ---- general UI ----

class GeneralUiTest : public SmallWidgetsTest {
 protected:
  void TearDown() override {
    // The group was loaded from cat_, so it is released before the base fixture takes down its own
    // data. As a member it would otherwise outlive that step.
    group_.Release();
    SmallWidgetsTest::TearDown();
  }
  // Three models and eight motions: valid indexes are 0 to 2 and 0 to 7.
  GeneralUI<3, 8> group_;
};

TEST_F(GeneralUiTest, LoadsModelsAndMotionsByOccurrence) {
  EXPECT_EQ(group_.ModelCount(), 3);
  EXPECT_EQ(group_.MotionCount(), 8);
  group_.SetRegion(3);
  // A motion slot normally takes the occurrence with its own number. This must be set before Load,
  // because sources are fixed once the group is loaded.
  group_.SetMotionSource(7, 0);  // motion 7 is occurrence 0 again
  group_.Load(cat_, "TEST_GUI", true);
  EXPECT_TRUE(group_.IsLoaded());
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(group_.GetModel(i), nullptr);
    EXPECT_TRUE(group_.GetModel(i)->IsLoaded());
    EXPECT_TRUE(group_.IsVisible(i));
    EXPECT_EQ(group_.GetCurrentMotion(i), -1);
  }
  for (int k = 0; k < 7; ++k) EXPECT_EQ(group_.GetMotion(k), CatFindMotion(cat_, "TEST_GUI", k)) << k;
  EXPECT_EQ(group_.GetMotion(7), group_.GetMotion(0));
  EXPECT_NE(group_.GetMotionData(0), nullptr);
  // Indexes outside M and N find nothing.
  EXPECT_EQ(group_.GetModel(3), nullptr);
  EXPECT_EQ(group_.GetModel(-1), nullptr);
  EXPECT_EQ(group_.GetMotion(8), nullptr);
  group_.PlayMotion(3, 0, false, true);
  group_.PlayMotion(0, 8, false, true);
  // The number is recorded although there is no slot 8, so the update below has to cope with a
  // current motion that has no data.
  EXPECT_EQ(group_.GetCurrentMotion(0), 8);
  group_.Update(1.0f);

  // Loaded: sources and the region are fixed until the release.
  group_.SetRegion(4);
  group_.SetModelSource(0, 2);
  EXPECT_EQ(group_.GetRegion(), 3);
  group_.Release();
  EXPECT_FALSE(group_.IsLoaded());
  // Release unloads the model but keeps its object, so GetModel still gives a pointer afterwards.
  EXPECT_EQ(group_.GetModel(0)->IsLoaded(), false);
  group_.SetRegion(4);
  EXPECT_EQ(group_.GetRegion(), 4);
}

TEST_F(GeneralUiTest, FollowUpsStartInTheSameUpdateWithTheirFirstFrame) {
  group_.Load(cat_, "TEST_GUI", true);
  // Motion 1 is to follow motion 0 and to loop. The follow-up belongs to the motion, so it is set
  // before motion 0 is played.
  group_.SetFollowMotion(0, 1, true);
  group_.PlayMotion(0, 0, false, true);
  EXPECT_NEAR(group_.GetPartPosition(0, "j_bar", false).x, 0.0f, 0.01f);
  EXPECT_FALSE(group_.IsMotionEnd(0));
  int frames = 0;
  while (group_.GetCurrentMotion(0) == 0 && frames < 100) {
    group_.Update(1.0f);
    ++frames;
  }
  EXPECT_GE(frames, 9);
  EXPECT_LE(frames, 10);
  EXPECT_EQ(group_.GetCurrentMotion(0), 1);
  EXPECT_TRUE(group_.GetModel(0)->IsMotionLooping());
  // The new motion cross-fades from the last pose into its own (10 along).
  EXPECT_LT(group_.GetPartPosition(0, "j_bar", false).x, 10.0f);
  // Fifty updates are enough for the cross-fade to run out, after which the part stands at the new
  // motion's own 10.
  for (int n = 0; n < 50; ++n) group_.Update(1.0f);
  EXPECT_NEAR(group_.GetPartPosition(0, "j_bar", false).x, 10.0f, 0.01f);
  EXPECT_FALSE(group_.IsMotionEnd(0));  // looping
  EXPECT_EQ(group_.GetCurrentMotion(0), 1);

  // A motion without follow-up ends and stays.
  group_.PlayMotion(1, 2, false, true);
  for (int n = 0; n < 30; ++n) group_.Update(1.0f);
  EXPECT_TRUE(group_.IsMotionEnd(1));
  EXPECT_EQ(group_.GetCurrentMotion(1), 2);
}

TEST_F(GeneralUiTest, PartsAndAttachMatrices) {
  group_.Load(cat_, "TEST_GUI", true);
  group_.Update(0.0f);
  const Vec4 unscaled = group_.GetPartScale(0, "j_bar");
  EXPECT_NEAR(unscaled.x, 1.0f, 1e-5f);
  EXPECT_NEAR(unscaled.y, 1.0f, 1e-5f);
  EXPECT_EQ(unscaled.w, 1.0f);
  const Vec4 tip = group_.GetPartPosition(0, "j_tip", false);
  EXPECT_NEAR(tip.x, 80.0f, 0.01f);

  // Missing parts: the operations do nothing and answer neutral values.
  EXPECT_EQ(group_.GetPartWorldMatrix(0, "j_none"), nullptr);
  EXPECT_EQ(group_.GetPartWorkMatrix(0, nullptr), nullptr);
  group_.MovePart(0, "j_none", 1, 2, 3);
  group_.SetPartScale(0, "j_none", 0, 0, 0);
  group_.SetPartAnimScale(0, "j_none", 0, 0, 0);
  EXPECT_EQ(group_.GetPartScale(0, "j_none").x, 1.0f);

  // Model 1 follows the tip of model 0; its own node is then placed there.
  group_.AttachToPart(0, "j_tip", 1);
  ASSERT_NE(group_.GetAttachMatrix(1), nullptr);
  // The attachment holds the address of the part's world matrix, not a copy, which is how model 1
  // keeps following the tip.
  EXPECT_EQ(group_.GetAttachMatrix(1), group_.GetPartWorldMatrix(0, "j_tip"));
  // With true the attachment is included: the tip's 80 plus the bar's own 0 gives 80. After Detach
  // the same call gives 0.
  const Vec4 attached = group_.GetPartPosition(1, "j_bar", true);
  EXPECT_NEAR(attached.x, 80.0f, 0.01f);
  group_.Draw();

  // A part scale of 0 on the followed node: drawn at the node's place without
  // the scale (the draw does not multiply the collapsed matrices).
  Mat44 collapsed;
  Mat44SetIdentity(collapsed);
  collapsed(0, 0) = 0.0f;
  collapsed.r[3] = Vec4(5, 6, 0, 1);
  group_.SetAttachMatrix(2, &collapsed);
  group_.Draw();
  group_.DrawModel(2);
  // The move writes through to the caller's matrix: its x goes from 5 to 5 + 1 = 6.
  group_.MoveAttach(2, 1, 1, 0);
  EXPECT_EQ(collapsed.r[3].x, 6.0f);
  group_.Detach(1);
  EXPECT_EQ(group_.GetAttachMatrix(1), nullptr);
  EXPECT_NEAR(group_.GetPartPosition(1, "j_bar", true).x, 0.0f, 0.01f);

  // Matrix helpers.
  Mat44 m;
  Mat44SetIdentity(m);
  SetMatrixTranslation(m, Vec4(1, 2, 3, 1));
  // The indexes run the other way round from operator(): 1, 0 here is read back as m(0, 1).
  SetMatrixElement(m, 1, 0, 9.0f);
  EXPECT_EQ(m.r[3].y, 2.0f);
  EXPECT_EQ(m(0, 1), 9.0f);
}

TEST_F(GeneralUiTest, ModelsAndMotionsFromOutsideAndShared) {
  GeneralUI<1, 3> single;
  // Slots marked external are passed over by Load and stay empty until CreateModel or SetMotion
  // fills them. Motion 0 is not marked, so it comes from the archive.
  single.SetModelSource(0, GeneralUIBase::kExternal);
  single.SetMotionSource(1, GeneralUIBase::kExternal);
  single.Load(cat_, "TEST_GUI", false);
  EXPECT_FALSE(single.GetModel(0)->IsLoaded());  // left to CreateModel
  EXPECT_EQ(single.GetMotion(1), nullptr);
  EXPECT_NE(single.GetMotion(0), nullptr);
  single.CreateModel(0, CatFindModel(cat_, "TEST_WIN", 0), CatFindTexture(cat_, "TEST_WIN", 0), 0, true);
  EXPECT_TRUE(single.GetModel(0)->IsLoaded());
  EXPECT_GE(single.GetModel(0)->GetNodeCount(), 5);  // the buffer holds the model's own nodes
  single.SetMotion(1, CatFindMotion(cat_, "TEST_WIN", 1), nullptr, 0);
  EXPECT_EQ(single.GetMotion(1), CatFindMotion(cat_, "TEST_WIN", 1));
  single.SetMotion(0, nullptr, nullptr, 0);  // not an outside slot
  EXPECT_NE(single.GetMotion(0), nullptr);
  single.PlayMotion(0, 1, true, true);
  single.Update(1.0f);
  single.Release();

  group_.Load(cat_, "TEST_GUI", true);
  GeneralUI<1, 3> shared;
  for (int k = 0; k < 3; ++k) shared.SetMotionSource(k, GeneralUIBase::kExternal);
  shared.SetModelSource(0, GeneralUIBase::kExternal);
  // One model and three motions are shared: model 2 of the group goes to slot 0, and motions 5, 6
  // and 7 go to slots 0, 1 and 2.
  shared.ShareFrom(0, 0, &group_, 2, 5, 1, 3, true);
  EXPECT_EQ(shared.GetMotion(0), group_.GetMotion(5));
  EXPECT_EQ(shared.GetMotion(2), group_.GetMotion(7));
  ASSERT_TRUE(shared.GetModel(0)->IsLoaded());
  EXPECT_EQ(shared.GetModel(0)->Model(), group_.GetModel(2)->Model());
  // The sharing group is released first, while the group that loaded the model still has it.
  shared.Release();
}

TEST_F(GeneralUiTest, AnArchiveWithoutTheMotionsLeavesTheSlotsEmpty) {
  // TEST_ICON has five motions: slots 5 to 7 stay empty and play nothing.
  group_.Load(cat_, "TEST_ICON", true);
  EXPECT_NE(group_.GetMotion(4), nullptr);
  EXPECT_EQ(group_.GetMotion(5), nullptr);
  EXPECT_EQ(group_.GetMotionData(7), nullptr);
  // An empty slot counts as ended at once, so the next update already goes on from 6 to 7. Slot 7
  // is empty as well, and the update and draw after that must still run.
  group_.SetFollowMotion(6, 7, true);
  group_.PlayMotion(0, 6, false, true);
  EXPECT_TRUE(group_.IsMotionEnd(0));
  group_.Update(1.0f);
  EXPECT_EQ(group_.GetCurrentMotion(0), 7);
  group_.Update(1.0f);
  group_.Draw();
}

}  // namespace
