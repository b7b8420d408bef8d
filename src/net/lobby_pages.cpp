/*
 * Runs the pages for making a room, searching for one and changing a room's settings. Each page is
 * a small state machine: Open starts its appear motion, Update advances it once a frame with the
 * pad bits and returns kRunning until the page has finished, and Draw shows the current state. The
 * setting page borrows a SettingChoiceList to pick values; the controllers at the end chain the
 * pages and pass on their results. Pages reach the network only through LobbyPageFlow, which has
 * to be given in Init.
 */
#include "net/lobby_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "asset/cat_archive.h"
#include "gamedata/game_record.h"
#include "gamedata/text_tables.h"
#include "graphics/bitmap_font.h"
#include "graphics/cwindowsfont.h"
#include "graphics/model_setup.h"
#include "net/net_members.h"
#include "net/net_play.h"
#include "net/net_signin.h"
#include "sound/sound_layer.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"
#include "ui/ui_text_utils.h"

namespace net {

namespace {

constexpr MemoryRegionId kPageRegion = 2;
constexpr std::uint32_t kButtonStart = 0x2, kButtonUp = 0x4, kButtonRight = 0x8, kButtonDown = 0x10, kButtonLeft = 0x20,
                        kButtonTriangle = 0x100, kButtonBack = 0x200, kButtonOk = 0x400;
constexpr float kUpperHelpWidth = 760.0f;
constexpr float kLowerHelpWidth = 940.0f;
// Bitmap texts centred both ways.
constexpr std::uint32_t kAlignCentre = 0x80000000u | 2u | 8u;
constexpr int kTextBytes = 96;
// A search also uses 0, which asks for any room.
constexpr int kPasswordModeOpen = 1, kPasswordModeSet = 2;
constexpr int kMinPasswordChars = 4;

// ---------------------------------------------------------------- the game's flow

class GameFlow final : public LobbyPageFlow {
 public:
  void SetRoomSettings(const RoomSettings& s) override { GameNetFlow().SetRoomSettings(s); }
  RoomSettings GetRoomSettings() const override { return GameNetFlow().GetRoomSettings(); }
  void UpdateRoomSettings(const RoomSettings& s) override { GameNetFlow().UpdateRoomSettings(s); }
  void CreateRoom() override { GameNetFlow().CreateRoom(); }
  void StartRoomSearch() override { GameNetFlow().StartRoomSearch(); }
  bool IsRoomSearchDone() const override { return GameNetFlow().IsRoomSearchDone(); }
  int GetRoomListCount() const override { return GameNetFlow().GetRoomListCount(); }
  const RoomListEntry* GetRoomListEntry(int i) const override { return GameNetFlow().GetRoomListEntry(i); }
  void SetJoinPassword(const char* text) override { GameNetFlow().SetJoinPassword(text); }
  void JoinRoom(int i) override { GameNetFlow().JoinRoom(i); }
  bool IsRoomEntered() const override { return GameNetFlow().IsRoomEntered(); }
  bool IsNetDisconnected() const override { return GameNetFlow().IsNetDisconnected(); }
  void ClearNetFlowError() override { GameNetFlow().ClearNetFlowError(); }
  bool IsNetNoticeIdle() const override { return GameNetFlow().IsNetNoticeIdle(); }
  void ShowNetMessage(int text) override { GameNetFlow().ShowNetMessage(text); }
  bool IsNetMessageOpen() const override { return GameNetFlow().IsNetMessageOpen(); }
  bool IsNetMessageClosed() const override { return GameNetFlow().IsNetMessageClosed(); }
  void HideNetIcon() override { GameNetIcon().Hide(); }
  int OwnMultiRank() const override { return GetMultiRank(); }
};

// ---------------------------------------------------------------- setting rows

constexpr const char* kRowRects[RoomSettingPage::kRows] = {"btn_start", "name01", "name02",   "name03",
                                                           "password",  "target", "purport",  "rank_min",
                                                           "rank_max",  "quest",  "view_mode"};
// The ending of the help text's key, one per row. The three name words share one text, as do the
// two rank rows.
constexpr const char* kRowHelp[RoomSettingPage::kRows] = {
    "MAKEROOM", "ROOMNAME", "ROOMNAME", "ROOMNAME", "PASS", "TARGET", "PURPORT", "RANK", "RANK", "QUEST", "VIEW"};
// The numbers index kRowRects, kRowHelp, kNavigation and value_parts_ alike, so a new or moved row
// has to change in all of them.
enum Row : int {
  kRowButton = 0,
  kRowName1 = 1,
  kRowName3 = 3,
  kRowPassword = 4,
  kRowTarget = 5,
  kRowPurport = 6,
  kRowRankMin = 7,
  kRowRankMax = 8,
  kRowQuest = 9,
  kRowView = 10,
};
// Next row for up, down, left, right; per page variant.
constexpr int kNavigation[3][RoomSettingPage::kRows][4] = {
    {{10, 1, 10, 10},
     {0, 4, 3, 2},
     {0, 4, 1, 3},
     {0, 4, 2, 1},
     {1, 5, 0, 0},
     {4, 6, 0, 0},
     {5, 7, 0, 0},
     {6, 9, 8, 8},
     {6, 9, 7, 7},
     {7, 10, 0, 0},
     {9, 0, 0, 0}},
    {{10, 4, 10, 10},
     {0, 4, 3, 2},
     {0, 4, 1, 3},
     {0, 4, 2, 1},
     {10, 5, 0, 0},
     {4, 6, 0, 0},
     {5, 7, 0, 0},
     {6, 9, 8, 8},
     {6, 9, 7, 7},
     {7, 10, 0, 0},
     {9, 0, 0, 0}},
    {{10, 1, 10, 10},
     {0, 5, 3, 2},
     {0, 5, 1, 3},
     {0, 5, 2, 1},
     {1, 5, 0, 0},
     {1, 6, 0, 0},
     {5, 7, 0, 0},
     {6, 9, 8, 8},
     {6, 9, 7, 7},
     {7, 10, 0, 0},
     {9, 0, 0, 0}},
};

// Choice kinds.
enum Kind : int {
  // These are the values SettingChoiceList::SetKind takes; it clamps to 0..6, so a further kind
  // needs a wider clamp there too.
  kKindName = 0,
  kKindTarget = 1,
  kKindRank = 2,
  kKindPurport = 3,
  kKindQuest = 4,
  kKindView = 5,
  kKindPassword = 6
};

// A null text becomes an empty one, and a long text is cut and still terminated.
void SafeCopy(char* out, int size, const char* text) {
  if (size <= 0) return;
  std::snprintf(out, static_cast<std::size_t>(size), "%s", text ? text : "");
}

// A table text into a buffer of `size` bytes (the lookups write up to 64).
template <typename F>
void TableText(char* out, int size, F lookup) {
  // The lookup writes into this larger buffer first, so a small `out` is cut by SafeCopy instead
  // of overrun.
  char text[80] = {};
  lookup(text);
  SafeCopy(out, size, text);
}

// The help bar leaves with the page that opened it.
void StopHelpBar() { GetHelpWinUi()->PlayMotion(0, -1, 1.0f, -1); }

void DrawValue(const char* text, float x, float y, float scale_x, float scale_y, float alpha = 1.0f) {
  if (!text || !*text) return;
  DrawUiText(text, x, y, 1.0f, 1.0f, 1.0f, alpha, scale_x, scale_y, kAlignCentre, 0.0f, kKeepSpacing, kKeepSpacing);
}

}  // namespace

// The flow the pages use in the game. It holds no state and passes each call to the game's own
// objects, so one shared instance is enough.
LobbyPageFlow& GameLobbyPageFlow() {
  static GameFlow flow;
  return flow;
}

// ---------------------------------------------------------------- state widget

void LobbyStateWidget::Init() {
  CMenuBaseUi::Init();
  for (LayoutMotionEntry& e : table_) e = LayoutMotionEntry{};
  for (int s = 0; s < 5; ++s) state_motion_[s] = s;
  // -1 means no state was ever set; DrawState draws nothing until SetIconState is called.
  icon_state_ = -1;
}

// Loads one model with its textures and the motion table for its kind. `motions` names the motions
// when they are stored under another name, and null uses `name`. When the model is missing, the
// widget stays unloaded and the pages carry on without it.
void LobbyStateWidget::LoadAs(const CatSlot* cat, const char* name, int occurrence, const char* motions, Kind kind) {
  if (!cat || !name) return;
  SetMemRegion(kPageRegion);
  if (!CatFindModel(cat, name, occurrence) || !AllocLayouts(1)) return;
  ModelSetup setup;
  InitModelSetup(&setup);
  setup.slot = 0;
  setup.model = CatFindModel(cat, name, occurrence);
  setup.textures = CatFindTexture(cat, name, occurrence);
  CreateLayoutWithWork(setup);
  SetLayoutVisible(0, false);
  SetMaterialFollowsMotion(true);
  // Which motion each of the five states plays, one row per kind. In the second row states 0 to 4
  // play motions 0, 1, 1, 1, 2, so a model with three motions still answers to every state.
  static constexpr int kStateMotions[3][5] = {{0, 1, 2, 3, 4}, {0, 1, 1, 1, 2}, {0, 2, 1, 2, 3}};
  // How many motions each kind has; only that many entries of the rows in kLoops and kFollow
  // count.
  static constexpr int kCounts[3] = {5, 3, 4};
  static constexpr bool kLoops[3][5] = {
      {false, true, true, false, false}, {false, true, false}, {false, true, true, false}};
  // The motion that takes over after each one, -1 for none. Only the first motion has a successor,
  // and Animate watches for that change.
  static constexpr std::int32_t kFollow[3][5] = {{2, -1, -1, -1, -1}, {1, -1, -1}, {1, -1, -1, -1}};
  FillMotionTableByOccurrence(table_, kCounts[kind], cat, motions ? motions : name, kLoops[kind], kFollow[kind]);
  for (int s = 0; s < 5; ++s) state_motion_[s] = kStateMotions[kind][s];
}

const LayoutMotionEntry* LobbyStateWidget::GetMotionEntry(int id) const {
  // Null for an id out of range and for a table entry whose motion was not found.
  return id >= 0 && id < 5 && table_[id].motion ? &table_[id] : nullptr;
}

void LobbyStateWidget::Animate() {
  CMenuBaseUi::Animate();
  // The appear motion hands over by itself, without SetIconState. Once another motion is playing,
  // the state has to follow, or the widget would count as appearing for good.
  if (icon_state_ == kAppear && GetCurrentMotion() >= 0 && GetCurrentMotion() != state_motion_[kAppear])
    icon_state_ = kNormal;
}

// States outside the range are ignored. Setting the current state again starts its motion over, so
// callers that run every frame compare icon_state() first.
void LobbyStateWidget::SetIconState(int state) {
  if (state < kAppear || state > kDisappear) return;
  icon_state_ = state;
  PlayMotion(0, state_motion_[state], 1.0f, -1);
}

// The screen position of a part, for placing text. A part that was not found (-1) or an unloaded
// model gives the fixed point 480, 270, so callers need no check of their own.
void LobbyStateWidget::PartScreen(int part, float* x, float* y) const {
  *x = 480.0f;
  *y = 270.0f;
  if (part < 0 || !loaded()) return;
  Mat44 m;
  GetPartWorldMatrix(m, part);
  UiPosToScreen(m.r[3], x, y);
}

// Moves this widget to a part of another one, taking the position but neither rotation nor scale.
// It has to be called after the owner's Tick each frame, or the widget lags behind the owner's
// motion.
void LobbyStateWidget::AttachTo(const C2DModelkeeper& owner, int part) {
  if (part < 0 || owner.GetLayoutCount() <= 0) return;
  Mat44 m;
  owner.GetPartWorldMatrix(m, part);
  SetPosition(m.r[3]);
  // Makes the new position count at once, as the widget's own parts may be asked for in the same
  // frame.
  RebuildWorldMatrix();
}

void LobbyStateWidget::DrawState() {
  if (icon_state_ < 0 || !loaded()) return;
  DrawWithUiCamera();
}

// ---------------------------------------------------------------- choice list

void SettingChoiceList::Init() {
  window_.Init();
  cursor_.Init();
  // -1 marks a part that was not found; PartScreen and AttachTo both accept it.
  std::fill(std::begin(font_parts_), std::end(font_parts_), -1);
  count_ = selected_ = first_visible_ = visible_row_ = 0;
  state_ = kClosed;
  result_ = kRunning;
  kind_ = 0;
  search_ = false;
}

void SettingChoiceList::Release() {
  window_.Release();
  cursor_.Release();
  state_ = kClosed;
}

void SettingChoiceList::Load(const CatSlot* cat) {
  window_.LoadAs(cat, "MAKES", 0, "MAKES", LobbyStateWidget::kInLoopOut);
  cursor_.LoadAs(cat, "MAKEMC", 0, "MAKEMC", LobbyStateWidget::kCursor);
  static const char* const kEnds[2] = {"j_win_left", "j_win_right"};
  static const Vec4 kEndOffsets[2] = {Vec4(-48.0f, 0.0f, 0.0f, 0.0f), Vec4(48.0f, 0.0f, 0.0f, 0.0f)};
  cursor_.SetPartOffsets(2, kEnds, kEndOffsets);
  char name[16];
  // Row r of the window is the part "font_00" to "font_09". A part missing from the model leaves
  // -1.
  for (int r = 0; r < kVisibleRows; ++r) {
    std::snprintf(name, sizeof name, "font_%02d", r);
    font_parts_[r] = window_.FindPartByName(0, name);
  }
}

// Fills the list with the values of one kind and puts the selection on the first. Call Select
// afterwards to start on the current value.
void SettingChoiceList::SetKind(int kind, bool search) {
  count_ = 0;
  kind_ = std::clamp(kind, 0, 6);
  search_ = search;
  auto add_range = [&](int from, int to) {
    // Stops at the array's size, so a wider range would be cut short rather than overrun.
    for (int v = from; v <= to && count_ < kMaxValues; ++v) values_[count_++] = v;
  };
  switch (kind_) {
    case kKindName: add_range(RoomValueRanges::kNameWordMin, RoomValueRanges::kNameWordMax); break;
    case kKindTarget: add_range(0, RoomValueRanges::kTargetMax); break;
    case kKindRank: add_range(0, RoomValueRanges::kRankMax); break;
    case kKindPurport: add_range(0, RoomValueRanges::kPurposeMax); break;
    case kKindQuest: add_range(0, RoomValueRanges::kQuestMax); break;
    // Value 0 of the view is offered only in a search.
    case kKindView: add_range(search ? 0 : 1, RoomValueRanges::kViewMax); break;
    case kKindPassword: add_range(0, 2); break;
    default: break;
  }
  selected_ = first_visible_ = visible_row_ = 0;
}

// Narrows the rank list so that the lowest rank cannot pass the highest. With ranks 2 to 5 set,
// the list for the lowest offers 0 to 5 and the list for the highest starts at 2. Call it after
// SetKind, which fills in the full range and sets the kind that ValueText needs.
void SettingChoiceList::SetRankRange(bool lowest_list, int rank_min, int rank_max) {
  count_ = 0;
  const int low = lowest_list ? 0 : std::clamp(rank_min, 0, RoomValueRanges::kRankMax);
  const int high = lowest_list ? std::clamp(rank_max, 0, RoomValueRanges::kRankMax) : RoomValueRanges::kRankMax;
  for (int v = low; v <= high; ++v) values_[count_++] = v;
  selected_ = first_visible_ = visible_row_ = 0;
}

// Puts the selection on `value`, or on the first entry when the list does not hold it.
void SettingChoiceList::Select(int value) {
  selected_ = 0;
  for (int i = 0; i < count_; ++i)
    if (values_[i] == value) {
      selected_ = i;
      break;
    }
  // Scrolls so that the last page stays full. With 20 values and index 15 the window starts at 10
  // and the cursor stands on row 5; a list shorter than the window always starts at 0.
  first_visible_ = std::max(0, std::min(selected_, count_ - kVisibleRows));
  visible_row_ = selected_ - first_visible_;
  PlaceCursor();
}

void SettingChoiceList::PlaceCursor() {
  if (visible_row_ >= 0 && visible_row_ < kVisibleRows) cursor_.AttachTo(window_, font_parts_[visible_row_]);
}

void SettingChoiceList::Open() {
  // Only the motions and the state are set here; the contents must have been chosen before with
  // SetKind and Select.
  window_.SetIconState(LobbyStateWidget::kAppear);
  cursor_.SetIconState(LobbyStateWidget::kAppear);
  state_ = kAppear;
  result_ = kRunning;
}

// Starts the motion out. The list counts as closed only when a later Update sees the window gone,
// so the owner has to keep calling Update.
void SettingChoiceList::Close() {
  window_.SetIconState(LobbyStateWidget::kDisappear);
  cursor_.SetIconState(LobbyStateWidget::kDisappear);
  state_ = kClosing;
}

// Moves the selection and wraps at both ends: up from the first of 20 values goes to index 19, the
// window then starts at 10 and the cursor is on row 9. A list with one value stays put without a
// sound.
void SettingChoiceList::MoveTo(int index) {
  if (count_ <= 0) return;
  if (index < 0) index = count_ - 1;
  if (index >= count_) index = 0;
  if (index == selected_) return;
  selected_ = index;
  PlaySeCursor();
  // The window follows the selection so that it stays among the ten shown.
  if (selected_ >= first_visible_ + kVisibleRows)
    first_visible_ = selected_ - (kVisibleRows - 1);
  else if (selected_ < first_visible_)
    first_visible_ = selected_;
  visible_row_ = selected_ - first_visible_;
  PlaceCursor();
}

// Advances the motions and, while choosing, reads the input. Back and a choice only set the
// result; the list stays open until its owner calls Close.
int SettingChoiceList::Update(std::uint32_t trigger, std::uint32_t repeat) {
  window_.Tick(1.0f);
  cursor_.Tick(1.0f);
  // Placed again each frame, because the window's parts move while it appears and disappears.
  PlaceCursor();
  switch (state_) {
    case kAppear:
      if (window_.HasAppeared()) {
        // Input is taken only once the window has fully appeared.
        cursor_.SetIconState(LobbyStateWidget::kNormal);
        state_ = kChoose;
      }
      break;
    case kChoose: {
      // With a result set, further input is ignored until the list is opened again.
      if (result_ != kRunning) break;
      static constexpr const char* kRects[kVisibleRows] = {"sub_sel_01", "sub_sel_02", "sub_sel_03", "sub_sel_04",
                                                           "sub_sel_05", "sub_sel_06", "sub_sel_07", "sub_sel_08",
                                                           "sub_sel_09", "sub_sel_10"};
      // Rows without a value cannot be hit by the pointer.
      const int shown = std::min(count_, kVisibleRows);
      MenuRectTable* rects = GetNamedRectTable();
      const int click = rects ? rects->HitOnClick(kRectScreen, kRects, shown) : -1;
      const int hover = rects ? rects->HitOnMove(kRectScreen, kRects, shown) : -1;
      if (trigger & kButtonBack) {
        result_ = kBack;
        // PlaySeDecide goes with backing out and PlaySeCancel with accepting, in this list and on
        // the pages below.
        PlaySeDecide();
      } else if ((trigger & kButtonOk) || (click >= 0 && click == visible_row_)) {
        result_ = kChosen;
        PlaySeCancel();
      } else if (hover >= 0) {
        MoveTo(first_visible_ + hover);
      } else if (repeat & kButtonUp) {
        MoveTo(selected_ - 1);
      } else if (repeat & kButtonDown) {
        MoveTo(selected_ + 1);
      }
      break;
    }
    case kClosing:
      // A window that never loaded cannot report its motion, so it counts as closed at once and
      // the page does not wait for it forever.
      if (window_.HasDisappeared() || !window_.loaded()) state_ = kClosed;
      break;
    default: break;
  }
  return result_;
}

void SettingChoiceList::ValueText(int value, char* out, int size) const {
  // The target, purport and quest texts take this flag, which is false only in a search; the other
  // kinds have one wording.
  const bool always = !search_;
  switch (kind_) {
    case kKindName: TableText(out, size, [&](char* t) { GetRoomNameText(t, value); }); break;
    case kKindTarget: TableText(out, size, [&](char* t) { GetRoomTargetText(t, value, always); }); break;
    case kKindRank: TableText(out, size, [&](char* t) { GetRankText(t, value); }); break;
    case kKindPurport: TableText(out, size, [&](char* t) { GetRoomPurportText(t, value, always); }); break;
    case kKindQuest: TableText(out, size, [&](char* t) { GetRoomQuestText(t, value, always); }); break;
    case kKindView: TableText(out, size, [&](char* t) { GetRoomViewText(t, value); }); break;
    case kKindPassword: TableText(out, size, [&](char* t) { GetRoomHaveText(t, value); }); break;
    default: SafeCopy(out, size, ""); break;
  }
}

void SettingChoiceList::Draw() {
  if (state_ == kClosed) return;
  window_.DrawState();
  cursor_.DrawState();
  // The texts are drawn only while the window is showing; its motion in and out goes without them.
  if (!window_.IsShowing()) return;
  BeginFontText(0);
  char text[kTextBytes];
  for (int r = 0; r < kVisibleRows && first_visible_ + r < count_; ++r) {
    float x, y;
    window_.PartScreen(font_parts_[r], &x, &y);
    ValueText(values_[first_visible_ + r], text, sizeof text);
    DrawValue(text, x, y, 0.70f, 0.74f);
  }
}

// ---------------------------------------------------------------- setting page

int RoomSettingPage::NextRow(Variant variant, int row, int direction) {
  // Looks up kNavigation by variant, row and direction (0 up, 1 down, 2 left, 3 right). On the
  // make page, down from the password row 4 gives 5 and up gives 1. The search table leads around
  // the name rows and the room settings table around the password. Bad arguments leave the row as
  // it is.
  if (variant < kMake || variant > kRoomSettings || row < 0 || row >= kRows || direction < 0 || direction > 3)
    return row;
  return kNavigation[variant][row][direction];
}

// Keeps the pointer off the rows that kNavigation also leaves out for the variant, as the
// rectangles are tested for all rows on every page.
bool RoomSettingPage::RowHoverable(Variant variant, int row) {
  if (variant == kSearch && row >= kRowName1 && row <= kRowName3) return false;
  if (variant == kRoomSettings && row == kRowPassword) return false;
  return row >= 0 && row < kRows;
}

void RoomSettingPage::Init(LobbyPageFlow* flow, SettingChoiceList* list) {
  flow_ = flow;
  list_ = list;
  page_.Init();
  backdrop_.Init();
  button_.Init();
  cursor_.Init();
  button_part_ = -1;
  std::fill(std::begin(value_parts_), std::end(value_parts_), -1);
  state_ = kFinished;
  result_ = kRunning;
  row_ = 0;
  // The page for an existing room starts from that room's settings, not from the defaults. flow_
  // is set above because CopyFromLobby reads through it.
  if (variant_ == kRoomSettings) {
    CopyFromLobby();
    return;
  }
  NetFlow::SetDefaultRoomSettings(&settings_);
  if (variant_ == kSearch) {
    // A search starts by asking for any room.
    settings_.password_mode = 0;
    settings_.view = 0;
  }
  working_ = settings_;
}

void RoomSettingPage::Release() {
  page_.Release();
  backdrop_.Release();
  button_.Release();
  cursor_.Release();
  state_ = kFinished;
}

void RoomSettingPage::CopyFromLobby() {
  if (!flow_) return;
  // Two copies: edits go on in working_, while settings_ keeps what the room has until the button
  // confirms them.
  settings_ = working_ = flow_->GetRoomSettings();
}

void RoomSettingPage::Load(const CatSlot* cat) {
  static constexpr const char* kPages[3] = {"MAKE", "SEARCHII", "ROOMINFO"};
  // The three variants have their own models but share the motions of "MAKE".
  page_.LoadAs(cat, kPages[variant_], 0, "MAKE", LobbyStateWidget::kInLoopOut);
  // The second model named "MAKE"; it is drawn behind the choice list while that is open.
  backdrop_.LoadAs(cat, "MAKE", 1, nullptr, LobbyStateWidget::kInLoopOut);
  button_.LoadAs(cat, "MAKEB", 0, "MAKEB", LobbyStateWidget::kFiveStates);
  cursor_.LoadAs(cat, "MAKEMC", 0, "MAKEMC", LobbyStateWidget::kCursor);
  static const char* const kEnds[2] = {"j_win_left", "j_win_right"};
  // The cursor's ends stand wider apart here, 65 to each side against 48 in the choice list.
  static const Vec4 kEndOffsets[2] = {Vec4(-65.0f, 0.0f, 0.0f, 0.0f), Vec4(65.0f, 0.0f, 0.0f, 0.0f)};
  cursor_.SetPartOffsets(2, kEnds, kEndOffsets);
  button_part_ = page_.FindPartByName(0, "j_button");
  char name[16];
  // Row 0 is the button, with its own part, so the texts are shifted by one: row 4 is "word_03".
  for (int r = 1; r < kRows; ++r) {
    std::snprintf(name, sizeof name, "word_%02d", r - 1);
    value_parts_[r] = page_.FindPartByName(0, name);
  }
}

// Builds the key from the page's prefix and the row's ending, such as "SETTING_INFRA_QUEST" for
// row 9. Index 0 is the upper line and 1 the lower one.
void RoomSettingPage::SetHelp() {
  const char* prefix = variant_ == kSearch ? "SEARCHSETTING_INFRA_" : "SETTING_INFRA_";
  char key[48];
  std::snprintf(key, sizeof key, "%s%s", prefix, kRowHelp[row_]);
  CHelpWinUi* help = GetHelpWinUi();
  help->SetUpperText(GetMenuText(key, 0), kUpperHelpWidth);
  help->SetLowerText(GetMenuText(key, 1), kLowerHelpWidth);
}

// Shows the page with the cursor on the button. The settings are left alone, so a page opened
// again still has the values chosen before.
void RoomSettingPage::Open() {
  state_ = kAppear;
  result_ = kRunning;
  row_ = 0;
  page_.SetIconState(LobbyStateWidget::kAppear);
  button_.SetIconState(LobbyStateWidget::kAppear);
  cursor_.SetIconState(LobbyStateWidget::kAppear);
  // The help of row 0, where the page opens; later rows go through SetHelp.
  const char* key = variant_ == kSearch ? "SEARCHSETTING_INFRA_MAKEROOM" : "SETTING_INFRA_MAKEROOM";
  CHelpWinUi* help = GetHelpWinUi();
  help->Open(GetMenuText(key, 0), GetMenuText(key, 1), kUpperHelpWidth, kLowerHelpWidth);
  help->ShowUpperLine();
  help->ShowLowerLine();
}

void RoomSettingPage::PlaceCursor() {
  if (row_ == kRowButton) {
    // The state is compared first, so that a highlight already playing is not started over.
    if (button_.icon_state() != LobbyStateWidget::kHighlight) button_.SetIconState(LobbyStateWidget::kHighlight);
    return;
  }
  if (button_.icon_state() != LobbyStateWidget::kNormal) button_.SetIconState(LobbyStateWidget::kNormal);
  // The name words sit close together: their cursor has no ends.
  const float ends = row_ >= kRowName1 && row_ <= kRowName3 ? 0.0f : 1.0f;
  cursor_.SetPartScale("j_win_left", ends);
  cursor_.SetPartScale("j_win_right", ends);
  cursor_.AttachTo(page_, value_parts_[row_]);
}

// Sets row_ before the rest, as PlaceCursor and SetHelp both read it. The current row is ignored,
// so a pointer resting on it makes no sound each frame.
void RoomSettingPage::MoveTo(int row) {
  if (row == row_ || row < 0 || row >= kRows) return;
  row_ = row;
  PlaceCursor();
  SetHelp();
  PlaySeCursor();
}

// The number behind a row, used to open the list on the current value. The button has none and
// gives 0.
int RoomSettingPage::RowValue(int row) const {
  const RoomSettings& s = settings();
  switch (row) {
    case 1:
    case 2:
    case 3: return s.name_words[row - 1];
    case kRowPassword: return s.password_mode;
    case kRowTarget: return s.target;
    case kRowPurport: return s.purpose;
    case kRowRankMin: return s.rank_min;
    case kRowRankMax: return s.rank_max;
    case kRowQuest: return s.quest;
    case kRowView: return s.view;
    default: return 0;
  }
}

void RoomSettingPage::StoreRowValue(int row, int value) {
  RoomSettings& s = mutable_settings();
  // The settings are stored as bytes, so the value is limited to 0..255 before the cast.
  const auto v = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
  switch (row) {
    case 1:
    case 2:
    case 3: s.name_words[row - 1] = v; break;
    case kRowPassword: s.password_mode = v; break;
    case kRowTarget: s.target = v; break;
    case kRowPurport: s.purpose = v; break;
    case kRowRankMin: s.rank_min = v; break;
    case kRowRankMax: s.rank_max = v; break;
    case kRowQuest: s.quest = v; break;
    case kRowView: s.view = v; break;
    default: break;
  }
}

// Fills the list for the current row and opens it. The button row returns without opening
// anything.
void RoomSettingPage::OpenList() {
  if (!list_) return;
  const bool search = variant_ == kSearch;
  const RoomSettings& s = settings();
  switch (row_) {
    case 1:
    case 2:
    case 3: list_->SetKind(kKindName, false); break;
    // Only the search reaches this: the make page types its password, and the settings page of a
    // room keeps the cursor off the row.
    case kRowPassword: list_->SetKind(kKindPassword, true); break;
    case kRowTarget: list_->SetKind(kKindTarget, search); break;
    case kRowPurport: list_->SetKind(kKindPurport, search); break;
    case kRowRankMin:
      list_->SetKind(kKindRank, search);
      // Has to follow SetKind, which would otherwise refill the list with every rank.
      list_->SetRankRange(true, s.rank_min, s.rank_max);
      break;
    case kRowRankMax:
      list_->SetKind(kKindRank, search);
      list_->SetRankRange(false, s.rank_min, s.rank_max);
      break;
    case kRowQuest: list_->SetKind(kKindQuest, search); break;
    case kRowView: list_->SetKind(kKindView, search); break;
    default: return;
  }
  // Selected before opening, so that the list appears with the current value under the cursor.
  list_->Select(RowValue(row_));
  list_->Open();
}

// Acts on the current row: the button hands the settings to the flow, the password row of the make
// page starts text input, and any other row opens the choice list.
void RoomSettingPage::Confirm() {
  PlaySeCancel();
  if (row_ == kRowButton) {
    if (flow_) {
      // An existing room is updated from working_, which then becomes the new settings_, so that
      // backing out later returns to these values.
      if (variant_ == kRoomSettings) {
        flow_->UpdateRoomSettings(working_);
        settings_ = working_;
      } else {
        flow_->SetRoomSettings(settings_);
      }
    }
    button_.SetIconState(LobbyStateWidget::kDecided);
    // The flow has the settings already, but kConfirmed is reported only after the button's motion
    // and the page's motion out.
    state_ = kDecided;
    return;
  }
  if (row_ == kRowPassword && variant_ == kMake) {
    StartTextInput();
    state_ = kPassword;
    return;
  }
  OpenList();
  backdrop_.SetIconState(LobbyStateWidget::kAppear);
  cursor_.SetIconState(LobbyStateWidget::kHighlight);
  state_ = kListOpen;
}

// One frame of the page. The result may be set early, yet the caller sees kRunning until the page
// has left the screen; after that each call returns the same result without doing anything.
int RoomSettingPage::Update(std::uint32_t trigger, std::uint32_t repeat) {
  if (state_ == kFinished) return result_;
  page_.Tick(1.0f);
  backdrop_.Tick(1.0f);
  button_.Tick(1.0f);
  cursor_.Tick(1.0f);
  // After the ticks, so that the button and the cursor sit on the page's position of this frame.
  button_.AttachTo(page_, button_part_);
  if (row_ != kRowButton) cursor_.AttachTo(page_, value_parts_[row_]);
  switch (state_) {
    case kAppear:
      if (page_.HasAppeared()) {
        PlaceCursor();
        cursor_.SetIconState(LobbyStateWidget::kNormal);
        state_ = kChoose;
      }
      break;
    case kChoose: {
      if (trigger & kButtonBack) {
        // Throws away the edits that were not confirmed.
        if (variant_ == kRoomSettings) working_ = settings_;
        // The make page takes the help bar away at once when backing out; the other variants do so
        // when the page has disappeared. A confirmed make page leaves the bar open.
        if (variant_ == kMake) StopHelpBar();
        page_.SetIconState(LobbyStateWidget::kDisappear);
        result_ = kBack;
        PlaySeDecide();
        state_ = kDisappear;
        break;
      }
      if (trigger & kButtonStart) {
        // Start confirms from any row; moving to the button first makes Confirm take the button's
        // branch.
        MoveTo(kRowButton);
        Confirm();
        break;
      }
      MenuRectTable* rects = GetNamedRectTable();
      const int click = rects ? rects->HitOnClick(kRectScreen, kRowRects, kRows) : -1;
      if ((trigger & kButtonOk) || (click >= 0 && click == row_)) {
        Confirm();
        break;
      }
      // The pointer goes before the pad: while it moves over a usable row, the direction buttons
      // are not read.
      const int hover = rects ? rects->HitOnMove(kRectScreen, kRowRects, kRows) : -1;
      if (hover >= 0 && RowHoverable(variant_, hover)) {
        MoveTo(hover);
      } else {
        // In the order of the columns of kNavigation. When several are held, the first one in this
        // order wins.
        static constexpr std::uint32_t kDirections[4] = {kButtonUp, kButtonDown, kButtonLeft, kButtonRight};
        for (int d = 0; d < 4; ++d)
          if (repeat & kDirections[d]) {
            MoveTo(NextRow(variant_, row_, d));
            break;
          }
      }
      break;
    }
    case kListOpen: {
      // Without a list the page acts as if the player had backed out, so it cannot get stuck in
      // this state.
      const int r = list_ ? list_->Update(trigger, repeat) : SettingChoiceList::kBack;
      if (r == SettingChoiceList::kRunning) break;
      // Backing out of the list leaves the setting as it was.
      if (r == SettingChoiceList::kChosen) StoreRowValue(row_, list_->Value());
      button_.SetIconState(LobbyStateWidget::kNormal);
      if (list_) list_->Close();
      backdrop_.SetIconState(LobbyStateWidget::kDisappear);
      state_ = kListClosing;
      break;
    }
    case kListClosing:
      // The list needs its updates to finish closing; it gets no input here. The page takes input
      // again only when the list is closed.
      if (list_) list_->Update(0, 0);
      if (!list_ || list_->state() == SettingChoiceList::kClosed) {
        cursor_.SetIconState(LobbyStateWidget::kNormal);
        state_ = kChoose;
      }
      break;
    case kDecided:
      if (button_.IsMotionDone()) {
        page_.SetIconState(LobbyStateWidget::kDisappear);
        result_ = kConfirmed;
        state_ = kDisappear;
      }
      break;
    case kPassword: {
      UpdateTextInputStatus();
      // Any status but kTextInputDone keeps the old password and returns to the rows.
      if (GetTextInputStatus() != kTextInputDone) {
        state_ = kChoose;
        break;
      }
      RoomSettings& s = mutable_settings();
      const char* text = GetTextInputResult();
      // A password too short to keep anyone out makes an open room.
      if (static_cast<int>(strnlen(text, sizeof s.password)) >= kMinPasswordChars) {
        s.password_mode = kPasswordModeSet;
        // Cleared first, then filled with at most one byte less than the field holds, so the
        // password is terminated and nothing of a longer one before it remains.
        std::memset(s.password, 0, sizeof s.password);
        std::memcpy(s.password, text, strnlen(text, sizeof s.password - 1));
      } else {
        s.password_mode = kPasswordModeOpen;
        std::memset(s.password, 0, sizeof s.password);
      }
      state_ = kChoose;
      break;
    }
    case kDisappear:
      // A page that never loaded has no motion to wait for and finishes at once.
      if (page_.HasDisappeared() || !page_.loaded()) {
        if (variant_ != kMake) StopHelpBar();
        state_ = kFinished;
      }
      break;
    default: break;
  }
  return state_ == kFinished ? result_ : kRunning;
}

void RoomSettingPage::DrawValues() {
  const RoomSettings& s = settings();
  char text[kTextBytes];
  BeginFontText(0);
  // Draws a text on the part of a row; `squeeze` narrows it sideways only. The name words use 0.8,
  // giving a width scale of 0.568 at a height of 0.71.
  auto at = [&](int row, const char* value, float squeeze = 1.0f) {
    float x, y;
    page_.PartScreen(value_parts_[row], &x, &y);
    DrawValue(value, x, y, 0.71f * squeeze, 0.71f);
  };
  if (variant_ != kSearch)
    for (int w = 0; w < 3; ++w) {
      TableText(text, sizeof text, [&](char* t) { GetRoomNameText(t, s.name_words[w]); });
      at(kRowName1 + w, text, 0.8f);
    }
  const bool always = variant_ != kSearch;
  // The make page shows the password itself and only when one is set, a search shows its choice as
  // a text, and the page of an existing room shows nothing here.
  if (variant_ == kMake && s.password_mode == kPasswordModeSet) {
    // One byte longer than the field and zeroed, so the text ends even if the field is full.
    char password[sizeof s.password + 1] = {};
    std::memcpy(password, s.password, sizeof s.password);
    at(kRowPassword, password);
  } else if (variant_ == kSearch) {
    TableText(text, sizeof text, [&](char* t) { GetRoomHaveText(t, s.password_mode); });
    at(kRowPassword, text);
  }
  TableText(text, sizeof text, [&](char* t) { GetRoomTargetText(t, s.target, always); });
  at(kRowTarget, text);
  TableText(text, sizeof text, [&](char* t) { GetRoomPurportText(t, s.purpose, always); });
  at(kRowPurport, text);
  TableText(text, sizeof text, [&](char* t) { GetRankMinText(t, s.rank_min); });
  at(kRowRankMin, text);
  TableText(text, sizeof text, [&](char* t) { GetRankMaxText(t, s.rank_max); });
  at(kRowRankMax, text);
  TableText(text, sizeof text, [&](char* t) { GetRoomQuestText(t, s.quest, always); });
  at(kRowQuest, text);
  TableText(text, sizeof text, [&](char* t) { GetRoomViewText(t, s.view); });
  at(kRowView, text);
}

// Draws from back to front: page, backdrop of the list, button, cursor, values, and the list last
// so that it covers the rest.
void RoomSettingPage::Draw() {
  if (state_ == kFinished) return;
  page_.DrawState();
  const bool list_open = state_ == kListOpen || state_ == kListClosing;
  if (list_open) backdrop_.DrawState();
  button_.DrawState();
  // On the button row the highlighted button itself marks the choice, so the cursor is left out.
  if ((state_ == kChoose && row_ != kRowButton) || list_open) cursor_.DrawState();
  if (page_.IsShowing()) DrawValues();
  if (list_open && list_) list_->Draw();
}

// ---------------------------------------------------------------- search results

void SearchResultPage::Init(LobbyPageFlow* flow) {
  flow_ = flow;
  frame_.Init();
  for (int r = 0; r < kRows; ++r) {
    rows_[r].Init();
    marks_[r].Init();
  }
  std::fill(std::begin(row_parts_), std::end(row_parts_), -1);
  std::fill(std::begin(detail_parts_), std::end(detail_parts_), -1);
  // Nothing is shown until a search has ended, and the rows are drawn only up to shown_.
  cursor_ = found_ = shown_ = 0;
  state_ = kFinished;
  result_ = kRunning;
}

void SearchResultPage::Release() {
  frame_.Release();
  for (int r = 0; r < kRows; ++r) {
    rows_[r].Release();
    marks_[r].Release();
  }
  state_ = kFinished;
}

void SearchResultPage::Load(const CatSlot* cat) {
  frame_.LoadAs(cat, "SEARCH", 0, "SEARCH", LobbyStateWidget::kInLoopOut);
  char name[24];
  for (int r = 0; r < kRows; ++r) {
    rows_[r].LoadAs(cat, "SEARCHI", 0, "SEARCHI", LobbyStateWidget::kFiveStates);
    marks_[r].LoadAs(cat, "SEARCHF", 0, "SEARCHF", LobbyStateWidget::kInLoopOut);
    // The frame has one part per row, "j_result_00" onwards, and Animate hangs each row on its
    // own.
    std::snprintf(name, sizeof name, "j_result_%02d", r);
    row_parts_[r] = frame_.FindPartByName(0, name);
  }
  for (int i = 0; i < 9; ++i) {
    // The parts of the detail panel: 0 takes the room name, 1 the owner, and 2 to 8 the settings,
    // as drawn in Draw.
    std::snprintf(name, sizeof name, "font_%02d", i);
    detail_parts_[i] = frame_.FindPartByName(0, name);
  }
}

// Starts a search each time the page opens, so the results are never those of an earlier visit.
// The counts go to 0 first, which keeps old rows off the screen while it runs.
void SearchResultPage::Open() {
  cursor_ = 0;
  state_ = kSearching;
  result_ = kRunning;
  shown_ = found_ = 0;
  if (flow_) flow_->StartRoomSearch();
  frame_.SetIconState(LobbyStateWidget::kAppear);
  CHelpWinUi* help = GetHelpWinUi();
  help->Open(GetMenuText("MULTI_SEARCHRESULT_INF", 0), "", kUpperHelpWidth, kLowerHelpWidth);
  help->ShowUpperLine();
  help->HideLowerLine();
}

// Sends out the rows in use and the frame together; Update then waits for the frame alone.
void SearchResultPage::RowsDisappear() {
  for (int r = 0; r < shown_; ++r) {
    rows_[r].SetIconState(LobbyStateWidget::kDisappear);
    marks_[r].SetIconState(LobbyStateWidget::kDisappear);
  }
  frame_.SetIconState(LobbyStateWidget::kDisappear);
}

void SearchResultPage::MoveCursor(int row) {
  // Checked against shown_, so the cursor cannot land on a row without a room.
  if (row == cursor_ || row < 0 || row >= shown_) return;
  rows_[cursor_].SetIconState(LobbyStateWidget::kNormal);
  cursor_ = row;
  rows_[cursor_].SetIconState(LobbyStateWidget::kHighlight);
  PlaySeCursor();
}

// Tries to enter the room under the cursor. The player's rank must lie within the room's range,
// both ends included: rank 3 is refused by a room that starts at 4. This is tested before the
// password is asked for.
void SearchResultPage::TakeRoom() {
  const RoomListEntry* room = flow_ ? flow_->GetRoomListEntry(cursor_) : nullptr;
  const int rank = flow_ ? flow_->OwnMultiRank() : 0;
  // Without a flow there is no room either, so flow_ can be used freely below this check.
  if (!room || rank < room->settings.rank_min || rank > room->settings.rank_max) {
    PlaySeBuzzer();
    return;
  }
  PlaySeCancel();
  if (room->has_password) {
    StartTextInput();
    state_ = kPassword;
    return;
  }
  flow_->JoinRoom(cursor_);
  state_ = kJoining;
}

// Reads the input while rooms are shown. Update calls this only with a flow and at least one row.
void SearchResultPage::ChooseInput(std::uint32_t trigger) {
  static constexpr const char* kRects[kRows] = {"room_sel_01", "room_sel_02", "room_sel_03",
                                                "room_sel_04", "room_sel_05", "room_sel_06"};
  MenuRectTable* rects = GetNamedRectTable();
  const int click = rects ? rects->HitOnClick(kRectScreen, kRects, shown_) : -1;
  const int hover = rects ? rects->HitOnMove(kRectScreen, kRects, shown_) : -1;
  if (trigger & kButtonBack) {
    RowsDisappear();
    result_ = kBack;
    PlaySeDecide();
    state_ = kDisappear;
  } else if (trigger & kButtonTriangle) {
    // Searches again from the same page. The cursor is kept and is fitted to the new list when the
    // search ends.
    flow_->StartRoomSearch();
    PlaySeCancel();
    state_ = kSearching;
  } else if ((trigger & kButtonOk) || (click >= 0 && click == cursor_)) {
    TakeRoom();
  } else if (hover >= 0) {
    MoveCursor(hover);
  } else if (trigger & kButtonUp) {
    // Both directions wrap over the rows shown. They read the trigger, so holding the button does
    // not repeat.
    MoveCursor(cursor_ > 0 ? cursor_ - 1 : shown_ - 1);
  } else if (trigger & kButtonDown) {
    MoveCursor(cursor_ + 1 < shown_ ? cursor_ + 1 : 0);
  }
}

// One frame of the page: search, show the rooms, choose, join. The failures each show a message
// first and then end as kBack, and as on the setting page the result is returned only after the
// frame has disappeared.
int SearchResultPage::Update(std::uint32_t trigger, std::uint32_t) {
  if (state_ == kFinished) return result_;
  if (!flow_) return kRunning;
  Animate();
  switch (state_) {
    case kSearching:
      if (flow_->IsNetDisconnected()) {
        flow_->HideNetIcon();
        // A lost connection is treated as an empty result, so the message about no rooms follows.
        found_ = shown_ = 0;
        state_ = kAppear;
      } else if (flow_->IsRoomSearchDone()) {
        flow_->HideNetIcon();
        found_ = std::max(flow_->GetRoomListCount(), 0);
        // More rooms may be found than there are rows; only the first kRows can be chosen.
        shown_ = std::min(found_, kRows);
        // After a new search the list can be shorter: with the cursor on 5 and 3 rooms shown it
        // moves to 2, and with none it is 0.
        cursor_ = std::min(cursor_, std::max(shown_ - 1, 0));
        for (int r = 0; r < shown_; ++r) {
          rows_[r].SetIconState(LobbyStateWidget::kAppear);
          marks_[r].SetIconState(LobbyStateWidget::kAppear);
        }
        state_ = kAppear;
      }
      break;
    case kAppear:
      // The result waits here until the frame has appeared, as a search can end before that.
      if (!frame_.HasAppeared()) break;
      if (shown_ > 0) {
        rows_[cursor_].SetIconState(LobbyStateWidget::kHighlight);
        state_ = kChoose;
      } else {
        flow_->ShowNetMessage(kNetTextNoRoom);
        state_ = kNoRoomWait;
      }
      break;
    case kChoose: ChooseInput(trigger); break;
    case kPassword:
      UpdateTextInputStatus();
      if (GetTextInputStatus() == kTextInputDone) {
        // The password has to be with the flow before JoinRoom is called.
        flow_->SetJoinPassword(GetTextInputResult());
        flow_->JoinRoom(cursor_);
        state_ = kJoining;
      } else {
        // Input that was not finished returns to the list without joining.
        state_ = kChoose;
      }
      break;
    case kJoining:
      if (flow_->IsNetDisconnected()) {
        state_ = kJoinFailed;
      } else if (flow_->IsRoomEntered()) {
        RowsDisappear();
        result_ = kJoined;
        state_ = kDisappear;
      }
      break;
    case kJoinFailed:
      // Waits for the flow's own notice to clear before showing the message of this page.
      if (flow_->IsNetNoticeIdle()) {
        flow_->ShowNetMessage(kNetTextJoinFailed);
        state_ = kFailMessage;
      }
      break;
    case kFailMessage:
      if (flow_->IsNetMessageClosed()) state_ = kFailClosed;
      break;
    case kFailClosed:
      // Clears the error only after the message has been closed, so that the next search does not
      // start with the old failure.
      flow_->ClearNetFlowError();
      RowsDisappear();
      result_ = kBack;
      state_ = kDisappear;
      break;
    case kNoRoomWait:
      // The message has to be seen open before the next state waits for it to close.
      if (flow_->IsNetMessageOpen()) state_ = kNoRoomMessage;
      break;
    case kNoRoomMessage:
      if (flow_->IsNetMessageClosed()) {
        RowsDisappear();
        result_ = kBack;
        state_ = kDisappear;
      }
      break;
    case kDisappear:
      if (frame_.HasDisappeared() || !frame_.loaded()) {
        StopHelpBar();
        state_ = kFinished;
      }
      break;
    default: break;
  }
  return state_ == kFinished ? result_ : kRunning;
}

// Goes from the frame to the rows to the marks, since each one is placed on a part of the one
// before; another order would use positions from the last frame.
void SearchResultPage::Animate() {
  frame_.Tick(1.0f);
  for (int r = 0; r < kRows; ++r) {
    rows_[r].Tick(1.0f);
    rows_[r].AttachTo(frame_, row_parts_[r]);
    marks_[r].Tick(1.0f);
    marks_[r].AttachTo(rows_[r], rows_[r].FindPartByName(0, "j_f_icon"));
  }
}

void SearchResultPage::Draw() {
  if (state_ == kFinished) return;
  frame_.DrawState();
  for (int r = 0; r < shown_; ++r) {
    rows_[r].DrawState();
    // Fetched anew for each draw and checked, as the flow may have no entry for the row while it
    // searches again.
    const RoomListEntry* room = flow_ ? flow_->GetRoomListEntry(r) : nullptr;
    if (room && room->has_password) marks_[r].DrawState();
  }
  BeginFontText(0);
  char text[kTextBytes];
  for (int r = 0; r < shown_; ++r) {
    const RoomListEntry* room = flow_ ? flow_->GetRoomListEntry(r) : nullptr;
    if (!room || rows_[r].icon_state() < 0) continue;
    float x, y;
    rows_[r].PartScreen(rows_[r].FindPartByName(0, "font_00"), &x, &y);
    SafeCopy(text, sizeof text, room->room_name);
    // FitTextScale takes the text, its scale and the width available, and only the horizontal
    // scale is multiplied by its result, so a long name becomes narrower but not lower.
    DrawValue(text, x, y, 0.6f * FitTextScale(text, 0.6f, 370.0f), 0.6f);
  }
  // The detail panel describes the room under the cursor and stays empty when there is none.
  const RoomListEntry* room = shown_ > 0 && flow_ ? flow_->GetRoomListEntry(cursor_) : nullptr;
  if (!room || !frame_.IsShowing()) return;
  float x, y;
  SafeCopy(text, sizeof text, room->room_name);
  frame_.PartScreen(detail_parts_[0], &x, &y);
  DrawValue(text, x, y, 0.64f * FitTextScale(text, 0.64f, 400.0f), 0.64f);
  const RoomSettings& s = room->settings;
  auto detail = [&](int part, auto lookup) {
    TableText(text, sizeof text, lookup);
    frame_.PartScreen(detail_parts_[part], &x, &y);
    DrawValue(text, x, y, 0.64f, 0.64f);
  };
  // The room only reports yes or no, which is turned into the modes 2 and 1 that the text lookup
  // knows from the search page.
  detail(2, [&](char* t) { GetRoomHaveText(t, room->has_password ? kPasswordModeSet : kPasswordModeOpen); });
  detail(3, [&](char* t) { GetRoomTargetText(t, s.target, true); });
  detail(4, [&](char* t) { GetRoomPurportText(t, s.purpose, true); });
  detail(5, [&](char* t) { GetRankMinText(t, s.rank_min); });
  detail(6, [&](char* t) { GetRankMaxText(t, s.rank_max); });
  detail(7, [&](char* t) { GetRoomQuestText(t, s.quest, true); });
  detail(8, [&](char* t) { GetRoomViewText(t, s.view); });
  // The owner's persona name is UTF-8: the system font draws it.
  char owner[kOwnerNameBytes + 1] = {};
  // The extra zero byte ends the name even if it fills the whole field.
  std::memcpy(owner, room->owner_name, kOwnerNameBytes);
  char16_t wide[kOwnerNameBytes + 1];
  WidenUtf8(owner, wide, kOwnerNameBytes + 1);
  frame_.PartScreen(detail_parts_[1], &x, &y);
  SelectWindowsFont(0);
  DrawWindowsFontTextWide(wide, 5, x, y, 1.0f, 1.0f, 1.0f, 1.0f);
}

// ---------------------------------------------------------------- controllers

void MakeRoomController::Open() {
  result_ = kRunning;
  page_->Open();
}

// Passes the page's result on once. After a confirmed page the room is requested from the flow a
// single time, as result_ then stops further updates until Open.
int MakeRoomController::Update(std::uint32_t trigger, std::uint32_t repeat) {
  if (result_ != kRunning) return result_;
  const int r = page_->Update(trigger, repeat);
  if (r == RoomSettingPage::kBack) {
    result_ = kBack;
  } else if (r == RoomSettingPage::kConfirmed) {
    // The page has already given its settings to the flow when the button was pressed, so the room
    // is created with them.
    flow_->CreateRoom();
    result_ = kRoomRequested;
  }
  return result_;
}

void MakeRoomController::Draw() { page_->Draw(); }

void SearchController::Open() {
  state_ = kSearchPage;
  result_ = kRunning;
  page_->Open();
}

// Switches between the search settings and the results. Each page reports only after it has left
// the screen, so the two never overlap.
int SearchController::Update(std::uint32_t trigger, std::uint32_t repeat) {
  switch (state_) {
    case kSearchPage: {
      const int r = page_->Update(trigger, repeat);
      if (r == RoomSettingPage::kBack) {
        result_ = kBack;
        state_ = kFinished;
      } else if (r == RoomSettingPage::kConfirmed) {
        results_->Open();
        state_ = kResults;
      }
      break;
    }
    case kResults: {
      const int r = results_->Update(trigger, repeat);
      if (r == SearchResultPage::kBack) {
        // Backing out of the results returns to the settings, which still hold what was chosen,
        // and not out of the search.
        page_->Open();
        state_ = kSearchPage;
      } else if (r == SearchResultPage::kJoined) {
        result_ = kJoined;
        state_ = kFinished;
      }
      break;
    }
    default: break;
  }
  // A result is visible to the caller only in kFinished; until then both pages count as running.
  return state_ == kFinished ? result_ : kRunning;
}

void SearchController::Draw() {
  if (state_ == kSearchPage) page_->Draw();
  if (state_ == kResults) results_->Draw();
}

}  // namespace net
