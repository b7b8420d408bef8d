/*
 * Runs the quest result page: figures revealed one after another, a scrolling reward list,
 * character panels that count in experience, and the clear-rank emblem. Load looks up layout nodes
 * by name and keeps their indices; drawing turns an index into a world matrix and projects it or
 * places a child widget there. CResultMain owns the icons and panels and passes its calls on to
 * them, while top_ links ScrollList to DrawRewardList. Begin builds the list and opens the page,
 * then StepReveal and StepExp advance it a little per call until IsRevealDone and IsExpDone return
 * true.
 */
#include "hud/result_screens.h"

#include <algorithm>
#include <cstdio>

#include "gamedata/achievements.h"
#include "gamedata/game_record.h"
#include "gamedata/pad_layer.h"
#include "gamedata/play_state.h"
#include "gamedata/text_tables.h"
#include "graphics/bitmap_font.h"
#include "graphics/model_object.h"
#include "sound/sound_layer.h"
#include "sound/system_voice.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"

namespace {

constexpr float kTextKeep = -64.0f;
constexpr std::uint32_t kFlagsRightShadow = 9;
constexpr std::uint32_t kFlagsLeft = 0x80000008u;
constexpr std::uint32_t kFlagsRight = 0x80000009u;
constexpr std::uint32_t kFlagsCentre = 0x8000000Au;
constexpr float kListScale = 0.7f;
constexpr float kListWidthMax = 286.0f;
constexpr float kRevealStep = 0.04f;
constexpr float kScrollTrackLength = 172.0f;
constexpr float kGaugeStart = 10.0f;
constexpr float kGaugeLength = 342.0f;
constexpr int kCharaPictureOffset = 5;
constexpr int kSeLevelUp = 37;
constexpr int kSystemBank = 1;
constexpr int kAchievementBestRank = 8;
constexpr std::uint32_t kPadUp = 0x4;
constexpr std::uint32_t kPadDown = 0x10;

// An id outside the table gives null instead of a read past the array.
const LayoutMotionEntry* Entry(const LayoutMotionEntry* table, int count, int id) {
  return id >= 0 && id < count ? &table[id] : nullptr;
}

void DrawText(const char* text, float x, float y, float r, float g, float b, float a, float sx, float sy,
              std::uint32_t flags) {
  DrawUiText(text, x, y, r, g, b, a, sx, sy, flags, 0.0f, kTextKeep, kTextKeep);
}

int FindNode(const CMenuBaseUi& w, const char* format, int n) {
  char name[32];
  std::snprintf(name, sizeof name, format, n);
  return w.FindPartByName(0, name);
}

// The world point of a node, or false when the layout lacks it.
bool NodeWorld(const CMenuBaseUi& w, int node, Mat44& out) {
  const ModelObject* m = w.GetLayoutModel(0);
  // The index is checked before the matrix call, so a negative or too large node makes the caller
  // skip that item. On false, out is left as it was.
  if (node < 0 || !m || node >= m->GetNodeCount()) return false;
  w.GetPartWorldMatrix(out, node);
  return true;
}

}  // namespace

bool IsResultConfirm() {
  if (GetPadTrigger() & kResultConfirmButton) return true;
  static const char* const kNext[] = {"btn_next"};
  return GetNamedRectTable()->HitOnClick(kResultRectScreen, kNext, 1) == 0;
}

bool PlayMotion2IfLoop(CMenuBaseUi& widget) {
  if (!widget.IsMotion(kUiMotionLoop)) return false;
  widget.PlayMotion(0, 2, 1.0f, -1);
  return true;
}

bool IsSingleResultPanel() { return GetLocalPartySize() == 1 || GetOnlineFlag(); }

// ---- icon ----

void CResultIcon::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  CMenuBaseUi::Load(cat, name);
  FillStandardMotionTable(table_, cat, name);
}

const LayoutMotionEntry* CResultIcon::GetMotionEntry(int id) const { return Entry(table_, 3, id); }

// ---- character panel ----

CResultChara::~CResultChara() { textures_.Release(); }

void CResultChara::Init() {
  CMenuBaseUi::Init();
  textures_.Release();
  textures_.Init();
  textures_.Allocate("result_ui chara", kResultCharaTextures);
  exp_.Reset();
}

void CResultChara::Release() {
  CMenuBaseUi::Release();
  textures_.Release();
}

void CResultChara::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  CMenuBaseUi::Load(cat, name);
  // Motion 1 loops, and motions 0 and 2 name it as their follow-up, so both the entrance and the
  // level-up flash end in the loop. Motion 3, the way out, has no follow-up.
  static const bool kLoops[4] = {false, true, false, false};
  static const std::int32_t kFollowUps[4] = {1, -1, 1, -1};
  FillMotionTableByOccurrence(table_, 4, cat, name, kLoops, kFollowUps);
  gaugeNode_ = FindPartByName(0, "j_gauge_r");
  textNode_ = FindPartByName(0, "font_00");
}

const LayoutMotionEntry* CResultChara::GetMotionEntry(int id) const { return Entry(table_, 4, id); }

int CResultChara::ShownChara() const { return GetOnlineFlag() ? GetLocalPartyChara() : GetPartySlotForm(slot_); }

bool CResultChara::In() {
  // A panel already coming in or looping is left alone, so its experience counter is not opened a
  // second time.
  if (IsMotion(kUiMotionIn) || IsMotion(kUiMotionLoop)) return false;
  exp_.Open(GetOnlineFlag() ? GetLocalPartyChara() : GetPartySlotChara(slot_), GetExperience());
  BuildTextures();
  return PlayMotion(0, kUiMotionIn, 1.0f, -1);
}

bool CResultChara::Out() {
  if (!IsMotion(kUiMotionIn) && !IsMotion(kUiMotionLoop)) return false;
  // The way out is motion 3 because 2 is the level-up flash on this panel.
  return PlayMotion(0, 3, 1.0f, -1);
}

void CResultChara::BuildTextures() {
  const int chara = ShownChara();
  // Numbers from 14 up share the save record of the number 14 lower: 16 reads record 2. The
  // picture and name below still go by 16. Without a record the level shows as 0.
  const CharaSaveRecord* record = GetCharaSaveRecord(chara >= 14 ? chara - 14 : chara);
  const int level = record ? record->level : 0;
  static const CTexture kNone{};
  auto put = [this](int entry, const CTexture* sheet, int cell) {
    // A cell outside its sheet leaves the entry without a picture.
    const bool inside = sheet && cell >= 0 && cell < sheet->GetCount();
    textures_.CopyEntry(inside ? sheet : &kNone, inside ? cell : 0, entry);
  };
  const CTexture* frame = GetResultCharaTexture();
  for (int j : {0, 2, 3, 4, 5, 6, 7, 9, 12}) put(j, frame, j);
  put(1, GetComTexCharaSheet0(), chara + kCharaPictureOffset);
  put(8, GetResultCharaNameTexture(), chara);
  // The digits are separate pictures: level 37 puts cell 7 in entry 10 and cell 3 in entry 11.
  put(10, GetResultCharaNumTexture(), level % 10);
  put(11, GetResultCharaNumTexture(), level / 10);
}

void CResultChara::UpdateGauge() {
  exp_.RefreshGauge();
  ModelObject* m = GetLayoutModel(0);
  if (!m || gaugeNode_ < 0) return;
  Vec4 offset;
  int parent = 0;
  if (!m->GetNodeOffset(&offset, gaugeNode_, &parent)) return;
  // The node runs from x 10 for an empty gauge to 352 for a full one; 0.5 gives 342 * 0.5 + 10 =
  // 181.
  offset.x = kGaugeLength * exp_.Gauge() + kGaugeStart;
  m->SetNodeOffset(&offset, gaugeNode_, false);
}

void CResultChara::Update(float dt) {
  UpdateGauge();
  CMenuBaseUi::Update(dt);
}

// Counting rests while motion 2 plays, so the next level-up waits for the flash to end. When Step
// returns true, the panel flashes if it was looping, plays the sound and voice, and rebuilds its
// pictures for the new level digits.
void CResultChara::StepExp() {
  if (exp_.IsDone() || IsMotion(2)) {
    exp_.RefreshGauge();
    return;
  }
  if (!exp_.Step()) return;
  PlayMotion2IfLoop(*this);
  PlaySystemSe(kSystemBank, kSeLevelUp);
  PlayResultRankVoice(ShownChara());
  BuildTextures();
}

void CResultChara::FinishExp() {
  exp_.Finish();
  BuildTextures();
}

void CResultChara::Draw(const Mat44& view, const Mat44& proj) {
  UpdateGauge();
  // Both panels load the same layout name, so each binds its own picture set just before it draws.
  if (ModelObject* m = GetLayoutModel(0)) m->BindTextureSet(&textures_);
  CMenuBaseUi::Draw(view, proj);
  if (!IsMotion(kUiMotionLoop)) return;
  Mat44 at;
  if (!NodeWorld(*this, textNode_, at)) return;
  Vec4 p = at.r[3];
  p.x += 260.0f;
  p.y += IsSingleResultPanel() ? -108.0f : (slot_ == 0 ? -68.0f : -147.0f);
  Vec4 s(0.0f, 0.0f, 0.0f, 1.0f);
  if (!ProjectToScreen(s, p, view, proj)) return;
  char text[32];
  std::snprintf(text, sizeof text, "+%d", exp_.Counted());
  BeginFontText(0);
  DrawText(text, s.x, s.y, 1.0f, 1.0f, 1.0f, 1.0f, 0.74f, 0.74f, kFlagsCentre);
}

// ---- main page ----

void CResultMain::Init() {
  CMenuBaseUi::Init();
  top_ = 0;
  list_.Clear();
  for (float& r : reveal_) r = 0.0f;
  for (CResultIcon& icon : icons_) icon.Init();
  for (int i = 0; i < kResultPanelCount; ++i) {
    panels_[i].SetSlot(i);
    panels_[i].Init();
  }
}

void CResultMain::Release() {
  CMenuBaseUi::Release();
  for (CResultIcon& icon : icons_) icon.Release();
  for (CResultChara& panel : panels_) panel.Release();
}

void CResultMain::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  CMenuBaseUi::Load(cat, name);
  static const bool kLoops[3] = {false, true, false};
  static const std::int32_t kFollowUps[3] = {-1, -1, -1};
  FillMotionTableByOccurrence(table_, 3, cat, name, kLoops, kFollowUps);
  for (int i = 0; i < kResultFigureCount; ++i) figureNodes_[i] = FindNode(*this, "font_%02d", i);
  for (int i = 0; i < kResultListLines; ++i) {
    textNodes_[i] = FindNode(*this, "i_font_%02d", i);
    countNodes_[i] = FindNode(*this, "i_num_%02d", i);
  }
  timeNode_ = FindPartByName(0, "j_nokori");
  for (int i = 0; i < kResultIconCount; ++i) iconNodes_[i] = FindNode(*this, "m_icon_%02d", i);
  scrollNode_ = FindPartByName(0, "j_scroll");
  // Three places serve two panels: 0 and 1 for a pair, 2 for a panel shown alone.
  for (int i = 0; i < 3; ++i) panelNodes_[i] = FindNode(*this, "j_exp_cha_%02d", i);
  for (CResultIcon& icon : icons_) icon.Load(cat, "RESULT_ICON");
  for (CResultChara& panel : panels_) panel.Load(cat, "RESULT_CHAR");
}

const LayoutMotionEntry* CResultMain::GetMotionEntry(int id) const { return Entry(table_, 3, id); }

bool CResultMain::In() {
  if (IsMotion(kUiMotionIn) || IsMotion(kUiMotionLoop)) return false;
  CSlideBUi* bar = GetSlideBUi();
  bar->In();
  bar->SetLength(kScrollTrackLength);
  for (CResultIcon& icon : icons_) icon.In();
  for (int i = 0; i < PanelsInUse(); ++i) panels_[i].In();
  return PlayMotion(0, kUiMotionIn, 1.0f, -1);
}

bool CResultMain::Out() {
  if (!IsMotion(kUiMotionIn) && !IsMotion(kUiMotionLoop)) return false;
  GetSlideBUi()->Out();
  for (CResultIcon& icon : icons_) icon.Out();
  return PlayMotion(0, kUiMotionOut, 1.0f, -1);
}

void CResultMain::Begin() {
  // The list is built before the page opens, since Draw reads its rows. The scroll position is not
  // touched here; Init sets it to 0.
  list_.Build(GetQuestOutcome());
  In();
}

void CResultMain::Update(float dt) {
  CMenuBaseUi::Update(dt);
  for (CResultIcon& icon : icons_) icon.Update(dt);
  for (int i = 0; i < PanelsInUse(); ++i) panels_[i].Update(dt);
}

void CResultMain::Animate() {
  // No motion in this widget's table has a follow-up, so the change from entrance to loop is made
  // here. Without it Draw would hold back the figures, list and panels until the way out.
  if (IsMotion(kUiMotionIn) && IsMotionDone()) PlayMotion(0, kUiMotionLoop, 0.5f, -1);
  ScrollList();
  CMenuBaseUi::Animate();
  for (CResultIcon& icon : icons_) icon.Animate();
  for (int i = 0; i < PanelsInUse(); ++i) panels_[i].Animate();
}

// Holding the bar takes priority over the pad, which moves one row per repeat. A move down or
// along the bar stops at last, so the final page is still a full one. The cursor sound plays only
// when the top row has changed.
void CResultMain::ScrollList() {
  const int rows = list_.RowCount();
  const int last = std::max(0, rows - kResultListLines);
  int top = top_;
  static const char* const kBar[] = {"list_bar"};
  MenuRectHit hit{};
  if (rows > kResultListLines && GetNamedRectTable()->HitOnHold(kResultRectScreen, kBar, 1, &hit) == 0) {
    // The added 0.009 lets a hold near the end of the bar reach the last page in spite of the cut
    // to a whole number. With 10 rows, a fraction of 0.5 gives 4 * 0.509 = 2.036, so row 2, and
    // 1.0 gives 4.036, so row 4. The clamp catches results outside the range.
    top = static_cast<int>(static_cast<float>(rows - kResultListLines) * (hit.fractionY[0] + 0.009f));
    top = std::clamp(top, 0, last);
  } else {
    const std::uint32_t repeat = GetPadRepeat();
    if (repeat & kPadUp)
      top = std::max(0, top - 1);
    else if ((repeat & kPadDown) && rows > kResultListLines)
      top = std::min(last, top + 1);
  }
  if (top == top_) return;
  top_ = top;
  PlaySeCursor();
}

void CResultMain::StepReveal() {
  // The first unfinished figure takes the step and the loop ends, so the four appear in order,
  // each after about 25 calls.
  for (float& r : reveal_) {
    if (r == 1.0f) continue;
    r += kRevealStep;
    if (r >= 1.0f) {
      // Set to exactly 1.0 because this method, IsRevealDone and DrawFigures all compare with ==.
      r = 1.0f;
      PlaySystemSe44();
    }
    break;
  }
  if (IsResultConfirm())
    for (float& r : reveal_) r = 1.0f;
}

bool CResultMain::IsRevealDone() const {
  return std::all_of(reveal_, reveal_ + kResultFigureCount, [](float r) { return r == 1.0f; });
}

void CResultMain::StepExp() {
  for (int i = 0; i < PanelsInUse(); ++i) panels_[i].StepExp();
  if (GetPadTrigger() & kResultConfirmButton)
    for (CResultChara& panel : panels_) panel.FinishExp();
}

void CResultMain::FinishExp() {
  for (int i = 0; i < PanelsInUse(); ++i) panels_[i].FinishExp();
}

void CResultMain::FinishAll() {
  for (float& r : reveal_) r = 1.0f;
  FinishExp();
}

// Only the panels in use are asked: In does not open the other one, so it must not hold the page
// back.
bool CResultMain::IsExpDone() const {
  for (int i = 0; i < PanelsInUse(); ++i)
    if (!panels_[i].IsExpDone()) return false;
  return true;
}

bool CResultMain::GetTimeLimitPos(Vec4& out) const {
  Mat44 m;
  if (!NodeWorld(*this, timeNode_, m)) return false;
  out = m.r[3];
  return true;
}

bool CResultMain::NodePoint(int node, const Mat44& view, const Mat44& proj, float* x, float* y, float dx) const {
  Mat44 m;
  if (!NodeWorld(*this, node, m)) return false;
  Vec4 p = m.r[3];
  p.x += dx;
  Vec4 s(0.0f, 0.0f, 0.0f, 1.0f);
  if (!ProjectToScreen(s, p, view, proj)) return false;
  *x = s.x;
  *y = s.y;
  return true;
}

void CResultMain::Draw(const Mat44& view, const Mat44& proj) {
  CMenuBaseUi::Draw(view, proj);
  if (!IsMotion(kUiMotionLoop) && !IsMotion(kUiMotionOut)) return;
  DrawFigures(view, proj);
  if (list_.RowCount() > 0) DrawRewardList(view, proj);
  DrawCharaPanels(view, proj);
}

void CResultMain::DrawFigures(const Mat44& view, const Mat44& proj) {
  char texts[kResultFigureCount][64];
  const int seconds = GetQuestElapsed32();
  // Minutes are not turned into hours: 125 seconds give 02:05 and 3725 give 62:05.
  std::snprintf(texts[0], sizeof texts[0], "%02d:%02d", seconds / 60, seconds % 60);
  std::snprintf(texts[1], sizeof texts[1], "%d", 2 * GetDownPenalty());
  const char* kai = SystemTextByKey("RESULT_KAI", 0);
  std::snprintf(texts[2], sizeof texts[2], "%d%s", GetItemsUsed(), kai ? kai : "");
  std::snprintf(texts[3], sizeof texts[3], "%d Hits", GetPartyBestCombo());
  BeginFontText(0);
  for (int i = 0; i < kResultFigureCount; ++i) {
    float x = 0.0f, y = 0.0f;
    if (!NodePoint(figureNodes_[i], view, proj, &x, &y)) continue;
    // The reveal value works as a timer, not a fade: at 0.96 the text is still fully transparent,
    // and at 1.0 it shows.
    DrawText(texts[i], x, y, 1.0f, 1.0f, 1.0f, reveal_[i] == 1.0f ? 1.0f : 0.0f, 0.72f, 0.72f, kFlagsRightShadow);
  }
}

void CResultMain::DrawRewardList(const Mat44& view, const Mat44& proj) {
  BeginFontText(0);
  for (int v = 0; v < kResultListLines; ++v) {
    const int r = top_ + v;
    if (r >= list_.RowCount()) break;
    const ResultRow& row = list_.Row(r);
    if (!row.text) continue;
    // Quest rows come first in the list, so the index alone tells them apart; they are drawn in
    // green and the others in white.
    const bool quest = r < list_.QuestRowCount();
    const float g = 1.0f, rb = quest ? 0.0f : 1.0f;
    float x = 0.0f, y = 0.0f;
    if (NodePoint(textNodes_[v], view, proj, &x, &y)) {
      const float width = MeasureTextWidth(row.text, kListScale);
      // Text that is too wide is squeezed across only: a width of 400 gives 0.7 * 286 / 400, about
      // 0.5, while the height stays 0.7.
      const float sx = width > kListWidthMax ? kListScale * kListWidthMax / width : kListScale;
      DrawText(row.text, x, y, rb, g, rb, 1.0f, sx, kListScale, kFlagsLeft);
    }
    if (row.showCount && NodePoint(countNodes_[v], view, proj, &x, &y)) {
      char count[32];
      std::snprintf(count, sizeof count, "x %02d", row.count);
      DrawText(count, x, y, rb, g, rb, 1.0f, kListScale, kListScale, kFlagsRight);
    }
    if (top_ == 0 && v == 0 && GetQuestRewardIfCleared() != 0) {
      const float shift = MeasureTextWidth(row.text, kListScale);
      if (NodePoint(textNodes_[0], view, proj, &x, &y, shift))
        DrawText(SystemTextByKey("RESULT_CRESIT", 0), x, y, 0.0f, 1.0f, 0.0f, 1.0f, kListScale, kListScale, kFlagsLeft);
    }
  }
  for (int v = 0; v < kResultIconCount && top_ + v < list_.QuestRowCount(); ++v) {
    Mat44 m;
    if (!NodeWorld(*this, iconNodes_[v], m)) continue;
    icons_[v].SetFromMatrix(m);
    icons_[v].Draw(view, proj);
  }
  // The bar is shared and the list may have scrolled, so position, range and row are set at each
  // draw. The matrix is rebuilt after that and before the bar is drawn.
  CSlideBUi* bar = GetSlideBUi();
  Mat44 m;
  if (NodeWorld(*this, scrollNode_, m)) bar->SetPosition(m.r[3]);
  bar->SetRange(list_.RowCount(), kResultListLines);
  bar->SetRow(top_);
  if (bar->IsMotion(kUiMotionLoop)) {
    bar->RebuildWorldMatrix();
    bar->Draw(view, proj);
  }
}

void CResultMain::DrawCharaPanels(const Mat44& view, const Mat44& proj) {
  Mat44 m;
  if (IsSingleResultPanel()) {
    if (!NodeWorld(*this, panelNodes_[2], m)) return;
    panels_[0].SetFromMatrix(m);
    panels_[0].Draw(view, proj);
    return;
  }
  for (int i = 0; i < kResultPanelCount; ++i) {
    if (!NodeWorld(*this, panelNodes_[i], m)) continue;
    panels_[i].SetFromMatrix(m);
    panels_[i].Draw(view, proj);
  }
}

// ---- rank emblem ----

void CResultRank::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  CMenuBaseUi::Load(cat, name);
  bool loops[kResultRankMotions];
  std::int32_t followUps[kResultRankMotions];
  // Each clear rank owns two motions: an even one that brings the emblem in and the odd one after
  // it that loops. Rank 3 uses 4 and 5, with 5 as the follow-up of 4; six ranks make up the 12.
  for (int i = 0; i < kResultRankMotions; ++i) {
    loops[i] = i % 2 == 1;
    followUps[i] = i % 2 == 0 ? i + 1 : -1;
  }
  FillMotionTableByOccurrence(table_, kResultRankMotions, cat, name, loops, followUps);
}

const LayoutMotionEntry* CResultRank::GetMotionEntry(int id) const { return Entry(table_, kResultRankMotions, id); }

bool CResultRank::In() {
  const int r = static_cast<int>(ComputeClearRank());
  // A rank outside 1 to 6 has no motions, so nothing plays. The next test stops a second start
  // while this rank's emblem is coming in or shown.
  if (r < 1 || r > 6) return false;
  if (IsMotion(2 * (r - 1)) || IsMotion(2 * r - 1)) return false;
  if (r == 6) UnlockAchievement(kAchievementBestRank);
  return PlayMotion(0, 2 * (r - 1), 1.0f, -1);
}

// True only once the entrance has given way to the loop.
bool CResultRank::IsShown() const {
  const int r = static_cast<int>(ComputeClearRank());
  return r >= 1 && r <= 6 && IsMotion(2 * r - 1);
}
