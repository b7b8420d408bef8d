/*
 * Runs the story mode's main menu and the screens opened from it as one state machine: state names
 * the screen, and phase steps it through open, run and close. StateMachine advances both.
 * OpenPhase starts a screen, RunPhase polls it for a result, and ClosePhase restores the menu's
 * title and help and returns through BackToMain. Logic, Update and Draw drive the widgets and read
 * the same state to decide what is stepped or shown. LoadAssets has to run before the bars can be
 * placed, since their anchors come from the background layout.
 */
#include "storymenu/story_menu.h"

#include <cstdio>

#include "adv/adv_player.h"
#include "ui/ui_text_utils.h"
#include "core/config.h"
#include "gamedata/pad_layer.h"
#include "gamedata/play_state.h"
#include "gamedata/progress.h"
#include "gamedata/quest_tables.h"
#include "flow/save_requests.h"
#include "gamedata/story_unlocks.h"
#include "graphics/screen_fade.h"
#include "hud/action_hud.h"
#include "sound/system_voice.h"
#include "storymenu/chara_select_screen.h"
#include "storymenu/menu_input.h"
#include "storymenu/quest_info_ctrl.h"
#include "storymenu/setup_screen.h"
#include "sysmenu/options_screen.h"
#include "sysmenu/system_wait_handle.h"
#include "sysmenu/tutorial_pages.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/notify_window.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"

namespace {

constexpr const char* kMenuMusic = "bgm011";
constexpr int kMusicFadeIn = 30;
constexpr int kListScreen = 2;
// The order has to match the cut rows, because RunPhase compares the index of the clicked
// rectangle with the list cursor.
constexpr const char* kCutRects[CutMenu::kRows] = {"cut_sel_01", "cut_sel_02", "cut_sel_03", "cut_sel_04", "cut_sel_05",
                                                   "cut_sel_06", "cut_sel_07", "cut_sel_08", "cut_sel_09"};
// Title bar pictures.
constexpr int kTitleSetup = 0;
constexpr int kTitleCharaSelect = 2;
constexpr int kTitleShop = 7;
constexpr int kTitleTreasure = 8;
constexpr int kTitleStoryMenu = 15;
constexpr int kTitleCutMenu = 16;
constexpr int kTitleSceneSelect = 18;
constexpr int kTitleOptions = 21;
// Backstage talks play as adventure scenes of this kind.
constexpr int kBackstageAdvKind = 9;

// A plain function that the bar can hold as a callback. It carries no menu pointer, so it reaches
// the talk through the GetStoryMenu singleton.
void NavigatorRequest(int kind, int value) { GetStoryMenu()->talk.Request(kind, value); }

void UiCamera(Mat44& view, Mat44& proj) {
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
}

}  // namespace

// Puts the widgets and the state machine back to their starting values. lastState_ becomes -1
// while state is 0, so the next TrackState sees a change. presetKind and presetValue are left
// alone, so a jump stored by PresetJump beforehand survives.
void StoryMenu::Reset() {
  bg_.Init();
  ring_.Init();
  bar_.Init();
  backstageButton_.Init();
  backstageList_.Init();
  talkWin_.Init();
  talk.Init();
  sceneBg_.Init();
  scenes_.Init();
  cuts_.Init();
  treasure_.Init();
  shop_.Init();
  GetStoryCharaSelect()->Init();
  GetMenuTitleUi()->ResetMotions();
  GetHelpWinUi()->ResetMotions();
  GetGlobal2dBg()->Setup(0);
  greetingArmed_ = false;
  state = 0;
  phase = 0;
  advRequest = 0;
  lastState_ = -1;
  lastPhase_ = -1;
}

// The title bar and the help window come from global getters and are not members, so their motions
// are reset here where the menu's own widgets are released.
void StoryMenu::Release() {
  bg_.Release();
  ring_.Release();
  bar_.Release();
  backstageButton_.Release();
  backstageList_.Release();
  talkWin_.Release();
  talk.Release();
  sceneBg_.Release();
  scenes_.Release();
  cuts_.Release();
  treasure_.Release();
  shop_.Release();
  GetStoryCharaSelect()->Release();
  GetMenuTitleUi()->ResetMotions();
  GetHelpWinUi()->ResetMotions();
  GetGlobal2dBg()->Release();
}

void StoryMenu::LoadAssets() {
  const CatSlot* cat = GetStoryMenuUiAsset();
  bg_.Load(cat, "STORYMENU_BG");
  ring_.Load(cat, "STORYMENU_BG_RING");
  bar_.Load(cat);
  backstageButton_.Load(cat, "STORYMENU_GAKUYA");
  backstageList_.Load(cat, "STORYMENU_GAKUYA_WIN");
  talkWin_.Load(cat, "TALK_TRE");
  // The anchors are read from bg_ and written into bar_, so both have to be loaded by this point.
  PlaceBars();
  BuildTalk();
  bar_.SetTalk(NavigatorRequest);
  BuildQuestSelSets();
  sceneBg_.Load(GetQuestSelUiAsset(), "QUEST_BG");
  scenes_.LoadAssets();
  cuts_.LoadAssets();
  treasure_.LoadAssets();
  shop_.LoadAssets();
  GetStoryCharaSelect()->LoadAssets();
  GetConfigScreen()->Load();
  GetGlobal2dBg()->Load();
}

// Copies each bar's place out of the background's layout. Logic and Animate repeat this after
// bg_.Animate, so the bars follow the background while it moves.
void StoryMenu::PlaceBars() {
  for (int i = 0; i < StoryMenuBar::kBars; ++i) {
    Mat44 at;
    bg_.BarAnchor(at, i);
    bar_.Bar(i).SetFromMatrix(at);
  }
}

// The help bar comes back with these texts where a screen had put it out.
void StoryMenu::SetMainHelp() {
  // The lower line is picked by the bar cursor at the moment of the call. With the cursor on bar
  // 3, for example, it is entry 3 of STORYMENU_HELP.
  GetHelpWinUi()->Open(SystemHelpText("STORYMENU_TOP_HELP", 0), SystemHelpText("STORYMENU_HELP", bar_.GetCursor()),
                       kUpperHelpWidth, kLowerHelpWidth);
}

void StoryMenu::SetSceneHelp() {
  GetHelpWinUi()->Open(SystemHelpText("HELP_SCENESELECT_TOP", 0),
                       SystemHelpText("HELP_SCENESELECT_BOT", bar_.GetCursor()), kUpperHelpWidth, kLowerHelpWidth);
}

// The leading :: selects the global function. Without it the name would resolve to this method,
// which takes no arguments, and the call would not compile.
void StoryMenu::PlayBgm() { ::PlayBgm(kMenuMusic, kMusicFadeIn); }

// Stores a comment for the navigator to speak before the menu accepts a choice. StateMachine reads
// it in the talk state and clears it once the comment is over. Kind 0 means there is none.
void StoryMenu::PresetJump(int kind, int value) {
  presetKind = kind;
  presetValue = value;
}

void StoryMenu::StartPresetComment(int value, int kind) {
  // Kinds 1 to 3 become talk requests 8 to 10: kind 2 with value 5 calls talk.Request(9, 5). Other
  // kinds request nothing.
  if (kind >= 1 && kind <= 3) talk.Request(7 + kind, value);
}

void StoryMenu::OpenMainMenu() {
  bg_.In();
  ring_.In();
  bar_.In();
  backstageButton_.In();
  backstageList_.In();
  sceneBg_.In();
  GetMenuTitleUi()->Open(kTitleStoryMenu);
  SetMainHelp();
  talk.Show();
}

// Puts out what OpenMainMenu brought in, and the talk window as well, which OpenMainMenu does not
// start.
void StoryMenu::CloseMainMenu() {
  bg_.Out();
  ring_.Out();
  bar_.Out();
  backstageButton_.Out();
  backstageList_.Out();
  talkWin_.Out();
  sceneBg_.Out();
  talk.Hide();
  GetMenuTitleUi()->Out();
  GetHelpWinUi()->Out();
}

// The opening state waits for this, so a single widget that has not reached its resting motion
// holds the menu back. The scene background and the navigator are not part of the test and cannot
// delay it.
bool StoryMenu::IsMainMenuSettled() const {
  return bg_.IsLoopMotion() && ring_.IsMotion(0) && bar_.AllPosed() && backstageButton_.IsLoopMotion() &&
         backstageList_.IsOpen() && GetMenuTitleUi()->IsLoopMotion() && GetHelpWinUi()->IsLoopMotion();
}

void StoryMenu::BackToMain() {
  // The main state acts on the bar's result at each step, so a leftover confirm would reopen the
  // same screen at once. The phase needs no reset here, because the main state sets it when it
  // picks a screen.
  bar_.ResetResult();
  state = kStoryMenuStateMain;
}

// Takes one step per call. The states up to the main one form a chain that runs once, the main
// state turns the bar's result into a screen, and the default case hands the screens to the phase
// methods.
void StoryMenu::StateMachine() {
  switch (state) {
    case kStoryMenuStateStart:
      OpenMainMenu();
      StartFadeInDefault();
      // The main state tests this visibility again before it lets the backstage list open.
      backstageButton_.SetVisible(HasUnseenBackstage());
      SetGameMode(0);
      PlayBgm();
      PlayStoryMenuVoice(5);
      CheckSupportCharas();
      state = kStoryMenuStateOpening;
      break;
    case kStoryMenuStateOpening:
      if (IsMainMenuSettled()) state = kStoryMenuStateNotices;
      break;
    case kStoryMenuStateNotices:
      // The watch begins before the notices start and is checked right after. The next state then
      // waits for both to become idle.
      SysSaveWatchBegin(kSysSaveCheats);
      GetUnlockNotice()->Start();
      SysSaveWatchCheck();
      state = kStoryMenuStateTalk;
      break;
    case kStoryMenuStateTalk:
      // Holds here until the notices and the save watch are both idle, so neither a preset comment
      // nor the main state begins while they are busy.
      if (!GetUnlockNotice()->IsIdle() || !IsSysSaveWatchIdle()) break;
      if (presetKind == 0) {
        presetValue = 0;
        state = kStoryMenuStateMain;
      } else {
        StartPresetComment(presetValue, presetKind);
        state = kStoryMenuStatePresetTalk;
      }
      break;
    case kStoryMenuStatePresetTalk:
      if (IsNavigatorBusy()) break;
      // Cleared after the comment has ended, so that passing through the talk state again does not
      // repeat it.
      presetKind = 0;
      presetValue = 0;
      state = kStoryMenuStateMain;
      break;
    case kStoryMenuStateMain:
      switch (bar_.GetResult()) {
        case StoryMenuBar::kConfirmed: {
          // Indexed by the bar cursor, so the order must follow the bars: cursor 0 opens scene
          // select and cursor 3 the shop. Moving a bar means moving its entry here too.
          static constexpr int kStates[StoryMenuBar::kBars] = {kStoryMenuStateSceneSelect, kStoryMenuStateSetup,
                                                               kStoryMenuStateTreasure,    kStoryMenuStateShop,
                                                               kStoryMenuStateOptions,     kStoryMenuStateGameEnd};
          PlayMenuSe(kSeConfirm);
          state = kStates[bar_.GetCursor()];
          // The phase is set together with the state, so the next step enters OpenPhase for the
          // new screen.
          phase = kStoryPhaseOpen;
          break;
        }
        case StoryMenuBar::kCancel:
          NotifyWinSetDefault(false);
          NotifyWinSetText(TextByKey("TITLE_BACK_CONFIRM", 0));
          NotifyWinOpen(kNotifyYesNo);
          PlayMenuSe(kSeBack);
          state = kStoryMenuStateBackToTitle;
          break;
        case StoryMenuBar::kBackstage:
          if (backstageButton_.IsVisible()) {
            backstageButton_.Flash();
            state = kStoryMenuStateBackstage;
            phase = kStoryPhaseOpen;
            PlayMenuSe(kSeConfirm);
          } else {
            // With the button hidden the press is dropped. The result has to be cleared, or it
            // would be met again at the next step.
            bar_.ResetResult();
          }
          break;
        case StoryMenuBar::kStart:
          state = kStoryMenuStateSave;
          phase = kStoryPhaseOpen;
          break;
        case StoryMenuBar::kSelect:
          state = kStoryMenuStateTutorials;
          phase = kStoryPhaseOpen;
          break;
        default: break;
      }
      break;
    case kStoryMenuStateBackToTitle:
      if (!NotifyWinIsIdle()) break;
      // Answer 1 leaves for the title. Any other answer returns to the main state.
      if (NotifyWinGetAnswer() == 1) {
        state = kStoryMenuStateLeaving;
        CloseMainMenu();
      } else {
        BackToMain();
      }
      break;
    case kStoryMenuStateLeaving: state = kStoryMenuStateFinished; break;
    default:
      // The phases run for states in this range, so a new screen's state value has to lie inside
      // it. The finished state passes the test too, but the phase methods have no case for it and
      // do nothing.
      if (state < kStoryMenuStateFinished || state > kStoryMenuStateGameEnd) break;
      if (phase == kStoryPhaseOpen)
        OpenPhase();
      else if (phase == kStoryPhaseRun)
        RunPhase();
      else if (phase == kStoryPhaseClose)
        ClosePhase();
      break;
  }
}

// Starts the chosen screen and moves the phase on to run. A case that breaks before setting the
// phase is tried again at the next step, so whatever stands ahead of its wait has to bear being
// repeated.
void StoryMenu::OpenPhase() {
  // The chosen bar's confirm flash ends before its screen opens.
  if (!bar_.AllPosed()) return;
  C2dBg* bg2d = GetGlobal2dBg();
  switch (state) {
    case kStoryMenuStateSceneSelect:
      talk.Stop();
      bar_.Out();
      backstageButton_.Out();
      talkWin_.Out();
      sceneBg_.Open();
      sceneBg_.OpenMap();
      scenes_.Open(CountOpenStoryScenes());
      GetMenuTitleUi()->Open(kTitleSceneSelect);
      SetSceneHelp();
      phase = kStoryPhaseRun;
      break;
    case kStoryMenuStateCutSelect:
      // The scene list must have faded out before the cuts take its place. Its cursor still tells
      // which scene was chosen and is passed to the cut list.
      if (!scenes_.AllFadedOut()) break;
      scenes_.Close();
      sceneBg_.MapOut();
      cuts_.Open(scenes_.GetCursor());
      GetMenuTitleUi()->Open(kTitleCutMenu);
      CheckAdvS100Achievement();
      SetSceneHelp();
      phase = kStoryPhaseRun;
      break;
    case kStoryMenuStateCharaSelect:
      // Asked for at each step until the cuts have faded. The quest info closes and the character
      // selection opens after that.
      cuts_.Close();
      if (!cuts_.AllFadedOut()) break;
      GetQuestInfoCtrl()->Close();
      GetStoryCharaSelect()->OpenStory();
      // The lower help line stays hidden during character selection. ClosePhase shows it again
      // when the player backs out.
      GetHelpWinUi()->HideLowerLine();
      GetHelpWinUi()->SetLowerText("", kLowerHelpWidth);
      GetMenuTitleUi()->Open(kTitleCharaSelect);
      phase = kStoryPhaseRun;
      break;
    case kStoryMenuStateSetup:
      talk.Stop();
      GetSetupScreen()->Open(0, 1, GetSelectedCharaId(), 0);
      GetMenuTitleUi()->Open(kTitleSetup);
      // The 2D background comes in behind setup, treasure and shop. ClosePhase fades it out again
      // for the same three.
      bg2d->In();
      phase = kStoryPhaseRun;
      break;
    case kStoryMenuStateTreasure:
      talk.Stop();
      GetMenuTitleUi()->Open(kTitleTreasure);
      GetHelpWinUi()->SetUpperText(SystemHelpText("TREASURE_HELP_TOP", 0), kUpperHelpWidth);
      treasure_.Open();
      bg2d->In();
      phase = kStoryPhaseRun;
      break;
    case kStoryMenuStateShop:
      talk.Stop();
      GetMenuTitleUi()->Open(kTitleShop);
      GetHelpWinUi()->SetUpperText(SystemHelpText("TREASURE_HELP_SHOP", 0), kUpperHelpWidth);
      shop_.Open();
      bg2d->In();
      phase = kStoryPhaseRun;
      break;
    case kStoryMenuStateOptions:
      talk.Stop();
      GetMenuTitleUi()->Open(kTitleOptions);
      ConfigScreenSetFromPause(false);
      GetConfigScreen()->Open(false, true, talk.LipSyncHolder());
      phase = kStoryPhaseRun;
      break;
    case kStoryMenuStateBackstage:
      // The bars and the title stay as they are, because the list opens over the main menu.
      backstageList_.OpenList();
      phase = kStoryPhaseRun;
      break;
    case kStoryMenuStateSave:
      RequestGameSave();
      phase = kStoryPhaseRun;
      break;
    case kStoryMenuStateTutorials:
      talk.Stop();
      GetMenuTitleUi()->Out();
      GetHelpWinUi()->Out();
      GetTutorialViewer()->Open(1);
      phase = kStoryPhaseRun;
      break;
    case kStoryMenuStateGameEnd:
      OpenGameEndConfirm();
      phase = kStoryPhaseRun;
      break;
    default: break;
  }
}

// Polls the open screen and sets the phase to close when it is done. Some cases jump straight to
// another screen by setting both state and phase.
void StoryMenu::RunPhase() {
  switch (state) {
    case kStoryMenuStateSceneSelect:
      if (scenes_.GetResult() == SceneSelectList::kCancelled) phase = kStoryPhaseClose;
      if (scenes_.GetResult() == SceneSelectList::kChosen) {
        scenes_.FlashCursorBar();
        // The scene list is not closed here: OpenPhase waits for its fade in the new state and
        // closes it there.
        state = kStoryMenuStateCutSelect;
        phase = kStoryPhaseOpen;
        if (const EventRecord* event = SelectEventByTrigger(0)) {
          RequestAdvFromEvent(event);
          // Tells the menu's owner that an adventure scene was requested: 2 for an event, 1 for a
          // backstage talk. Reset puts it back to 0.
          advRequest = 2;
        }
      }
      break;
    case kStoryMenuStateCutSelect: {
      ButtonMask t = GetPadTrigger();
      // A click on the row under the cursor counts as the cross button. A click on another row
      // confirms nothing here.
      if (GetNamedRectTable()->HitOnClick(kListScreen, kCutRects, cuts_.GetVisibleCount()) == cuts_.GetCursor())
        t |= kButtonCross;
      // Circle is tested first, so pressing both buttons in one step goes back instead of
      // confirming.
      if (t & kButtonCircle) {
        GetQuestInfoCtrl()->Close();
        scenes_.Open(CountOpenStoryScenes());
        cuts_.Close();
        state = kStoryMenuStateSceneSelect;
        phase = kStoryPhaseOpen;
      } else if ((t & kButtonCross) && cuts_.GetVisibleCount() > 0) {
        cuts_.FlashCursorBar();
        const int quest = cuts_.SelectedQuest();
        SetQuestId(quest);
        SetQuestIndex(quest);
        // A size above 0 means the quest brings its own party and character selection is skipped.
        // With 0 the player picks the characters.
        const int preset = GetQuestPartySize(quest);
        BuildQuestParty(quest);
        if (preset > 0) {
          state = kStoryMenuStateQuestChosen;
          // The quest-chosen state has no case in OpenPhase, so it has to start in the run phase.
          // Starting it in the open phase would leave it stuck.
          phase = kStoryPhaseRun;
        } else {
          state = kStoryMenuStateCharaSelect;
          phase = kStoryPhaseOpen;
        }
        PlayMenuSe(kSeConfirm);
      }
      break;
    }
    case kStoryMenuStateQuestChosen:
      // The voice is requested once, because the phase moves on in the same step. ClosePhase then
      // waits for it to finish.
      PlayStoryMenuSpeakerVoice(GetPartySlotForm(0), false);
      phase = kStoryPhaseClose;
      break;
    case kStoryMenuStateCharaSelect: {
      cuts_.Close();
      CharaSelectScreen* select = GetStoryCharaSelect();
      const int r = select->Step();
      // The step's result counts once the screen reports that it is done: 3 confirms the party, 2
      // goes back to the cuts.
      if (!select->IsDone()) break;
      if (r == 3) {
        SetPartyCount(select->GetChosenCount());
        GetMenuTitleUi()->Out();
        state = kStoryMenuStateQuestChosen;
        phase = kStoryPhaseRun;
      } else if (r == 2) {
        phase = kStoryPhaseClose;
      }
      break;
    }
    case kStoryMenuStateSetup:
      if (GetSetupScreen()->IsClosed()) phase = kStoryPhaseClose;
      break;
    case kStoryMenuStateTreasure:
      if (treasure_.IsClosed()) phase = kStoryPhaseClose;
      break;
    case kStoryMenuStateShop:
      if (shop_.IsClosed()) phase = kStoryPhaseClose;
      break;
    case kStoryMenuStateOptions: {
      ConfigScreen* options = GetConfigScreen();
      // The options screen is driven from here with a fixed step of 1.0, so it advances once per
      // RunPhase call and does not follow the dt given to Update.
      options->Update(1.0f);
      options->Control();
      // The last step of applying a new screen mode rebuilds the portrait.
      if (options->GetPage() == 16) talk.ResetFace();
      if (!ConfigScreenIsOpen()) {
        GetMenuTitleUi()->Open(kTitleStoryMenu);
        SetMainHelp();
        phase = kStoryPhaseClose;
      }
      break;
    }
    case kStoryMenuStateBackstage:
      if (backstageList_.GetResult() == CStoryMenuGakuyaWin::kConfirmed) {
        // The script name has to fit these 32 bytes together with its terminator.
        char name[32];
        backstageList_.SelectedScript(name);
        // Reset before the name is tested, so a row without a talk does not confirm again at the
        // next step and the list stays usable.
        backstageList_.ResetResult();
        // A row that names no talk starts nothing.
        if (name[0] != '\0') {
          backstageList_.CursorConfirm();
          RequestAdvScene(kBackstageAdvKind, name);
          advRequest = 1;
        }
      } else if (backstageList_.GetResult() == CStoryMenuGakuyaWin::kCancelled) {
        phase = kStoryPhaseClose;
        backstageList_.Close();
        backstageList_.ResetResult();
      }
      break;
    case kStoryMenuStateSave:
      if (StepSaveConfirm()) phase = kStoryPhaseClose;
      break;
    case kStoryMenuStateTutorials:
      GetTutorialViewer()->Update();
      if (GetTutorialViewer()->IsClosed()) phase = kStoryPhaseClose;
      break;
    case kStoryMenuStateGameEnd:
      // A declined prompt is what leads back to the menu. Until then the state stays here.
      if (GameEndConfirmDeclined()) phase = kStoryPhaseClose;
      break;
    default: break;
  }
}

// Undoes what OpenPhase put up and chooses where to go next. Most screens return to the main
// state, a cancelled character selection returns to the cuts, and a chosen quest leaves the menu.
void StoryMenu::ClosePhase() {
  C2dBg* bg2d = GetGlobal2dBg();
  switch (state) {
    case kStoryMenuStateSceneSelect:
      // The main menu returns after the scene bars have faded out, so the two sets of bars do not
      // overlap.
      if (!scenes_.AllFadedOut()) break;
      bar_.In();
      backstageButton_.In();
      sceneBg_.Out();
      sceneBg_.MapOut();
      scenes_.Close();
      GetMenuTitleUi()->Open(kTitleStoryMenu);
      SetMainHelp();
      BackToMain();
      break;
    case kStoryMenuStateQuestChosen:
      cuts_.Close();
      if (GetQuestInfoCtrl()->IsClosed()) GetMenuTitleUi()->Out();
      // The menu waits for the speaker's line to end before it leaves. This path goes to the
      // leaving state without calling CloseMainMenu.
      if (IsSystemVoiceFinished()) {
        bar_.ResetResult();
        state = kStoryMenuStateLeaving;
      }
      break;
    case kStoryMenuStateCharaSelect:
      GetMenuTitleUi()->Open(kTitleCutMenu);
      GetHelpWinUi()->ShowLowerLine();
      SetSceneHelp();
      state = kStoryMenuStateCutSelect;
      // Going through the open phase again makes OpenPhase reopen the cut list, which was closed
      // for character selection.
      phase = kStoryPhaseOpen;
      break;
    case kStoryMenuStateSetup:
    case kStoryMenuStateShop:
      GetMenuTitleUi()->Open(kTitleStoryMenu);
      SetMainHelp();
      bg2d->StartFadeOut();
      BackToMain();
      break;
    case kStoryMenuStateTreasure:
      // Treasure needs its own Close here, which is why it does not share the case of setup and
      // shop.
      treasure_.Close();
      GetMenuTitleUi()->Open(kTitleStoryMenu);
      SetMainHelp();
      bg2d->StartFadeOut();
      BackToMain();
      break;
    case kStoryMenuStateOptions:
    case kStoryMenuStateTutorials:
      GetMenuTitleUi()->Open(kTitleStoryMenu);
      SetMainHelp();
      BackToMain();
      break;
    case kStoryMenuStateBackstage:
      backstageList_.ResetResult();
      BackToMain();
      break;
    case kStoryMenuStateSave:
    case kStoryMenuStateGameEnd: BackToMain(); break;
    default: break;
  }
}

// Arms the greeting when the main state is entered, and stops the talk and disarms it on a change
// to another state. Going from main to shop disarms it, and coming back arms it again for Update
// to send.
void StoryMenu::TrackState() {
  if (state != lastState_) {
    if (state == kStoryMenuStateMain) {
      greetingArmed_ = true;
    } else {
      talk.Stop();
      greetingArmed_ = false;
    }
  }
  lastState_ = state;
  lastPhase_ = phase;
}

void StoryMenu::Logic() {
  // Runs ahead of the early returns below, so a state change is noticed in the talk states too.
  TrackState();
  // While the notices are up the menu widgets get no logic, so the bars cannot be operated beneath
  // them. The preset comment below keeps them still as well, but lets the navigator and the talk
  // window run.
  if (state == kStoryMenuStateTalk) {
    GetGlobal2dBg()->Animate();
    return;
  }
  if (state == kStoryMenuStatePresetTalk) {
    talkWin_.Animate();
    talk.Update();
    GetGlobal2dBg()->Animate();
    return;
  }
  bg_.Animate();
  ring_.Animate();
  bar_.Logic();
  backstageButton_.Animate();
  backstageList_.Step(true);
  // Skipped in the treasure state, where Draw leaves the talk window out as well.
  if (state != kStoryMenuStateTreasure) talkWin_.Animate();
  // Has to follow bg_.Animate, so that the bars take the anchors of the current pose.
  PlaceBars();
  sceneBg_.Animate();
  talk.Update();
  scenes_.Animate();
  cuts_.Animate();
  treasure_.Animate();
  shop_.Logic();
  shop_.Animate();
  GetSetupScreen()->Update();
  GetSetupScreen()->Animate(1.0f);
  GetStoryCharaSelect()->Animate();
  GetGlobal2dBg()->Animate();
}

// Advances the widgets by dt. During a preset comment the talk window and the navigator alone move
// on; the talk's second argument tells it which case it is in.
void StoryMenu::Update(float dt) {
  if (state == kStoryMenuStatePresetTalk) {
    talkWin_.Update(dt);
    talk.Tick(dt, true);
    return;
  }
  bg_.Update(dt);
  ring_.Update(dt);
  bar_.Update(dt);
  backstageButton_.Update(dt);
  backstageList_.Update(dt);
  talkWin_.Update(dt);
  talk.Tick(dt, false);
  sceneBg_.Update(dt);
  scenes_.Update(dt);
  cuts_.Update(dt);
  treasure_.Update(dt);
  shop_.Update(dt);
  // The greeting waits until the system wait display is idle. Disarming it right after the request
  // gives one greeting for each entry into the main state.
  if (greetingArmed_ && GetSystemWaitHandle()->IsIdle()) {
    talk.Request(0, -1);
    greetingArmed_ = false;
  }
  if (state == kStoryMenuStateMain) talk.UpdateIdle();
  // Runs after scenes_.Update, so the map background follows the scene cursor as it stands after
  // this update.
  sceneBg_.FollowScene(scenes_.GetCursor());
  GetGlobal2dBg()->Update(dt);
}

// A shorter pass than Logic: it does not track the state and leaves out the talk window, the cuts,
// treasure, shop, setup and character selection. It does refresh the scenes' new marks, which
// Logic does not.
void StoryMenu::Animate() {
  bg_.Animate();
  ring_.Animate();
  bar_.Logic();
  backstageButton_.Animate();
  backstageList_.Step(false);
  PlaceBars();
  sceneBg_.Animate();
  talk.Update();
  scenes_.RefreshNewMarks();
  scenes_.Animate();
  GetGlobal2dBg()->Animate();
}

void StoryMenu::Draw() {
  Mat44 view, proj;
  UiCamera(view, proj);
  bg_.Draw(view, proj);
  ring_.Draw(view, proj);
  bar_.Draw(view, proj);
  backstageButton_.Draw(view, proj);
  // Setup hides both the navigator and the talk window. Treasure hides the talk window but keeps
  // the navigator.
  if (state != kStoryMenuStateSetup) talk.Draw();
  if (state != kStoryMenuStateSetup && state != kStoryMenuStateTreasure) talkWin_.Draw(view, proj);
  sceneBg_.Draw(view, proj);
  scenes_.Draw(view, proj);
  cuts_.Draw(view, proj);
  // Motion 3 keeps the list drawn after the state has already gone back to main. Testing the state
  // alone would make it vanish at once on cancel.
  if ((state == kStoryMenuStateBackstage && phase == kStoryPhaseRun) || backstageList_.IsMotion(3))
    backstageList_.Draw(view, proj);
  GetGlobal2dBg()->Draw(view, proj);
  treasure_.Draw(view, proj);
  shop_.Draw(view, proj);
  CharaSelectScreen* select = GetStoryCharaSelect();
  if (!select->IsDone()) select->Draw(view, proj);
  // The story scene draws the tutorial list in state 19, after the menu.
}

// Brings the menu back without the opening, notice and talk states. If unseen backstage talks
// remain it goes straight to their list, otherwise to the main state.
void StoryMenu::Resume() {
  OpenMainMenu();
  StartFadeInDefault();
  SetGameMode(0);
  PlayBgm();
  // Asked afresh, since the talk just played may have been the last unseen one.
  const bool more = HasUnseenBackstage();
  backstageButton_.SetVisible(more);
  if (more) {
    backstageList_.OpenList();
    state = kStoryMenuStateBackstage;
    // The list has just been opened here, so OpenPhase and its wait for the bars are skipped.
    phase = kStoryPhaseRun;
  } else {
    backstageList_.Close();
    // Both results are cleared, so that an old confirm or cancel is not acted on in the main state
    // or when the list next opens.
    bar_.ResetResult();
    backstageList_.ResetResult();
    state = kStoryMenuStateMain;
    phase = kStoryPhaseOpen;
  }
}

StoryMenu* GetStoryMenu() {
  // Built on the first call and kept until the program ends. Callers share this one object and
  // must not delete it.
  static StoryMenu menu;
  return &menu;
}
