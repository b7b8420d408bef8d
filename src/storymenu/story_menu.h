#pragma once
// The hub of the story mode between quests. The story scene drives it every
// frame and reads its state: a quest starts after state 11, a yes in state 6
// returns to the title, state 7 ends the menu; an adventure request word of 1
// (backstage talk) or 2 (scene event) makes the scene play that adventure and
// resume the menu. From the main bar the player picks a scene, then a quest
// of it beside the quest panel, then the party; or opens the setup, treasure,
// shop and options screens, a backstage talk, the save, the tutorials, the
// game end and the way back to the title.
#include <cstdint>

#include "core/math.h"
#include "sound/sound_layer.h"
#include "storymenu/cut_menu.h"
#include "storymenu/navigator_talk.h"
#include "storymenu/scene_select_list.h"
#include "storymenu/shop_screen.h"
#include "storymenu/treasure_screen.h"
#include "storymenu/story_menu_widgets.h"

enum StoryMenuState : int {
  kStoryMenuStateStart = 0,
  kStoryMenuStateOpening = 1,
  kStoryMenuStateNotices = 2,
  kStoryMenuStateTalk = 3,
  kStoryMenuStatePresetTalk = 4,
  kStoryMenuStateMain = 5,
  kStoryMenuStateBackToTitle = 6,
  kStoryMenuStateLeaving = 7,
  kStoryMenuStateFinished = 8,
  kStoryMenuStateSceneSelect = 9,
  kStoryMenuStateCutSelect = 10,
  kStoryMenuStateQuestChosen = 11,
  kStoryMenuStateCharaSelect = 12,
  kStoryMenuStateSetup = 13,
  kStoryMenuStateTreasure = 14,
  kStoryMenuStateShop = 15,
  kStoryMenuStateOptions = 16,
  kStoryMenuStateBackstage = 17,
  kStoryMenuStateSave = 18,
  kStoryMenuStateTutorials = 19,
  kStoryMenuStateGameEnd = 21,
};

enum StoryMenuPhase : int { kStoryPhaseOpen = 0, kStoryPhaseRun = 1, kStoryPhaseClose = 2 };

class StoryMenu {
 public:
  void Reset();
  void Release();
  void LoadAssets();
  bool RequestTalk() { return talk.QueueLoad(); }
  void BuildTalk() {
    talk.Build();
    talk.LinkBalloon(&talkWin_);
  }
  void StateMachine();
  void Logic();
  void Update(float dt);
  void Animate();
  void Draw();
  void Resume();
  void PlayBgm();
  // The comment the menu opens with after a cleared quest: kind 1 entered,
  // 2 cleared, 3 mastered (0 none), the value the scene number.
  void PresetJump(int kind, int value);
  // The navigator still talks: a line pending or sounding.
  bool IsNavigatorBusy() const { return talk.HasPendingRequest() || talk.IsVoicePlaying(); }

  int GetState() const { return state; }
  int GetPhase() const { return phase; }
  int GetAdvRequest() const { return advRequest; }
  void SetAdvRequest(int v) { advRequest = v; }

  CStoryMenuBG& Background() { return bg_; }
  StoryMenuBGRing& Ring() { return ring_; }
  StoryMenuBar& Bar() { return bar_; }
  ShopScreen& Shop() { return shop_; }
  TreasureScreen& Treasure() { return treasure_; }
  CStoryMenuGakuyaButton& BackstageButton() { return backstageButton_; }
  CStoryMenuGakuyaWin& BackstageList() { return backstageList_; }
  CStoryMenuTalkWin& TalkWindow() { return talkWin_; }
  CSceneSelectBG& SceneBackground() { return sceneBg_; }
  SceneSelectList& Scenes() { return scenes_; }
  CutMenu& Cuts() { return cuts_; }

  std::int32_t state = 0;
  std::int32_t phase = 0;
  std::int32_t advRequest = 0;  // 0 none, 1 backstage talk, 2 scene event
  std::int32_t presetKind = 0;
  std::int32_t presetValue = 0;
  NavigatorTalk talk;

 private:
  void TrackState();
  void OpenPhase();
  void RunPhase();
  void ClosePhase();
  void OpenMainMenu();
  void CloseMainMenu();
  bool IsMainMenuSettled() const;
  void StartPresetComment(int value, int kind);
  void BackToMain();
  void PlaceBars();
  void SetMainHelp();
  void SetSceneHelp();

  CStoryMenuBG bg_;
  StoryMenuBGRing ring_;
  StoryMenuBar bar_;
  CStoryMenuGakuyaButton backstageButton_;
  CStoryMenuGakuyaWin backstageList_;
  CStoryMenuTalkWin talkWin_;
  CSceneSelectBG sceneBg_;
  SceneSelectList scenes_;
  CutMenu cuts_;
  TreasureScreen treasure_;
  ShopScreen shop_;
  std::int32_t lastState_ = -1;
  std::int32_t lastPhase_ = -1;
  bool greetingArmed_ = false;
};

StoryMenu* GetStoryMenu();
