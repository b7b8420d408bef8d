// The net message window and the net status icon on the demo data's common
// UI layouts: the text shows only while the window loops, notices sit to the
// left without a button mark, a window closes only once its closing motion
// has played out, and the icon animates only while shown.
#include <gtest/gtest.h>

#include "core/name_hash.h"
#include "net/net_message_window.h"
#include "net/net_signin.h"
#include "net/net_status_icon.h"
#include "ui/demo_ui_data.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_data.h"

namespace {

// Each test gets its own recording device and data root, with the two common UI archives published
// and a UI camera in place. `device` is declared before `data`, so the data root is destroyed
// first.
class NetWindowsTest : public ::testing::Test {
 protected:
  // The steps build on each other: archives are added before `Publish`, and the common assets load
  // only from published data. A failed assertion here skips the test body, but `TearDown` still
  // runs.
  void SetUp() override {
    ASSERT_TRUE(device.ok());
    UiGroupSetup();
    ASSERT_FALSE(demo_ui::Archive("common.cat").empty());
    data.Add("UI", "COMMON", "ui/common.cat", demo_ui::Archive("common.cat"));
    data.Add("UI", "COMTEX", "ui/comtex.cat", demo_ui::Archive("comtex.cat"));
    ASSERT_TRUE(data.Publish());
    LoadCommonUiAssets();
    // The tests check the layout count right after `LoadDefault`, so no load may still be under
    // way when they begin.
    ASSERT_TRUE(WaitLoaderIdle());
    SetupUiCamera();
    UpdateUiCamera();
  }
  // Undoes `SetUp` backwards, and lets the loader go idle before the asset groups are taken down.
  void TearDown() override {
    ReleaseUiCamera();
    WaitLoaderIdle();
    UiGroupTeardown();
  }
  // Ticks until `done` holds; the ticks taken (limit + 1 when it never did).
  static int TickUntil(net::CNetMessageWindow& w, bool (*done)(const net::CNetMessageWindow&), int limit = 300) {
    // The condition is tested before each tick, so one that already holds gives 0. With the
    // default limit a condition that never holds gives 301, which fails the callers' "less than
    // 300" checks.
    for (int n = 0; n <= limit; ++n) {
      if (done(w)) return n;
      w.Tick();
    }
    return limit + 1;
  }

  RecordingDevice device;
  UiDataRoot data;
};

TEST_F(NetWindowsTest, TextOnlyWhileTheWindowLoopsAndClosedOnlyAfterItsOutMotion) {
  net::CNetMessageWindow w;
  w.Init();
  w.LoadDefault();
  ASSERT_EQ(w.GetLayoutCount(), 1);
  w.SetText("hello");
  w.Close();
  EXPECT_FALSE(w.IsOpen()) << "closing a closed window does nothing";

  w.Open();
  EXPECT_TRUE(w.IsOpen());
  EXPECT_FALSE(w.TextVisible()) << "no text while the window opens";
  // The lambda captures nothing, which lets it convert to the plain function pointer `TickUntil`
  // takes.
  const int opening = TickUntil(w, [](const net::CNetMessageWindow& x) { return x.TextVisible(); });
  EXPECT_GT(opening, 3);
  EXPECT_LT(opening, 300);
  EXPECT_TRUE(w.IsMotion(kUiMotionLoop));

  w.Close();
  EXPECT_TRUE(w.IsMotion(kUiMotionOut));
  EXPECT_TRUE(w.IsOpen()) << "told to close, it is not closed yet";
  EXPECT_FALSE(w.TextVisible());
  w.Close();
  EXPECT_TRUE(w.IsMotion(kUiMotionOut)) << "closing a closing window does nothing";
  const int closing = TickUntil(w, [](const net::CNetMessageWindow& x) { return net::IsMessageWindowClosed(x); });
  EXPECT_GT(closing, 3) << "closed only once the out motion has played";
  EXPECT_LT(closing, 300);

  // Reset closes at once.
  w.Open();
  // No tick comes between `Open` and `Reset`, so the window is dropped in the middle of its
  // opening motion.
  w.Reset();
  EXPECT_TRUE(net::IsMessageWindowClosed(w));
  w.Release();
}

TEST_F(NetWindowsTest, NoticeSitsLeftWithoutAButtonMark) {
  // Indexed by the window kind, so the kinds have to be 0 and 1. The difference below also counts
  // on the notice being 1.
  float x[2] = {}, y[2] = {};
  for (int kind : {net::CNetMessageWindow::kStandard, net::CNetMessageWindow::kNotice}) {
    net::CNetMessageWindow w;
    w.Init();
    w.LoadDefault();
    w.SetKind(kind);
    w.Open();
    TickUntil(w, [](const net::CNetMessageWindow& v) { return v.TextVisible(); });
    ASSERT_TRUE(w.TextPosition(&x[kind], &y[kind]));
    Vec4 mark;
    ASSERT_TRUE(w.GetPartPosition(mark, "j_b"));
    Mat44 m;
    w.GetPartWorldMatrix(m, w.FindPartByName(0, "j_b"));
    // For an unrotated part the first element of the matrix is its x scale. A scale of 0 collapses
    // the mark to nothing although the part still exists.
    const float scale = m.r[0].x;
    if (kind == net::CNetMessageWindow::kNotice)
      EXPECT_FLOAT_EQ(scale, 0.0f) << "no button mark on a notice";
    else
      EXPECT_NE(scale, 0.0f);
    w.Release();
  }
  EXPECT_NEAR(x[1] - x[0], -150.0f, 0.5f) << "UI units are virtual-screen pixels";
  EXPECT_FLOAT_EQ(y[1], y[0]);
}

TEST_F(NetWindowsTest, TextsAreCutAndBadBytesReplaced) {
  net::CNetMessageWindow w;
  w.Init();
  const std::string long_text(300, 'a');
  // 300 characters go in and 255 come out, so longer input is shortened and not refused.
  w.SetText(long_text.c_str());
  EXPECT_EQ(std::u16string(w.text()), std::u16string(255, u'a'));
  // The literal is split because `c` is a hex digit and would otherwise be read as part of the
  // `\xFF` escape. The byte FF never occurs in UTF-8, so it alone becomes U+FFFD and the letters
  // around it stay.
  w.SetText(
      "ab\xFF"
      "c");
  EXPECT_EQ(std::u16string(w.text()), u"ab\uFFFDc");
  w.SetGameText("\x82\xA0");  // one two-byte character
  EXPECT_EQ(std::u16string(w.text()), u"\u3042");
  // The name is UTF-8 and the text uses the two-byte encoding. The limit counts characters, not
  // bytes: two plus two make four, and the fourth is dropped.
  w.SetNameAndGameText("\xE3\x81\x82\xE3\x81\x84", "\x82\xA4\x82\xA6", 3);
  EXPECT_EQ(std::u16string(w.text()), u"\u3042\u3044\u3046") << "name first, then the text, cut to the limit";
}

TEST_F(NetWindowsTest, IconAnimatesOnlyWhileShownAndPlacesItsTextsByKind) {
  net::NetIconRequest request;
  net::NetStatusIcon icon(request);
  icon.Init();
  icon.LoadDefault();
  ASSERT_EQ(icon.GetLayoutCount(), 1);
  // Its texts are placed from the virtual-screen point the icon stands on.
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  Vec4 point;
  // Projecting the icon's world position must land within one pixel of the fixed screen point that
  // its text coordinates assume.
  ASSERT_TRUE(ProjectToScreen(point, Vec4(icon.GetPosition().x, icon.GetPosition().y, 0.0f, 1.0f), view, proj));
  EXPECT_NEAR(point.x, net::NetStatusIcon::kPointX, 1.0f);
  EXPECT_NEAR(point.y, net::NetStatusIcon::kPointY, 1.0f);
  const ModelObject* model = icon.GetLayoutModel(0);
  ASSERT_NE(model, nullptr);
  const float start = model->GetMotionFrame(0);
  for (int i = 0; i < 10; ++i) icon.Tick();
  EXPECT_FLOAT_EQ(model->GetMotionFrame(0), start) << "hidden, the icon stands still";
  request.Show(0);
  for (int i = 0; i < 10; ++i) icon.Tick();
  EXPECT_NE(model->GetMotionFrame(0), start);
  request.Show(2);
  EXPECT_TRUE(icon.IsShown());
  EXPECT_EQ(request.kind, 2) << "showing again only changes the kind";

  // Kind 3 is not simply kinds 1 and 2 together: its second text moves down from y 504 to 526,
  // clear of the first. Only the first `count` places are compared, so the empty ones are just
  // fillers.
  const struct {
    int kind;
    int count;
    net::NetStatusIcon::TextPlace first, second;
  } cases[] = {
      {0, 0, {}, {}},
      {1, 1, {0, 836, 504}, {}},
      {2, 1, {1, 901, 504}, {}},
      {3, 2, {0, 836, 504}, {1, 901, 526}},
  };
  for (const auto& c : cases) {
    net::NetStatusIcon::TextPlace places[2] = {};
    ASSERT_EQ(net::NetStatusIcon::TextsOfKind(c.kind, places), c.count) << c.kind;
    const net::NetStatusIcon::TextPlace* want[2] = {&c.first, &c.second};
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(places[i].occurrence, want[i]->occurrence) << c.kind;
      EXPECT_FLOAT_EQ(places[i].x, want[i]->x) << c.kind;
      EXPECT_FLOAT_EQ(places[i].y, want[i]->y) << c.kind;
    }
  }
  icon.Release();
}

}  // namespace
