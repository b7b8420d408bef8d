/*
 * Runs the quest rows of one scene and the background and map behind them. CutMenu::Open lists the
 * quests and brings the rows in, Animate moves the cursor once the rows are steady, and Draw
 * places each row by the frame's row matrix. Cursor changes are passed on to the quest info panel.
 * CSceneSelectBG owns the map and the map owns its cursor, so FollowScene hands the scene down
 * that chain, and three tables turn it into a picture, a map point and a place name.
 */
#include "storymenu/cut_menu.h"

#include <cstdio>
#include <cstring>

#include "gamedata/pad_layer.h"
#include "gamedata/progress.h"
#include "gamedata/text_tables.h"
#include "storymenu/menu_input.h"
#include "storymenu/quest_info_ctrl.h"
#include "ui/named_rect_table.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"

namespace {

constexpr int kListScreen = 2;
constexpr const char* kCutRects[CutMenu::kRows] = {"cut_sel_01", "cut_sel_02", "cut_sel_03", "cut_sel_04", "cut_sel_05",
                                                   "cut_sel_06", "cut_sel_07", "cut_sel_08", "cut_sel_09"};
constexpr int kScenes = 12;
// The three tables are read by the same scene index: scene 5 has picture 8, map point 1 and place
// name 2. Point 0 serves two places, names 0 and 1, so a name can't be derived from its point.
// Values must stay below kPoints and kPlaces, as the drawing code indexes with them unchecked.
constexpr int kBackgroundPicture[kScenes] = {2, 0, 4, 2, 4, 8, 0, 5, 9, 4, 7, 2};
constexpr int kMapPoint[kScenes] = {0, 0, 3, 0, 3, 1, 0, 3, 1, 3, 2, 0};
constexpr int kPlaceName[kScenes] = {1, 0, 4, 1, 4, 2, 0, 4, 2, 4, 3, 1};
constexpr std::uint32_t kPlaceTextAlign = 0x8000000A;

}  // namespace

// A scene outside 0-11, such as the -1 of an unset scene, falls back to entry 0, so callers get a
// usable index.
int SceneBackgroundPicture(int scene) { return scene >= 0 && scene < kScenes ? kBackgroundPicture[scene] : 0; }
int SceneMapPoint(int scene) { return scene >= 0 && scene < kScenes ? kMapPoint[scene] : 0; }
int ScenePlaceName(int scene) { return scene >= 0 && scene < kScenes ? kPlaceName[scene] : 0; }

// ---- rank emblem ----

const bool* CQuestRank::Loops() const {
  static constexpr bool k[6] = {true, true, true, true, true, true};
  return k;
}
const std::int32_t* CQuestRank::FollowUps() const {
  static constexpr std::int32_t k[6] = {-1, -1, -1, -1, -1, -1};
  return k;
}

// The emblem ignores the step it is given and advances by 1.0 per call.
void CQuestRank::Update(float) { C2DModelkeeper::Update(1.0f); }

void CQuestRank::ShowRank(int rank) {
  // Motions run opposite to ranks: rank 2 plays motion 4. Another rank leaves the current motion
  // alone, and ShowsEmblem keeps it from being drawn.
  if (rank >= 1 && rank <= 6) PlayMotion(0, 6 - rank, 1.0f, -1);
}

// ---- cut row ----

void CCutBar::Init() {
  CListRow::Init();
  rankUi_.Init();
  rank_ = -1;
}

void CCutBar::Release() {
  rankUi_.Release();
  CListRow::Release();
}

void CCutBar::Load(const CatSlot* cat, const char* name) {
  CListRow::Load(cat, name);
  rankUi_.Load(cat, "QUEST_RANK");
}

void CCutBar::Update(float dt) {
  C2DModelkeeper::Update(dt);
  rankUi_.Update(dt);
}

void CCutBar::Animate() {
  AnimateRow();
  rankUi_.Animate();
}

void CCutBar::Draw(const Mat44& view, const Mat44& proj) {
  // The row is placed first because the emblem is positioned from it: with RowX() at 40 and y at
  // 100 it lands at 190, 90. It also takes the row's alpha, so both fade together.
  PlaceRow();
  CListRow::Draw(view, proj);
  if (!ShowsEmblem()) return;
  Mat44 at;
  Mat44SetIdentity(at);
  at.r[3] = Vec4(RowX() + 150.0f, position_.y - 10.0f, position_.z, 1.0f);
  rankUi_.SetFromMatrix(at);
  SetLayoutAlpha(rankUi_, alpha_);
  rankUi_.Draw(view, proj);
}

// SetRank and SetSelected only store values; this reads both, so they must be called first.
// Returns false if the row already holds the right pose, though the emblem motion has been started
// by then.
bool CCutBar::In() {
  rankUi_.ShowRank(rank_);
  const int pose = selected_ ? 1 : 0;
  if (IsMotion(pose)) return false;
  shown_ = true;
  return PlayMotion(0, pose, 1.0f, -1);
}

// ---- cut menu ----

void CutMenu::Init() {
  frame_.Init();
  for (CCutBar& r : rows_) r.Init();
  cursor_ = 0;
  for (CCutBar& r : rows_) r.SetSelected(false);
  settle_ = 0;
  total_ = 1;
  visible_ = 0;
  scene_ = -1;
  selectedQuest_ = 0;
}

void CutMenu::Release() {
  frame_.Release();
  for (CCutBar& r : rows_) r.Release();
}

void CutMenu::LoadAssets() {
  frame_.Load(nullptr, nullptr);
  for (CCutBar& r : rows_) r.Load(GetQuestSelUiAsset(), "CUT_MENU");
}

void CutMenu::Open(int scene) {
  const int count = ListOpenQuestsOfScene(scene, quests_, kQuestMax);
  // Reopening the same scene keeps the cursor, so the player returns to the quest last chosen;
  // another scene starts at the top.
  if (scene != scene_) {
    cursor_ = 0;
    for (CCutBar& r : rows_) r.SetSelected(false);
    settle_ = 0;
    scene_ = scene;
  }
  // Only the quests that have a row can be chosen: the cursor never leaves them.
  total_ = count < kRows ? count : kRows;
  visible_ = total_;
  // The list may be shorter than last time. With no quests the cursor rests at 0, total_ is 0 and
  // SelectedQuest gives 0.
  if (cursor_ >= total_) cursor_ = 0;
  for (int i = 0; i < visible_; ++i) {
    rows_[i].SetSelected(i == cursor_);
    rows_[i].SetRank(GetBestRank(quests_[i]));
    rows_[i].In();
  }
  GetQuestInfoCtrl()->Open(SelectedQuest(), false);
}

// Does nothing while a row is still moving and doesn't report it, so the caller should check
// AllBarsSteady. CloseBars sends the rows out without that test and leaves the info panel open.
void CutMenu::Close() {
  if (!AllBarsSteady()) return;
  GetQuestInfoCtrl()->Close();
  CloseBars();
}

void CutMenu::CloseBars() {
  for (int i = 0; i < visible_; ++i) rows_[i].Out();
}

int CutMenu::SelectedQuest() {
  selectedQuest_ = cursor_ >= 0 && cursor_ < total_ ? quests_[cursor_] : 0;
  return selectedQuest_;
}

void CutMenu::Animate() {
  if (AllBarsSteady()) {
    // Input waits for settle_ to reach 2. After opening a new scene two steady calls only count up
    // and the third reads input; after a cursor move the count is already 1 when the call ends, so
    // just one steady call is skipped.
    if (settle_ == 2 && total_ > 0) {
      const ButtonMask r = GetPadRepeat();
      int d = cursor_;
      // A hit on a row's rectangle wins over the buttons. Up and down wrap: with five quests, down
      // from 4 gives 0 and up from 0 gives 4.
      const int h = GetNamedRectTable()->HitOnMove(kListScreen, kCutRects, visible_);
      if (h >= 0)
        d = h;
      else if (r & kButtonUp)
        d = d == 0 ? total_ - 1 : d - 1;
      else if (r & kButtonDown)
        d = d + 1 >= total_ ? 0 : d + 1;
      if (d != cursor_) {
        cursor_ = d;
        settle_ = 0;
        GetQuestInfoCtrl()->SetQuest(SelectedQuest());
        PlayMenuSe(kSeCursor);
      }
    }
    for (int i = 0; i < visible_; ++i) {
      rows_[i].SetSelected(i == cursor_);
      rows_[i].SetRank(GetBestRank(quests_[i]));
    }
    if (settle_ < 2) ++settle_;
  }
  frame_.Animate();
  for (int i = 0; i < visible_; ++i) rows_[i].Animate();
}

void CutMenu::Update(float dt) {
  frame_.Update(1.0f);
  for (int i = 0; i < visible_; ++i) rows_[i].Update(dt);
}

void CutMenu::Draw(const Mat44& view, const Mat44& proj) {
  for (int i = 0; i < visible_; ++i) {
    if (ModelObject* m = rows_[i].GetLayoutModel(0)) m->BindTextureSet(GetCutBarSet(i));
    Mat44 at;
    frame_.RowMatrix(at, 1, i);
    rows_[i].SetFromMatrix(at);
    rows_[i].Draw(view, proj);
  }
}

// True with no visible rows, as is AllFadedOut, so an empty list never holds up closing.
bool CutMenu::AllBarsSteady() const {
  for (int i = 0; i < visible_; ++i)
    if (!rows_[i].IsSteady()) return false;
  return true;
}

bool CutMenu::AllFadedOut() const {
  for (int i = 0; i < visible_; ++i)
    if (rows_[i].GetAlpha() > 0.0f) return false;
  return true;
}

void CutMenu::FlashCursorBar() {
  // Motions 0 and 1 are the plain and selected poses used by In; 2 is the flash.
  if (cursor_ >= 0 && cursor_ < visible_) rows_[cursor_].PlayMotion(0, 2, 1.0f, -1);
}

// ---- map cursor ----

const bool* CSceneSelMapCur::Loops() const {
  static constexpr bool k[1] = {true};
  return k;
}
const std::int32_t* CSceneSelMapCur::FollowUps() const {
  static constexpr std::int32_t k[1] = {-1};
  return k;
}

void CSceneSelMapCur::Init() {
  TableWidget<1>::Init();
  shown_ = false;
  alpha_ = 0.0f;
  scene_ = 0;
  std::memset(places_, 0, sizeof places_);
}

// Reads the place names anew each time the cursor is shown. Names are cut to 63 bytes, and a
// missing one becomes empty text.
void CSceneSelMapCur::Show() {
  shown_ = true;
  for (int i = 0; i < kPlaces; ++i) {
    const char* name = SystemTextByKey("MAP_NAME", i);
    std::snprintf(places_[i], sizeof places_[i], "%s", name ? name : "");
  }
  PlayMotion(0, 0, 1.0f, -1);
}

void CSceneSelMapCur::Animate() {
  // Fades by 0.075 per call, so a full fade takes 14 calls; Hide only flips the flag and the fade
  // out happens here.
  alpha_ = ApproachClamped(alpha_, shown_ ? 0.075f : -0.075f, 0.0f, 1.0f);
  TableWidget<1>::Animate();
}

void CSceneSelMapCur::Draw(const Mat44& view, const Mat44& proj) {
  SetLayoutAlpha(*this, alpha_);
  TableWidget<1>::Draw(view, proj);
  const char* name = places_[ScenePlaceName(scene_)];
  // Only the width is fitted to 132: a factor of 0.5 gives a horizontal scale of 0.36 while the
  // height stays 0.72.
  const float s = FitTextScale(name, 0.72f, 132.0f);
  Vec4 at;
  if (ProjectToScreen(at, world_.r[3], view, proj))
    DrawUiText(name, at.x, at.y, 1, 1, 1, alpha_, 0.72f * s, 0.72f, kPlaceTextAlign, 0.0f, -64.0f, -64.0f);
}

// ---- map ----

const bool* CSceneSelMap::Loops() const {
  // With the follow-ups below, motion 0 plays once and leads into the looping motion 1; motion 2
  // plays once and ends. CSceneSelectBG uses the same scheme.
  static constexpr bool k[3] = {false, true, false};
  return k;
}
const std::int32_t* CSceneSelMap::FollowUps() const {
  static constexpr std::int32_t k[3] = {1, -1, -1};
  return k;
}

void CSceneSelMap::Init() {
  TableWidget<3>::Init();
  cursor_.Init();
  scene_ = 0;
}

void CSceneSelMap::Release() {
  cursor_.Release();
  TableWidget<3>::Release();
}

void CSceneSelMap::Load(const CatSlot* cat, const char* name) {
  TableWidget<3>::Load(cat, name);
  for (int i = 0; i < kPoints; ++i) {
    char node[16];
    std::snprintf(node, sizeof node, "j_point_%02d", i);
    // The points are looked up once, after the model is loaded, and Draw uses the stored indices.
    points_[i] = FindPartByName(0, node);
  }
  cursor_.Load(GetQuestSelUiAsset(), "QUEST_MAP_NAME");
}

void CSceneSelMap::SetScene(int scene) {
  scene_ = scene;
  cursor_.SetScene(scene);
}

void CSceneSelMap::Update(float dt) {
  TableWidget<3>::Update(dt);
  cursor_.Update(dt);
}

void CSceneSelMap::Animate() {
  TableWidget<3>::Animate();
  cursor_.Animate();
}

// In and Out refuse a repeated call, so a motion under way isn't restarted and the cursor's fade
// stays in step with the map.
bool CSceneSelMap::In() {
  if (IsInOrLoop()) return false;
  cursor_.Show();
  return PlayMotion(0, 0, 1.0f, -1);
}

bool CSceneSelMap::Out() {
  if (!IsInOrLoop()) return false;
  cursor_.Hide();
  return PlayMotion(0, 2, 1.0f, -1);
}

void CSceneSelMap::Draw(const Mat44& view, const Mat44& proj) {
  TableWidget<3>::Draw(view, proj);
  Mat44 at;
  // Taken at each draw, so the cursor stays on its point while the map itself is moving.
  GetPartWorldMatrix(at, points_[SceneMapPoint(scene_)]);
  cursor_.SetFromMatrix(at);
  cursor_.Draw(view, proj);
}

// ---- scene-select background ----

const bool* CSceneSelectBG::Loops() const {
  static constexpr bool k[3] = {false, true, false};
  return k;
}
const std::int32_t* CSceneSelectBG::FollowUps() const {
  static constexpr std::int32_t k[3] = {1, -1, -1};
  return k;
}

void CSceneSelectBG::Init() {
  TableWidget<3>::Init();
  map_.Init();
  visible_ = false;
  mapShown_ = false;
  scene_ = 0;
}

void CSceneSelectBG::Release() {
  map_.Release();
  TableWidget<3>::Release();
}

void CSceneSelectBG::Load(const CatSlot* cat, const char* name) {
  TableWidget<3>::Load(cat, name);
  map_.Load(cat, "QUEST_MAP");
}

void CSceneSelectBG::Open() {
  visible_ = true;
  // Bound here too, because FollowScene skips a scene that hasn't changed, such as scene 0 right
  // after Init.
  if (ModelObject* m = GetLayoutModel(0)) m->BindTextureSet(GetQuestBgSet(SceneBackgroundPicture(scene_)));
  PlayMotion(0, 0, 1.0f, -1);
}

void CSceneSelectBG::OpenMap() {
  mapShown_ = true;
  map_.In();
}

void CSceneSelectBG::FollowScene(int scene) {
  if (scene != scene_) {
    scene_ = scene;
    if (ModelObject* m = GetLayoutModel(0)) m->BindTextureSet(GetQuestBgSet(SceneBackgroundPicture(scene)));
  }
  map_.SetScene(scene);
}

void CSceneSelectBG::Update(float dt) {
  C2DModelkeeper::Update(1.0f);
  map_.Update(dt);
}

void CSceneSelectBG::Animate() {
  // The flags drop only when the out motion has ended, so the background and the map stay drawn
  // while they leave.
  if (IsMotion(2) && IsMotionDone()) visible_ = false;
  TableWidget<3>::Animate();
  if (map_.IsMotion(2) && map_.IsMotionDone()) mapShown_ = false;
  map_.Animate();
}

void CSceneSelectBG::Draw(const Mat44& view, const Mat44& proj) {
  if (visible_) TableWidget<3>::Draw(view, proj);
  if (mapShown_) map_.Draw(view, proj);
}
