#pragma once
// The quest list in which the host of a multiplayer room picks the room's
// quest: first a category from a column of at most six tabs (the scene list's
// rows in their category modes), then a quest from nine rows at a time with
// the quest panel beside them. The chosen quest becomes the game data's quest
// id. The room reaches it through the hook its shell fills.
#include <cstdint>

#include "storymenu/cut_menu.h"
#include "storymenu/scene_select_list.h"

class CQuestBar : public TableWidget<7> {
 public:
  void Init() override;
  void Release() override;
  void Load(const CatSlot* cat, const char* name) override;
  void Update(float dt) override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;
  void Confirmed() { PlayMotion(0, 4, 1.0f, -1); }

  void SetSelected(bool on) { selected_ = on; }
  bool IsSelected() const { return selected_; }
  bool IsSteady() const { return IsMotion(2) || IsMotion(3); }
  void SetRank(int rank) { rank_ = rank; }
  int GetRank() const { return rank_; }
  void SetTitle(const char* title) { title_ = title; }
  const char* GetTitle() const { return title_; }
  float GetAlpha() const { return alpha_; }
  CQuestRank& Emblem() { return rankUi_; }

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;

 private:
  CQuestRank rankUi_;
  bool selected_ = false;
  float slide_ = 0.0f;
  float alpha_ = 0.0f;
  std::int32_t rank_ = -1;
  const char* title_ = nullptr;
};

class QuestBarList {
 public:
  static constexpr int kRows = CQuestMenuBase::kCutRows;
  enum Result : int { kNone = -1, kConfirmed = 0, kBack = 1, kMoved = 2 };

  void Init();
  void Release();
  void LoadAssets();
  void SetUp(int count);
  void Out();
  void Step();
  void Update(float dt);
  void Draw(const Mat44& view, const Mat44& proj);
  bool AllSteady() const;
  bool AllStopped() const;

  CQuestBar& Row(int i) { return rows_[i < 0 || i >= kRows ? 0 : i]; }
  int GetCursor() const { return cursor_; }
  int GetTop() const { return top_; }
  int GetVisible() const { return visible_; }
  int GetResult() const { return result_; }
  int GetSettle() const { return settle_; }
  bool ArrowsEnabled() const { return arrowsEnabled_; }
  void SetArrowsEnabled(bool on) { arrowsEnabled_ = on; }
  void ResetCursor() {
    cursor_ = 0;
    top_ = 0;
  }

 private:
  CQuestMenuBase frame_;
  CQuestBar rows_[kRows];
  ListArrows arrows_;
  std::int32_t cursor_ = 0;
  std::int32_t settle_ = 0;
  std::int32_t count_ = 1;
  std::int32_t visible_ = 0;
  std::int32_t top_ = 0;
  bool arrowsEnabled_ = true;
  std::int32_t result_ = kNone;
};

struct QuestCategorySlot {
  bool present = false;
  std::int32_t category = 0;
  bool isNew = false;
};

class QuestListScreen {
 public:
  static constexpr int kCategories = 6;
  static constexpr int kQuestMax = 64;

  void Init();
  void Release();
  void LoadAssets();
  void Open();
  void Animate();
  void Logic();
  void Draw(const Mat44& view, const Mat44& proj);
  bool IsClosed() const { return closed_; }

  int GetPhase() const { return phase_; }
  int GetCategory() const { return category_; }
  int GetQuestCount() const { return questCount_; }
  int GetSelectedIndex() const { return selected_; }
  int GetChosenQuest() const { return chosen_; }
  int GetPresentCount() const { return presentCount_; }
  const QuestCategorySlot& Slot(int i) const { return slots_[i < 0 || i >= kCategories ? 0 : i]; }
  SceneSelectList& Tabs() { return tabs_; }
  QuestBarList& Rows() { return rows_; }

 private:
  void FillRows(int category);
  void SetRowTitles();
  void SetRowRanks();
  void CloseScreen();

  SceneSelectList tabs_;
  QuestBarList rows_;
  bool open_ = false;
  std::int32_t chosen_ = 0;
  std::int32_t category_ = 0;
  std::int32_t phase_ = 0;
  std::int32_t questCount_ = 0;
  std::int32_t selected_ = 0;
  std::int32_t quests_[kQuestMax] = {};
  bool closed_ = true;
  std::int32_t presentCount_ = 0;
  QuestCategorySlot slots_[kCategories];
};

QuestListScreen* GetQuestListScreen();
// The multiplayer quests of category c (0-5) that are open, in table order, at
// most `max`: their count.
int ListQuestsOfCategory(int category, int* list, int max);
