// The loading screen's rules without its pictures: the requested kind and
// character, which parts open, the icon's pulse and the tip's fade.
#include "sysmenu/now_loading_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "asset/scene_loader_task.h"
#include "sound/system_voice.h"

class NowLoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_.Init();
    BeginNowLoading();
  }
  void TearDown() override {
    screen_.Release();
    BeginNowLoading();
  }
  LoadCtrl::NowLoading& screen_ = *GetNowLoadingScreen();
};

TEST_F(NowLoadingTest, TheKindAndCharacterOfTheNextScreen) {
  const struct {
    int32_t kind, index, chara;
  } cases[] = {
      {kNowLoadingIconOnly, 0, 0},         {kNowLoadingGeneralTip, 0, 0}, {kNowLoadingCharaTip, 3, 3},
      {kNowLoadingCharaTip, 13, 13},       {kNowLoadingCharaTip, 14, 0},  {kNowLoadingCharaTip, 17, 3},
      {kNowLoadingOnlineCharaTip, 27, 13},
  };
  for (const auto& c : cases) {
    LoadingIconStop();
    SetNowLoadingKind(c.kind, c.index);
    EXPECT_TRUE(IsLoadingIconEnabled()) << c.kind << "/" << c.index;
    EXPECT_EQ(GetNowLoadingKind(), c.kind) << c.index;
    EXPECT_EQ(GetNowLoadingChara(), c.chara) << c.kind << "/" << c.index;
  }
  BeginNowLoading();
  EXPECT_EQ(GetNowLoadingKind(), kNowLoadingIconOnly);
}

TEST_F(NowLoadingTest, SwitchesOnOnlyOnceTheIconIsLoadedAndOpensTheRequestedPanel) {
  SetNowLoadingKind(kNowLoadingGeneralTip, 0);
  screen_.SetActive(true);
  EXPECT_FALSE(screen_.IsActive());
  EXPECT_FALSE(screen_.Icon().IsPulsing());

  screen_.LoadIcon(nullptr);
  // A line no opening speaks, played before each switch, so that the last
  // cue name tells whether the opening spoke.
  static constexpr const char* kNoVoice = "-";
  const struct {
    const char* what;
    int32_t kind, index;
    bool tips;
    int mode, chara, tipCount;
    const char* voice;  // the line the panel's opening speaks; "" for none
  } cases[] = {
      {"icon only", kNowLoadingIconOnly, 0, false, 0, 0, 0, ""},
      {"general tip", kNowLoadingGeneralTip, 0, true, 0, 0, kNowLoadingGeneralTips, ""},
      {"offline character, second form", kNowLoadingCharaTip, 15, true, 1, 1, kNowLoadingCharaTips, "n01sys001040"},
      {"online character", kNowLoadingOnlineCharaTip, 4, true, 1, 4, kNowLoadingCharaTips, "n04sys001040"},
  };
  for (const auto& c : cases) {
    screen_.SetActive(false);
    BeginNowLoading();
    screen_.Tips().ClearState();
    SetNowLoadingKind(c.kind, c.index);
    std::vector<int> tips;
    for (int run = 0; run < 60; ++run) {
      screen_.SetActive(false);
      PlaySystemVoiceLine(kNoVoice, 0);
      screen_.SetActive(true);
      ASSERT_TRUE(screen_.IsActive()) << c.what;
      EXPECT_TRUE(screen_.Icon().IsPulsing()) << c.what;
      EXPECT_EQ(std::string(LastSystemVoiceCueName()), *c.voice ? c.voice : "n00-") << c.what;
      tips.push_back(screen_.Tips().GetTip());
    }
    EXPECT_EQ(screen_.Tips().IsShown(), c.tips) << c.what;
    if (!c.tips) continue;
    EXPECT_EQ(screen_.Tips().GetMode(), c.mode) << c.what;
    EXPECT_EQ(screen_.Tips().GetChara(), c.chara) << c.what;
    // Every tip of the kind comes up, and no other.
    std::sort(tips.begin(), tips.end());
    EXPECT_EQ(tips.front(), 0) << c.what;
    EXPECT_EQ(tips.back(), c.tipCount - 1) << c.what;
    char key[32];
    screen_.Tips().TipKey(key, sizeof key);
    EXPECT_EQ(std::string(key), c.mode == 1 ? "LOADING_TIPS_CHARA0" + std::to_string(c.chara) : "LOADING_TIPS_GENERAL")
        << c.what;
  }
  // Switching on again while on changes nothing.
  const int tip = screen_.Tips().GetTip();
  for (int i = 0; i < 20; ++i) screen_.SetActive(true);
  EXPECT_EQ(screen_.Tips().GetTip(), tip);
}

TEST_F(NowLoadingTest, TheIconPulsesBetweenHalfAndFullOver180Frames) {
  screen_.LoadIcon(nullptr);
  screen_.SetActive(true);
  EXPECT_FLOAT_EQ(screen_.Icon().GetPulseValue(), 1.0f);
  std::vector<float> values;
  for (int frame = 0; frame < 360; ++frame) {
    screen_.Update();
    values.push_back(screen_.Icon().GetPulseValue());
  }
  EXPECT_GE(*std::min_element(values.begin(), values.end()), 0.5f);
  EXPECT_LE(*std::max_element(values.begin(), values.end()), 1.0f);
  EXPECT_NEAR(values[89], 1.0f, 1e-4f);   // half way: the top
  EXPECT_NEAR(values[179], 0.5f, 1e-4f);  // back to the bottom
  // The phase is summed in single precision, so a period may end one step early or late.
  for (int frame = 0; frame < 180; ++frame) ASSERT_NEAR(values[frame], values[frame + 180], 0.01f) << frame;

  // Inactive, nothing moves; a new section clears the pulse.
  screen_.SetActive(false);
  const float held = screen_.Icon().GetPulseValue();
  screen_.Update();
  EXPECT_EQ(screen_.Icon().GetPulseValue(), held);
  BeginNowLoading();
  EXPECT_FALSE(screen_.Icon().IsPulsing());
  EXPECT_EQ(screen_.Icon().GetPulseValue(), 0.0f);
}

TEST_F(NowLoadingTest, TheTipFadesInOver13Frames) {
  screen_.LoadIcon(nullptr);
  SetNowLoadingKind(kNowLoadingCharaTip, 2);
  screen_.SetActive(true);
  EXPECT_EQ(screen_.Tips().GetAlpha(), 0.0f);
  for (int frame = 1; frame <= 12; ++frame) screen_.Update();
  EXPECT_LT(screen_.Tips().GetAlpha(), 1.0f);
  EXPECT_NEAR(screen_.Tips().GetAlpha(), 0.96f, 1e-5f);
  screen_.Update();
  EXPECT_EQ(screen_.Tips().GetAlpha(), 1.0f);
  screen_.Update();
  EXPECT_EQ(screen_.Tips().GetAlpha(), 1.0f);

  // A new section after a kind with tips clears the panel's state.
  BeginNowLoading();
  EXPECT_EQ(screen_.Tips().GetAlpha(), 0.0f);
  EXPECT_EQ(screen_.Tips().GetChara(), 0);
  EXPECT_EQ(GetNowLoadingKind(), kNowLoadingIconOnly);
}

TEST_F(NowLoadingTest, WithKindZeroTheTipsPanelDoesNotMove) {
  screen_.LoadIcon(nullptr);
  SetNowLoadingKind(kNowLoadingIconOnly, 0);
  screen_.SetActive(true);
  for (int frame = 0; frame < 5; ++frame) screen_.Update();
  EXPECT_EQ(screen_.Tips().GetAlpha(), 0.0f);
  EXPECT_TRUE(screen_.Icon().IsPulsing());
}
