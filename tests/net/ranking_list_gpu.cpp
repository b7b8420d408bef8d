// The ranking list on OpenGL (EGL surfaceless) from the demo data's ranking
// archive, compared with a golden image: the first page of a board of 25
// with its rank, name and score texts, the marks of ranks 1 to 3, the cursor
// on the second row, the scroll bar, and a name that is not valid UTF-8
// drawn with replacement characters.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "graphics/cwindowsfont.h"
#include "net/ranking_screen.h"
#include "support/ui_gpu_fixture.h"
#include "ui/ui_asset_groups.h"

namespace {

// The binary's engine services are registered once, by its net windows test.

class RankingListGpu : public UiGpuTest {
 protected:
  void SetUp() override {
    UiGpuTest::SetUp();
    if (!SetUpDone()) return;
    ASSERT_TRUE(LoadFont({}));
    CreateWindowsFonts(DefaultWindowsFontConfig());
    AddArchive("COMMON", "common.cat");
    AddArchive("COMTEX", "comtex.cat");
    AddArchive("NET", "netui.cat");
    AddArchive("NETRANK", "netrank.cat");
    ASSERT_TRUE(StartUi([] {
      InitRankIconSets();
      LoadNetRankAssets();
    }));
    BuildRankIconSets();
    ASSERT_NE(GetNetRankAsset(), nullptr);
  }
  void TearDown() override {
    if (started()) {
      ReleaseNetRankAssets();
      ReleaseWindowsFonts();
    }
    UiGpuTest::TearDown();
  }
};

TEST_F(RankingListGpu, FirstPageRowsMarksCursorAndScrollBar) {
  net::RankingRowEntry rows[net::kRankingPageRows] = {};
  const char* const names[net::kRankingPageRows] = {"Kagerou", "Mio",  "Ashford", "bad \xFF\xFE name", "Renka",
                                                    "Orion",   "Hina", "Sable",   "Yukimura",          "Pell"};
  for (int i = 0; i < net::kRankingPageRows; ++i) {
    rows[i].rank = i + 1;
    rows[i].score = 990000 - 37000 * i;
    std::snprintf(rows[i].name, sizeof rows[i].name, "%s", names[i]);
  }
  net::RankingListWidget list;
  list.Init();
  list.LoadParts(GetNetRankAsset());
  ASSERT_GT(list.GetLayoutCount(), 0);
  list.Open(25, net::kRankingPageRows);
  list.SetEntries(rows);
  list.SetFocusRank(2);
  // The list browses once the cursor has come in; the motions play out
  // before the frame is kept.
  for (int i = 0; i < 40; ++i) {
    GetCommonUi()->Update(1.0f);
    GetCommonUi()->Animate();
    list.Layout();
    list.Browse(0, 0);
  }
  ASSERT_EQ(list.state(), net::RankingListWidget::kBrowse);
  ASSERT_EQ(list.cursor_row(), 1);
  ASSERT_TRUE(list.scroll_bar_shown());
  const auto px = SettledFrame([&] {
    list.Layout();
    list.DrawRows();
  });
  EXPECT_EQ(golden::Check("ranking_list_first_page", px, kW, kH), "");
  list.Release();
}

}  // namespace
