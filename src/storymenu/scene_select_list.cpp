/*
 * Runs a scrolling list of up to seven rows, takes pad and pointer input on it, and leaves the
 * picked scene in the game variable SelectScene. Open sets the row count and starts the bars;
 * after that Animate handles input and motions, and Draw puts each bar on a node of a frame that
 * is itself not drawn. cursor_ and top_ are list indices, so cursor_ - top_ is the row on screen,
 * and pictures and NEW marks must be renewed when top_ moves. Input waits until the visible bars
 * are steady.
 */
#include "storymenu/scene_select_list.h"

#include <cstdio>

#include "gamedata/game_vars.h"
#include "gamedata/pad_layer.h"
#include "gamedata/progress.h"
#include "gamedata/quest_tables.h"
#include "storymenu/menu_input.h"
#include "ui/named_rect_table.h"
#include "ui/ui_asset_groups.h"

namespace {

constexpr int kListScreen = 2;
constexpr const char* kSceneRects[SceneSelectList::kRows] = {"scene_01", "scene_02", "scene_03", "scene_04",
                                                             "scene_05", "scene_06", "scene_07"};
constexpr const char* kModeNodeNames[CSceneBar::kModeNodes] = {"j_star_01", "j_star_02",  "j_star_03",     "j_star_04",
                                                               "j_star_05", "j_scene_sp", "j_scene_title", "j_new"};
// A scene lists at most this many open quests.
constexpr int kSceneQuestMax = 64;

}  // namespace

int ListOpenQuestsOfScene(int scene, int* list, int max) {
  int count = 0;
  GetStoryQuests(scene, &count, list, max);
  return count;
}

bool SceneHasNewQuest(int scene) {
  int quests[kSceneQuestMax];
  const int n = ListOpenQuestsOfScene(scene, quests, kSceneQuestMax);
  // A scene without open quests gives n = 0 and so gets no mark.
  for (int i = 0; i < n; ++i)
    if (!IsQuestEvCleared(quests[i])) return true;
  return false;
}

// ---- frame ----

const bool* CQuestMenuBase::Loops() const {
  // Motions 1 and 4 loop. FollowUps leads motion 0 into 1 and motion 3 into 4, while -1 marks a
  // motion with no successor.
  static constexpr bool k[6] = {false, true, false, false, true, false};
  return k;
}
const std::int32_t* CQuestMenuBase::FollowUps() const {
  static constexpr std::int32_t k[6] = {1, -1, -1, 4, -1, -1};
  return k;
}

void CQuestMenuBase::Load(const CatSlot*, const char*) {
  const CatSlot* cat = GetQuestSelUiAsset();
  TableWidget<6>::Load(cat, "QUEST_MENU_BASE");
  char node[20];
  // The nodes are looked up by name once, j_menu_s_00 to j_menu_s_06 here and j_menu_00 to
  // j_menu_08 below, so that RowMatrix can work from stored numbers while drawing.
  for (int i = 0; i < kSceneRows; ++i) {
    std::snprintf(node, sizeof node, "j_menu_s_%02d", i);
    sceneRows_[i] = FindPartByName(0, node);
  }
  for (int i = 0; i < kCutRows; ++i) {
    std::snprintf(node, sizeof node, "j_menu_%02d", i);
    cutRows_[i] = FindPartByName(0, node);
  }
}

// Advances by a fixed 1.0 per call and ignores the time step, so the motion's speed follows the
// call rate.
void CQuestMenuBase::Update(float) { C2DModelkeeper::Update(1.0f); }

bool CQuestMenuBase::RowMatrix(Mat44& out, int kind, int i) const {
  int node = -1;
  if (kind == 0 && i >= 0 && i < kSceneRows) node = sceneRows_[i];
  if (kind == 1 && i >= 0 && i < kCutRows) node = cutRows_[i];
  if (node < 0) {
    Mat44SetIdentity(out);
    return false;
  }
  GetPartWorldMatrix(out, node);
  return true;
}

bool CQuestMenuBase::NodeMatrix(Mat44& out, const char* name) const {
  const int node = FindPartByName(0, name);
  GetPartWorldMatrix(out, node);
  return node >= 0;
}

// ---- scene row ----

void CSceneBar::Init() {
  CListRow::Init();
  newIcon_.Init();
  new_ = false;
  mode_ = kModeTitle;
  for (float& s : nodeScale_) s = 1.0f;
}

void CSceneBar::Release() {
  newIcon_.Release();
  CListRow::Release();
}

void CSceneBar::Load(const CatSlot* cat, const char* name) {
  CListRow::Load(cat, name);
  newIcon_.Load(GetCommonUiAsset(), "NEW");
}

void CSceneBar::Update(float dt) {
  C2DModelkeeper::Update(1.0f);
  newIcon_.Update(dt);
}

void CSceneBar::Animate() {
  AnimateRow();
  newIcon_.Animate();
}

void CSceneBar::ApplyMode() {
  if (mode_ < 0 || mode_ >= kModeNodes) return;
  for (int i = 0; i < kModeNodes; ++i) {
    // Mode 6 gives j_scene_title scale 1 and the other seven nodes scale 0, which hides them
    // without touching the layout's motions.
    nodeScale_[i] = i == mode_ ? 1.0f : 0.0f;
    SetPartScale(kModeNodeNames[i], nodeScale_[i]);
  }
}

float CSceneBar::NodeScale(int i) const { return i >= 0 && i < kModeNodes ? nodeScale_[i] : 0.0f; }

void CSceneBar::Draw(const Mat44& view, const Mat44& proj) {
  PlaceRow();
  CListRow::Draw(view, proj);
  if (!new_) return;
  Mat44 at;
  Mat44SetIdentity(at);
  // The mark has no node of its own in the frame: it sits at a fixed offset from the row and
  // borrows the row's alpha, so the two fade together.
  at.r[3] = Vec4(RowX() + 115.0f, position_.y - 14.0f, position_.z, 1.0f);
  newIcon_.SetFromMatrix(at);
  SetLayoutAlpha(newIcon_, alpha_);
  newIcon_.Draw(view, proj);
}

bool CSceneBar::In() {
  newIcon_.In();
  shown_ = true;
  // The selection picks the entry motion, so SetSelected has to come before In, as it does in
  // OpenBars.
  return PlayMotion(0, selected_ ? 1 : 0, 1.0f, -1);
}

bool CSceneBar::Out() {
  newIcon_.Out();
  return CListRow::Out();
}

// ---- list ----

void SceneSelectList::Init() {
  frame_.Init();
  for (CSceneBar& r : rows_) {
    r.Init();
    r.SetMode(CSceneBar::kModeTitle);
  }
  arrows_.Init();
  cursor_ = 0;
  top_ = 0;
  for (CSceneBar& r : rows_) r.SetSelected(false);
  settle_ = 0;
  total_ = 1;
  visible_ = 0;
  arrowsEnabled_ = true;
  result_ = kNone;
  active_ = false;
}

void SceneSelectList::Release() {
  frame_.Release();
  for (CSceneBar& r : rows_) r.Release();
  arrows_.Release();
}

void SceneSelectList::LoadAssets() {
  frame_.Load(nullptr, nullptr);
  for (CSceneBar& r : rows_) r.Load(GetQuestSelUiAsset(), "SCENE_MENU_BAR");
  arrows_.Load();
}

void SceneSelectList::SetRowPictures() {
  // Rows in a category mode are skipped and keep their picture. With top_ at 3, row 2 gets the
  // picture of scene index 5.
  for (int i = 0; i < visible_; ++i)
    if (rows_[i].GetMode() == CSceneBar::kModeTitle)
      if (ModelObject* m = rows_[i].GetLayoutModel(0)) m->BindTextureSet(GetSceneBarSet(top_ + i));
}

void SceneSelectList::Open(int count) {
  // Opening again with the same count keeps the cursor and scroll position. With another count
  // they could point past the end of the list, so they return to the top.
  if (count != total_) {
    cursor_ = 0;
    top_ = 0;
    settle_ = 0;
    for (CSceneBar& r : rows_) r.SetSelected(false);
  }
  total_ = count;
  // Must be set before the calls below, which all loop over visible_ rows.
  visible_ = count < kRows ? count : kRows;
  SetRowPictures();
  active_ = true;
  RefreshNewMarks();
  OpenBars();
}

void SceneSelectList::OpenBars() {
  for (int i = 0; i < visible_; ++i) {
    rows_[i].SetSelected(cursor_ - top_ == i);
    rows_[i].In();
  }
  if (arrowsEnabled_ && total_ > kRows) arrows_.Show();
}

void SceneSelectList::Close() {
  for (int i = 0; i < visible_; ++i) rows_[i].Out();
  arrows_.Hide();
  active_ = false;
}

void SceneSelectList::RefreshNewMarks() {
  // Replaces whatever SetBarNew put on the visible rows. Open and cursor moves both come through
  // here, so marks set from outside have to be set again afterwards.
  for (int i = 0; i < visible_; ++i) rows_[i].SetNew(SceneHasNewQuest(top_ + i));
}

void SceneSelectList::Animate() {
  // A result lasts for one call, so the owner has to read it before the next Animate.
  result_ = kNone;
  // An empty list has no bar to wait for and counts as steady, so it can still be cancelled.
  if (AllBarsSteady() && active_) {
    MenuRectTable* rects = GetNamedRectTable();
    ButtonMask t = 0;
    // Input is held back until settle_ reaches 2. A cursor move sets it to 0 and the increment
    // below makes it 1, so the call right after a move ignores buttons and pointer.
    if (settle_ >= 2) {
      t = GetPadTrigger();
      if (rects->HitOnClick(kListScreen, kSceneRects, visible_) == cursor_ - top_) t |= kButtonCross;
    }
    int d = cursor_;
    if (t & kButtonCircle) {
      Close();
      result_ = kCancelled;
      PlayMenuSe(kSeBack);
    } else if ((t & kButtonCross) && total_ == 0) {
      // An empty list names no scene: confirming it is refused.
      PlayMenuSe(kSeRefuse);
    } else if (t & kButtonCross) {
      Close();
      // The game variable counts scenes from 1, the cursor from 0.
      SetGameVar("SelectScene", cursor_ + 1);
      result_ = kChosen;
      PlayMenuSe(kSeConfirm);
    } else if (settle_ >= 2 && total_ > 0) {
      ButtonMask r = GetPadRepeat();
      const int h = rects->HitOnMove(kListScreen, kSceneRects, visible_);
      if (arrowsEnabled_ && visible_ == kRows) arrows_.AddClicks(kListScreen, &r);
      // A row under the pointer takes precedence over up and down. The hit is a screen row, so
      // top_ is added to get the list index.
      if (h >= 0) {
        d = top_ + h;
        if (d != cursor_) RefreshNewMarks();
      } else if (r & (kButtonUp | kButtonDown)) {
        StepScrollCursor((r & kButtonUp) ? -1 : 1, total_, visible_, &d, &top_);
        RefreshNewMarks();
      }
    }
    if (d != cursor_) {
      cursor_ = d;
      settle_ = 0;
      // The step may have scrolled top_, which gives each row another scene.
      SetRowPictures();
      RefreshNewMarks();
      PlayMenuSe(kSeCursor);
    }
    for (int i = 0; i < visible_; ++i) rows_[i].SetSelected(cursor_ - top_ == i);
    ++settle_;
  }
  // Runs outside the steady check, since the bars could never become steady if their motions
  // waited for it.
  frame_.Animate();
  for (int i = 0; i < visible_; ++i) rows_[i].Animate();
  arrows_.Animate();
}

void SceneSelectList::Update(float dt) {
  frame_.Update(dt);
  for (int i = 0; i < visible_; ++i) rows_[i].Update(dt);
  arrows_.Update(dt);
}

void SceneSelectList::Draw(const Mat44& view, const Mat44& proj) {
  for (int i = 0; i < visible_; ++i) {
    rows_[i].ApplyMode();
    Mat44 at;
    frame_.RowMatrix(at, 0, i);
    rows_[i].SetFromMatrix(at);
    rows_[i].Draw(view, proj);
  }
  if (AllBarsSteady() && arrowsEnabled_ && visible_ == kRows && total_ > kRows)
    arrows_.Draw(frame_, "j_cur_up_s", "j_cur_down_s", view, proj);
}

bool SceneSelectList::AllFadedOut() const {
  for (int i = 0; i < visible_; ++i)
    if (rows_[i].GetAlpha() > 0.0f) return false;
  return true;
}

bool SceneSelectList::AllBarsSteady() const {
  for (int i = 0; i < visible_; ++i)
    if (!rows_[i].IsSteady()) return false;
  return true;
}

bool SceneSelectList::AllBarsStopped() const {
  // A bar that is still playing counts as stopped once its alpha has reached 0.
  for (int i = 0; i < visible_; ++i)
    if (rows_[i].IsPlaying() && rows_[i].GetAlpha() != 0.0f) return false;
  return true;
}

void SceneSelectList::FlashCursorBar() {
  const int row = cursor_ - top_;
  if (row >= 0 && row < visible_) rows_[row].PlayMotion(0, 2, 1.0f, -1);
}

void SceneSelectList::SetBarMode(int i, int mode) {
  // Checked against kRows and not visible_, so a bar's mode can be set before Open decides how
  // many rows show.
  if (i >= 0 && i < kRows) rows_[i].SetMode(mode);
}

void SceneSelectList::SetBarNew(bool on, int i) {
  if (i >= 0 && i < kRows) rows_[i].SetNew(on);
}
