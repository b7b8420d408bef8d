#pragma once
// The start-ups the characters' whole-game tests share: a game on the demo
// data waiting at the title with its loader idle (for tests that build their
// own characters), or one in the first story slot that has entered the demo
// quest and begun play; and the leader found on screen as what changes
// when it is hidden.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "asset/load_queue.h"
#include "chara/character.h"
#include "core/scene.h"
#include "graphics/screen_fade.h"
#include "platform/input/scripted_input.h"
#include "stage/quest_stage.h"
#include "stage/stage_phases.h"
#include "support/game_harness.h"
#include "support/story_menu_script.h"
#include "sysmenu/now_loading_screen.h"

namespace chara_game {

// Player 0's pad from now on: the left stick's forward value and the buttons
// held; each call is a new packet.
inline void Pad(ScriptedInput& in, std::int16_t stickY, std::uint16_t buttons, std::uint32_t* packet) {
  PadDeviceState pad;
  pad.thumbLY = stickY;
  pad.buttons = buttons;
  pad.packet = ++*packet;
  in.ConnectPad(pad);
}

inline ::testing::AssertionResult StartAtTitleWithLoaderIdle(GameHarness& game) {
  std::string error;
  if (!game.UseDemoData(&error)) return ::testing::AssertionFailure() << error;
  game.StartAt(kSceneTitle);
  if (game.Start() != 0) return ::testing::AssertionFailure() << "the game did not start";
  return game.RunUntil("the title with the loader idle",
                       [] { return GetCurrentScene() == kSceneTitle && LoaderIdle(); });
}

// With `window` the game draws on OpenGL at 640 by 360 and its frames can be
// read back; its passes draw nothing from the start on, until the test asks
// for drawing a few passes before a picture (GameHarness::SkipDrawing).
inline ::testing::AssertionResult StartDemoQuestPlay(GameHarness& game, ScriptedInput& in, bool window) {
  std::string error;
  if (!game.UseDemoData(&error)) return ::testing::AssertionFailure() << error;
  if (window) {
    game.UseWindowDevice();
    game.WriteConfig("[screen_param]\nscreen_size=0\nscreen_type=0\n");
  }
  game.StartInStory(0);
  if (game.Start() != 0) return ::testing::AssertionFailure() << "the game did not start";
  if (window) game.SkipDrawing(true);
  return PlayStoryQuest(game, in, 0, 0);
}

constexpr int kWidth = 640, kHeight = 360;

struct Box {
  int changed = 0;
  int left = kWidth, right = -1, top = kHeight, bottom = -1;
};

// The HUD's panels in the corners (the support gauges filling, the field
// map's arrows) change between any two frames, so only the middle half of the
// picture, where the leader stands, is compared.
inline Box Difference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  Box box;
  for (int y = 0; y < kHeight; ++y)
    for (int x = kWidth / 4; x < kWidth * 3 / 4; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x);
      if (a[i] == b[i]) continue;
      ++box.changed;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  return box;
}

// The presented frame with the leader, and one with the leader kept out of
// every draw pass by its hide timer. The test has the passes draw from before
// the last pass it ran (a picture is read after three drawn passes); the
// passes after the shot draw nothing.
struct Shot {
  std::vector<std::uint32_t> shown, hidden;
};

inline ::testing::AssertionResult TakeShot(GameHarness& game, CCharacter* leader, Shot* shot) {
  if (!game.RunFrames(2)) return ::testing::AssertionFailure() << "the game ended";
  const bool shownDrawn = game.DrawWhile(true);
  shot->shown = PresentedFrame();
  leader->SetHideTimer(1.0e6f);
  const bool ran = game.RunFrames(2);
  const bool hiddenDrawn = game.DrawWhile(false);
  shot->hidden = PresentedFrame();
  leader->SetHideTimer(0.0f);
  if (!ran) return ::testing::AssertionFailure() << "the game ended";
  if (!shownDrawn || !hiddenDrawn)
    return ::testing::AssertionFailure() << "a pictured pass was drawn without the passes before it";
  const std::size_t size = static_cast<std::size_t>(kWidth) * kHeight;
  if (shot->shown.size() != size || shot->hidden.size() != size)
    return ::testing::AssertionFailure() << "no frame of 640 by 360 was presented";
  return ::testing::AssertionSuccess();
}

// What the leader covers: a standing figure, taller than wide, across the
// middle of the picture.
inline ::testing::AssertionResult StandsNearTheMiddle(const Shot& shot) {
  const Box b = Difference(shot.shown, shot.hidden);
  const int middle = kWidth / 2;
  if (b.changed > 400 && b.bottom - b.top > b.right - b.left && b.left < middle + 40 && b.right > middle - 40)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << b.changed << " pixels in (" << b.left << ", " << b.top << ")-(" << b.right
                                       << ", " << b.bottom << ")";
}

}  // namespace chara_game
