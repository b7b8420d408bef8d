/*
 * Turns the party's member records into gauge rows and draws them stacked upwards. Update
 * refreshes each slot's row from its record; Draw packs the shown slots into the three positions
 * from the bottom and draws the names in a second pass. The down count-down is kept per slot but
 * advances while drawing, so Draw has to run once a frame for it to keep time. The drawn_ entries
 * record what the latest Draw put on screen.
 */
#include "hud/member_gauges.h"

#include "core/timer.h"
#include "graphics/cwindowsfont.h"
#include "hud/hud_glue.h"
#include "hud/hud_neighbours.h"
#include "hud/quest_counters.h"

namespace {

MemberGauges g_members;

constexpr float kW = 960.0f, kH = 544.0f;
constexpr float kRowStep = 52.0f;

// Colours at a bar's left end and at the right end of a full bar.
const float kHpLeft[4] = {1, 0.51f, 0, 1}, kHpRight1[4] = {1, 0.76f, 0.21f, 1};
const float kSpLeft[4] = {0, 0.3f, 1, 1}, kSpRight1[4] = {0.22f, 0.8f, 1, 1};

// Rows are 52 units apart; position 0 is the lowest. Its rectangles and the
// name's y, raised by the step for each position above.
constexpr HudRect kFrame{0, 383, 190, 426}, kPlate{0, 378, 78, 397}, kMark{139, 377, 160, 394},
    kCountOnes{149, 379, 163, 395}, kCountTens{138, 379, 152, 395};
constexpr float kNameY = 411.0f;
// The bars' top rows do not keep the step (the middle row's sit a unit
// lower); each bottom row lies 2 units below its top row.
constexpr float kHpTop[kMemberRowPositions] = {389, 338, 286};
constexpr float kSpTop[kMemberRowPositions] = {384, 333, 281};

HudRect Raised(const HudRect& r, int position) {
  // Position 2 lifts a rectangle by 104 units, so the frame's top goes from 383 to 279.
  const float up = kRowStep * static_cast<float>(position);
  return {r.x0, r.y0 - up, r.x1, r.y1 - up};
}

float Clamp01(float r) { return r < 0.0f ? 0.0f : r > 1.0f ? 1.0f : r; }

// A two-row strip: the top row from x 71 to its right end, the bottom row
// two units lower to its own.
void DrawBar(float topY, float topLength, float bottomLength, float ratio, const float left[4], const float right1[4]) {
  const float r = Clamp01(ratio);
  float right[4];
  // The right-hand colour is taken at the point the bar reaches, so a short bar shows the start of
  // the gradient, not all of it squeezed together. At half hit points the second component ends at
  // 0.51 + 0.25 * 0.5 = 0.635.
  for (int k = 0; k < 4; ++k) right[k] = left[k] + (right1[k] - left[k]) * r;
  const Vertex28 v[4] = {
      {71.0f / kW, topY / kH, 0, left[0], left[1], left[2], 1},
      {(71.0f + topLength * r) / kW, topY / kH, 0, right[0], right[1], right[2], 1},
      {71.0f / kW, (topY + 2.0f) / kH, 0, left[0], left[1], left[2], 1},
      {(71.0f + bottomLength * r) / kW, (topY + 2.0f) / kH, 0, right[0], right[1], right[2], 1},
  };
  DrawVertices28(v, 4, false);
}

void DrawSprite(const HudRect& r, const HudSprite& s) { DrawHudRect(r, s.texture, s.u0, s.v0, s.u1, s.v1); }

}  // namespace

MemberGauges& GetMemberGauges() { return g_members; }

void MemberGauges::Reset() {
  for (int i = 0; i < kMemberRows; ++i) {
    rows_[i].shown = false;
    downCounting_[i] = false;
    countdown_[i] = 0.0f;
  }
  drawnCount_ = 0;
}

void MemberGauges::Update() {
  const auto nameOf = GetHudScreenHooks().memberName;
  for (int i = 0; i < kMemberRows; ++i) {
    MemberGaugeRow& row = rows_[i];
    const HudGaugeRecord& r = GetMemberGaugeRecord(i);
    // Skipping records without maximum hit points also keeps the division below from dividing by
    // zero. A hidden row's count-down is left as it was, since only DrawRow moves it.
    if (r.maxHp <= 0 || r.isLocal) {
      row.shown = false;
      continue;
    }
    row.shown = true;
    row.hpRatio = static_cast<float>(r.hp) / static_cast<float>(r.maxHp);
    // A member without a special gauge shows an empty bar.
    row.specialRatio = r.specialMax > 0 ? static_cast<float>(r.special) / static_cast<float>(r.specialMax) : 0.0f;
    row.slot = static_cast<std::int16_t>(i);
    row.targeted = r.targeted;
    row.downWait = static_cast<std::int16_t>(r.downWait & 0xFFFF);
    const char16_t* name = nameOf ? nameOf(i) : nullptr;
    int n = 0;
    // Copies at most 80 characters, which leaves the array's 81st place for the terminator. A
    // missing hook or a null name gives an empty string.
    for (; name && n < kMemberNameChars && name[n] != u'\0'; ++n) row.name[n] = name[n];
    row.name[n] = u'\0';
  }
}

// The slot picks the record, pictures and count-down; the position decides only the height. Draw
// stops at three rows, which keeps drawnCount_ inside drawn_.
void MemberGauges::DrawRow(int slot, int position) {
  const MemberGaugeRow& row = rows_[slot];
  MemberRowDrawn& d = drawn_[drawnCount_++];
  d = MemberRowDrawn{};
  d.slot = slot;
  d.position = position;
  d.hpRight = 71.0f + 63.0f * Clamp01(row.hpRatio);
  d.specialRight = 71.0f + 60.0f * Clamp01(row.specialRatio);
  DrawSprite(Raised(kFrame, position), GetMemberFrameSprite(slot));
  // The bars are plain coloured vertices, so the blend type changes for them and goes back before
  // the textured plate.
  Set2DBlendType(kBlend2DColor);
  DrawBar(kHpTop[position], 63.0f, 65.0f, row.hpRatio, kHpLeft, kHpRight1);
  DrawBar(kSpTop[position], 60.0f, 62.0f, row.specialRatio, kSpLeft, kSpRight1);
  Set2DBlendType(kBlend2DTextured);
  DrawSprite(Raised(kPlate, position), GetPlayerPlateSprite(slot));
  // Any hit points end the count, so a member who goes down again starts from the full time.
  if (row.hpRatio > 0.0f) {
    downCounting_[slot] = false;
    countdown_[slot] = 0.0f;
    if (row.targeted) {
      DrawSprite(Raised(kMark, position), GetMarkSprite());
      d.targetedMark = true;
    }
  } else if (!downCounting_[slot]) {
    // The count starts in the frame after the member went down.
    if (row.downWait != 0) {
      countdown_[slot] = kMemberDownFrames;
      downCounting_[slot] = true;
    }
  } else {
    // While this is false the count stands still, but its number is still drawn.
    if (IsViewHelpHidden()) {
      countdown_[slot] -= GetFrameStep();
      if (countdown_[slot] < 0.0f) countdown_[slot] = 0.0f;
    }
    // Whole seconds, rounded down: at 60 frames a second, 1799 frames left show 29.
    d.countdown = static_cast<int>(countdown_[slot] / GetTargetFpsF());
    DrawTwoDigits(Raised(kCountOnes, position), Raised(kCountTens, position), d.countdown);
  }
}

void MemberGauges::Draw() {
  Set2DDrawState(kBlend2DTextured);
  drawnCount_ = 0;
  int k = 0;
  // Positions go to shown slots only: with slot 1 hidden, slots 0, 2 and 3 take positions 0, 1 and
  // 2.
  for (int i = 0; i < kMemberRows && k < kMemberRowPositions; ++i)
    if (rows_[i].shown) DrawRow(i, k++);
  SelectWindowsFont(0);
  // The names repeat the same walk over the slots, so its conditions must match the first loop or
  // names would land on the wrong rows.
  k = 0;
  for (int i = 0; i < kMemberRows && k < kMemberRowPositions; ++i) {
    if (!rows_[i].shown) continue;
    DrawWindowsFontTextWide(rows_[i].name, 1u | 4u, 87.0f, kNameY - kRowStep * static_cast<float>(k), 1, 1, 1, 1);
    ++k;
  }
}

void ResetMemberGauges() { g_members.Reset(); }
void UpdateMemberGauges() { g_members.Update(); }
void DrawMemberGauges() { g_members.Draw(); }
