/*
 * Runs the quest list in two phases: category tabs first, then the quests of the chosen category.
 * Open collects the categories that have quests and opens the tabs; Logic fills the rows and opens
 * the shared info panel once a tab is chosen. From then on Animate lets the row list read input
 * through Step, and Logic acts on the result it leaves: back, confirmed or moved. The rows are a
 * window of up to nine onto the quest array, with the cursor and the top counted in the whole
 * list. Once closing starts, Logic must keep running until the motions have stopped.
 */
#include "storymenu/quest_list_screen.h"

#include "core/timer.h"
#include "gamedata/pad_layer.h"
#include "gamedata/play_state.h"
#include "gamedata/progress.h"
#include "gamedata/quest_tables.h"
#include "storymenu/menu_input.h"
#include "storymenu/quest_info_ctrl.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"

namespace {

constexpr int kQuestScreen = 13;
constexpr const char* kRowRects[QuestBarList::kRows] = {"quest_sel_01", "quest_sel_02", "quest_sel_03",
                                                        "quest_sel_04", "quest_sel_05", "quest_sel_06",
                                                        "quest_sel_07", "quest_sel_08", "quest_sel_09"};
// Slide and fade take the same eight steps: 24 / 3 and 1 / 0.125.
constexpr float kSlideStep = 3.0f;
constexpr float kSlideMax = 24.0f;
constexpr float kAlphaStep = 0.125f;

QuestListScreen g_questList;

}  // namespace

int ListQuestsOfCategory(int category, int* list, int max) {
  int count = 0;
  ListOpenExtraQuests(category, &count, list, max);
  return count;
}

// ---- quest row ----

const bool* CQuestBar::Loops() const {
  static constexpr bool k[7] = {false, false, true, true, false, false, false};
  return k;
}
const std::int32_t* CQuestBar::FollowUps() const {
  // Entry motion 0 settles into loop 2 for a resting row, and 1 into loop 3 for the selected one.
  // Motions 5 and 6 are the matching exits and lead nowhere.
  static constexpr std::int32_t k[7] = {2, 3, -1, -1, -1, -1, -1};
  return k;
}

void CQuestBar::Init() {
  TableWidget<7>::Init();
  rankUi_.Init();
  selected_ = false;
  slide_ = 0.0f;
  alpha_ = 0.0f;
  rank_ = -1;
  title_ = nullptr;
}

void CQuestBar::Release() {
  rankUi_.Release();
  TableWidget<7>::Release();
}

void CQuestBar::Load(const CatSlot* cat, const char* name) {
  TableWidget<7>::Load(cat, name);
  rankUi_.Load(cat, "QUEST_RANK");
}

// The step passed in is ignored: the row and its rank emblem advance by 1 per call.
void CQuestBar::Update(float) {
  C2DModelkeeper::Update(1.0f);
  rankUi_.Update(1.0f);
}

void CQuestBar::Animate() {
  // The selection changes the motion only in the two loops, so an entry or exit is not cut short.
  if (IsSteady()) {
    if (!selected_ && IsMotion(3)) PlayMotion(0, 2, 1.0f, -1);
    if (selected_ && IsMotion(2)) PlayMotion(0, 3, 1.0f, -1);
  }
  slide_ = ApproachClamped(slide_, selected_ ? kSlideStep : -kSlideStep, 0.0f, kSlideMax);
  // The entry motions and loops fade the row in; the others, exits included, fade it out.
  const bool shown = IsMotion(0) || IsMotion(1) || IsMotion(2) || IsMotion(3);
  alpha_ = ApproachClamped(alpha_, shown ? kAlphaStep : -kAlphaStep, 0.0f, 1.0f);
  TableWidget<7>::Animate();
  rankUi_.Animate();
}

void CQuestBar::Draw(const Mat44& view, const Mat44& proj) {
  const float y = position_.y, z = position_.z;
  // Only the x is replaced, running from -357 to -333 with the slide; y and z stay as the list
  // placed them. The world matrix has to be rebuilt because the position was written directly.
  position_.x = slide_ - 357.0f;
  RebuildWorldMatrix();
  SetLayoutAlpha(*this, alpha_);
  TableWidget<7>::Draw(view, proj);
  if (IsSteady()) {
    Vec4 at;
    if (ProjectToScreen(at, Vec4(slide_ - 447.0f, y, z, 1.0f), view, proj)) {
      const float f = FitTextScale(title_, 0.75f, 250.0f);
      // A title is narrowed to fit but never widened: a fit of 0.8 gives a width scale of 0.6,
      // while the height stays at 0.75.
      DrawUiText(title_, at.x, at.y, 1, 1, 1, 1, 0.75f * (f < 1.0f ? f : 1.0f), 0.75f, 8, 0.0f, 2.0f, -64.0f);
    }
  }
  // Ranks -1 and 0 show no emblem. Otherwise the emblem takes the same slide as the row, so the
  // two move together.
  if (rank_ == -1 || rank_ == 0) return;
  Mat44 m;
  Mat44SetIdentity(m);
  m.r[3] = Vec4(slide_ - 182.0f, y - 10.0f, z, 1.0f);
  rankUi_.SetFromMatrix(m);
  SetLayoutAlpha(rankUi_, alpha_);
  rankUi_.Draw(view, proj);
}

// The selection must be set beforehand, as it decides which entry motion plays. False also comes
// back when the row is already entering or settled.
bool CQuestBar::In() {
  rankUi_.ShowRank(rank_);
  if (selected_) return !(IsMotion(1) || IsMotion(3)) && PlayMotion(0, 1, 1.0f, -1);
  return !(IsMotion(0) || IsMotion(2)) && PlayMotion(0, 0, 1.0f, -1);
}

bool CQuestBar::Out() {
  if (selected_) return (IsMotion(1) || IsMotion(3)) && PlayMotion(0, 6, 1.0f, -1);
  return (IsMotion(0) || IsMotion(2)) && PlayMotion(0, 5, 1.0f, -1);
}

// ---- row list ----

void QuestBarList::Init() {
  frame_.Init();
  for (CQuestBar& r : rows_) r.Init();
  arrows_.Init();
  cursor_ = 0;
  top_ = 0;
  settle_ = 0;
  count_ = 1;
  visible_ = 0;
  arrowsEnabled_ = true;
  result_ = kNone;
}

void QuestBarList::Release() {
  frame_.Release();
  for (CQuestBar& r : rows_) r.Release();
  arrows_.Release();
}

void QuestBarList::LoadAssets() {
  frame_.Load(nullptr, nullptr);
  for (CQuestBar& r : rows_) r.Load(GetQuestSelUiAsset(), "QUEST_BAR");
  arrows_.Load();
}

// Cursor and top are kept, so opening the same category again returns to the old row. With 20
// quests, cursor 11 and top 5, nine rows show and row 6 is selected.
void QuestBarList::SetUp(int count) {
  settle_ = 0;
  count_ = count;
  visible_ = count < kRows ? count : kRows;
  for (int i = 0; i < visible_; ++i) {
    rows_[i].SetSelected(i == cursor_ - top_);
    rows_[i].In();
  }
  arrows_.Show();
}

void QuestBarList::Out() {
  for (int i = 0; i < visible_; ++i) rows_[i].Out();
  arrows_.Hide();
}

// A list without visible rows counts as steady, and AllStopped treats it the same way, so an empty
// list does not hold up closing.
bool QuestBarList::AllSteady() const {
  for (int i = 0; i < visible_; ++i)
    if (!rows_[i].IsSteady()) return false;
  return true;
}

bool QuestBarList::AllStopped() const {
  for (int i = 0; i < visible_; ++i)
    if (rows_[i].IsPlaying()) return false;
  return true;
}

void QuestBarList::Step() {
  result_ = kNone;
  if (AllSteady()) {
    // Input waits for two calls with steady rows: `settle_` goes from 0 to 1 to 2, and the third
    // call reads the pad. A cursor move starts the count again.
    if (settle_ == 2 && count_ > 0) {
      MenuRectTable* rects = GetNamedRectTable();
      ButtonMask t = GetPadTrigger();
      // A click confirms only on the row the cursor is already on. No hit cannot match, since the
      // cursor's row is never negative.
      if (rects->HitOnClick(kQuestScreen, kRowRects, visible_) == cursor_ - top_) t |= kButtonCross;
      // Back is tested first, so it wins when both buttons arrive in the same call.
      if (t & kButtonCircle) {
        result_ = kBack;
        PlayMenuSe(kSeBack);
      } else if (t & kButtonCross) {
        result_ = kConfirmed;
        PlayMenuSe(kSeConfirm);
      } else {
        ButtonMask r = GetPadRepeat();
        const int h = rects->HitOnMove(kQuestScreen, kRowRects, visible_);
        if (arrowsEnabled_ && visible_ >= kRows) arrows_.AddClicks(kQuestScreen, &r);
        int d = cursor_;
        // A row under the pointer takes precedence over the pad and the arrows. The hit is a
        // window row: row 3 with top 5 means entry 8, and the window itself does not scroll.
        if (h >= 0) {
          if (cursor_ != top_ + h) {
            d = top_ + h;
            result_ = kMoved;
          }
        } else if (r & (kButtonUp | kButtonDown)) {
          StepScrollCursor((r & kButtonUp) ? -1 : 1, count_, visible_, &d, &top_);
          // Reported even when the step ends on the same entry; the sound and the new settling
          // wait need a real change.
          result_ = kMoved;
        }
        if (d != cursor_) {
          cursor_ = d;
          settle_ = 0;
          PlayMenuSe(kSeCursor);
        }
      }
    }
    for (int i = 0; i < visible_; ++i) rows_[i].SetSelected(i == cursor_ - top_);
    if (settle_ < 2) ++settle_;
  }
  frame_.Animate();
  for (int i = 0; i < visible_; ++i) rows_[i].Animate();
  arrows_.Animate();
}

void QuestBarList::Update(float dt) {
  frame_.Update(dt);
  for (int i = 0; i < visible_; ++i) rows_[i].Update(dt);
  arrows_.Update(dt);
}

void QuestBarList::Draw(const Mat44& view, const Mat44& proj) {
  for (int i = 0; i < visible_; ++i) {
    Mat44 at;
    // The row must be placed at its frame node before drawing, because its own Draw reads y and z
    // from that placement.
    frame_.RowMatrix(at, 1, i);
    rows_[i].SetFromMatrix(at);
    rows_[i].Draw(view, proj);
  }
  if (AllSteady() && arrowsEnabled_ && visible_ >= kRows) arrows_.Draw(frame_, "j_cur_up", "j_cur_down", view, proj);
}

// ---- screen ----

void QuestListScreen::Init() {
  tabs_.Init();
  tabs_.SetArrowsEnabled(false);
  rows_.Init();
  open_ = false;
  closed_ = true;
  chosen_ = 0;
  category_ = 0;
  phase_ = 0;
  questCount_ = 0;
  for (int i = 0; i < kCategories; ++i) slots_[i] = QuestCategorySlot{false, i, false};
}

void QuestListScreen::Release() {
  tabs_.Release();
  rows_.Release();
}

void QuestListScreen::LoadAssets() {
  tabs_.LoadAssets();
  rows_.LoadAssets();
}

void QuestListScreen::Open() {
  open_ = true;
  closed_ = false;
  presentCount_ = 0;
  int quests[kQuestMax];
  // Categories with quests are packed to the front, so a slot's index is also its tab's index. If
  // only categories 0 and 2 have quests, slot 1 holds category 2.
  for (int c = 0; c < kCategories; ++c)
    if (ListQuestsOfCategory(c, quests, kQuestMax) > 0) slots_[presentCount_++] = QuestCategorySlot{true, c, false};
  for (int i = presentCount_; i < kCategories; ++i) slots_[i].present = false;
  for (int i = 0; i < presentCount_; ++i) tabs_.SetBarMode(i, slots_[i].category);
  tabs_.Open(presentCount_);
  for (int i = 0; i < presentCount_; ++i) {
    const int n = ListQuestsOfCategory(slots_[i].category, quests, kQuestMax);
    slots_[i].isNew = false;
    // One quest not yet cleared is enough to mark the whole category as new.
    for (int q = 0; q < n; ++q)
      if (!IsQuestEvCleared(quests[q])) slots_[i].isNew = true;
  }
  FillRows(category_);
}

void QuestListScreen::FillRows(int category) {
  selected_ = 0;
  questCount_ = ListQuestsOfCategory(category, quests_, kQuestMax);
  SetRowTitles();
}

void QuestListScreen::SetRowTitles() {
  for (int i = 0; i < QuestBarList::kRows; ++i) {
    // Titles follow the scrolled window, and rows past the last quest get null.
    const int at = rows_.GetTop() + i;
    rows_.Row(i).SetTitle(at < questCount_ ? GetQuestSecondName(quests_[at]) : nullptr);
  }
}

void QuestListScreen::SetRowRanks() {
  for (int i = 0; i < rows_.GetVisible(); ++i) {
    const int at = rows_.GetTop() + i;
    rows_.Row(i).SetRank(at < questCount_ ? GetBestRank(quests_[at]) : -1);
  }
}

void QuestListScreen::Animate() {
  const float s = GetFrameStep();
  rows_.Update(s);
  // Step overwrites its result on each call, so Logic has to run between two Animate calls or a
  // confirm or back is lost.
  rows_.Step();
  if (!GetQuestInfoCtrl()->IsClosed() && selected_ >= 0 && selected_ < questCount_)
    GetQuestInfoCtrl()->SetQuest(quests_[selected_]);
  tabs_.Update(s);
  tabs_.Animate();
}

void QuestListScreen::CloseScreen() {
  open_ = false;
  tabs_.Close();
  GetMenuTitleUi()->Out();
}

void QuestListScreen::Logic() {
  if (!open_) {
    // The screen counts as closed only after the row and tab motions have stopped, which lets the
    // exits play out.
    if (!closed_ && rows_.AllStopped() && tabs_.AllBarsStopped()) closed_ = true;
    return;
  }
  if (phase_ == 0) {
    for (int i = 0; i < presentCount_; ++i) tabs_.SetBarNew(slots_[i].isNew, i);
    const int r = tabs_.GetResult();
    if (r == SceneSelectList::kCancelled) {
      CloseScreen();
      return;
    }
    if (r == SceneSelectList::kChosen) {
      const int c = slots_[tabs_.GetCursor()].category;
      // Another category starts from its top. This has to come before FillRows, which reads the
      // top to choose the titles.
      if (c != category_) rows_.ResetCursor();
      category_ = c;
      FillRows(c);
      tabs_.FlashCursorBar();
      tabs_.Close();
      // SetUp comes before the ranks because it sets how many rows are visible. It has already
      // shown the emblems with the old ranks, so the loop below shows them again with the new
      // ones.
      rows_.SetUp(questCount_);
      SetRowRanks();
      for (int i = 0; i < rows_.GetVisible(); ++i) rows_.Row(i).Emblem().ShowRank(rows_.Row(i).GetRank());
      // Nine quests fit without scrolling; the arrows begin with the tenth.
      rows_.SetArrowsEnabled(questCount_ > QuestBarList::kRows);
      // FillRows has set the selection to 0, so it is taken from the kept cursor before the panel
      // opens.
      selected_ = rows_.GetCursor();
      if (selected_ < questCount_) GetQuestInfoCtrl()->Open(quests_[selected_], false);
      phase_ = 1;
    }
    return;
  }
  selected_ = rows_.GetCursor();
  switch (rows_.GetResult()) {
    // The category is remembered, so choosing the same tab again finds the cursor where it was.
    case QuestBarList::kBack:
      rows_.Out();
      tabs_.Open(presentCount_);
      GetQuestInfoCtrl()->Close();
      phase_ = 0;
      break;
    case QuestBarList::kConfirmed:
      // Falls back to 0 when the cursor points at no quest, as in an empty list.
      chosen_ = selected_ >= 0 && selected_ < questCount_ ? quests_[selected_] : 0;
      SetQuestId(chosen_);
      rows_.Row(selected_ - rows_.GetTop()).Confirmed();
      rows_.Out();
      GetQuestInfoCtrl()->Close();
      CloseScreen();
      phase_ = 0;
      break;
    // A move may have scrolled the window, so the rows need the ranks of the quests they now show.
    case QuestBarList::kMoved: SetRowRanks(); break;
    default: break;
  }
  SetRowTitles();
}

void QuestListScreen::Draw(const Mat44& view, const Mat44& proj) {
  tabs_.Draw(view, proj);
  rows_.Draw(view, proj);
  if (!GetQuestInfoCtrl()->IsClosed()) GetQuestInfoCtrl()->Draw(view, proj);
}

QuestListScreen* GetQuestListScreen() { return &g_questList; }
