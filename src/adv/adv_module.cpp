/*
 * Hands the story flow a static table of functions that request and start adventure scenes, along
 * with the lookup by key for close texts.
 */
#include "adv/adv_module.h"

#include "adv/adv_player.h"
#include "core/config.h"
#include "flow/story_scene.h"
#include "ui/ui_text_utils.h"

namespace {
const StoryAdventureHooks kStoryAdventure{
    .requestEventByName = RequestAdvEventByName,
    .requestEventOfKind = [](int kind) { return RequestAdvFromEvent(SelectEventByTrigger(kind)); },
    .startAdvTask = StartAdvTask,
};
}  // namespace

void RegisterAdvModule() {
  SetCloseTextLookup(TextByKey);
  SetStoryAdventureHooks(&kStoryAdventure);
}
