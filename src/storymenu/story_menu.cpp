#include "storymenu/story_menu.h"

void NavigatorTalk::Init() {
  requestKind = -1;
  ResetSoundHandle(&voice);
}

void StoryMenu::Reset() {
  state = 0;
  advRequest = 0;
  talk.Init();
}

void StoryMenu::PresetJump(int resultCode, int scene) {
  presetResult = resultCode;
  presetScene = scene;
}

StoryMenu* GetStoryMenu() {
  static StoryMenu menu;
  return &menu;
}
