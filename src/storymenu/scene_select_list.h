#pragma once
// The scrolling list of story scenes the story menu opens from its first bar:
// one row per open scene with the scene's number picture and a NEW mark while
// the scene holds quests not played yet. The quest list of the multiplayer
// room uses the same list for its category tabs.
#include <cstdint>

#include "storymenu/list_rows.h"
#include "ui/cursor_widgets.h"

// The frame of the scene and cut lists: never drawn, its nodes place the rows
// and arrows.
class CQuestMenuBase : public TableWidget<6> {
 public:
  static constexpr int kSceneRows = 7;
  static constexpr int kCutRows = 9;
  // Always the frame layout of the quest-select group, whatever the name.
  void Load(const CatSlot* cat, const char* name) override;
  void Update(float dt) override;
  bool In() override { return StartIn(); }
  bool Out() override { return StartOut(); }
  // Kind 0: scene row i, 1: cut row i; false (and the identity) otherwise.
  bool RowMatrix(Mat44& out, int kind, int i) const;
  bool NodeMatrix(Mat44& out, const char* name) const;

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;

 private:
  std::int32_t sceneRows_[kSceneRows] = {};
  std::int32_t cutRows_[kCutRows] = {};
};

// A row of the list with the scene's number picture (or, in the quest list,
// a category's) and the NEW mark.
class CSceneBar : public CListRow {
 public:
  static constexpr int kModeNodes = 8;
  static constexpr int kModeTitle = 6;

  void Init() override;
  void Release() override;
  void Load(const CatSlot* cat, const char* name) override;
  void Update(float dt) override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;

  void SetNew(bool on) { new_ = on; }
  bool IsNew() const { return new_; }
  void SetMode(int mode) { mode_ = mode; }
  int GetMode() const { return mode_; }
  // The mode's node at scale 1, the others at 0 (modes above 7 change nothing).
  void ApplyMode();
  float NodeScale(int i) const;

 private:
  CNewIconUi newIcon_;
  bool new_ = false;
  std::int32_t mode_ = kModeTitle;
  float nodeScale_[kModeNodes] = {};
};

class SceneSelectList {
 public:
  static constexpr int kRows = CQuestMenuBase::kSceneRows;
  enum Result : int { kNone = -1, kChosen = 0, kCancelled = 1 };

  void Init();
  void Release();
  void LoadAssets();
  void Open(int count);
  void Close();
  void Animate();
  void Update(float dt);
  void Draw(const Mat44& view, const Mat44& proj);

  int GetResult() const { return result_; }
  int GetCursor() const { return cursor_; }
  int GetTop() const { return top_; }
  int GetTotal() const { return total_; }
  int GetVisible() const { return visible_; }
  int GetSettle() const { return settle_; }
  bool IsActive() const { return active_; }
  bool AllFadedOut() const;
  bool AllBarsSteady() const;
  bool AllBarsStopped() const;
  void FlashCursorBar();
  void RefreshNewMarks();
  void SetBarMode(int i, int mode);
  void SetBarNew(bool on, int i);
  void SetArrowsEnabled(bool on) { arrowsEnabled_ = on; }
  CSceneBar& Row(int i) { return rows_[i < 0 || i >= kRows ? 0 : i]; }
  CQuestMenuBase& Frame() { return frame_; }

 private:
  void OpenBars();
  void SetRowPictures();

  CQuestMenuBase frame_;
  CSceneBar rows_[kRows];
  ListArrows arrows_;
  std::int32_t cursor_ = 0;
  std::int32_t top_ = 0;
  std::int32_t settle_ = 0;
  std::int32_t total_ = 1;
  std::int32_t visible_ = 0;
  bool arrowsEnabled_ = true;
  std::int32_t result_ = kNone;
  bool active_ = false;
};

// The open quests of a scene (0-based), at most `max` of them: their count.
int ListOpenQuestsOfScene(int scene, int* list, int max);
// Whether any open quest of the scene has not been played yet.
bool SceneHasNewQuest(int scene);
