#pragma once
// The character select: a background with the picked characters, a stand
// picture of the character under the cursor and a window of nine tiles in two
// rows (normal forms above, transformed forms below). The story variant picks
// a leader and optionally a partner and writes party slots 0 and 1; the
// multiplayer variant picks the session's character. Two instances share one
// state record, so only one runs at a time.
#include <cstdint>

#include "ui/easy_ui_3d.h"

struct CharaSelectState {
  std::int16_t firstPick = 0;
  bool pickingSecond = false;
  bool allOpen = false;
  std::int16_t secondPick = -1;
  std::int16_t cursorChara = 0;
};
CharaSelectState* GetCharaSelectState();
// Not -1, and every character is open in the multiplayer variant, else its
// "OPEN_CHR_nn" variable.
bool IsCharaSelectable(int chara);

class CChaslUI_BG : public CEasyUIBase3D {};

class CChaslUI_Stand : public CEasyUIBase3D {
 public:
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool Out() override;
  bool Loop() override;
  void LoadMotions(const CatSlot* cat, const char* prefix) override;
  void Reset(int chara);
  void ChangeTo(int chara);
  bool IsChanging() const { return IsPhase(3); }
  int QuadA() const { return quadA_; }
  int QuadB() const { return quadB_; }
  int FrontQuad() const { return front_; }

 private:
  LayoutMotionEntry extra_[6];
  std::int16_t quadA_ = 0;
  std::int16_t quadB_ = 0;
  std::uint8_t front_ = 0;
};

class CChaslUI_Cur : public CEasyUIBase3D {
 public:
  bool Loop() override;
  void LoadMotions(const CatSlot* cat, const char* prefix) override;
  // Row-relative motions: 0 loop, 1 left, 2 right, 3 row change, 4 select.
  void PlayRowMotion(int which);
  int LastDirection() const { return direction_; }

 private:
  LayoutMotionEntry extra_[10];
  std::uint8_t direction_ = 0;
};

class CChaslUI_Win : public CEasyUIBase3D {
 public:
  enum State : int { kClosed = -1, kInput = 0, kMoving = 1, kConfirmed = 2, kConfirmedStart = 3 };
  // What a step reports: 1 a move started, 2 or 3 a confirm has settled, 4 back.
  enum StepResult : int { kNothing = 0, kMoved = 1, kChosen = 2, kChosenStart = 3, kBack = 4 };

  void Init() override;
  void Release() override;
  void Update(float dt) override;
  void Load(const CatSlot* cat, const char* name) override;
  void Animate() override;
  void LoadMotions(const CatSlot* cat, const char* prefix) override;

  int Step();
  // A move whose motion has ended (or that no longer plays) refreshes the
  // tiles and the background and takes input again.
  bool FinishMove();
  void Restart();
  void Close();
  void RefreshTiles();
  int GetState() const { return state_; }
  int GetColumn() const { return column_; }
  // The character tile i (0-8) shows, -1 for none.
  int TileChara(int i) const { return i >= 0 && i < 9 ? tiles_[i] : -1; }
  CChaslUI_Cur& Cursor() { return cursor_; }

 private:
  LayoutMotionEntry extra_[2];
  CChaslUI_Cur cursor_;
  std::int16_t state_ = kClosed;
  std::int16_t column_ = 0;
  std::int16_t tiles_[9] = {};
};

class CharaSelectScreen {
 public:
  void Init();
  void Release();
  void LoadAssets();
  void OpenStory() { Open(false); }
  void Open(bool allOpen);
  // Story: 3 in the frame it ends with a choice, 2 when cancelled, 1 while not
  // running or done, else 0.
  int Step();
  // Multiplayer: the same loop without the partner and the question.
  int Logic();
  void Animate();
  void Draw(const Mat44& view, const Mat44& proj);
  bool IsDone() const { return state_ == 11; }
  int GetChosenCount() const { return chosen_; }
  int GetState() const { return state_; }
  CChaslUI_BG& Background() { return bg_; }
  CChaslUI_Stand& Stand() { return stand_; }
  CChaslUI_Win& Window() { return win_; }

 private:
  void RefreshBackground();
  void ResetToLeaderPick();
  void RestartPartner();
  void CloseWindows();
  bool WindowsDone() const;
  void Ask(const char* key);

  std::int16_t state_ = -1;
  CChaslUI_BG bg_;
  CChaslUI_Stand stand_;
  CChaslUI_Win win_;
  std::int32_t chosen_ = 0;
};

CharaSelectScreen* GetStoryCharaSelect();
CharaSelectScreen* GetRoomCharaSelect();
