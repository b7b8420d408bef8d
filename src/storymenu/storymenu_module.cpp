#include "storymenu/storymenu_module.h"

#include "core/math.h"
#include "hud/hud_neighbours.h"
#include "storymenu/quest_info_ctrl.h"
#include "storymenu/setup_screen.h"
#include "ui/common_ui.h"
#include "ui/ui_camera.h"

namespace {

const QuestInfoHooks kQuestInfo{
    .init = [] { GetQuestInfoCtrl()->Init(); },
    .load = [](const CatSlot* questCat) { GetQuestInfoCtrl()->Load(questCat, "QUEST_MAIN_WIN"); },
    .update = [](float dt) { GetQuestInfoCtrl()->Update(dt); },
    .animate = [] { GetQuestInfoCtrl()->Animate(); },
    .release = [] { GetQuestInfoCtrl()->Release(); },
};

// The act menu's view of the quest panel: opened with the time left, which
// it feeds every frame, and drawn with the UI camera.
void FillHudQuestInfo() {
  HudScreenHooks h = GetHudScreenHooks();
  h.questInfoOpen = [](int quest, int mode) { GetQuestInfoCtrl()->Open(quest, mode != 0); };
  h.questInfoClose = [] { GetQuestInfoCtrl()->Close(); };
  h.questInfoIsClosed = [] { return GetQuestInfoCtrl()->IsClosed(); };
  h.questInfoSetTimeLeft = [](std::int32_t seconds) { GetQuestInfoCtrl()->SetRemainingSeconds(seconds); };
  h.questInfoDraw = [] {
    Mat44 view, proj;
    GetUiViewMatrix(view);
    GetUiProjMatrix(proj);
    GetQuestInfoCtrl()->Draw(view, proj);
  };
  SetHudScreenHooks(h);
}

// The quest's pause menu runs the setup screen in its reduced mode: set up
// when the stage is reset, loaded with the HUD, opened for the played
// character, animated before its update, and closed at once with the menu.
void FillQuestSetupHooks() {
  HudScreenHooks hooks = GetHudScreenHooks();
  hooks.setupConstruct = [](int) { GetSetupScreen()->Init(true); };
  hooks.setupDestruct = [] { GetSetupScreen()->Release(); };
  hooks.setupLoad = [] { GetSetupScreen()->LoadAssets(); };
  hooks.setupOpen = [](int inQuest, int fromStory, int chara, int allSelectable) {
    GetSetupScreen()->Open(inQuest != 0, fromStory != 0, chara, allSelectable != 0);
  };
  hooks.setupIsClosed = [] { return GetSetupScreen()->IsClosed(); };
  hooks.setupResetWindows = [] { GetSetupScreen()->ResetWindows(); };
  hooks.setupStep = [](float dt) {
    SetupScreen* screen = GetSetupScreen();
    screen->Animate(dt);
    screen->Update();
  };
  hooks.setupDraw = [] { GetSetupScreen()->Draw(); };
  SetHudScreenHooks(hooks);
}

}  // namespace

void RegisterStorymenuModule() {
  SetQuestInfoHooks(&kQuestInfo);
  FillHudQuestInfo();
  FillQuestSetupHooks();
}
