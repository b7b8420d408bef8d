#pragma once
// The one quest panel every screen that lets the player look at a quest
// shows: the quest's info text, its stage name, its time limit (or the time
// left against it during a quest), the credits it pays and its rewards. The
// shared widgets run its Init, Load, Update, Animate and Release; the screens
// open, switch, close and draw it.
#include <cstdint>

#include "ui/layout_widget.h"

class CQuestInfoCtrl : public CMenuBaseUi {
 public:
  static constexpr int kTextParts = 8;
  static constexpr int kRewardLines = 5;

  void Init() override;
  void Load(const CatSlot* cat, const char* name) override;
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override { return StartIn(); }
  bool Out() override { return StartOut(); }

  void Open(int quest, bool showRemaining);
  void SetQuest(int quest);
  void Close();
  void SetRemainingSeconds(int seconds) { remainingSeconds_ = seconds; }
  bool IsClosed() const { return !open_; }

  int GetQuest() const { return quest_; }
  float GetAlpha() const { return alpha_; }
  int GetStageNumber() const { return stageNumber_; }
  int GetTimeLimit() const { return timeLimit_; }
  const char* GetInfoText() const { return infoText_; }
  // The time line as drawn: "%02d:00", or with the time left "%02d:%02d/%02d:00".
  void FormatTime(char* out, int size) const;
  // The reward lines "font_03" to "font_07" as drawn: the credits first, then
  // one line per reward entry (null where an entry has no text); the count.
  int RewardLines(const char* lines[kRewardLines], char* creditLine, int creditSize) const;

 private:
  void ReadQuest(int quest);

  LayoutMotionEntry table_[3];
  std::int32_t parts_[kTextParts] = {};
  std::int32_t quest_ = 0;
  const char* infoText_ = nullptr;
  std::int32_t stageNumber_ = 0;
  std::int32_t timeLimit_ = 0;
  bool open_ = false;
  float alpha_ = 0.0f;
  std::int32_t remainingSeconds_ = 0;
  bool showRemaining_ = false;
  std::int32_t savedLock_ = -1;
};

CQuestInfoCtrl* GetQuestInfoCtrl();
// The info text of the selected quest record; null when it is not a
// terminated text within its field.
const char* GetQuestInfoText();
