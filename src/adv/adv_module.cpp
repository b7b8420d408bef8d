#include "adv/adv_module.h"

#include "adv/adv_player.h"
#include "adv/text_lookup.h"
#include "core/config.h"
#include "flow/story_scene.h"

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
