#pragma once
// Online, a small gauge row for every other member of the party above the
// local player's panel: frame, hit-point and special bars, player plate,
// name, the targeted mark and, while the member is down, a 30-second
// count-down. The rows come from the member records the party reports.
#include <cstdint>

#include "graphics/draw2d.h"
#include "hud/hud_gauges.h"

inline constexpr int kMemberRows = 4;
inline constexpr int kMemberRowPositions = 3;
inline constexpr int kMemberNameChars = 80;
inline constexpr float kMemberDownFrames = 1800.0f;

struct MemberGaugeRow {
  char16_t name[kMemberNameChars + 1] = {};
  float hpRatio = 0.0f;
  float specialRatio = 0.0f;
  std::int16_t slot = 0;
  std::int16_t downWait = 0;
  bool shown = false;
  bool targeted = false;
};

// One drawn row (tests): its member slot, its display position and whether
// the count-down was drawn with which number.
struct MemberRowDrawn {
  int slot = 0;
  int position = 0;
  int countdown = -1;  // -1 not drawn
  bool targetedMark = false;
  float hpRight = 0.0f;       // right end of the hit-point bar's top row
  float specialRight = 0.0f;  // of the special bar's top row
};

class MemberGauges {
 public:
  void Reset();
  void Update();
  void Draw();

  const MemberGaugeRow& Row(int slot) const { return rows_[slot]; }
  bool DownCounting(int slot) const { return downCounting_[slot]; }
  float Countdown(int slot) const { return countdown_[slot]; }
  int DrawnCount() const { return drawnCount_; }
  const MemberRowDrawn& Drawn(int i) const { return drawn_[i]; }

 private:
  void DrawRow(int slot, int position);

  MemberGaugeRow rows_[kMemberRows];
  bool downCounting_[kMemberRows] = {};
  float countdown_[kMemberRows] = {};
  MemberRowDrawn drawn_[kMemberRowPositions];
  int drawnCount_ = 0;
};
MemberGauges& GetMemberGauges();
