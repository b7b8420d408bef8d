// The setup screen's main window and small windows on the demo data's setup
// layouts: the main window's settle rule and transitions, the HP bar of a
// character without hit points, the ability row; the row cursor's select,
// the transformation button at any frame step, the sub window's scroll bar,
// the rows' blank and delayed draws; the command list's page loops; the
// ability-point window's settle and cells, its cursor, and the accessory
// manipulator's gizmos and depth state.
#include <gtest/gtest.h>

#include "graphics/render_state_cache.h"
#include "storymenu/command_list.h"
#include "storymenu/setup_main_window.h"
#include "storymenu/setup_point_window.h"
#include "storymenu/setup_widgets.h"
#include "story_menu_fixture.h"
#include "ui/common_ui.h"

namespace story_menu_test {
namespace {

// Loads the setup layouts once for the whole suite and hands each test the asset pointer, which
// goes to a widget's Load together with a layout name. The tests then play the part of the frame
// loop: they call Init, Load, In and Update by hand, read the state back and end with Release.
class SetupWidgetsTest : public StoryMenuTest {
 public:
  // gtest finds this static function by name in the fixture class, so it hides the base version
  // and has to call it first.
  static void SetUpTestSuite() {
    StoryMenuTest::SetUpTestSuite();
    if (!SharedUiReady()) return;
    LoadSetupUiAsset();
    // The load is waited out here, so that SetUp can take the asset pointer at once.
    ASSERT_TRUE(WaitLoaderIdle());
  }

 protected:
  void SetUp() override {
    StoryMenuTest::SetUp();
    // An ASSERT in the base SetUp returns from that function alone, so its failure has to be
    // looked up here before going on.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(IsUiGroupRequested(UiGroupId::kSetup)) << "the setup group is no longer loaded";
    cat_ = GetSetupUiAsset();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null cat_.
    ASSERT_NE(cat_, nullptr);
  }
  const CatSlot* cat_ = nullptr;
};

// Updates until `done`, counting them; -1 past the limit.
template <class W, class Fn>
int UpdatesUntil(W& w, float dt, Fn done, int limit = 400) {
  // The condition is asked before each update, so a result of n means exactly n updates ran, and 0
  // means it already held. At the default limit the last question comes after 400 updates. The -1
  // of a timeout fails the callers' "at least 1" checks.
  for (int n = 0; n <= limit; ++n) {
    if (done()) return n;
    w.Update(dt);
    w.Animate();
  }
  return -1;
}

TEST_F(SetupWidgetsTest, MainWindowSettlesOnTheFourthUpdateAfterEachMotion) {
  // Without a layout every motion has ended at once: the settle rule alone
  // decides when a state changes.
  CSetupMainWindow bare;
  bare.Init();
  EXPECT_TRUE(bare.IsClosedState());
  ASSERT_TRUE(bare.In());
  EXPECT_FALSE(bare.In()) << "In only from closed";
  struct Step {
    int from;
    int to;
  };
  // Updates one to three must leave the state alone and the fourth, after the loop, must change
  // it. Checking each round catches a settle that comes too early.
  for (int i = 0; i < 3; ++i) {
    bare.Update(1.0f);
    EXPECT_EQ(bare.GetState(), CSetupMainWindow::kRowsIn) << i;
  }
  bare.Update(1.0f);
  EXPECT_EQ(bare.GetState(), CSetupMainWindow::kRows);
  EXPECT_FALSE(bare.IsBusy());

  EXPECT_FALSE(bare.PlayAccOut()) << "the accessory panel is not out";
  EXPECT_TRUE(bare.PlayUpdIn());
  EXPECT_FALSE(bare.PlayUpdIn()) << "programs come in from the rows only";
  // 10 -> 11 -> 12, four updates each.
  const Step chain[] = {{CSetupMainWindow::kUpdIn, CSetupMainWindow::kUpdSettle},
                        {CSetupMainWindow::kUpdSettle, CSetupMainWindow::kUpd}};
  // The state reached by the first step is the start of the second, so the chain takes eight
  // updates in all and the window counts as busy throughout.
  for (const Step& s : chain) {
    EXPECT_EQ(bare.GetState(), s.from);
    EXPECT_TRUE(bare.IsBusy());
    for (int i = 0; i < 4; ++i) bare.Update(1.0f);
    EXPECT_EQ(bare.GetState(), s.to);
  }
  EXPECT_FALSE(bare.IsBusy());
  // Out is called straight from the programs state, without going back to the rows first, and
  // takes the same four updates.
  bare.Out();
  EXPECT_TRUE(bare.IsBusy());
  for (int i = 0; i < 4; ++i) bare.Update(1.0f);
  EXPECT_TRUE(bare.IsClosedState());
  bare.Release();

  // On the demo layout the In motion runs its frames before the settle.
  CSetupMainWindow main;
  main.Init();
  main.Load(cat_, "SETUP_MAIN");
  ASSERT_TRUE(main.IsLoaded());
  ASSERT_TRUE(main.In());
  const int updates = UpdatesUntil(main, 1.0f, [&] { return main.IsInDone(); });
  // The bare window above needed exactly four updates, so a higher count shows that the layout's
  // motion ran before the settle began. A timeout gives -1 and fails here too.
  EXPECT_GT(updates, 4);
  EXPECT_EQ(main.GetState(), CSetupMainWindow::kRows);
  main.Release();
}

TEST_F(SetupWidgetsTest, MainWindowStatusAndHpBar) {
  CSetupMainWindow main;
  main.Init();
  main.Load(cat_, "SETUP_MAIN");
  struct Case {
    int hp, maxHp;
    float bar;
  };
  // The bar is hp divided by maxHp, such as 600 / 1200 = 0.5. With a maximum of 0 it must be 0
  // instead of the result of a division by zero, even when hp is 50.
  const Case cases[] = {{600, 1200, 0.5f}, {1200, 1200, 1.0f}, {0, 1200, 0.0f}, {0, 0, 0.0f}, {50, 0, 0.0f}};
  for (const Case& c : cases) {
    main.SetStatus({3, 7, 120, c.hp, c.maxHp, 110, 95, 1, 4});
    EXPECT_FLOAT_EQ(main.GetHpBarScale(), c.bar) << c.hp << "/" << c.maxHp;
  }
  // Level and name picture are the second and first values of the last SetStatus call, and the
  // same 7 and 3 went in with each case.
  EXPECT_EQ(main.GetLevel(), 7);
  EXPECT_EQ(main.GetNamePicture(), 3);

  main.ShowAbilityRow(false);
  EXPECT_FALSE(main.IsAbilityRowShown());
  // Turning the row off and then on makes this second check independent of the state the row
  // started in.
  main.ShowAbilityRow(true);
  EXPECT_TRUE(main.IsAbilityRowShown());
  // Every joint the screen places other windows at is in the layout.
  for (const char* joint : {"j_support", "j_henshin", "j_cur_l", "j_cur_r", "j_kettei", "j_set_00", "j_set_05",
                            "j_acc_04", "j_upd_05", "j_accs_00", "j_accs_03_select_02"})
    EXPECT_GE(main.FindPartByName(0, joint), 0) << joint;
  main.Release();
}

TEST_F(SetupWidgetsTest, CursorSelectsOnceAndTheButtonTakesEqualCallsAtAnyStep) {
  CSetupBaseWinCursor cursor;
  cursor.Init();
  cursor.Load(cat_, "SETUP_CUR_MAIN");
  EXPECT_TRUE(cursor.IsHidden());
  cursor.In();
  EXPECT_TRUE(cursor.IsBusy());
  // The cursor was busy just after In, so at least one update is needed. The lower bound also
  // turns the -1 of a timeout into a failure.
  EXPECT_GE(UpdatesUntil(cursor, 1.0f, [&] { return !cursor.IsBusy(); }), 1);
  EXPECT_TRUE(cursor.Select());
  EXPECT_FALSE(cursor.Select()) << "a selected cursor does not restart its loop";
  EXPECT_EQ(cursor.GetState(), CSetupBaseWinCursor::kSelected);
  // Out is accepted from the selected state, and refused while the cursor is already on its way
  // out.
  EXPECT_TRUE(cursor.Out());
  EXPECT_FALSE(cursor.Out());
  EXPECT_GE(UpdatesUntil(cursor, 1.0f, [&] { return cursor.IsHidden(); }), 1);
  cursor.Release();

  int calls[2] = {};
  // If the In were counted in frames, steps of 0.25 would need about four times as many calls as
  // steps of 1.0.
  const float steps[2] = {1.0f, 0.25f};
  for (int k = 0; k < 2; ++k) {
    CSetupHensinButton button;
    button.Init();
    button.Load(cat_, "SETUP_HEN_BTN");
    ASSERT_TRUE(button.IsLoaded());
    ASSERT_TRUE(button.In());
    EXPECT_FALSE(button.In());
    calls[k] = UpdatesUntil(button, steps[k], [&] { return button.GetState() == CSetupHensinButton::kLoop; });
    button.Release();
  }
  // Without this check two timeouts would pass the comparison below, since both counts would be
  // -1.
  EXPECT_GT(calls[0], 1);
  EXPECT_EQ(calls[0], calls[1]) << "the button's In is counted in calls, not in frame steps";
}

TEST_F(SetupWidgetsTest, SubWindowScrollsOnlyPastItsVisibleRows) {
  CSubWindow sub;
  sub.Init();
  sub.Load(cat_, "SETUP_SUB_WIN");
  struct Case {
    bool programs;
    int count;
    bool scroll;
  };
  // Each pair sits on either side of a limit: nine equipment rows or six program rows fit, and one
  // more brings up the scroll bar.
  const Case cases[] = {{false, 9, false}, {false, 10, true}, {true, 6, false}, {true, 7, true}};
  for (const Case& c : cases) {
    if (c.programs)
      sub.ShowProgramList();
    else
      sub.ShowMainList();
    // The list kind has to be chosen before this call, because the number of rows that fit depends
    // on it.
    sub.SetupScroll(c.count);
    EXPECT_EQ(sub.IsScrollShown(), c.scroll) << (c.programs ? "programs " : "equipment ") << c.count;
  }
  sub.SetFreeGauge(1.7f);
  sub.Hide();
  EXPECT_FALSE(sub.IsShown());
  sub.Release();
}

TEST_F(SetupWidgetsTest, RowsWithoutIconDrawNothingAndADelaySkipsOneDraw) {
  CSubWindowMoji row;
  row.Init();
  row.Load(cat_, "SETUP_SUB_MOJI");
  row.ShowNormal();
  // A null name with -1 is a valid call that empties the row. The text must then be an empty
  // string and not a null pointer.
  row.SetWeaponRow(nullptr, -1);
  EXPECT_TRUE(row.IsBlank());
  EXPECT_STREQ(row.GetText(), "");
  row.SetWeaponRow("a name longer than the thirty-two characters of a row", 3);
  EXPECT_FALSE(row.IsBlank());
  // The name has 53 characters, and the row keeps the first 32 of them.
  EXPECT_EQ(std::string(row.GetText()).size(), 32u);
  // The row holds a name and an icon at this point, so being blank is no reason for the draw below
  // to be skipped. One Draw call must use up the whole delay.
  row.SetDelay();
  Mat44 view, proj;
  GetUiCamera()->GetViewMatrix(view);
  GetUiCamera()->GetProjectionMatrix(proj);
  row.Draw(view, proj);
  EXPECT_EQ(row.GetDelay(), 0) << "the delayed draw was skipped";
  row.Clear();
  EXPECT_TRUE(row.IsBlank());
  EXPECT_FALSE(row.IsShown());
  row.Release();
}

TEST_F(SetupWidgetsTest, CommandListPagesLoopAndBuildsAgainWithoutLeaking) {
  // The list comes from a global accessor and is not a local object, so the Release at the end
  // also keeps this test's state away from later users.
  CCommandList& list = *GetCommandList();
  list.Init();
  list.Build();
  // The second Build without a Release in between is deliberate: it must cope with the layout
  // already there and leave a usable one.
  list.Build();
  ASSERT_NE(list.GetLayoutModel(0), nullptr);
  EXPECT_EQ(list.GetListState(), CommandListUi::kClosed);
  EXPECT_TRUE(list.In());
  EXPECT_FALSE(list.In());
  EXPECT_GE(UpdatesUntil(list, 1.0f, [&] { return list.GetListState() == CommandListUi::kOpen; }), 1);
  EXPECT_EQ(list.GetPage(), 0);
  // The order covers a step forward, the wrap from the last page to the first and the wrap back
  // from 0 to 2.
  for (int page : {1, 2, 0, 2}) {
    list.SetPage(0, page);
    EXPECT_EQ(list.GetPage(), page);
    EXPECT_EQ(list.GetLayoutModel(0)->GetMotionFrame(0), 0.0f) << "page " << page << " starts from frame 0";
    // Moves the motion on from frame 0. Otherwise the frame check of the next round could pass
    // without SetPage restarting anything.
    list.Update(1.0f);
  }
  // The loop ended on page 2, so a refused page 5 must leave that page in place.
  list.SetPage(2, 5);
  EXPECT_EQ(list.GetPage(), 2) << "no page past the three";
  EXPECT_TRUE(list.Out());
  EXPECT_GE(UpdatesUntil(list, 1.0f, [&] { return list.GetListState() == CommandListUi::kClosed; }), 1);
  list.Release();
}

// Adds the second asset, with the ability-point window, its cursor and the manipulator, on top of
// the setup layouts of the base fixture. Both follow the same pattern: loaded once per suite,
// pointer fetched again for each test.
class SetupPartsWidgetsTest : public SetupWidgetsTest {
 public:
  static void SetUpTestSuite() {
    SetupWidgetsTest::SetUpTestSuite();
    if (!SharedUiReady()) return;
    LoadSetupPartsUiAsset();
    ASSERT_TRUE(WaitLoaderIdle());
  }

 protected:
  void SetUp() override {
    SetupWidgetsTest::SetUp();
    // Stops after a failed base SetUp, whose own return does not end this function.
    if (HasFatalFailure()) return;
    parts_ = GetSetupPartsUiAsset();
    ASSERT_NE(parts_, nullptr);
  }
  const CatSlot* parts_ = nullptr;
};

TEST_F(SetupPartsWidgetsTest, PointWindowSettlesThreeFramesAfterItsMotionsAndPlacesItsCells) {
  CHuriwakeWin win;
  win.Init();
  EXPECT_FALSE(win.IsShown());
  win.Update(1.0f);
  EXPECT_EQ(win.GetState(), CHuriwakeWin::kHidden) << "nothing runs before the load";
  win.Load(parts_, "SETUP_AB_MAIN_WIN");
  ASSERT_TRUE(win.IsLoaded());
  ASSERT_TRUE(win.In());
  EXPECT_FALSE(win.In()) << "In only from hidden";
  // The In motion's end, then three more updates, then the loop.
  int ended = -1;
  // Written out instead of using UpdatesUntil because two moments matter: the first update count
  // at which the motion had ended, and the later change of state.
  for (int n = 0; n < 400 && win.GetState() == CHuriwakeWin::kIn; ++n) {
    if (ended < 0 && win.IsLayoutMotionEnd()) ended = n;
    win.Update(1.0f);
  }
  ASSERT_EQ(win.GetState(), CHuriwakeWin::kShown);
  // Together with the check above, this shows that the motion's end was seen while the window was
  // still in kIn, so the window did not open early.
  ASSERT_GE(ended, 0);

  // Every cell follows the window's joint, moved by (55, -125): cell j of a
  // bar 30 units after cell j - 1, the bars 100 units apart.
  Vec4 joint(0.0f, 0.0f, 0.0f, 1.0f);
  // Read after the window has settled, so the joint is at its final place when the expected cell
  // positions are worked out from it.
  ASSERT_TRUE(win.GetPartPosition(joint, "j_ab_win_00"));
  struct Case {
    int cell;
    float left, top;
  };
  // Twenty cells make a bar. Cell 45 is number 5 of bar 2, so its left is 272 + 5 * 30 and its top
  // is 135 + 2 * 100 = 335.
  const Case cases[] = {
      {0, 272, 135}, {19, 272 + 30 * 19, 135}, {20, 272, 235}, {45, 272 + 150, 335}, {69, 272 + 270, 435}};
  for (const Case& c : cases) {
    float r[4];
    win.CellRect(c.cell, r);
    EXPECT_FLOAT_EQ(r[0], c.left + joint.x + 55.0f) << "cell " << c.cell;
    EXPECT_FLOAT_EQ(r[1], c.top + joint.y - 125.0f) << "cell " << c.cell;
    // Cells are 80 wide but stand 30 apart, so neighbours in a bar overlap by 50 units.
    EXPECT_FLOAT_EQ(r[2] - r[0], 80.0f);
    EXPECT_FLOAT_EQ(r[3] - r[1], 48.0f);
  }

  win.Out();
  EXPECT_GE(UpdatesUntil(win, 1.0f, [&] { return win.GetState() == CHuriwakeWin::kHidden; }), 4)
      << "the Out motion and three frames after it";
  win.Release();
}

TEST_F(SetupPartsWidgetsTest, PointCursorLoopsAfterItsInAndHidesAfterItsOut) {
  CHuriwakeCursor cursor;
  cursor.Init();
  cursor.Load(parts_, "SETUP_AB_CUR");
  ASSERT_TRUE(cursor.In());
  EXPECT_FALSE(cursor.In());
  EXPECT_GE(UpdatesUntil(cursor, 1.0f, [&] { return cursor.GetState() != CHuriwakeCursor::kIn; }), 1);
  // The end of the In motion leads to kLoopDone and not to a running loop. The loop starts when
  // the caller asks for it with PlayLoop.
  EXPECT_EQ(cursor.GetState(), CHuriwakeCursor::kLoopDone);
  cursor.PlayLoop();
  EXPECT_EQ(cursor.GetState(), CHuriwakeCursor::kLoop);
  cursor.Out();
  EXPECT_GE(UpdatesUntil(cursor, 1.0f, [&] { return cursor.GetState() == CHuriwakeCursor::kHidden; }), 1);
  cursor.Release();
}

TEST_F(SetupPartsWidgetsTest, ManipulatorShowsOneGizmoAndPutsTheDepthStateBack) {
  CManipulator m;
  m.Init();
  // Unloaded: nothing shows, nothing hides.
  m.ShowTranslate(1);
  EXPECT_EQ(m.GetMode(), CManipulator::kHidden);
  // A failed load must leave the object unloaded but usable, since the next Load is made without a
  // Release in between.
  m.Load(parts_, "MISSING_GIZMOS");
  EXPECT_FALSE(m.IsLoaded());

  m.Load(parts_, "MANIPU_MDL");
  ASSERT_TRUE(m.IsLoaded());
  struct Case {
    void (CManipulator::*show)(int);
    int axis;
    int mode;
    int gizmo;
  };
  // The three expected modes fit 1 + 3 * gizmo + axis: rotation is gizmo 1, so with axis 2 it
  // gives 1 + 3 + 2 = 6.
  const Case cases[] = {{&CManipulator::ShowTranslate, 0, 1, 0},
                        {&CManipulator::ShowRotate, 2, 6, 1},
                        {&CManipulator::ShowScale, 1, 8, 2}};
  for (const Case& c : cases) {
    (m.*c.show)(c.axis);
    EXPECT_EQ(m.GetMode(), c.mode);
    // All gizmos are checked in each case, so one left visible by the previous case would be
    // found.
    for (int g = 0; g < CManipulator::kGizmos; ++g) {
      const ModelObject* model = m.Cast().GetModel(g, -1);
      ASSERT_NE(model, nullptr);
      EXPECT_EQ(model->IsVisible(), g == c.gizmo) << "mode " << c.mode << ", gizmo " << g;
    }
  }
  m.Update(1.0f);
  m.Animate();
  // The draw pass places the gizmos at the edited accessory just before
  // drawing them.
  Mat44 place;
  Mat44SetIdentity(place);
  place(3, 0) = 12.0f;
  m.SetTransform(place);
  EXPECT_EQ(m.Cast().GetWorldMatrix()(3, 0), 12.0f);
  // The matrix holds 0 for z, so the 3 read here is not a plain copy from it: the position is kept
  // apart from the world matrix.
  EXPECT_EQ(m.Cast().GetPosition()->z, 3.0f);

  // Drawn with no depth test and no depth writes; what was set before is
  // in place again afterwards.
  SetZFunc(3);
  // Depth writes are switched on beforehand because the draw turns them off. Starting from off,
  // the check after Draw could not tell a restored state from a forgotten one.
  SetZWrite(1);
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  m.Draw(view, proj);
  EXPECT_EQ(GetZFuncIndex(), 3);
  EXPECT_TRUE(IsZWriteEnabled());

  m.Hide();
  EXPECT_EQ(m.GetMode(), CManipulator::kHidden);
  m.Release();
  EXPECT_FALSE(m.IsLoaded());
}

}  // namespace
}  // namespace story_menu_test
