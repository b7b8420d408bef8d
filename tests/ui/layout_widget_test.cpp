#include "ui/layout_widget.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/kmd/ckmo.h"
#include "graphics/render_state_cache.h"
#include "graphics/scene_shader_constants.h"
#include "ui/cursor_widgets.h"
#include "ui/layout_fixture.h"
#include "ui/ui_camera.h"

namespace {

using layout_test::LayoutFixture;

// A window with the standard three motions, as the menu title bar and most
// message windows have them.
class StandardWindow : public CMenuBaseUi {
 public:
  void Load(const CatSlot* cat, const char* name) override {
    CMenuBaseUi::Load(cat, name);
    FillStandardMotionTable(table_, cat, name);
  }
  const LayoutMotionEntry* GetMotionEntry(int id) const override { return id >= 0 && id < 3 ? &table_[id] : nullptr; }
  bool In() override { return StartIn(); }
  bool Out() override { return StartOut(); }
  UiLayout* Layout(int i) { return i >= 0 && i < layoutCount_ && layouts_ ? &layouts_[i] : nullptr; }

 private:
  LayoutMotionEntry table_[3];
};

class LayoutWidgetTest : public LayoutFixture {
 protected:
  void SetUp() override {
    LayoutFixture::SetUp();
    window_.Init();
    window_.Load(cat_, "TEST_WIN");
    ASSERT_EQ(window_.GetLayoutCount(), 1);
    window_.RebuildWorldMatrix();  // all zero until the first rebuild
    GetUiViewMatrix(view_);
    GetUiProjMatrix(proj_);
  }
  void TearDown() override {
    window_.Release();
    LayoutFixture::TearDown();
  }
  void Frame() {
    window_.Update(1.0f);
    window_.Animate();
  }
  // Frames until `done` holds, at most `limit`; the count, or -1.
  template <class F>
  int FramesUntil(F done, int limit) {
    for (int n = 1; n <= limit; ++n) {
      Frame();
      if (done()) return n;
    }
    return -1;
  }
  Vec4 NodePosition(const char* name) {
    Vec4 p(0, 0, 0, 0);
    EXPECT_TRUE(window_.GetPartPosition(p, name)) << name;
    return p;
  }

  StandardWindow window_;
  Mat44 view_, proj_;
};

TEST_F(LayoutWidgetTest, InGoesOnToLoopAtHalfSpeedAndOutHidesTheWindow) {
  EXPECT_FALSE(window_.IsLayoutVisible(0));  // loaded switched off
  ASSERT_TRUE(window_.In());
  EXPECT_TRUE(window_.IsMotion(kUiMotionIn));
  EXPECT_EQ(window_.GetFollowUpMotion(), kUiMotionLoop);
  EXPECT_FALSE(window_.In());  // already opening
  // The first frame of IN is in place at once: the panel starts 200 below.
  EXPECT_NEAR(NodePosition("j_panel").y, -200.0f, 0.01f);

  // IN has 60 frames; widgets step at half the frame step, so it takes about
  // 120 frames of step 1.0 before LOOP starts.
  const int frames = FramesUntil([&] { return window_.IsLoopMotion(); }, 200);
  EXPECT_GE(frames, 116);
  EXPECT_LE(frames, 120);
  EXPECT_EQ(window_.GetFollowUpMotion(), -1);
  EXPECT_NEAR(NodePosition("j_panel").y, 0.0f, 0.01f);
  // LOOP loops: it never ends, so the chain stays there.
  EXPECT_EQ(FramesUntil([&] { return !window_.IsLoopMotion(); }, 200), -1);
  EXPECT_FALSE(window_.IsMotionDone());

  window_.Draw(view_, proj_);
  EXPECT_TRUE(window_.IsLayoutVisible(0));
  ASSERT_TRUE(window_.Out());
  EXPECT_TRUE(window_.IsMotion(kUiMotionOut));
  EXPECT_GT(FramesUntil([&] { return !window_.IsPlaying(); }, 200), 70);
  EXPECT_FALSE(window_.IsLayoutVisible(0));
  EXPECT_EQ(window_.GetCurrentMotion(), -1);
  EXPECT_TRUE(window_.IsMotionDone());
  EXPECT_TRUE(window_.IsMotionStopped());
  EXPECT_FALSE(window_.Out());  // nothing to close
}

TEST_F(LayoutWidgetTest, AMotionWithoutEntryHidesTheLayoutAndStaysCurrent) {
  window_.SetLayoutVisible(0, true);
  EXPECT_FALSE(window_.PlayMotion(0, 9, 1.0f, -1));
  EXPECT_TRUE(window_.IsMotion(9));
  EXPECT_FALSE(window_.IsLayoutVisible(0));
  EXPECT_FALSE(window_.GetRestartFlag(0));
  window_.Draw(view_, proj_);
  EXPECT_FALSE(window_.IsLayoutVisible(0));  // nothing restarts it
  EXPECT_FALSE(window_.PlayMotion(0, -1, 1.0f, -1));
}

TEST_F(LayoutWidgetTest, ARestartFlagSwitchesTheLayoutOnAtTheNextDrawOnly) {
  ASSERT_TRUE(window_.PlayMotion(0, kUiMotionLoop, 1.0f, -1));
  EXPECT_TRUE(window_.GetRestartFlag(0));
  EXPECT_FALSE(window_.IsLayoutVisible(0));
  Frame();
  EXPECT_FALSE(window_.IsLayoutVisible(0));
  window_.Draw(view_, proj_);
  EXPECT_TRUE(window_.IsLayoutVisible(0));
  EXPECT_FALSE(window_.GetRestartFlag(0));

  // SetMotion leaves visibility as it is; DrawWithCamera leaves the flags.
  window_.SetLayoutVisible(0, false);
  window_.SetMotion(CatFindMotion(cat_, "TEST_WIN", 1), true, 0, -1, 1.0f);
  window_.Draw(view_, proj_);
  EXPECT_FALSE(window_.IsLayoutVisible(0));
  window_.SetRestartFlag(0, true);
  window_.DrawWithCamera(GetUiCamera());
  EXPECT_TRUE(window_.GetRestartFlag(0));
  EXPECT_FALSE(window_.IsLayoutVisible(0));
  window_.SetRestartFlag(16, true);  // no flag past 15: ignored
  EXPECT_FALSE(window_.GetRestartFlag(16));
}

TEST_F(LayoutWidgetTest, LayoutIndexesAndActiveSlotsOutsideTheTablesFindNoModel) {
  EXPECT_NE(window_.GetLayoutModel(0), nullptr);
  EXPECT_EQ(window_.GetLayoutModel(-1), nullptr);
  EXPECT_EQ(window_.GetLayoutModel(1), nullptr);
  UiLayout* l = window_.Layout(0);
  ASSERT_NE(l, nullptr);
  l->activeSlot = l->slotCount;  // one past the last slot
  EXPECT_EQ(window_.GetLayoutModel(0), nullptr);
  EXPECT_FALSE(window_.SetLayoutVisible(0, true));
  EXPECT_TRUE(window_.IsLayoutMotionEnd());
  l->activeSlot = -1;
  EXPECT_EQ(window_.GetLayoutModel(0), nullptr);
  l->activeSlot = 0;
  EXPECT_NE(window_.GetLayoutModel(0), nullptr);
}

TEST_F(LayoutWidgetTest, MeshMasksCopyNoMoreThanTheTablesHold) {
  // Caller storage with a guard pattern around two tables of 2 and 3 bytes.
  alignas(16) std::uint8_t block[64];
  std::memset(block, 0xAA, sizeof block);
  std::size_t used = 0;
  ASSERT_TRUE(window_.AssignLayoutBuffers(0, 2, 3, block, &used));
  EXPECT_EQ(used, 32u);
  EXPECT_EQ(window_.GetMeshGroupTable(0), block);
  EXPECT_EQ(window_.GetGroupEnableTable(0), block + 16);
  const std::uint8_t groups[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::uint8_t enable[16] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  window_.SetLayoutMeshMask(0, groups, enable, 16, 16);
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(block[1], 2);
  for (int i = 2; i < 16; ++i) EXPECT_EQ(block[i], 0xAA) << i;
  EXPECT_EQ(block[16], 0);
  EXPECT_EQ(block[18], 1);
  for (int i = 19; i < 64; ++i) EXPECT_EQ(block[i], 0xAA) << i;
  window_.Draw(view_, proj_);  // the short tables are read through full-sized copies

  // Region-owned tables, and the region check.
  EXPECT_TRUE(window_.FreeLayoutBuffers(0));
  EXPECT_EQ(window_.GetMeshGroupTable(0), nullptr);
  EXPECT_FALSE(window_.AllocLayoutBuffers(0, 4, 4, 25));
  EXPECT_FALSE(window_.AllocLayoutBuffers(0, 4, 4, -1));
  EXPECT_EQ(window_.GetMeshGroupTable(0), nullptr);
  EXPECT_TRUE(window_.AllocLayoutBuffers(0, 4, 4, 3));
  EXPECT_NE(window_.GetMeshGroupTable(0), nullptr);
  EXPECT_FALSE(window_.FreeLayoutBuffers(1));
  EXPECT_EQ(window_.GetMeshGroupTable(-1), nullptr);
}

TEST_F(LayoutWidgetTest, PartsArePlacedScaledAndOffsetThroughTheirNodes) {
  window_.Step(0);  // the rest pose
  window_.SetPositionXYZ(10, 20, 0);
  EXPECT_EQ(window_.GetPosition().w, 1.0f);
  Vec4 p = NodePosition("j_button");
  EXPECT_NEAR(p.x, 100.0f, 0.01f);  // the world matrix waits for the rebuild
  window_.RebuildWorldMatrix();
  window_.Step(0);
  p = NodePosition("j_label");  // child of the button, one unit in front
  EXPECT_NEAR(p.x, 110.0f, 0.01f);
  EXPECT_NEAR(p.y, -40.0f, 0.01f);
  EXPECT_NEAR(p.z, 1.0f, 0.01f);
  EXPECT_EQ(window_.FindPartByName(0, "font_00"), 4);
  EXPECT_EQ(window_.FindPartByName(0, "j_none"), -1);
  EXPECT_EQ(window_.FindPartByName(1, "font_00"), -1);
  Vec4 unused(0, 0, 0, 0);
  EXPECT_FALSE(window_.GetPartPosition(unused, "j_none"));
  EXPECT_NEAR(unused.x, 10.0f, 0.01f);  // the window's own place

  // A scale of 0 collapses that part onto its node; its children keep theirs.
  window_.SetPartScale("j_button", 0.0f);
  window_.Step(0);
  Mat44 m;
  window_.GetPartWorldMatrix(m, window_.FindPartByName(0, "j_button"));
  Vec4 s;
  MatrixExtractScale(s, m);
  EXPECT_EQ(s.x, 0.0f);
  EXPECT_EQ(s.y, 0.0f);
  EXPECT_NEAR(m.r[3].x, 110.0f, 0.01f);
  window_.GetPartWorldMatrix(m, window_.FindPartByName(0, "j_label"));
  MatrixExtractScale(s, m);
  EXPECT_NEAR(s.x, 1.0f, 1e-5f);

  // Part offsets are added each step to the part's animated place.
  static const char* const kNames[1] = {"j_panel"};
  static const Vec4 kOffsets[1] = {Vec4(0, 48, 0, 0)};
  window_.SetPartOffsets(1, kNames, kOffsets);
  window_.Step(0);
  EXPECT_NEAR(NodePosition("j_panel").y, 20.0f + 48.0f, 0.01f);
}

TEST_F(LayoutWidgetTest, AWidgetWithoutLayoutsAnswersAsClosed) {
  for (const char* name : {static_cast<const char*>(nullptr), "NO_SUCH_LAYOUT"}) {
    StandardWindow empty;
    empty.Init();
    empty.Load(cat_, name);
    empty.Load(nullptr, "TEST_WIN");
    EXPECT_EQ(empty.GetLayoutCount(), 0);
    EXPECT_EQ(empty.GetLayoutModel(0), nullptr);
    EXPECT_TRUE(empty.IsMotionDone());
    EXPECT_TRUE(empty.IsMotionStopped());
    EXPECT_TRUE(empty.IsLayoutMotionEnd());
    // The table's entries exist without motions: the chain runs on nothing.
    EXPECT_TRUE(empty.In());
    EXPECT_TRUE(empty.IsMotionDone());
    empty.Update(1.0f);
    empty.Animate();
    empty.Draw(view_, proj_);
    empty.Release();
  }
}

TEST_F(LayoutWidgetTest, MotionQueriesFollowTheOpenLoopCloseCycle) {
  auto expectClosed = [&](const char* when) {
    EXPECT_EQ(window_.GetCurrentMotion(), -1) << when;
    EXPECT_FALSE(window_.IsPlaying()) << when;
    EXPECT_FALSE(window_.IsInOrLoop()) << when;
    EXPECT_FALSE(window_.IsLoopMotion()) << when;
    EXPECT_TRUE(window_.IsMotion(-1)) << when;
  };
  expectClosed("never started");
  ASSERT_TRUE(window_.In());
  EXPECT_TRUE(window_.IsInOrLoop());  // shown at once
  EXPECT_FALSE(window_.IsLoopMotion());
  ASSERT_GT(FramesUntil([&] { return window_.IsLoopMotion(); }, 200), 0);
  EXPECT_TRUE(window_.IsInOrLoop());
  ASSERT_TRUE(window_.Out());
  EXPECT_FALSE(window_.IsInOrLoop());
  EXPECT_TRUE(window_.IsPlaying());  // closing still plays
  ASSERT_GT(FramesUntil([&] { return !window_.IsPlaying(); }, 200), 0);
  expectClosed("closed");
  // A window whose load found no model finds no part by any name.
  StandardWindow empty;
  empty.Init();
  empty.Load(cat_, "NO_SUCH_LAYOUT");
  for (const char* part : {"font_00", "j_root", ""}) EXPECT_EQ(empty.FindPartByName(0, part), -1) << part;
}

TEST_F(LayoutWidgetTest, PlayMotion3StartsOrRestartsMotion3WhereTheTableHasOne) {
  CCursorUDUi cursor;  // ten motions: 3 loops
  cursor.Init();
  cursor.Load(cat_, "TEST_CUR");
  ASSERT_NE(cursor.GetLayoutModel(0), nullptr);
  ASSERT_TRUE(cursor.PlayMotion3());
  EXPECT_TRUE(cursor.IsMotion(3));
  EXPECT_TRUE(cursor.GetRestartFlag(0));
  for (int i = 0; i < 6; ++i) {
    cursor.Update(1.0f);
    cursor.Animate();
  }
  const float advanced = cursor.GetLayoutModel(0)->GetMotionFrame(0);
  EXPECT_GT(advanced, 0.0f);
  ASSERT_TRUE(cursor.PlayMotion3());  // from its first frame again
  EXPECT_LT(cursor.GetLayoutModel(0)->GetMotionFrame(0), advanced);
  cursor.Release();
  // Three motions only: nothing to play, layout 0 hidden.
  window_.SetLayoutVisible(0, true);
  EXPECT_FALSE(window_.PlayMotion3());
  EXPECT_FALSE(window_.IsLayoutVisible(0));
}

TEST_F(LayoutWidgetTest, WorkSizeCountsRecordsModelsAndTables) {
  const std::size_t one = window_.GetWorkSize(1, nullptr);
  const int slots[3] = {2, 0, 1};
  const std::size_t three = window_.GetWorkSize(3, slots);
  EXPECT_GT(one, sizeof(UiLayout) + sizeof(ModelObject));
  EXPECT_EQ(one % 16, 0u);
  EXPECT_EQ(three % 16, 0u);
  EXPECT_GT(three, one + sizeof(ModelObject));
  EXPECT_EQ(window_.GetWorkSize(0, nullptr), 0u);
}

TEST_F(LayoutWidgetTest, MaterialFollowsTheMotionFrameWhenAsked) {
  ModelObject* m = window_.GetLayoutModel(0);
  ASSERT_TRUE(window_.PlayMotion(0, kUiMotionIn, 1.0f, -1));
  window_.SetMaterialFollowsMotion(true);
  for (int i = 0; i < 20; ++i) window_.Update(1.0f);
  EXPECT_NEAR(m->MatAnim().Frame(0), m->GetMotionFrame(), 1e-4f);
  window_.SetMaterialFollowsMotion(false);
  window_.Update(1.0f);
  EXPECT_NEAR(m->MatAnim().Frame(0), m->GetMotionFrame(), 1e-4f);  // both advance by half a frame
}

TEST_F(LayoutWidgetTest, DepthTestedAndOverlayDrawsSetTheirDepthStates) {
  window_.SetPositionXYZ(5, 6, 0);
  window_.RebuildWorldMatrix();
  InvalidateRenderStateCache();
  GetRenderDevice()->TakeRecording();
  auto has = [](const std::vector<std::string>& calls, const std::string& line) {
    return std::find(calls.begin(), calls.end(), line) != calls.end();
  };
  window_.DrawDepthTested(view_, proj_);
  std::vector<std::string> calls = GetRenderDevice()->TakeRecording();
  EXPECT_TRUE(has(calls, "SetRenderState ZFUNC 4"));
  EXPECT_TRUE(has(calls, "SetRenderState ZWRITEENABLE 1"));
  EXPECT_EQ(GetCurrentWorldMatrix().r[3].x, 5.0f);
  window_.DrawOverlay(view_, proj_);
  calls = GetRenderDevice()->TakeRecording();
  EXPECT_TRUE(has(calls, "SetRenderState ZFUNC 8"));
  EXPECT_TRUE(has(calls, "SetRenderState ZWRITEENABLE 0"));
}

}  // namespace
