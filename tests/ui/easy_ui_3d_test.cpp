#include "ui/easy_ui_3d.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/bitmap_font.h"
#include "graphics/bitmap_text.h"
#include "ui/layout_fixture.h"
#include "ui/text_sink.h"
#include "ui/ui_camera.h"

namespace {

using layout_test::LayoutFixture;

// A window with one extra motion (id 8) from the same naming rule.
class ExtraWindow : public CEasyUIBase3DInText {
 public:
  void Load(const CatSlot* cat, const char* name) override {
    CEasyUIBase3DInText::Load(cat, name);
    LoadWindowMotion(&extra_[0], cat, name, "EXTRA0", false);
    SetExtraTable(extra_, 1);
  }
  void DropExtraTable() { SetExtraTable(nullptr, 0); }

 private:
  LayoutMotionEntry extra_[1];
};

class EasyUi3DTest : public LayoutFixture {
 protected:
  void SetUp() override {
    LayoutFixture::SetUp();
    GetUiViewMatrix(view_);
    GetUiProjMatrix(proj_);
  }
  void Load(ExtraWindow& w, const char* name) {
    w.Init();
    EXPECT_EQ(w.GetPhase(), 0);  // until the motions are loaded
    w.Load(cat_, name);
    ASSERT_EQ(w.GetLayoutCount(), 1);
  }
  void Frame(ExtraWindow& w) {
    w.Update(1.0f);
    w.Animate();
  }
  // Frames until the current motion changes or the phase does, at most 200.
  int RunToChange(ExtraWindow& w) {
    const int motion = w.GetCurrentMotion(), phase = w.GetPhase();
    for (int n = 1; n <= 200; ++n) {
      Frame(w);
      if (w.GetCurrentMotion() != motion || w.GetPhase() != phase) return n;
    }
    return -1;
  }
  Mat44 view_, proj_;
};

TEST_F(EasyUi3DTest, MotionsAreFoundByTheNamingRule) {
  ExtraWindow full, plain;
  Load(full, "TEST_3D");
  Load(plain, "TEST_3DP");
  EXPECT_EQ(full.GetPhase(), -1);
  EXPECT_FALSE(full.IsActive());
  const struct {
    int id;
    bool inFull, inPlain, loops;
  } cases[] = {{kUi3dIn, true, true, false},      {kUi3dLoop, true, true, true},      {kUi3dSelLoop, true, false, true},
               {kUi3dOn, true, true, false},      {kUi3dOut, true, true, false},      {kUi3dSelOut, true, false, false},
               {kUi3dMenuIn, true, false, false}, {kUi3dMenuOut, true, false, false}, {8, true, true, false},
               {9, false, false, false},          {-1, false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const LayoutMotionEntry* f = full.GetMotionEntry(c.id);
    EXPECT_EQ(f != nullptr, c.inFull);
    EXPECT_EQ(plain.GetMotionEntry(c.id) != nullptr, c.inPlain);
    if (f) {
      EXPECT_EQ(f->loop, c.loops);
      EXPECT_EQ(f->followUp, -1);
      EXPECT_NE(f->material, nullptr);
    }
  }
  full.DropExtraTable();
  EXPECT_EQ(full.GetMotionEntry(8), nullptr);
  full.Release();
  plain.Release();
}

// Each row: the window (with or without the selected variants), the selected
// flag, the operation, then what it answers and the phase and motion after it.
TEST_F(EasyUi3DTest, PhasesFollowTheOperationsAndThePresentMotions) {
  enum Op { kIn, kLoop, kSelectOn, kSelectOff, kOn, kOut };
  const struct {
    const char* name;
    bool selected;
    Op op;
    bool result;
    int phase, motion;
  } cases[] = {
      {"TEST_3D", false, kIn, true, 0, kUi3dIn},
      {"TEST_3D", false, kLoop, true, 1, kUi3dLoop},
      {"TEST_3D", true, kLoop, true, 1, kUi3dSelLoop},
      {"TEST_3DP", true, kLoop, true, 1, kUi3dLoop},  // no SEL_LOOP: LOOP whatever the flag
      {"TEST_3D", false, kSelectOn, true, 3, kUi3dMenuIn},
      {"TEST_3D", true, kSelectOff, true, 3, kUi3dMenuOut},
      {"TEST_3DP", false, kSelectOn, false, 1, kUi3dLoop},  // no MENU_IN: nothing changes
      {"TEST_3D", false, kOn, true, 4, kUi3dOn},
      {"TEST_3D", false, kOut, true, 2, kUi3dOut},
      {"TEST_3D", true, kOut, true, 2, kUi3dSelOut},
      {"TEST_3DP", true, kOut, true, 2, kUi3dOut},  // no SEL_OUT: OUT also when selected
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " op " + std::to_string(c.op) + (c.selected ? " selected" : ""));
    ExtraWindow w;
    Load(w, c.name);
    ASSERT_TRUE(w.In());
    ASSERT_TRUE(w.Loop());
    w.Select(c.selected);
    ASSERT_TRUE(w.Loop());
    bool result = false;
    switch (c.op) {
      case kIn: result = w.In(); break;
      case kLoop: result = w.Loop(); break;
      case kSelectOn: result = w.Select(true); break;
      case kSelectOff: result = w.Select(false); break;
      case kOn: result = w.On(); break;
      case kOut: result = w.Out(); break;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(w.GetPhase(), c.phase);
    EXPECT_EQ(w.GetCurrentMotion(), c.motion);
    w.Release();
  }
}

TEST_F(EasyUi3DTest, AWindowOpensLoopsSelectsAndClosesByItself) {
  ExtraWindow w;
  Load(w, "TEST_3D");
  EXPECT_FALSE(w.Out());  // not active
  ASSERT_TRUE(w.In());
  EXPECT_TRUE(w.IsLayoutVisible(0));
  EXPECT_GT(RunToChange(w), 30);  // IN (20 frames at half speed)
  EXPECT_TRUE(w.IsPhase(1));
  EXPECT_TRUE(w.IsMotion(kUi3dLoop));
  EXPECT_EQ(RunToChange(w), -1);  // LOOP holds

  ASSERT_TRUE(w.Select(true));
  EXPECT_GT(RunToChange(w), 10);  // MENU_IN, then the selected loop
  EXPECT_TRUE(w.IsPhase(1));
  EXPECT_TRUE(w.IsMotion(kUi3dSelLoop));

  ASSERT_TRUE(w.On());
  EXPECT_EQ(RunToChange(w), -1);  // ON ends and holds its last frame in phase 4
  EXPECT_TRUE(w.IsPhase(4));
  EXPECT_TRUE(w.IsMotion(kUi3dOn));

  ASSERT_TRUE(w.Out());  // selected: SEL_OUT
  EXPECT_TRUE(w.IsMotion(kUi3dSelOut));
  EXPECT_FALSE(w.IsActive());
  EXPECT_GT(RunToChange(w), 20);
  EXPECT_EQ(w.GetPhase(), -1);
  EXPECT_FALSE(w.IsLayoutVisible(0));
  EXPECT_FALSE(w.HasPhase());
  w.Release();
}

TEST_F(EasyUi3DTest, SelectWithoutMenuInStillPicksTheSelectedLoopLater) {
  // A window with SEL_LOOP but without MENU_IN cannot be built from these
  // layouts, so the plain one shows the stored flag: Select answers false,
  // and the flag is kept.
  ExtraWindow w;
  Load(w, "TEST_3DP");
  EXPECT_FALSE(w.Select(true));
  EXPECT_TRUE(w.IsSelected());
  EXPECT_EQ(w.GetPhase(), -1);
  ExtraWindow full;
  Load(full, "TEST_3D");
  full.Select(true);
  ASSERT_TRUE(full.Loop());
  EXPECT_TRUE(full.IsMotion(kUi3dSelLoop));
  w.Release();
  full.Release();
}

TEST_F(EasyUi3DTest, TextFollowsItsPartAndIsCutAt255) {
  ExtraWindow w;
  Load(w, "TEST_3D");
  UiColorScale style;
  InitUiColorScale(&style);
  EXPECT_EQ(style.xScale, 1.0f);
  EXPECT_EQ(style.alpha, 1.0f);
  const int part = w.FindPartByName(0, "j_text");
  ASSERT_GE(part, 0);
  EXPECT_EQ(w.SetText(-1, "x", &style), -1);
  EXPECT_EQ(w.SetText(0x8000, "x", &style), -1);
  EXPECT_EQ(w.SetText(part, nullptr, &style), -1);
  EXPECT_EQ(w.SetText(part, "x", nullptr), -1);
  EXPECT_FALSE(w.HasText());

  const std::string longText(300, 'A');
  w.SetPositionXYZ(30, 40, 0);
  w.RebuildWorldMatrix();
  ASSERT_TRUE(w.In());
  ASSERT_EQ(w.SetText(part, longText.c_str(), &style), 0);
  EXPECT_TRUE(w.HasText());
  EXPECT_EQ(std::string(w.GetText()).size(), 255u);
  EXPECT_NEAR(w.AnchorX(), -100.0f + 30.0f, 0.01f);
  EXPECT_NEAR(w.AnchorY(), 10.0f + 40.0f, 0.01f);
  Frame(w);
  EXPECT_NEAR(w.AnchorScaleX(), 1.0f, 1e-4f);
  style.fixedScale = 1;
  w.SetText(part, "fixed", &style);
  Frame(w);
  EXPECT_EQ(w.AnchorScaleX(), 1.0f);
  w.SetTextString(longText.c_str());
  EXPECT_EQ(std::string(w.GetText()).size(), 255u);
  w.ResetMotions();  // the text state only
  EXPECT_FALSE(w.HasText());
  EXPECT_TRUE(w.IsMotion(kUi3dIn));
  w.SetText(part, "again", &style);
  EXPECT_EQ(w.ClearText(), -1);
  EXPECT_FALSE(w.HasText());
  w.Release();
}

// The text reaches the bitmap text renderer only in phases 1, 3 and 4.
TEST_F(EasyUi3DTest, TextIsDrawnOnlyWhileTheWindowStandsOpen) {
  ExtraWindow w;
  Load(w, "TEST_3D");
  UiColorScale style;
  InitUiColorScale(&style);
  const int part = w.FindPartByName(0, "j_text");
  layout_test::CountingTextSink sink;
  auto drawn = [&]() {
    const int before = sink.draws;
    w.Draw(view_, proj_);
    return sink.draws > before;
  };
  ASSERT_TRUE(w.In());
  w.SetText(part, "TEXT", &style);
  EXPECT_FALSE(drawn());  // phase 0
  ASSERT_TRUE(w.Loop());
  EXPECT_TRUE(drawn());  // phase 1
  ASSERT_TRUE(w.Select(true));
  EXPECT_TRUE(drawn());  // phase 3
  ASSERT_TRUE(w.On());
  EXPECT_TRUE(drawn());  // phase 4
  ASSERT_TRUE(w.Out());
  EXPECT_FALSE(drawn());  // phase 2
  while (w.HasPhase()) Frame(w);
  EXPECT_FALSE(drawn());  // closed

  // A projection that gives the anchor a clip w of 0 draws nothing.
  ASSERT_TRUE(w.In());
  ASSERT_TRUE(w.Loop());
  Mat44 flat = proj_;
  for (int r = 0; r < 4; ++r) flat.r[r].w = 0.0f;
  const int before = sink.draws;
  w.Draw(view_, flat);
  EXPECT_EQ(sink.draws, before);
  w.Release();
}

}  // namespace
