#pragma once
// What the HUD controller calls beyond its own modules.
//
// The combat HUD's entry points (member gauges, hit counter and combo
// damage, lock-on marker, damage numbers, field map, support-call gauges),
// each defined by its module's file.
//
// The screens of the layers above the HUD that a quest borrows (the setup
// screen and quest information panel of the story menu, the options screen,
// tutorial viewer and tutorial pop-up of the system menus, the in-quest chat
// of the online layer) are reached through HudScreenHooks, whose entries
// each of those modules fills at its registration. An unfilled entry does
// the least: a sub-screen reports itself closed at once, nothing is drawn.
// The game-end question is the engine's own and is called directly.
#include <cstdint>

#include "core/math.h"

// ---- combat HUD ----
void ClearHudMarkers();
void ResetLockOnMarker();
void UpdateAndDrawLockOnMarker();
void ResetDamageNumbers();
void BindDamageNumbers();
void UpdateDamageNumbers();
void DrawDamageNumbers();
std::int32_t RequestDamageNumber(const Vec4& position, std::int32_t amount, std::uint8_t style, const void* owner);
void ResetComboDisplay();
void BindComboDisplay();
void UpdateComboDisplay();
void DrawHitCounter();
void DrawComboDamage();
void ResetFieldMap();
void ReleaseFieldMap();
void LoadFieldMapPictures();
void LoadFieldMap();
void SetFieldMapRemain(bool shown, std::int32_t count);
void UpdateFieldMap();
void DrawFieldMap();
void ResetMemberGauges();
void UpdateMemberGauges();
void DrawMemberGauges();
void ResetSupportCallGauges();
void ReleaseSupportCallGauges();
void BindSupportCallPictures();
void UpdateSupportCallGauges();
void DrawSupportCallGauges();

// ---- screens of the layers above ----
struct HudScreenHooks {
  // The equipment setup screen in its reduced in-quest mode.
  void (*setupConstruct)(int mode) = nullptr;
  void (*setupDestruct)() = nullptr;
  void (*setupLoad)() = nullptr;
  void (*setupOpen)(int inQuest, int fromStory, int chara, int extra) = nullptr;
  bool (*setupIsClosed)() = nullptr;
  void (*setupResetWindows)() = nullptr;
  void (*setupStep)(float dt) = nullptr;
  void (*setupDraw)() = nullptr;
  // The quest information panel.
  void (*questInfoOpen)(int questId, int mode) = nullptr;
  void (*questInfoClose)() = nullptr;
  bool (*questInfoIsClosed)() = nullptr;
  // The quest's time left in seconds, every frame the panel is open.
  void (*questInfoSetTimeLeft)(std::int32_t seconds) = nullptr;
  void (*questInfoDraw)() = nullptr;
  // The options screen (offline quests only).
  void (*configInit)() = nullptr;
  void (*configLoad)() = nullptr;
  void (*configRelease)() = nullptr;
  void (*configOpenFromPause)(bool online) = nullptr;
  bool (*configIsClosed)() = nullptr;
  void (*configReset)() = nullptr;
  void (*configStep)(float dt) = nullptr;
  void (*configDraw)() = nullptr;
  // The tutorial viewer (list 0) and the first-time tutorial pop-up.
  bool (*tutorialViewerOpen)(int list) = nullptr;
  void (*tutorialViewerUpdate)() = nullptr;
  bool (*tutorialViewerIsClosed)() = nullptr;
  void (*tutorialViewerDraw)() = nullptr;
  void (*tutorialPopupStart)(int kind) = nullptr;
  void (*tutorialPopupUpdate)() = nullptr;
  bool (*tutorialPopupIsIdle)() = nullptr;
  void (*tutorialPopupDraw)() = nullptr;
  // The in-quest chat window and its input.
  void (*chatReset)() = nullptr;
  void (*chatExit)() = nullptr;
  void (*chatBind)(bool online) = nullptr;
  void (*chatOpen)(bool direct) = nullptr;
  bool (*chatIsClosed)() = nullptr;
  void (*chatClose)() = nullptr;
  void (*chatClearFlags)() = nullptr;
  // A party member's name (UTF-16) by member slot 0-3; null for none.
  const char16_t* (*memberName)(int slot) = nullptr;
  // The online quest result into the game data (clear counts, best rank,
  // multiplayer clears and points), at the end of the experience page.
  void (*recordOnlineQuestResult)() = nullptr;
};
void SetHudScreenHooks(const HudScreenHooks& hooks);
const HudScreenHooks& GetHudScreenHooks();
