/*
 * Runs the save slot list as a state machine stepped by Update: opening, waiting for the window's
 * In, the list itself, a load or delete question, then closing. SetSlots turns slot infos into row
 * texts, Open starts a run, and the input handlers move cursor_ and top_, from which PlaceWidgets
 * and DrawTexts work out what appears where. The window comes from GetSaveLoadUi and may be null,
 * so its uses are guarded, while the scroll bar and cursor belong to the screen object. The
 * outcome stays in result_ and cursor_ after closing, and kSaveLoadScreenOps hands it out as a
 * slot index or -1.
 */
#include "sysmenu/save_load_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gamedata/pad_layer.h"
#include "gamedata/text_tables.h"
#include "graphics/bitmap_font.h"
#include "graphics/draw2d.h"
#include "graphics/shader_selection.h"
#include "sound/sound_layer.h"
#include "ui/named_rect_table.h"
#include "ui/notify_window.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"

namespace {

constexpr int kSlotScreenRects = 14;
// Order matters: a hit on entry i means slot top_ + i.
constexpr const char* kRowRects[kSlotRowsVisible] = {"slot_row_01", "slot_row_02", "slot_row_03", "slot_row_04",
                                                     "slot_row_05", "slot_row_06", "slot_row_07", "slot_row_08",
                                                     "slot_row_09", "slot_row_10"};
constexpr const char* kScrollRect[1] = {"slot_scroll"};
// Added to the drag fraction before it is truncated to a row. With 20 slots the range is 10, so a
// fraction of 0.995 gives 10.04 and reaches row 10, where it would otherwise stop at 9.
constexpr float kScrollNudge = 0.009f;

// The system sounds of the list (bank "SYSTEM").
constexpr int kSystemSeBank = 1;
constexpr int kSeConfirm = 36;
constexpr int kSeCancel = 29;

constexpr ButtonMask kConfirm = kButtonCross;
constexpr ButtonMask kCancel = kButtonCircle;
constexpr ButtonMask kDelete = kButtonSquare;
constexpr MemoryRegionId kScreenRegion = 2;
constexpr int kLoadTitlePicture = 2;
constexpr float kScrollLength = 220.0f;
constexpr float kHelpWidth = 760.0f;
constexpr std::uint32_t kCaptionAlign = 0x80000008u;  // left-aligned, vertically centred, no shadow
constexpr std::uint32_t kInfoAlign = 0x80000000u;

CSaveLoad* Window() { return GetSaveLoadUi(); }

// A layout's motion counts as ended when there is no layout to play it.
bool WindowMotionEnded() {
  CSaveLoad* w = Window();
  // A null window counts as ended too, so the waiting states move on instead of hanging.
  return !w || w->GetLayoutCount() <= 0 || w->IsMotionDone();
}

// The common animate moves the window from its In on to its loop in the
// frame the In ends, so the In counts as ended once it is no longer current.
bool WindowInEnded() {
  CSaveLoad* w = Window();
  return WindowMotionEnded() || !w->IsMotion(kUiMotionIn);
}

// Copies at most size - 1 characters and always terminates; size must be at least 1. With size 4,
// "abcdef" becomes "abc", and a null text becomes an empty string.
void CopyText(char* out, std::size_t size, const char* text) {
  std::size_t n = 0;
  while (text && n + 1 < size && text[n]) ++n;
  if (text) std::memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

void SaveLoadScreen::Init() {
  state_ = kClosed;
  result_ = 0;
  newGameAllowed_ = false;
  cursor_ = 0;
  top_ = 0;
  count_ = kSaveSlotCount;
  std::memset(rows_, 0, sizeof rows_);
  scrollUi_.SetMemRegion(kScreenRegion);
  cursorUi_.SetMemRegion(kScreenRegion);
  scrollUi_.Init();
  cursorUi_.Init();
}

void SaveLoadScreen::Release() {
  state_ = kClosed;
  std::memset(rows_, 0, sizeof rows_);
  scrollUi_.Release();
  cursorUi_.Release();
}

void SaveLoadScreen::Load(const CatSlot* commonCat) {
  scrollUi_.Load(commonCat, "SCROLL");
  cursorUi_.LoadDefault(commonCat);
}

const SlotDisplay& SaveLoadScreen::GetRow(int i) const { return rows_[std::clamp(i, 0, kSaveSlotCount - 1)]; }

// A null list leaves the rows as they are, and rows from count on keep their former content.
// Neither count_ nor the cursor changes here, so this can also refresh the rows while the list is
// open.
void SaveLoadScreen::SetSlots(const SaveSlotInfo* infos, int count) {
  if (!infos) return;
  count = std::clamp(count, 0, kSaveSlotCount);
  const char* name = SystemMessageByKey("SAVE_FILE_NAME", 0);
  for (int i = 0; i < count; ++i) {
    SlotDisplay& row = rows_[i];
    row.exists = infos[i].exists;
    char date[sizeof infos[i].date + 1];
    // The bound is the size of the source field, so the read stays inside it even when the field
    // has no terminator.
    CopyText(date, sizeof infos[i].date, infos[i].date);
    std::snprintf(row.caption, sizeof row.caption, "  %.64s %02d    %.160s", name ? name : "", i + 1, date);
    char description[sizeof infos[i].description + 1];
    CopyText(description, sizeof infos[i].description, infos[i].description);
    CopyText(row.description, sizeof row.description, description);
  }
}

// Refused unless closed. cursor_ and top_ survive from the previous run and are fitted to the new
// count: cursor 14 and top 5 with 12 slots become 11 and 2. count_ is at least 1, so the cursor
// always has a row.
bool SaveLoadScreen::Open(const SaveSlotInfo* infos, int count) {
  if (state_ != kClosed) return false;
  SetSlots(infos, count);
  count_ = std::clamp(count, 1, kSaveSlotCount);
  cursor_ = std::clamp(cursor_, 0, count_ - 1);
  top_ = std::clamp(top_, 0, std::max(0, count_ - kSlotRowsVisible));
  Show();
  if (Window()) Window()->SetTitlePicture(kLoadTitlePicture);
  return true;
}

// The scroll bar sits at the window's scroll anchor, the cursor on the
// window's row of the cursor.
void SaveLoadScreen::PlaceWidgets() {
  CSaveLoad* w = Window();
  if (!w) return;
  Vec4 at(0.0f, 0.0f, 0.0f, 1.0f);
  if (w->GetScrollPosition(at)) scrollUi_.SetPosition(at);
  // The anchor wants the visible row, not the slot: cursor 12 with top 5 is row 7.
  if (w->GetSlotPosition(at, cursor_ - top_)) cursorUi_.SetPosition(at);
}

void SaveLoadScreen::Show() {
  state_ = kOpening;
  // Cleared for each run, otherwise ChosenSlot would go on reporting the slot chosen last time.
  result_ = 0;
  if (Window()) Window()->In();
  scrollUi_.SetRange(count_, kSlotRowsVisible);
  scrollUi_.SetRow(top_);
  scrollUi_.SetLength(kScrollLength);
  scrollUi_.PlayLoop();
  PlaceWidgets();
  cursorUi_.In();
  CHelpWinUi* help = GetHelpWinUi();
  const char* text = GetMenuText("SAVELOAD_HELP_TOP", 0);
  help->SetUpperText(text ? text : "", kHelpWidth);
  help->ShowUpperLine();
  help->In();
}

// Leaves result_ alone, so callers set it before or after; the screen counts as closed only once
// HandleClosing sees the window's Out end.
void SaveLoadScreen::Close() {
  if (Window()) Window()->Out();
  scrollUi_.Out();
  cursorUi_.Out();
  GetHelpWinUi()->HideUpperLine();
  state_ = kClosing;
}

void SaveLoadScreen::Refresh() { RefreshSlotList(); }

// Falls back to showing the key itself when its text is missing. The state entered here must be
// one whose handler waits for the notify window to become idle and then reads the answer.
void SaveLoadScreen::Ask(const char* key, State next) {
  const char* text = GetMenuText(key, 0);
  NotifyWinSetText(text ? text : key);
  NotifyWinSetDefault(false);
  NotifyWinOpen(kNotifyYesNo);
  state_ = next;
}

// Spends one frame here, so the window gets an update after In before HandleWaitIn first tests its
// motion.
void SaveLoadScreen::HandleOpening() { state_ = kWaitIn; }

void SaveLoadScreen::HandleWaitIn() {
  if (!WindowInEnded()) return;
  if (Window()) Window()->PlayLoop();
  state_ = kList;
}

// Serves both the load and the new game question; yes ends the run with the slot under the cursor,
// any other answer returns to the list.
void SaveLoadScreen::HandleAskLoad() {
  if (!NotifyWinIsIdle()) return;
  if (NotifyWinGetAnswer() == 1) {
    result_ = 1;
    Close();
  } else {
    state_ = kList;
  }
}

void SaveLoadScreen::HandleAskDelete() {
  if (!NotifyWinIsIdle()) return;
  state_ = kList;
  if (NotifyWinGetAnswer() == 1) {
    // cursor_ is the slot index in the whole list, counted from 0. The rows still show the deleted
    // slot until they are refreshed.
    DeleteSaveSlot(cursor_);
    Refresh();
  }
}

void SaveLoadScreen::HandleClosing() {
  if (WindowMotionEnded()) state_ = kClosed;
}

// Wraps from the first slot to the last, showing the final page: with 25 slots, cursor 24 and top
// 15. Otherwise the list scrolls only when the cursor leaves the top row.
void SaveLoadScreen::MoveUp() {
  if (cursor_ == 0) {
    cursor_ = count_ - 1;
    top_ = std::max(0, count_ - kSlotRowsVisible);
    return;
  }
  --cursor_;
  if (cursor_ < top_) top_ = cursor_;
}

// Wraps from the last slot to the first. Going from cursor 9 to 10 with top 0 passes the last
// visible row, so top becomes 1.
void SaveLoadScreen::MoveDown() {
  if (cursor_ + 1 >= count_) {
    cursor_ = 0;
    top_ = 0;
    return;
  }
  ++cursor_;
  if (cursor_ > top_ + kSlotRowsVisible - 1) top_ = cursor_ - (kSlotRowsVisible - 1);
}

// Stops at the first slot instead of wrapping. Cursor 23 with top 15 goes to 13, and top follows
// to 13.
void SaveLoadScreen::MovePageBack() {
  cursor_ -= kSlotRowsVisible;
  if (cursor_ < 0) {
    cursor_ = 0;
    top_ = 0;
  }
  if (cursor_ < top_) top_ = cursor_;
}

// Stops at the last slot. Cursor 3 with top 0 goes to 13 and top to 4; with only 12 slots it goes
// to 11 and top to 2.
void SaveLoadScreen::MovePageOn() {
  cursor_ = std::min(cursor_ + kSlotRowsVisible, count_ - 1);
  if (cursor_ > top_ + kSlotRowsVisible - 1) top_ = cursor_ - (kSlotRowsVisible - 1);
}

// Confirm, cancel and delete are tested in that order and each ends the frame's input, so a press
// never also moves the cursor.
void SaveLoadScreen::HandleList() {
  NamedRectTable* rects = GetNamedRectTable();
  ButtonMask trigger = GetPadTrigger();
  const ButtonMask repeat = GetPadRepeat();
  const int clicked = rects->HitOnClick(kSlotScreenRects, kRowRects, kSlotRowsVisible);
  // A click confirms only on the row already selected; on another row it does not count as
  // confirm.
  if (clicked >= 0 && top_ + clicked == cursor_) trigger |= kConfirm;

  if (trigger & kConfirm) {
    const bool exists = rows_[cursor_].exists != 0;
    // An empty slot can be confirmed only when a new game is allowed.
    if (!newGameAllowed_ && !exists) {
      PlaySeBuzzer();
      return;
    }
    Ask(exists ? "SAVELOAD_LOAD" : "SAVELOAD_NEWGAME", kAskLoad);
    PlaySystemSe(kSystemSeBank, kSeConfirm);
    return;
  }
  if (trigger & kCancel) {
    result_ = 0;
    Close();
    PlaySystemSe(kSystemSeBank, kSeCancel);
    return;
  }
  if (trigger & kDelete) {
    if (rows_[cursor_].exists) {
      Ask("SAVELOAD_DELETE", kAskDelete);
      PlaySeCursor();
    } else {
      PlaySeBuzzer();
    }
    return;
  }

  const int hovered = rects->HitOnMove(kSlotScreenRects, kRowRects, kSlotRowsVisible);
  MenuRectHit scroll{};
  // With all slots visible there is nothing to scroll, so the bar is not tested and the divided
  // range below stays positive.
  const bool dragging = count_ > kSlotRowsVisible && rects->HitOnHold(kSlotScreenRects, kScrollRect, 1, &scroll) == 0;
  // Pointer hover goes before dragging, and dragging before the pad. The count test ignores rows
  // without a slot in a short list.
  if (hovered >= 0 && top_ + hovered < count_) {
    if (top_ + hovered != cursor_) PlaySeCursor();
    cursor_ = top_ + hovered;
  } else if (dragging) {
    const int top = std::clamp(static_cast<int>((count_ - kSlotRowsVisible) * (scroll.fractionY[0] + kScrollNudge)), 0,
                               count_ - kSlotRowsVisible);
    // Keeps the cursor on the same visible row while dragging: cursor 7 with top 5 and a new top
    // of 9 gives 11.
    cursor_ = std::clamp(cursor_ + top - top_, 0, count_ - 1);
    top_ = top;
  } else if (repeat & kButtonUp) {
    MoveUp();
    PlaySeCursor();
  } else if (repeat & kButtonDown) {
    MoveDown();
    PlaySeCursor();
  } else if (repeat & kButtonLeft) {
    // Paging does not wrap, so at either end the press is ignored and makes no sound.
    if (cursor_ > 0) {
      MovePageBack();
      PlaySeCursor();
    }
  } else if (repeat & kButtonRight) {
    if (cursor_ < count_ - 1) {
      MovePageOn();
      PlaySeCursor();
    }
  }
  scrollUi_.SetRow(top_);
}

// The state handler runs before the widgets, so a cursor moved in this frame is also placed in
// this frame.
void SaveLoadScreen::Update() {
  if (IsClosed()) return;
  // A switch rather than a table of member pointers: the compiler's bounds
  // check measures such a table in bytes and reports state 1 as index 16.
  switch (state_) {
    case kOpening: HandleOpening(); break;
    case kWaitIn: HandleWaitIn(); break;
    case kList: HandleList(); break;
    case kAskLoad: HandleAskLoad(); break;
    case kAskDelete: HandleAskDelete(); break;
    case kClosing: HandleClosing(); break;
    default: HandleClosed(); break;
  }
  if (CSaveLoad* w = Window()) {
    w->Update(1.0f);
    w->Animate();
  }
  scrollUi_.Update(1.0f);
  scrollUi_.Animate();
  cursorUi_.Update(1.0f);
  cursorUi_.Animate();
  // Comes after the window has been stepped, because the scroll bar and cursor take their
  // positions from its anchors.
  PlaceWidgets();
}

// Texts are not part of the window's model: each is drawn at the screen projection of a named
// window part. A row whose part is not found or cannot be projected is skipped without stopping
// the others.
void SaveLoadScreen::DrawTexts(const Mat44& view, const Mat44& proj) {
  CSaveLoad* w = Window();
  if (!w) return;
  BeginFontText(0);
  char part[16];
  for (int row = 0; row < kSlotRowsVisible && top_ + row < count_; ++row) {
    std::snprintf(part, sizeof part, "font_%02d", row);
    Vec4 at(0.0f, 0.0f, 0.0f, 1.0f), screen(0.0f, 0.0f, 0.0f, 1.0f);
    if (!w->GetPartPosition(at, part) || !ProjectToScreen(screen, at, view, proj)) continue;
    DrawUiText(rows_[top_ + row].caption, screen.x, screen.y, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, kCaptionAlign, 0.0f,
               kKeepSpacing, kKeepSpacing);
  }
  Vec4 at(0.0f, 0.0f, 0.0f, 1.0f), screen(0.0f, 0.0f, 0.0f, 1.0f);
  if (w->GetPartPosition(at, "info_font_00") && ProjectToScreen(screen, at, view, proj))
    DrawUiText(rows_[cursor_].description, screen.x, screen.y, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, kInfoAlign, 0.0f,
               kKeepSpacing, kKeepSpacing);
}

void SaveLoadScreen::Draw() {
  if (IsClosed()) return;
  SetShaderVariant(0);
  Set2DDrawState(kBlend2DColor);
  // Drawn before the window, so it darkens what is already on screen and not the window itself.
  const Rect2DRecord dim{0, 0, 1, 1, 1, 0.0f, 0.0f, 0.0f, 0.6f};
  DrawRect2D(&dim, 0.0f);
  SetShaderVariant(3);
  if (CSaveLoad* w = Window()) DrawWidgetWithUiCamera(w);
  // Relies on the two question states directly following kList in the enum. Texts, scroll bar and
  // cursor are therefore left out while the window opens or closes.
  if (state_ < kList || state_ > kAskDelete) return;
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  DrawTexts(view, proj);
  if (count_ > kSlotRowsVisible) scrollUi_.Draw(view, proj);
  cursorUi_.Draw(view, proj);
}

SaveLoadScreen* GetSaveLoadScreen() {
  static SaveLoadScreen screen;
  return &screen;
}

namespace {
void SetMode(int mode) { GetSaveLoadScreen()->SetNewGameAllowed(mode != 0); }
bool OpenRows(const SaveSlotInfo* rows, int count) { return GetSaveLoadScreen()->Open(rows, count); }
bool IsIdle() { return GetSaveLoadScreen()->IsClosed(); }
void RefreshRows(const SaveSlotInfo* rows, int count) { GetSaveLoadScreen()->SetSlots(rows, count); }
// Meaningful once IsIdle reports true: the cursor keeps the chosen slot after closing, and a
// cancelled run gives -1.
int ChosenSlot() {
  const SaveLoadScreen* screen = GetSaveLoadScreen();
  return screen->GetResult() == 1 ? screen->GetCursor() : -1;
}
}  // namespace

const SaveLoadScreenOps kSaveLoadScreenOps{SetMode, OpenRows, IsIdle, RefreshRows, ChosenSlot};
