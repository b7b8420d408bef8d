#pragma once
// The treasure screen: the 25 treasures in a list of seven rows, the five
// materials of the one under the cursor, and the claim of a complete treasure
// that pays its rewards once (treasure_rules), with a navigator who talks in
// her balloon while the player browses. One instance serves the story menu and
// one the multiplayer room; they differ in the group their balloon comes from.
#include <cstdint>

#include "core/math.h"
#include "storymenu/story_menu_widgets.h"
#include "ui/cursor_widgets.h"

// Motions by occurrence of each window's layout name.
class CTreasureIF : public TableWidget<3> {
 public:
  bool In() override { return StartIn(); }
  bool Out() override;
  bool open = false;

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;
};

// The row cursor: 0 in, 1 idle, 2 held, 3 hold (then 2), 4 out.
class CTreasureCur : public TableWidget<5> {
 public:
  bool In() override;
  bool Out() override;
  void Hold();
  void Unhold();

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;
};

// The OK button of the reward popup: 0 in, 1 idle, 2 pressed, 3 leave.
class CTreasureOK : public TableWidget<4> {
 public:
  bool In() override { return StartIn(); }

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;
};

// The reward popup of a claimed treasure: 0 in, 1 idle, 2 out.
class CTreasureComp : public TableWidget<3> {
 public:
  void Init() override;
  void Release() override;
  void Load(const CatSlot* cat, const char* name) override;
  void Open(int treasure);
  void Close();
  void Animate() override;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool IsOpen() const { return open_; }
  int Treasure() const { return treasure_; }
  CTreasureOK& OkButton() { return ok_; }

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;

 private:
  bool open_ = false;
  std::int32_t treasure_ = 0;
  CTreasureOK ok_;
};

// The claim flash (played once) and the completion mark (looping).
class CTreasureCompflash : public TableWidget<1> {
 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;
};
class CTreasureCompfont : public TableWidget<1> {
 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;
};

class CTreasureMainWin : public TableWidget<6> {
 public:
  static constexpr int kTreasures = 25;
  static constexpr int kRows = 7;
  static constexpr int kHelpSize = 255;
  enum SubState : int { kBrowsing = 0, kClaiming = 1, kRewardShown = 2 };
  enum Motion : int { kIn = 0, kIdleIncomplete = 1, kIdleComplete = 2, kIdleObtained = 3, kClaim = 4, kOut = 5 };

  void Init() override;
  void Release() override;
  void Load(const CatSlot* cat, const char* name) override;
  // The balloon's layout comes from the story menu's or the room's group.
  void LoadChildren(const CatSlot* own, const CatSlot* talkGroup, const CatSlot* common);
  void Open();
  void Close();
  bool In() override;
  bool Out() override;
  void Animate() override;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;

  bool IsOpen() const { return open_; }
  bool IsSteady() const;
  int SubStateNow() const { return subState_; }
  int Cursor() const { return cursor_; }
  int Top() const { return top_; }
  int IdleFrames() const { return idle_; }
  float Alpha() const { return alpha_; }
  const char* HelpText() const { return help_; }
  CStoryMenuTalkWin& Talk() { return talk_; }
  CTreasureComp& Popup() { return popup_; }

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;

 private:
  void Browse();
  void MoveTo(int cursor);
  void Claim();
  void ShowState(int treasure);
  void BindRows();
  void Say(const char* key, int index, const char* const* voices);
  void DrawTexts(const Mat44& view, const Mat44& proj);

  bool open_ = false;
  std::int32_t subState_ = kBrowsing;
  float alpha_ = 0.0f;
  std::int32_t idle_ = 0;
  std::int32_t cursor_ = 0;
  std::int32_t top_ = 0;
  std::int32_t settle_ = 0;
  char help_[kHelpSize + 1] = {};
  CTreasureCur cur_;
  CCursorUDUi up_, down_;
  CTreasureComp popup_;
  CStoryMenuTalkWin talk_;
  CTreasureCompflash flash_;
  CTreasureCompfont marks_[kRows];
  std::int32_t rowParts_[kRows] = {}, materialParts_[5] = {}, menuParts_[kRows] = {}, compParts_[kRows] = {};
  std::int32_t upPart_ = -1, downPart_ = -1;
  // What the draw shows, taken over by Update: the draw may run while the
  // logic of the next frame moves the cursor.
  struct Shown {
    std::int32_t cursor = 0, top = 0;
    bool rowNamed[kRows] = {}, rowObtained[kRows] = {}, materialFound[5] = {};
  };
  Shown pending_, shown_;
};

class TreasureScreen {
 public:
  void Init();
  void Release();
  // Story menu and room differ only in where the balloon comes from.
  void LoadAssets();
  void LoadAssetsStory();
  void Open();
  void Close();
  void Animate();
  void Update(float dt);
  void Draw(const Mat44& view, const Mat44& proj);
  bool IsClosed() const { return !active_; }
  CTreasureMainWin& Main() { return main_; }

 private:
  void LoadWith(const CatSlot* talkGroup);

  CTreasureIF frame_;
  CTreasureMainWin main_;
  bool active_ = false;
};
