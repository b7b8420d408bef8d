// The gallery in the running game on the demo data, entered from the title
// through the slot screen with a slot saved before, played with keys: a heard
// track plays in the sound test and the menu music returns, a seen scene of
// the album replays through the adventure player and the album comes back,
// the final story scene is followed by the ending movie, a tutorial page
// opens and closes, and leaving fades out before the title returns.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "adv/adv_player.h"
#include "asset/load_queue.h"
#include "core/scene.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/runtime_area.h"
#include "flow/save_files.h"
#include "gamedata/story_unlocks.h"
#include "graphics/screen_fade.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "sound/sound_layer.h"
#include "support/game_harness.h"
#include "support/title_notice.h"
#include "sysmenu/gallery_scene.h"
#include "sysmenu/gallery_ui.h"
#include "sysmenu/save_load_screen.h"
#include "sysmenu/title_menu.h"
#include "ui/notify_window.h"

namespace {

class GalleryGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(game_.UseDemoData(&error)) << error;
    SetTitleCursors(0, 0, 0);
    game_.StartAt(kSceneTitle);
    ASSERT_EQ(game_.Start(), 0);
    ASSERT_TRUE(RunToTitleMenu(game_));
    // A story saved before in the first slot (the gallery opens saved slots only).
    InitGameRecord(false);
    SetCurrentSlot(0);
    StartGameSave();
    int result = kSaveBusy;
    ASSERT_TRUE(game_.RunUntil(
        "the slot saved", [&] { return result != kSaveBusy; }, [&](int) { result = PollSaveStep(); }));
    EndSaveStep();
    ASSERT_EQ(result, kSaveDone);
    SetCurrentSlot(-1);
  }
  void TearDown() override { EXPECT_EQ(game_.Finish(), 0); }

  // A key held for one pass, then let go for one.
  void Press(int key) {
    in_->SetKey(key, true);
    ASSERT_TRUE(game_.RunFrames(1));
    in_->SetKey(key, false);
    ASSERT_TRUE(game_.RunFrames(1));
  }
  static int MenuStep() {
    const GallerySceneRecord* s = GetActiveGalleryScene();
    return s && s->state == kGalleryMenu ? s->menuStep : -1;
  }
  ::testing::AssertionResult UntilMotion(const char* what, int motion) {
    return game_.RunUntil(what, [motion] { return GetGalleryUi()->IsMotion(motion); });
  }
  // Presses the key until `done` holds (input reaches the scene a pass or
  // two after the key).
  ::testing::AssertionResult PressUntil(const char* what, int key, const std::function<bool()>& done) {
    for (int i = 0; i < 20 && !done(); ++i) {
      Press(key);
      game_.RunFrames(2);
    }
    return game_.RunUntil(what, done);
  }
  void ToEntry(int entry) {
    ASSERT_TRUE(PressUntil("the menu entry", kKeyDown, [entry] { return GetGalleryUi()->MenuCursor() == entry; }));
  }

  ScopedScriptedInput in_;
  GameHarness game_;
};

TEST_F(GalleryGame, SoundTestAlbumReplaysTutorialPageAndBack) {
  // The title's gallery entry opens the slot screen; the saved slot is loaded.
  ASSERT_TRUE(PressUntil("the gallery entry", kKeyDown, [] { return GetTitleMainCursor() == kTitleEntryGallery; }));
  ASSERT_TRUE(
      PressUntil("the slot list", kKeyK, [] { return GetSaveLoadScreen()->GetState() == SaveLoadScreen::kList; }));
  ASSERT_TRUE(PressUntil("the load question", kKeyK, [] { return NotifyWinGetView().state == 3; }));
  Press(kKeyRight);  // to yes
  Press(kKeyK);
  ASSERT_TRUE(game_.RunUntil("the gallery loading", [] { return GetActiveGalleryScene() != nullptr; }));
  EXPECT_EQ(GetCurrentSlot(), 0);
  ASSERT_EQ(GetActiveGalleryScene()->state, kGalleryLoading);
  // While it loads: two tracks heard before, and two seen scenes of the
  // album, the first one and the final story scene. (Whether the title's own
  // music counts as heard depends on when the system file was read, so the
  // test does not lean on it.)
  MarkBgmHeard("bgm002");
  MarkBgmHeard("bgm003");
  SetGameVar("ev_prologue", 1);
  SetGameVar("adv_s200", 1);
  ClearAdvRequests();
  ASSERT_TRUE(game_.RunUntil("the gallery menu", [] {
    return GetCurrentScene() == kSceneGallery && MenuStep() == kGalleryStepMenu &&
           GetGalleryUi()->IsMotion(CGalleryUI::kMotionMenuSound);
  }));
  EXPECT_STREQ(GetCurrentBgmName(), "bgm001");

  // Sound test: the heard tracks are listed and a track never heard is not;
  // the third track plays, and leaving brings the menu music back.
  ASSERT_TRUE(PressUntil("the sound test", kKeyK, [] { return MenuStep() == kGalleryStepSound; }));
  ASSERT_TRUE(UntilMotion("the sound test's idle", CGalleryUI::kMotionSoundIdle));
  int third = -1;
  for (int i = 0; i < GetGalleryUi()->UnlockedSoundCount(); ++i) {
    const std::string cue = GetGalleryUi()->UnlockedSound(i)->cue;
    if (cue == "bgm003") third = i;
    EXPECT_NE(cue, "bgm004");
  }
  ASSERT_GE(third, 1) << "bgm002 comes before it";
  ASSERT_TRUE(PressUntil("the third track", kKeyDown, [third] { return GetGalleryUi()->SoundList().cursor == third; }));
  ASSERT_TRUE(PressUntil("the track playing", kKeyK, [] { return std::string(GetCurrentBgmName()) == "bgm003"; }));
  EXPECT_TRUE(GetGalleryUi()->IsMotion(CGalleryUI::kMotionSoundPlaying));
  ASSERT_TRUE(PressUntil("the menu music", kKeyL, [] { return std::string(GetCurrentBgmName()) == "bgm001"; }));
  ASSERT_TRUE(UntilMotion("back in the menu", CGalleryUI::kMotionMenuSound));

  // Album: the first scene replays and the album returns.
  ToEntry(CGalleryUI::kEntryAlbum);
  ASSERT_TRUE(PressUntil("the album", kKeyK, [] { return MenuStep() == kGalleryStepAlbum; }));
  ASSERT_TRUE(UntilMotion("the album's idle", CGalleryUI::kMotionAlbumIdle));
  ASSERT_STREQ(GetGalleryUi()->Album(0).name, "ev_prologue");
  ASSERT_TRUE(PressUntil("the replay", kKeyK, [] { return GetAdvScenesPlayed() == 1; }));
  ASSERT_TRUE(game_.RunUntil("the album after the replay",
                             [] { return GetAdvScenesPlayed() == 1 && MenuStep() == kGalleryStepAlbum; }));
  EXPECT_STREQ(GetAdvRequestName(), "ev_prologue");
  EXPECT_TRUE(WasLastAdvSceneReset());
  EXPECT_STREQ(GetCurrentBgmName(), "bgm001");

  // The final story scene: the ending movie follows before the album.
  int row = -1;
  for (int i = 0; i < GetGalleryUi()->AlbumCount(); ++i)
    if (std::string(GetGalleryUi()->Album(i).name) == "adv_s200") row = i;
  ASSERT_GE(row, 0);
  ASSERT_TRUE(
      PressUntil("the final scene's row", kKeyDown, [row] { return GetGalleryUi()->AlbumList().cursor == row; }));
  ASSERT_TRUE(PressUntil("the ending movie", kKeyK, [] {
    const GallerySceneRecord* s = GetActiveGalleryScene();
    return s && s->state == kGalleryEndingMovie;
  }));
  EXPECT_TRUE(IsAdvRequestS200());
  ASSERT_TRUE(game_.RunUntil("the album after the movie", [] { return MenuStep() == kGalleryStepAlbum; }));
  ASSERT_TRUE(PressUntil("back in the menu", kKeyL, [] { return MenuStep() != kGalleryStepAlbum; }));
  ASSERT_TRUE(UntilMotion("the menu's idle", CGalleryUI::kMotionMenuAlbum));

  // Tutorials: a page opens; the first cancel closes it, the second leaves.
  ToEntry(CGalleryUI::kEntryTutorial);
  ASSERT_TRUE(PressUntil("the tutorial list", kKeyK, [] { return MenuStep() == kGalleryStepTutorial; }));
  ASSERT_TRUE(UntilMotion("the list's idle", CGalleryUI::kMotionTutorialIdle));
  ASSERT_TRUE(PressUntil("a page open", kKeyK, [] { return !GetGalleryUi()->Pages().IsClosed(); }));
  ASSERT_TRUE(game_.RunUntil("the page shown", [] { return GetGalleryUi()->Pages().Alpha() == 1.0f; }));
  ASSERT_TRUE(PressUntil("the page closing", kKeyL, [] { return GetGalleryUi()->Pages().IsClosing(); }));
  ASSERT_TRUE(game_.RunUntil("the page closed", [] { return GetGalleryUi()->Pages().IsClosed(); }));
  EXPECT_EQ(MenuStep(), kGalleryStepTutorial) << "the first cancel only closed the page";
  ASSERT_TRUE(PressUntil("the list left", kKeyL, [] { return MenuStep() != kGalleryStepTutorial; }));
  ASSERT_TRUE(UntilMotion("the menu's idle", CGalleryUI::kMotionMenuTutorial));

  // Back: the scene ends only once its 15-frame fade has run.
  ASSERT_TRUE(PressUntil("the fade started", kKeyL, [] { return MenuStep() == kGalleryStepLeaving; }));
  const int start = game_.frames_run();
  ASSERT_TRUE(game_.RunUntil("the gallery left", [] { return GetActiveGalleryScene() == nullptr; }));
  EXPECT_GE(game_.frames_run() - start, 15);
  ASSERT_TRUE(game_.RunUntil("the title again", [] { return GetCurrentScene() == kSceneTitle; }));
}

}  // namespace
