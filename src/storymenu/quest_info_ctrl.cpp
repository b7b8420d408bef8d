/*
 * Caches one quest's data and draws it as texts pinned to named parts of a panel layout. Open and
 * SetQuest both go through ReadQuest, Animate fades the texts, and Draw places them once the panel
 * has settled into its loop motion. Open also unlocks input and Close puts the earlier lock back,
 * so the two belong in pairs.
 */
#include "storymenu/quest_info_ctrl.h"

#include <cstdio>
#include <cstring>

#include "gamedata/quest_tables.h"
#include "gamedata/text_tables.h"
#include "input/input.h"
#include "sound/sound_layer.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"

namespace {

CQuestInfoCtrl g_questInfo;

constexpr float kRendererKeep = -64.0f;

}  // namespace

const char* GetQuestInfoText() {
  const std::uint8_t* data = GetSelectedInfoData();
  if (!data) return nullptr;
  const auto* text = reinterpret_cast<const char*>(data);
  // The search stops at the field's size, so data without a terminator is refused instead of being
  // read past its end. The result points into the record data and is no copy.
  return std::memchr(text, 0, sizeof(QuestRecord::infoData)) ? text : nullptr;
}

void CQuestInfoCtrl::Init() {
  CMenuBaseUi::Init();
  table_[0] = table_[1] = table_[2] = LayoutMotionEntry{};
  for (std::int32_t& p : parts_) p = -1;
  quest_ = 0;
  infoText_ = nullptr;
  alpha_ = 0.0f;
  open_ = false;
  showRemaining_ = false;
  savedLock_ = -1;
}

void CQuestInfoCtrl::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  SetMemRegion(2);
  CMenuBaseUi::Load(cat, name);
  FillStandardMotionTable(table_, cat, name);
  // Part 0 carries the info text, 1 the stage name, 2 the time, and 3 to 7 the reward lines.
  for (int i = 0; i < kTextParts; ++i) {
    char part[16];
    std::snprintf(part, sizeof part, "font_%02d", i);
    parts_[i] = FindPartByName(0, part);
  }
}

const LayoutMotionEntry* CQuestInfoCtrl::GetMotionEntry(int id) const {
  return id >= 0 && id < 3 ? &table_[id] : nullptr;
}

// The record must be selected first, because the getters below read whichever one is selected. The
// selection stays changed afterwards.
void CQuestInfoCtrl::ReadQuest(int quest) {
  quest_ = quest;
  SelectQuestRecord(quest);
  infoText_ = GetQuestInfoText();
  stageNumber_ = GetSelectedPanelValue();
  timeLimit_ = GetSelectedTimeLimit();
}

void CQuestInfoCtrl::Open(int quest, bool showRemaining) {
  open_ = true;
  alpha_ = 0.0f;
  ReadQuest(quest);
  In();
  PlaySystemSe23();
  showRemaining_ = showRemaining;
  // The limit is in minutes and the remainder in seconds: a limit of 20 starts at 1200.
  remainingSeconds_ = timeLimit_ * 60;
  // The panel takes input while it is open, whatever locked it before.
  savedLock_ = IsInputLocked() ? 1 : 0;
  SetInputLock(false);
}

// Swaps the contents without motion, sound or a new fade, so it can be called repeatedly on an
// open panel. The time left goes back to the full limit.
void CQuestInfoCtrl::SetQuest(int quest) {
  ReadQuest(quest);
  remainingSeconds_ = timeLimit_ * 60;
}

void CQuestInfoCtrl::Close() {
  showRemaining_ = false;
  open_ = false;
  Out();
  PlaySystemSe22();
  // -1 means no lock state is held, so closing a panel that was not opened leaves the input lock
  // alone.
  if (savedLock_ != -1) {
    SetInputLock(savedLock_ != 0);
    savedLock_ = -1;
  }
}

void CQuestInfoCtrl::Animate() {
  // Fading in takes about 40 calls, fading out about 10.
  if (open_)
    alpha_ = alpha_ + 0.025f > 1.0f ? 1.0f : alpha_ + 0.025f;
  else
    alpha_ = alpha_ - 0.1f < 0.0f ? 0.0f : alpha_ - 0.1f;
  CMenuBaseUi::Animate();
}

// With a limit of 20 and 754 seconds left this gives "12:34/20:00"; without the remainder it gives
// "20:00".
void CQuestInfoCtrl::FormatTime(char* out, int size) const {
  if (showRemaining_)
    std::snprintf(out, size, "%02d:%02d/%02d:00", remainingSeconds_ / 60, remainingSeconds_ % 60, timeLimit_);
  else
    std::snprintf(out, size, "%02d:00", timeLimit_);
}

// The first line may point into `creditLine`, so that buffer has to live as long as `lines` is
// used. Without credits the rewards start at the first line; with them, four rewards fit.
int CQuestInfoCtrl::RewardLines(const char* lines[kRewardLines], char* creditLine, int creditSize) const {
  int n = 0;
  const int credits = GetQuestRewardCredits(quest_);
  if (credits > 0) {
    const char* unit = SystemTextByKey("RESULT_CRESIT", 0);
    std::snprintf(creditLine, creditSize, "%i%s", credits, unit ? unit : "");
    lines[n++] = creditLine;
  }
  // Five lines hold what fits; further rewards are not shown.
  const int rewards = GetQuestRewardTotal(quest_);
  for (int j = 0; j < rewards && j < kQuestRewardMax && n < kRewardLines; ++j)
    lines[n++] = GetQuestRewardText(j, quest_);
  return n;
}

void CQuestInfoCtrl::Draw(const Mat44& view, const Mat44& proj) {
  CMenuBaseUi::Draw(view, proj);
  // Texts wait for the loop motion; while the panel moves in or out just its layout is drawn.
  if (!IsMotion(kUiMotionLoop)) return;
  // Projects a part's world position to the screen. On false the coordinates are not set and the
  // text is skipped.
  auto anchor = [&](int part, float* x, float* y) {
    Mat44 m;
    GetPartWorldMatrix(m, parts_[part]);
    Vec4 s;
    if (!ProjectToScreen(s, m.r[3], view, proj)) return false;
    *x = s.x;
    *y = s.y;
    return true;
  };
  float x = 0, y = 0;
  if (anchor(0, &x, &y))
    DrawUiText(infoText_, x - 20.0f, y - 6.0f, 1, 1, 1, alpha_, 0.65f, 0.65f, 0, 0.0f, 3.0f, kRendererKeep);
  char stage[64] = {};
  GetStageNameText(stage, stageNumber_);
  const float stageSpacing = stageNumber_ == 0 || stageNumber_ == 3 ? 3.5f : kRendererKeep;
  if (anchor(1, &x, &y)) DrawUiText(stage, x, y, 1, 1, 1, alpha_, 0.71f, 0.71f, 10, 0.0f, stageSpacing, kRendererKeep);
  char time[32];
  FormatTime(time, sizeof time);
  if (anchor(2, &x, &y)) DrawUiText(time, x, y, 1, 1, 1, alpha_, 0.71f, 0.71f, 10, 0.0f, kRendererKeep, kRendererKeep);
  const char* lines[kRewardLines] = {};
  char credits[64];
  const int n = RewardLines(lines, credits, sizeof credits);
  for (int i = 0; i < n; ++i)
    if (anchor(3 + i, &x, &y)) DrawUiText(lines[i], x, y, 1, 1, 1, alpha_, 0.71f, 0.71f, 10, 0.0f, 1.0f, kRendererKeep);
}

CQuestInfoCtrl* GetQuestInfoCtrl() { return &g_questInfo; }
