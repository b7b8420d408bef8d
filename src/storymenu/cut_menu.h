#pragma once
// The quests (cuts) of the chosen scene, one row each with its cut number and
// best rank, and behind both lists the scene-select background with the map
// that marks the scene's place and writes its name.
#include <cstdint>

#include "storymenu/scene_select_list.h"

// The best-rank emblem: one looping motion per rank (6 plays motion 0).
class CQuestRank : public TableWidget<6> {
 public:
  void Update(float dt) override;
  bool In() override { return true; }
  bool Out() override { return IsPlaying(); }
  // Ranks 1-6 play their motion; anything else plays nothing.
  void ShowRank(int rank);

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;
};

// A cut row with its best-rank emblem.
class CCutBar : public CListRow {
 public:
  void Init() override;
  void Release() override;
  void Load(const CatSlot* cat, const char* name) override;
  void Update(float dt) override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;

  void SetRank(int rank) { rank_ = rank; }
  int GetRank() const { return rank_; }
  // The emblem is drawn for ranks 1-6 only: a row whose quest was never
  // cleared shows none, whatever an earlier quest on it showed.
  bool ShowsEmblem() const { return rank_ >= 1 && rank_ <= 6; }
  CQuestRank& Emblem() { return rankUi_; }

 private:
  CQuestRank rankUi_;
  std::int32_t rank_ = -1;
};

class CutMenu {
 public:
  static constexpr int kRows = CQuestMenuBase::kCutRows;
  static constexpr int kQuestMax = 64;

  void Init();
  void Release();
  void LoadAssets();
  void Open(int scene);
  void Close();
  void CloseBars();
  void Animate();
  void Update(float dt);
  void Draw(const Mat44& view, const Mat44& proj);

  int SelectedQuest();
  int GetCursor() const { return cursor_; }
  int GetVisibleCount() const { return visible_; }
  int GetTotal() const { return total_; }
  int GetScene() const { return scene_; }
  int GetSettle() const { return settle_; }
  bool AllBarsSteady() const;
  bool AllFadedOut() const;
  void FlashCursorBar();
  CCutBar& Row(int i) { return rows_[i < 0 || i >= kRows ? 0 : i]; }

 private:
  CQuestMenuBase frame_;
  CCutBar rows_[kRows];
  std::int32_t cursor_ = 0;
  std::int32_t settle_ = 0;
  std::int32_t total_ = 1;
  std::int32_t visible_ = 0;
  std::int32_t scene_ = -1;
  std::int32_t selectedQuest_ = 0;
  std::int32_t quests_[kQuestMax] = {};
};

// The map's cursor: the mark of the scene's place and the place's name.
class CSceneSelMapCur : public TableWidget<1> {
 public:
  static constexpr int kPlaces = 5;
  void Init() override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  void Show();
  void Hide() { shown_ = false; }
  void SetScene(int scene) { scene_ = scene; }
  bool IsShown() const { return shown_; }
  float GetAlpha() const { return alpha_; }
  const char* PlaceName(int i) const { return i >= 0 && i < kPlaces ? places_[i] : ""; }

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;

 private:
  bool shown_ = false;
  float alpha_ = 0.0f;
  std::int32_t scene_ = 0;
  char places_[kPlaces][64] = {};
};

class CSceneSelMap : public TableWidget<3> {
 public:
  static constexpr int kPoints = 4;
  void Init() override;
  void Release() override;
  void Load(const CatSlot* cat, const char* name) override;
  void Update(float dt) override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;
  void SetScene(int scene);
  int GetScene() const { return scene_; }
  CSceneSelMapCur& Cursor() { return cursor_; }

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;

 private:
  CSceneSelMapCur cursor_;
  std::int32_t points_[kPoints] = {-1, -1, -1, -1};
  std::int32_t scene_ = 0;
};

class CSceneSelectBG : public TableWidget<3> {
 public:
  void Init() override;
  void Release() override;
  void Load(const CatSlot* cat, const char* name) override;
  void Update(float dt) override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override { return StartIn(); }
  bool Out() override { return StartOut(); }
  void Open();
  void OpenMap();
  void MapOut() { map_.Out(); }
  // The picture and the map follow the scene under the scene-list cursor.
  void FollowScene(int scene);
  bool IsVisible() const { return visible_; }
  bool IsMapShown() const { return mapShown_; }
  int GetScene() const { return scene_; }
  CSceneSelMap& Map() { return map_; }

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;

 private:
  bool visible_ = false;
  CSceneSelMap map_;
  bool mapShown_ = false;
  std::int32_t scene_ = 0;
};

// Per scene 0-11: its background picture, map point and place name.
int SceneBackgroundPicture(int scene);
int SceneMapPoint(int scene);
int ScenePlaceName(int scene);
