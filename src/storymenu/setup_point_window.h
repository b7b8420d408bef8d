#pragma once
// The ability-point window of the setup screen ("SETUP_AB_MAIN_WIN" of the
// setup-parts group): four stat bars of cells (HP, POW and DEF of 20 cells,
// TEC of 10), the character's unspent points and the cost of the pending
// steps; and its row cursor ("SETUP_AB_CUR"). A cell is drawn as a screen
// quad with the window's own cell pictures: distributed or pending.
#include <cstdint>

#include "storymenu/setup_widgets.h"

struct CatSlot;

class CHuriwakeWin : public SetupWidget {
 public:
  enum State : int { kIn = 1, kShown = 2, kLoopStarted = 3, kOut = 5, kHidden = 6 };
  static constexpr int kCells = 70;
  // First cell of each bar and its length.
  static constexpr int kRowFirst[4] = {0, 20, 40, 60};
  static constexpr int kRowCells[4] = {20, 20, 20, 10};
  // Frames a motion waits at its end before the next state.
  static constexpr int kSettleFrames = 3;
  // Cell pictures of the window's texture set.
  static constexpr int kDistributedPicture = 15;
  static constexpr int kPendingPicture = 16;

  struct Cell {
    Vec4 position;
    Vec4 offset;
    float left = 0, top = 0, right = 0, bottom = 0;  // rectangle before the move
  };

  void Init() override;
  void Load(const CatSlot* cat, const char* name) override;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;
  void PlayLoop();
  void PlaySelect(int row);
  Vec4 RowAnchor(int row) const;
  Vec4 ArrowAnchor(int side) const { return JointPos(side == 0 ? "j_cur_l" : "j_cur_r"); }
  void SetNamePicture(int n);
  void SetCellStates(const std::int32_t states[kCells]);
  void SetNeedPoints(int n) { needPoints_ = n; }
  void SetOwnedPoints(int n) { ownedPoints_ = n; }

  int GetState() const { return state_; }
  bool IsShown() const { return loaded_ && state_ != kHidden; }
  bool IsLoaded() const { return loaded_; }
  int GetNeedPoints() const { return needPoints_; }
  int GetOwnedPoints() const { return ownedPoints_; }
  int GetCellState(int i) const { return i >= 0 && i < kCells ? cellStates_[i] : 0; }
  const Cell& GetCell(int i) const { return cells_[i < 0 || i >= kCells ? 0 : i]; }
  // The cell's rectangle on the virtual screen: moved by its position and offset.
  void CellRect(int i, float out[4]) const;

 private:
  // Counts the frames after the current motion's end; true once they are over.
  bool Settled();

  std::int32_t state_ = kHidden;
  std::int32_t ownedPoints_ = 0;
  std::int32_t needPoints_ = 0;
  Cell cells_[kCells];
  std::int32_t cellStates_[kCells] = {};
  bool loaded_ = false;
  std::int32_t frameCount_ = 0;
};

class CHuriwakeCursor : public SetupWidget {
 public:
  enum State : int { kIn = 1, kLoopDone = 2, kLoop = 3, kOut = 5, kHidden = 6 };
  void Init() override;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;
  void PlayLoop();
  int GetState() const { return state_; }

 private:
  std::int32_t state_ = kHidden;
};
