#include "storymenu/storymenu_module.h"

#include "storymenu/quest_info_ctrl.h"
#include "ui/common_ui.h"

namespace {

const QuestInfoHooks kQuestInfo{
    .init = [] { GetQuestInfoCtrl()->Init(); },
    .load = [](const CatSlot* questCat) { GetQuestInfoCtrl()->Load(questCat, "QUEST_MAIN_WIN"); },
    .update = [](float dt) { GetQuestInfoCtrl()->Update(dt); },
    .animate = [] { GetQuestInfoCtrl()->Animate(); },
    .release = [] { GetQuestInfoCtrl()->Release(); },
};

}  // namespace

void RegisterStorymenuModule() { SetQuestInfoHooks(&kQuestInfo); }
