/*
 * Checks the quest HUD's player gauge panel, the revive prompt's fade and the picture set
 * CGame2DUi_Cat by comparing the results they report with expected numbers. A gauge test stores
 * its input in shared counters (the record of player 0, the charge, the status icons), then calls
 * Update, which turns it into ratios and timers, and Draw, which lists the quads that the test
 * looks up by element. The panel is a global object, so SetUp resets, prepares and binds it for
 * each test. Tests that change the online flag call Prepare again, because SetUp prepares the
 * panel as offline.
 */
#include "hud/hud_gauges.h"

#include <gtest/gtest.h>

#include "core/timer.h"

#include <string>
#include <vector>

#include "core/heap.h"
#include "core/region.h"
#include "hud/hud_device_test.h"
#include "hud/hud_glue.h"
#include "hud/hud_neighbours.h"
#include "stage/quest_state.h"
#include "system/chardware.h"
#include "system/csystem.h"

namespace {

class HudGaugesTest : public HudDeviceTest {
 protected:
  void SetUp() override {
    // A fatal failure returns only from the function it occurs in, so this macro is what keeps
    // SetUp from going on to the panel without a device.
    ASSERT_NO_FATAL_FAILURE(SetUpDevice());
    // The counts of seconds are those of the game's 60 frames a second.
    SelectFrameRate(0);
    SetFrameStep(1.0f);
    SetOnlineFlag(false);
    ResetQuestCounters();
    HudGauges& g = GetHudGauges();
    g.Reset();
    g.Prepare();
    g.Bind();
  }
  void TearDown() override {
    SetOnlineFlag(false);
    TearDownDevice();
  }
  // Both gauge maxima are 100, so special and corner read as percentages.
  static void Report(int hp, int maxHp, int special, int corner) {
    HudGaugeRecord r;
    r.hp = hp;
    r.maxHp = maxHp;
    r.special = special;
    r.specialMax = 100;
    r.corner = corner;
    r.cornerMax = 100;
    SetPlayerGaugeRecord(0, r);
  }
  // The pointers refer to the panel's own list, not to copies, so take a new result after each
  // Draw. The quads keep the list's order, which the digit checks rely on.
  static std::vector<const HudDrawnQuad*> Drawn(int element) {
    std::vector<const HudDrawnQuad*> out;
    const HudGauges& g = GetHudGauges();
    for (int i = 0; i < g.DrawnCount(); ++i)
      if (g.Drawn(i).element == element) out.push_back(&g.Drawn(i));
    return out;
  }
};

TEST_F(HudGaugesTest, NothingIsDrawnBeforeTheFirstUpdate) {
  Report(50, 100, 50, 50);
  GetHudGauges().Draw();
  EXPECT_EQ(GetHudGauges().DrawnCount(), 0);
  GetHudGauges().Update();
  GetHudGauges().Draw();
  EXPECT_GT(GetHudGauges().DrawnCount(), 0);
}

TEST_F(HudGaugesTest, AnUnfilledRecordShowsEmptyBars) {
  Report(0, 0, 0, 0);
  // Report fixes the special maximum at 100, so the record is read back and stored again with 40
  // of 0. The ratio must come out as 0 although the value itself is not.
  HudGaugeRecord r = GetPlayerGaugeRecord(0);
  r.special = 40;
  r.specialMax = 0;
  SetPlayerGaugeRecord(0, r);
  GetHudGauges().Update();
  EXPECT_EQ(GetHudGauges().HpRatio(), 0.0f);
  EXPECT_EQ(GetHudGauges().SpecialRatio(), 0.0f);
  EXPECT_EQ(GetHudGauges().CornerRatio(), 0.0f);
  GetHudGauges().Draw();
  // The bar's right end sits at its left end.
  const Vertex28* bar = GetHudGauges().HpBar();
  EXPECT_FLOAT_EQ(bar[1].x, bar[0].x);
}

// The middle piece spans x 95 to 342, which is 247 units, so 50 of 100 hit points end it at 218.5.
// Green at that end follows the same ratio, 0.51 + 0.25 * 0.5 = 0.635, while the left end keeps
// 0.51. Vertices hold x as a fraction of the 960 units of screen width.
TEST_F(HudGaugesTest, TheHitPointBarEndsWhereItsRatioSays) {
  const struct {
    int hp;
    float middleRight;
    float green;
  } cases[] = {{0, 95, 0.51f}, {50, 95 + 247 * 0.5f, 0.635f}, {100, 342, 0.76f}};
  for (const auto& c : cases) {
    Report(c.hp, 100, 0, 0);
    GetHudGauges().Update();
    GetHudGauges().Draw();
    const Vertex28* bar = GetHudGauges().HpBar();
    EXPECT_NEAR(bar[3].x * 960.0f, c.middleRight, 1e-3) << c.hp;
    EXPECT_NEAR(bar[3].g, c.green, 1e-5) << c.hp;
    EXPECT_FLOAT_EQ(bar[0].g, 0.51f);
  }
}

// At 29 neither the ready icon nor the charge digits appear; at 30 both do. A charge of 250 still
// gives three digits. A markerX of 0 in the table means that the marker is not checked for that
// row.
TEST_F(HudGaugesTest, SpecialReadyIconAndChargeMarkerAtTheirThresholds) {
  const struct {
    int special, charge;
    bool ready;
    int digits;
    float markerX;
  } cases[] = {{29, 29, false, 0, 0}, {30, 30, true, 2, 181}, {100, 100, true, 3, 332}, {100, 250, true, 3, 0}};
  for (const auto& c : cases) {
    Report(100, 100, c.special, 0);
    SetChargeValue(true, c.charge);
    GetHudGauges().Update();
    GetHudGauges().Draw();
    EXPECT_EQ(Drawn(kHudSpecialReady).size(), c.ready ? 1u : 0u) << c.special;
    EXPECT_EQ(Drawn(kHudChargeDigit).size(), static_cast<std::size_t>(c.digits)) << c.charge;
    EXPECT_EQ(Drawn(kHudChargeSign).size(), c.digits ? 1u : 0u) << c.charge;
    if (c.markerX > 0) {
      EXPECT_NEAR(Drawn(kHudChargeMarker)[0]->rect.x0, c.markerX, 1e-3);
    }
  }
  // 30: ones 0 then tens 3 (cells of 1/49).
  SetChargeValue(true, 30);
  GetHudGauges().Update();
  GetHudGauges().Draw();
  const auto digits = Drawn(kHudChargeDigit);
  ASSERT_EQ(digits.size(), 2u);
  EXPECT_NEAR(digits[0]->u0, 0.0f, 1e-6);
  EXPECT_NEAR(digits[1]->u0, 3.0f / 49.0f, 1e-6);
}

TEST_F(HudGaugesTest, TheFullCornerGaugeGlowsBetweenAQuarterAndThreeQuarters) {
  Report(100, 100, 0, 99);
  GetHudGauges().Update();
  GetHudGauges().Draw();
  EXPECT_TRUE(Drawn(kHudCornerGlow).empty());
  Report(100, 100, 0, 100);
  float lo = 1.0f, hi = 0.0f;
  // The 200 updates let the alpha swing through its range. The spread seen must exceed 0.4 of the
  // 0.5 allowed, so a glow that stands still fails.
  for (int i = 0; i < 200; ++i) {
    GetHudGauges().Update();
    GetHudGauges().Draw();
    const auto glow = Drawn(kHudCornerGlow);
    ASSERT_EQ(glow.size(), 1u);
    lo = std::min(lo, glow[0]->alpha);
    hi = std::max(hi, glow[0]->alpha);
  }
  EXPECT_GE(lo, 0.25f);
  EXPECT_LE(hi, 0.75f);
  EXPECT_GT(hi - lo, 0.4f);
}

TEST_F(HudGaugesTest, ABlinkingIconIsHiddenOneUpdateInFive) {
  Report(100, 100, 0, 0);
  int hidden = 0;
  for (int i = 0; i < 10; ++i) {
    // The icon is cleared and requested again before each update, so the blink's phase has to
    // survive the clearing. Ten updates with one hidden in five give the 2 expected below.
    ClearStatusIcons();
    SetStatusIcon(2, true);
    GetHudGauges().Update();
    GetHudGauges().Draw();
    hidden += Drawn(kHudStatusIcon).empty();
  }
  EXPECT_EQ(hidden, 2);
  ClearStatusIcons();
  SetStatusIcon(2, false);
  GetHudGauges().Update();
  GetHudGauges().Draw();
  EXPECT_EQ(Drawn(kHudStatusIcon).size(), 1u);
  EXPECT_EQ(GetHudGauges().Status(2).phase, 0.0f);
}

TEST_F(HudGaugesTest, OnlineDownCountdownStartsSilentThenCountsFrom29) {
  SetOnlineFlag(true);
  GetHudGauges().Prepare();
  // 600 frames are 10 seconds, yet the display begins at 29: the length of the wait is not the
  // number counted down.
  SetReviveWaitFrames(600);
  Report(0, 100, 0, 0);
  GetHudGauges().Update();
  GetHudGauges().Draw();
  EXPECT_TRUE(GetHudGauges().DownCounting());
  EXPECT_TRUE(Drawn(kHudCountDigit).empty());
  GetHudGauges().Update();
  GetHudGauges().Draw();
  const auto digit = Drawn(kHudCountDigit);
  ASSERT_EQ(digit.size(), 1u);
  // For this element u0 carries the number itself, so a single quad stands for both digits.
  EXPECT_EQ(digit[0]->u0, 29.0f);
  Report(10, 100, 0, 0);
  GetHudGauges().Update();
  GetHudGauges().Draw();
  EXPECT_FALSE(GetHudGauges().DownCounting());
  SetReviveWaitFrames(0);
}

TEST_F(HudGaugesTest, OnlineThePanelWritesTheLocalPlayersNameUnderItsPlate) {
  const HudScreenHooks saved = GetHudScreenHooks();
  HudScreenHooks hooks = saved;
  // The record is stored for player 0 but the local slot is 2, so only a lookup by the local slot
  // finds this name.
  hooks.memberName = [](int slot) -> const char16_t* { return slot == 2 ? u"Alice" : u"someone else"; };
  SetHudScreenHooks(hooks);
  Report(80, 100, 0, 0);
  SetLocalGaugeSlot(2);
  for (bool online : {false, true}) {
    SetOnlineFlag(online);
    GetHudGauges().Prepare();
    GetHudGauges().Update();
    GetHudGauges().Draw();
    const auto name = Drawn(kHudPlayerName);
    if (!online) {
      EXPECT_TRUE(name.empty()) << "offline the panel has no name";
      continue;
    }
    EXPECT_EQ(std::u16string(GetHudGauges().PlayerName()), u"Alice");
    ASSERT_EQ(name.size(), 1u);
    EXPECT_EQ(name[0]->rect.x0, 205.0f);
    EXPECT_EQ(name[0]->rect.y0, 494.0f);
    ASSERT_EQ(Drawn(kHudPlayerPlate).size(), 1u) << "written after its plate";
  }
  SetLocalGaugeSlot(0);
  SetHudScreenHooks(saved);
}

TEST_F(HudGaugesTest, TheRevivePromptFadesInOverSixStepsAndOutOverFive) {
  // The fade is shared state, so it is run down to 0 first to make the step counts below start
  // from a known value.
  while (GetRevivePromptFade() > 0) {
    SetRevivePromptRequest(false);
    StepRevivePromptFade();
  }
  SetRevivePromptRequest(true);
  int shownAt = 0;
  // The limit of 12 steps ends the loop even if the prompt stays hidden; shownAt is then still 0
  // and the check fails.
  for (int i = 1; i <= 12 && !shownAt; ++i) {
    StepRevivePromptFade();
    if (IsRevivePromptShown()) shownAt = i;
  }
  EXPECT_EQ(shownAt, 6);
  while (GetRevivePromptFade() < 10) StepRevivePromptFade();
  // The counts of 6 and 5 fit a fade that moves by 1 and shows the prompt above 5: from 0 it
  // reaches 6 in six steps, from 10 it reaches 5 in five.
  SetRevivePromptRequest(false);
  int hiddenAt = 0;
  for (int i = 1; i <= 12 && !hiddenAt; ++i) {
    StepRevivePromptFade();
    if (!IsRevivePromptShown()) hiddenAt = i;
  }
  EXPECT_EQ(hiddenAt, 5);
}

TEST_F(HudGaugesTest, PicturesOfACatIgnoreBadIndexesAndAnUnsetSize) {
  CGame2DUi_Cat pictures;
  pictures.SetTextureSize(0, 64);
  pictures.SetEntryFromPixels(0, 0, 0, 96, 54, 0, 0, 32, 32);
  EXPECT_EQ(pictures.Entry(0)->width, 0.0f);
  pictures.SetTextureSize(64, 32);
  // 20 is the last valid index, so these two lie just outside either end.
  for (int i : {-1, 21}) {
    pictures.SetEntryFromPixels(i, 0, 0, 96, 54, 0, 0, 32, 32);
    pictures.SetEntryRect(i, 0, 0, 10, 10);
    pictures.Draw(i, 0.0f);
    EXPECT_EQ(pictures.Entry(i), nullptr);
  }
  // The arguments are corners, not sizes: x is 96 / 960 = 0.1 and the height (108.8 - 54.4) / 544
  // = 0.1. Texture corners are divided by the 64 x 32 size set above, 16 / 64 = 0.25 and 24 / 32 =
  // 0.75.
  pictures.SetEntryFromPixels(20, 96, 54.4f, 192, 108.8f, 16, 8, 48, 24);
  const CGame2DUiEntry* e = pictures.Entry(20);
  EXPECT_FLOAT_EQ(e->x, 0.1f);
  EXPECT_FLOAT_EQ(e->height, 0.1f);
  EXPECT_FLOAT_EQ(e->uL, 0.25f);
  EXPECT_FLOAT_EQ(e->vB, 0.75f);
  // Virtual-screen units keep the texture corners and the colour.
  pictures.SetEntryRect(20, 480, 272, 960, 544);
  EXPECT_FLOAT_EQ(e->x, 0.5f);
  EXPECT_FLOAT_EQ(e->width, 0.5f);
  EXPECT_FLOAT_EQ(e->uL, 0.25f);
  EXPECT_FLOAT_EQ(e->a, 1.0f);
}

}  // namespace
