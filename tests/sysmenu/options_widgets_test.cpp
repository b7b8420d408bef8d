// The options widgets on the demo data's "CONFIG_ZV" and "COMMON" archives:
// the parts the screen looks for, the page shown two updates late, the
// markers, the value parts, the binding texts and the message window.
#include "sysmenu/options_widgets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "graphics/model_object.h"
#include "sysmenu/options_screen.h"
#include "ui/common_ui.h"
#include "ui/demo_ui_data.h"
#include "ui/notify_window.h"
#include "ui/text_sink.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_data.h"

namespace {

// Drives the options panel, its row widgets and the message window the way the screen does, then
// reads the results back from layout nodes, motion flags and shown texts. The fixture publishes
// the archives, loads the assets and waits for the loader before the widgets bind to them, and
// takes this down in the opposite direction. Tests call a setter, run Tick where the change needs
// updates to appear, and compare a part's override matrix with fixed scales or with the rest
// positions of other parts.
class OptionsWidgetsTest : public ::testing::Test {
 protected:
  // The order matters: archives must be published before the assets are requested, and the loader
  // must be idle before the common UI and the screen call Load, because they take their layouts
  // from those assets.
  void SetUp() override {
    ASSERT_TRUE(device.ok());
    UiGroupSetup();
    const std::pair<const char*, const char*> archives[] = {
        {"COMMON", "common.cat"}, {"COMTEX", "comtex.cat"}, {"CONFIG_ZV", "config_zv.cat"}};
    for (const auto& [key, file] : archives) {
      // An empty archive stops the setup here with its file name, instead of surfacing later as a
      // layout that lacks its parts.
      ASSERT_FALSE(demo_ui::Archive(file).empty()) << file;
      data.Add("UI", key, std::string("ui/") + file, demo_ui::Archive(file));
    }
    ASSERT_TRUE(data.Publish());
    LoadCommonUiAssets();
    LoadConfigUiAsset();
    ASSERT_TRUE(WaitLoaderIdle());
    SetupUiCamera();
    UpdateUiCamera();
    // The matrices are copied once, after the camera update; the binding text test passes them to
    // Draw.
    GetUiViewMatrix(view);
    GetUiProjMatrix(proj);
    GetCommonUi()->Init();
    GetCommonUi()->Load();
    screen = GetConfigScreen();
    screen->Init();
    screen->Load();
  }
  // Widgets let go of their layouts before the config asset is released, and the loader is idle
  // again before the UI groups go away.
  void TearDown() override {
    screen->Release();
    GetCommonUi()->Release();
    ReleaseUiCamera();
    ReleaseConfigUiAsset();
    WaitLoaderIdle();
    UiGroupTeardown();
  }
  // Animate comes before Update in each pass. Callers use three passes after ShowPage: the page
  // becomes visible on the second update, and the third runs with it visible.
  static void Tick(CMenuBaseUi& w, int n = 1) {
    for (int i = 0; i < n; ++i) {
      w.Animate();
      w.Update(1.0f);
    }
  }
  // Returns element (0, 0) of the override matrix, which is the x scale for a part that is scaled
  // but not turned. A missing model, node or override gives -1, which no expected scale (0, 0.5 or
  // 1) can match.
  static float OverrideScale(const CMenuBaseUi& w, const char* part) {
    const ModelObject* m = w.GetLayoutModel(0);
    const int node = m ? m->FindNode(part) : -1;
    const Mat44* o = node >= 0 ? m->GetNodeOverrideMatrix(node) : nullptr;
    return o ? (*o)(0, 0) : -1.0f;
  }
  // The translation is in row 3 of the matrix. The far-off -9999 stands for a part without an
  // override, so a marker that was never moved fails its comparison.
  static Vec4 OverrideMove(const CMenuBaseUi& w, const char* part) {
    const ModelObject* m = w.GetLayoutModel(0);
    const int node = m ? m->FindNode(part) : -1;
    const Mat44* o = node >= 0 ? m->GetNodeOverrideMatrix(node) : nullptr;
    return o ? o->r[3] : Vec4(-9999.0f, -9999.0f, 0.0f, 1.0f);
  }
  // Reads the node's world matrix, not its override, so it tells where the layout puts a part that
  // serves as an anchor.
  static Vec4 Rest(const CMenuBaseUi& w, const char* part) {
    const ModelObject* m = w.GetLayoutModel(0);
    const int node = m ? m->FindNode(part) : -1;
    const Mat44* at = node >= 0 ? m->GetNodeWorldMatrix(node) : nullptr;
    return at ? at->r[3] : Vec4(-9999.0f, -9999.0f, 0.0f, 1.0f);
  }

  RecordingDevice device;
  UiDataRoot data;
  Mat44 view, proj;
  // Borrowed from GetConfigScreen; TearDown releases its contents but does not delete it.
  ConfigScreen* screen = nullptr;
};

TEST_F(OptionsWidgetsTest, EveryPartTheScreenNamesIsInItsLayouts) {
  CConfigSetZV& panel = screen->Panel();
  ASSERT_EQ(screen->Background().GetLayoutCount(), 1);
  ASSERT_EQ(panel.GetLayoutCount(), 1);
  for (int i = 0; i < kConfigItemCount; ++i) {
    char part[16];
    std::snprintf(part, sizeof part, "j_menu_%02d", i);
    EXPECT_GE(screen->Background().FindPartByName(0, part), 0) << part;
    EXPECT_EQ(screen->Row(i).GetLayoutCount(), 1);
  }
  // Parts without a regular numbering are listed by hand; the loops below add the numbered
  // families. Everything is collected first and looked up in one place.
  std::vector<std::string> parts = {"j_m00_sl",        "j_m01_sl",        "j_m02_sl",          "j_m03_sl",
                                    "j_m04_sl",        "j_m05_sl",        "j_m06_sl",          "j_m07_sl",
                                    "j_etc",           "j_etc_on",        "j_etc_off",         "j_c01",
                                    "j_m02_scrollbar", "j_m02_sub_sl",    "main_cur_up",       "main_cur_down",
                                    "j_m07_00_eng_b",  "j_m07_00_jap_b",  "j_m04_04_slow_b",   "j_m04_04_normal_b",
                                    "j_m04_04_fast_b", "j_m03_02_slow_b", "j_m03_02_normal_b", "j_m03_02_fast_b"};
  // One buffer serves all the names, since push_back turns it into a std::string before the next
  // snprintf overwrites it.
  char name[32];
  for (int i = 0; i < 3; ++i) {
    std::snprintf(name, sizeof name, "j_m00_gauge_%02d", i);
    parts.push_back(name);
    std::snprintf(name, sizeof name, "j_m03_%02d", i);
    parts.push_back(name);
    // Only camera rows 0 and 1 have this pair of choices. Row 2 has slow, normal and fast, which
    // are in the list above.
    for (const char* choice : {"tujo_b", "hanten_b"})
      if (i < 2) parts.push_back("j_m03_0" + std::to_string(i) + "_" + choice);
  }
  // Voice rows 0 to 13 are numbered, j_n00 to j_n13. Row 14, the last, uses the j_etc parts
  // instead.
  for (int i = 0; i < 14; ++i)
    for (const char* tail : {"", "_on", "_off"}) {
      std::snprintf(name, sizeof name, "j_n%02d%s", i, tail);
      parts.push_back(name);
    }
  // Part names count binding rows from 1 while the panel counts from 0, and the columns are the
  // suffixes a and b: row 3, column 1 is j_c04b.
  for (int row = 1; row <= 8; ++row)
    for (const char* tail : {"", "a", "b"}) {
      std::snprintf(name, sizeof name, "j_c%02d%s", row, tail);
      parts.push_back(name);
      // The empty suffix names the row itself, which has no c_font part; only its two cells do.
      if (*tail) {
        std::snprintf(name, sizeof name, "c_font_%02d%s", row, tail);
        parts.push_back(name);
      }
    }
  // The numbers skip 01, so they are not row indexes: display row 1 is j_m04_02. The 04 parts have
  // three speeds and are listed above.
  for (const char* row : {"00", "02", "03"})
    for (const char* tail : {"_on_b", "_off_b"}) parts.push_back(std::string("j_m04_") + row + tail);
  for (int i = 0; i < 5; ++i)
    for (const char* tail : {"", "_on_b", "_off_b"}) {
      std::snprintf(name, sizeof name, "j_m05_%02d%s", i, tail);
      parts.push_back(name);
    }
  for (int i = 0; i < 2; ++i) {
    std::snprintf(name, sizeof name, "j_m06_%02d", i);
    parts.push_back(name);
    for (const char* side : {"main_cur_L", "main_cur_R"}) {
      std::snprintf(name, sizeof name, "%s%02d", side, i);
      parts.push_back(name);
    }
  }
  // EXPECT keeps the loop going, so a single run reports every missing part by name.
  for (const std::string& p : parts) EXPECT_GE(panel.FindPartByName(0, p.c_str()), 0) << p;
  // The materials the rows, the binding list and the screen page swap.
  const ModelObject* m = panel.GetLayoutModel(0);
  for (const char* material : {"KTV9_m02_c01", "KTV9_m02_c08", "KTV9_m06_m00", "KTV9_m06_m01"})
    EXPECT_GE(m->Model()->FindMaterialByKey(NameHash(material)), 0) << material;
  EXPECT_GE(screen->Row(0).GetLayoutModel(0)->Model()->FindMaterialByKey(NameHash("KTV9_title_name")), 0);
  // Mesh indexes start at 0, so index 141 needs at least 142 meshes.
  EXPECT_GT(m->Model()->GetMeshCount(), 141) << "the locked size row is mesh 141";
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(screen->UpDownCursor(i).GetLayoutCount(), 1);
    EXPECT_NE(screen->UpDownCursor(i).GetMotionEntry(9)->motion, nullptr);
  }
  EXPECT_NE(screen->LeftRightCursor(3).GetMotionEntry(9)->motion, nullptr);
  EXPECT_EQ(screen->MessageWindow().GetLayoutCount(), 1);
  EXPECT_EQ(screen->MessageWindow().Button(1).GetLayoutCount(), 1);
  for (int k = 0; k < CConfMsgBtn::kMotions; ++k)
    EXPECT_NE(screen->MessageWindow().Button(0).GetMotionEntry(k)->motion, nullptr) << k;
}

// ShowPage changes the state at once but leaves the model hidden through the first update; the
// second one shows it. HidePage acts without an update. Going through three pages in a row also
// proves that the delay starts afresh for each.
TEST_F(OptionsWidgetsTest, APageShowsTwoUpdatesAfterItWasChosen) {
  CConfigSetZV& panel = screen->Panel();
  for (int page : {0, 3, 6}) {
    panel.ShowPage(page);
    EXPECT_EQ(panel.GetState(), 1);
    EXPECT_FALSE(panel.IsModelVisible()) << page;
    panel.Update(1.0f);
    EXPECT_FALSE(panel.IsModelVisible()) << page;
    panel.Update(1.0f);
    EXPECT_TRUE(panel.IsModelVisible()) << page;
    EXPECT_TRUE(panel.GetLayoutModel(0)->IsMotionLooping());
    panel.HidePage();
    EXPECT_FALSE(panel.IsModelVisible());
  }
}

// A marker's override is an offset from the page's origin part, so the expected move is anchor
// minus origin. Page 1, row 7 expects the rest position of j_n07 minus that of j_n00.
TEST_F(OptionsWidgetsTest, MarkersFollowThePageRow) {
  CConfigSetZV& panel = screen->Panel();
  struct Case {
    int page, row, column;
    const char* marker;
    const char* anchor;
    const char* origin;
  };
  // Page numbers differ from part numbers: page 5 uses j_m07 and page 7 uses j_m05. On page 2 the
  // origin is the row part j_c01, not a cell, so even row 0, column 0 is expected to move by
  // j_c01a minus j_c01.
  const Case cases[] = {
      {0, 2, 0, "j_m00_sl", "j_m00_gauge_02", "j_m00_gauge_00"},
      {1, 14, 0, "j_m01_sl", "j_etc", "j_n00"},
      {1, 7, 0, "j_m01_sl", "j_n07", "j_n00"},
      {2, 3, 1, "j_m02_sl", "j_c04b", "j_c01"},
      {2, 0, 0, "j_m02_sl", "j_c01a", "j_c01"},
      {5, 0, 0, "j_m07_sl", "j_m07_00", "j_m07_00"},
      {6, 1, 0, "j_m06_sl", "j_m06_01", "j_m06_00"},
      {7, 4, 0, "j_m05_sl", "j_m05_04", "j_m05_00"},
  };
  for (const Case& c : cases) {
    panel.ShowPage(c.page);
    panel.SetPageRow(c.row);
    panel.SetColumn(c.column);
    Tick(panel, 3);
    const Vec4 move = OverrideMove(panel, c.marker);
    const Vec4 want = Rest(panel, c.anchor);
    const Vec4 origin = Rest(panel, c.origin);
    EXPECT_FLOAT_EQ(move.x, want.x - origin.x) << c.marker << " row " << c.row;
    EXPECT_FLOAT_EQ(move.y, want.y - origin.y) << c.marker << " row " << c.row;
  }
  // The camera marker sits 127 left of and 85 below the row's anchor.
  panel.ShowPage(3);
  panel.SetPageRow(1);
  Tick(panel, 3);
  // No origin is subtracted here: this marker is placed from the anchor's own position, so an
  // anchor at x 100 would put it at -27.
  const Vec4 anchor = Rest(panel, "j_m03_01");
  EXPECT_FLOAT_EQ(OverrideMove(panel, "j_m03_sl").x, anchor.x - 127.0f);
  EXPECT_FLOAT_EQ(OverrideMove(panel, "j_m03_sl").y, anchor.y - 85.0f);
}

// The two kinds of part work in opposite ways. The voice parts _on and _off have scale 1 for the
// current choice and 0 for the other, while parts ending in _b have 0 for the current choice and 1
// for the rest. A gauge takes the volume itself as its scale.
TEST_F(OptionsWidgetsTest, ValuePartsMarkTheCurrentChoice) {
  CConfigSetZV& panel = screen->Panel();
  struct Case {
    const char* what;
    void (*set)(CConfigSetZV&);
    std::vector<std::pair<const char*, float>> scales;
  };
  // The cases share one panel and run in order. The out-of-range case relies on "map off" just
  // before it: value 4 must leave the scales 1 and 0 that value 1 has set.
  const Case cases[] = {
      {"voice 14 off", [](CConfigSetZV& p) { p.SetVoiceSwitch(14, false); }, {{"j_etc_on", 0.0f}, {"j_etc_off", 1.0f}}},
      {"voice 3 on", [](CConfigSetZV& p) { p.SetVoiceSwitch(3, true); }, {{"j_n03_on", 1.0f}, {"j_n03_off", 0.0f}}},
      {"camera speed fast",
       [](CConfigSetZV& p) { p.SetCameraValue(2, 2); },
       {{"j_m03_02_slow_b", 1.0f}, {"j_m03_02_normal_b", 1.0f}, {"j_m03_02_fast_b", 0.0f}}},
      {"vertical inverted",
       [](CConfigSetZV& p) { p.SetCameraValue(0, 1); },
       {{"j_m03_00_tujo_b", 1.0f}, {"j_m03_00_hanten_b", 0.0f}}},
      {"map off",
       [](CConfigSetZV& p) { p.SetDisplayValue(1, 1); },
       {{"j_m04_02_on_b", 1.0f}, {"j_m04_02_off_b", 0.0f}}},
      {"display value out of range leaves the row",
       [](CConfigSetZV& p) { p.SetDisplayValue(1, 4); },
       {{"j_m04_02_on_b", 1.0f}, {"j_m04_02_off_b", 0.0f}}},
      {"Japanese voices",
       [](CConfigSetZV& p) { p.SetLanguageValue(0, 1); },
       {{"j_m07_00_eng_b", 1.0f}, {"j_m07_00_jap_b", 0.0f}}},
      {"other voices",
       [](CConfigSetZV& p) { p.SetLanguageValue(0, 0); },
       {{"j_m07_00_eng_b", 0.0f}, {"j_m07_00_jap_b", 1.0f}}},
      {"cheat on (value 0)",
       [](CConfigSetZV& p) { p.SetCheatValue(2, 0); },
       {{"j_m05_02_on_b", 0.0f}, {"j_m05_02_off_b", 1.0f}}},
      {"cheat off (value 1)",
       [](CConfigSetZV& p) { p.SetCheatValue(2, 1); },
       {{"j_m05_02_on_b", 1.0f}, {"j_m05_02_off_b", 0.0f}}},
      {"half volume", [](CConfigSetZV& p) { p.SetVolumeGauge(1, 0.5f); }, {{"j_m00_gauge_01", 0.5f}}},
  };
  // There is no Tick between setting and reading, so the setters have to write the overrides
  // immediately.
  for (const Case& c : cases) {
    c.set(panel);
    for (const auto& [part, scale] : c.scales)
      EXPECT_FLOAT_EQ(OverrideScale(panel, part), scale) << c.what << " " << part;
  }
  panel.SetScreenValue(0, 2);
  EXPECT_EQ(panel.GetScreenType(), 2);
  panel.SetScreenValue(1, 7);
  EXPECT_EQ(panel.GetScreenType(), 2) << "the size row does not change the type";
}

TEST_F(OptionsWidgetsTest, BindingCellsWithoutTextShowADash) {
  layout_test::CountingTextSink sink;
  CConfigSetZV& panel = screen->Panel();
  panel.ShowPage(2);
  Tick(panel, 3);
  panel.SetKeyText(0, 0, "Enter");
  panel.SetKeyText(0, 1, nullptr);
  EXPECT_STREQ(panel.GetShownKeyText(0, 0), "Enter");
  // A null text and a cell that was never set, such as row 7, column 1, both read as a dash.
  EXPECT_STREQ(panel.GetShownKeyText(0, 1), "-");
  EXPECT_STREQ(panel.GetShownKeyText(7, 1), "-");
  panel.Draw(view, proj);
  // Eight rows of two columns make 16 draws, although only one cell was given a real text.
  EXPECT_EQ(sink.draws, 16) << "every cell of the eight rows draws, with or without a binding";
  // Other pages draw no cell text.
  panel.ShowPage(0);
  Tick(panel, 3);
  // The count still holds the 16 draws of the binding page and has to start again from 0.
  sink.draws = 0;
  panel.Draw(view, proj);
  EXPECT_EQ(sink.draws, 0);
}

// Button 0 is yes and button 1 is no. SelectButton(true) selects no, and GetAnswer returns 1 for
// yes and 0 for no.
TEST_F(OptionsWidgetsTest, QuestionsOpenOnNoAndPromptsHaveNoButtons) {
  CConfMsgWin& win = screen->MessageWindow();
  win.SetText("Restore?");
  win.OpenQuestion();
  EXPECT_TRUE(win.IsShown());
  EXPECT_TRUE(win.Button(1).IsSelected()) << "no is selected first";
  EXPECT_FALSE(win.Button(0).IsSelected());
  EXPECT_EQ(win.GetAnswer(), 0);
  win.SelectButton(false);
  EXPECT_EQ(win.GetAnswer(), 1);
  win.SelectButton(true);
  // Run the In until its loop plays, then press both: the window closes
  // once the pressed button's motion has ended.
  for (int i = 0; i < 60 && !win.IsFullyOpen(); ++i) win.Update(1.0f);
  // The loop above is bounded, so a window that never opens fails here rather than hanging the
  // test.
  ASSERT_TRUE(win.IsFullyOpen());
  win.Button(0).Press();
  EXPECT_FALSE(win.Button(0).IsMotion(3)) << "only the selected button is pressed";
  win.Button(1).Press();
  EXPECT_TRUE(win.Button(1).IsMotion(3));
  // Press only starts motion 3; the window goes on being shown until updates have played it out.
  // The answer can still be read after that.
  for (int i = 0; i < 120 && win.IsShown(); ++i) win.Update(1.0f);
  EXPECT_FALSE(win.IsShown());
  EXPECT_EQ(win.GetAnswer(), 0);

  win.OpenPrompt();
  EXPECT_TRUE(win.IsShown());
  EXPECT_FALSE(win.Button(0).IsShown());
  EXPECT_FALSE(win.Button(1).IsShown());
  // A prompt has no button to press, so the caller closes it and then updates until it is gone.
  win.Close();
  for (int i = 0; i < 60 && win.IsShown(); ++i) win.Update(1.0f);
  EXPECT_FALSE(win.IsShown());

  // A text longer than the window keeps is cut, not overrun.
  const std::string longText(400, 'x');
  win.SetText(longText.c_str());
  // One of the kTextSize characters is kept for the terminating null.
  EXPECT_EQ(std::string(win.GetText()).size(), static_cast<std::size_t>(CConfMsgWin::kTextSize - 1));
}

TEST_F(OptionsWidgetsTest, DimmingBackgroundShowsOnce) {
  // A separate instance outside the screen. It uses the common asset the fixture has loaded, so it
  // is released before TearDown gives that asset up.
  CConfMsgWinBG bg;
  bg.Init();
  EXPECT_FALSE(bg.IsShown());
  bg.Load(GetCommonUiAsset());
  ASSERT_EQ(bg.GetLayoutCount(), 1);
  bg.Show();
  EXPECT_TRUE(bg.IsShown());
  EXPECT_TRUE(bg.IsMotion(0));
  bg.Release();
}

}  // namespace
