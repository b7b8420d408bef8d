#pragma once
// The pause menu of a quest: a column of picture entries at the right edge.
// An entry either hands a request straight back to the stage (view camera,
// retire) or opens a sub-screen over the paused quest and returns to the list
// when it closes. Opened directly on the chat, the command list or the quest
// information by a shortcut, closing that sub-screen ends the menu at once.
#include <cstdint>

#include "ui/easy_ui_3d.h"

enum ActMenuState : std::int32_t {
  kActMenuIdle = -1,
  kActMenuOpening = 0,
  kActMenuList = 1,
  kActMenuChosen = 2,
  kActMenuChat = 3,
  kActMenuSetup = 4,
  kActMenuCommandList = 5,
  kActMenuQuestInfo = 6,
  kActMenuOptions = 7,
  kActMenuGameEnd = 8,
  kActMenuClosing = 9,
  kActMenuDone = 10,
};

enum ActMenuEntry : std::int8_t {
  kActEntryViewCamera = 0,
  kActEntryChat = 1,
  kActEntrySetup = 2,
  kActEntryCommandList = 3,
  kActEntryQuestInfo = 4,
  kActEntryOptions = 5,
  kActEntryRetire = 6,
  kActEntryGameEnd = 7,
};

class ActMenu {
 public:
  static constexpr int kEntries = 8;
  void Load();
  void Release();
  void Open();
  void OpenDirect(std::int32_t state);
  std::int32_t Logic();
  void Update();
  void Draw();
  bool IsActive() const { return state_ >= 0 && state_ <= 9; }
  void ClearResult() {
    chosen_ = 0;
    result_ = 0;
  }
  void Close();
  void Reset();
  void ForceClose();
  std::int32_t GetResult() const { return result_; }
  std::int32_t GetState() const { return state_; }
  std::int32_t GetCursor() const { return cursor_; }
  std::int32_t GetCount() const { return count_; }
  std::int32_t GetEntryId(int k) const { return k >= 0 && k < kEntries ? ids_[k] : -1; }
  const CEasyUIBase3D& Widget(int k) const { return entries_[k]; }

 private:
  void HandleInput();
  void StepState();
  void SubScreenStep();
  void ForEachListed(void (*f)(CEasyUIBase3D&));
  bool ListedDone(int phase) const;
  void HideHelpBar();
  void CloseSubScreens();

  CEasyUIBase3D entries_[kEntries];
  std::int32_t state_ = kActMenuIdle;
  std::int32_t result_ = 0;
  std::int32_t cursor_ = 0;
  std::int32_t count_ = 0;
  std::int32_t chosen_ = 0;
  std::int8_t ids_[kEntries] = {};
  bool direct_ = false;
  // Set when a sub-screen gave the list back this frame: the press that
  // closed the sub-screen does not also reach the list.
  bool backToList_ = false;
  std::int32_t savedLock_ = -1;
};
ActMenu& GetActMenu();
