#pragma once
// The story menu as the story scene drives it, before the story menu itself
// exists: nothing is loaded or drawn, and the menu's state and adventure
// request words and its navigator talk's two members are plain fields that
// the later menu sets (the tests set them meanwhile).
#include <cstdint>

#include "sound/sound_layer.h"

// The navigator's voice lines. The busy tests read only its two members.
class NavigatorTalk {
 public:
  void Init();
  // A line has been requested and the talk has not started it yet.
  bool HasPendingRequest() const { return requestKind != -1; }
  // The voice line started last still sounds (asked of the sound engine anew).
  bool IsVoicePlaying() const { return !IsSoundHandleFinished(&voice); }

  std::int32_t requestKind = -1;  // -1 none, else the line's kind 0-10
  SoundHandle voice{-1, -1, 0};
};

enum StoryMenuState : int {
  kStoryMenuStateTalk = 3,
  kStoryMenuStateBackToTitle = 6,
  kStoryMenuStateLeaving = 7,
  kStoryMenuStateQuestChosen = 11,
  kStoryMenuStateSetup = 13,
  kStoryMenuStateOptions = 16,
  kStoryMenuStateTutorials = 19,
};

class StoryMenu {
 public:
  void Reset();
  void Release() {}
  void LoadAssets() {}
  void RequestTalk() {}
  void BuildTalk() {}
  void StateMachine() {}
  void Logic() {}
  void Update(float) {}
  void Animate() {}
  void Draw() {}
  void Resume() {}
  void PlayBgm() {}
  // The page the menu opens on after a cleared quest.
  void PresetJump(int resultCode, int scene);
  // The navigator still talks: a line pending or sounding.
  bool IsNavigatorBusy() const { return talk.HasPendingRequest() || talk.IsVoicePlaying(); }

  std::int32_t state = 0;
  std::int32_t advRequest = 0;  // 0 none, 1 a scene from the menu
  std::int32_t presetResult = 0;
  std::int32_t presetScene = 0;
  NavigatorTalk talk;
};

StoryMenu* GetStoryMenu();
