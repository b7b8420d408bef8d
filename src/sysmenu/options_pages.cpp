// The pages of the options screen: what each input does on each page, and the
// steps of the key prompt, the duplicate-key question, the display-mode change
// and the voice reload.
#include <algorithm>

#include "core/config.h"
#include "gamedata/key_bindings.h"
#include "gamedata/pad_layer.h"
#include "gamedata/system_record.h"
#include "gamedata/text_tables.h"
#include "sound/sound_layer.h"
#include "sound/system_voice.h"
#include "sysmenu/options_screen.h"
#include "ui/named_rect_table.h"

namespace {

constexpr int kRects = 9;
constexpr int kSystemSeBank = 1;
constexpr int kSeConfirm = 36;
constexpr int kSeCancel = 29;
constexpr int kBindingRows = 20;
constexpr int kScreenTypes = 3;
constexpr float kGaugeNudge = 0.005f;
constexpr float kScrollNudge = 0.009f;
constexpr int kDefaultWindowSize = 5;

NamedRectTable* Rects() { return GetNamedRectTable(); }
// The remainder of a negative number is negative in C++, so the count is added and the remainder
// taken again: Wrap(-1, 3) goes -1, 2, 2. The count must be above zero.
int Wrap(int v, int count) { return ((v % count) + count) % count; }

// The newly pressed buttons and the repeating ones of the frame.
struct PageInputWords {
  ButtonMask trigger;
  ButtonMask repeat;
};
PageInputWords Words() {
  const PadState* pad = GetPadState();
  return {pad->pressed, pad->repeat};
}

// A row of choices whose value cycles with left and right and whose choice
// rectangles select a value with a click.
struct ChoiceRow {
  // Rows with two values leave the third name null; count keeps the hit test and the wrapping away
  // from it.
  const char* row;
  const char* choices[3];
  int count;
};

// The value a left/right press or a click on a choice gives, or -1.
int ChoiceInput(const ChoiceRow& row, int value, ButtonMask repeat) {
  // Buttons win over the pointer and wrap round, so left from 0 in a row of three gives 2. A click
  // on the value already chosen counts as no input, which spares the caller a needless store and
  // sound.
  if (repeat & kButtonLeft) return Wrap(value - 1, row.count);
  if (repeat & kButtonRight) return Wrap(value + 1, row.count);
  const int clicked = Rects()->HitOnClick(kRects, row.choices, row.count);
  return clicked >= 0 && clicked != value ? clicked : -1;
}

// The row the pointer moved onto or the up/down repeat reaches, or -1.
template <int N>
int RowMove(const ChoiceRow (&rows)[N], int current, ButtonMask repeat) {
  // Resting the pointer on the current row does not block the buttons: only a hit on a different
  // row returns early, otherwise up and down are still looked at.
  const char* names[N];
  for (int i = 0; i < N; ++i) names[i] = rows[i].row;
  const int hovered = Rects()->HitOnMove(kRects, names, N);
  if (hovered >= 0 && hovered != current) return hovered;
  if (repeat & kButtonUp) return Wrap(current - 1, N);
  if (repeat & kButtonDown) return Wrap(current + 1, N);
  return -1;
}

// In these tables the row order matches pageRow_ and the order of the choices matches value_, so
// both are used directly as indexes. Reordering entries would change which setting an input
// alters.
constexpr ChoiceRow kCameraRows[3] = {{"cs_vc_sel", {"cs_vc_nor", "cs_vc_inv", nullptr}, 2},
                                      {"cs_hc_sel", {"cs_hc_nor", "cs_hc_inv", nullptr}, 2},
                                      {"cs_cs_sel", {"cs_cs_slo", "cs_cs_nor", "cs_cs_fas"}, 3}};
constexpr ChoiceRow kDisplayRows[4] = {{"ds_dmg_sel", {"ds_dmg_on", "ds_dmg_off", nullptr}, 2},
                                       {"ds_map_sel", {"ds_map_on", "ds_map_off", nullptr}, 2},
                                       {"ds_txt_sel", {"ds_txt_on", "ds_txt_off", nullptr}, 2},
                                       {"ds_spd_sel", {"ds_spd_slo", "ds_spd_nor", "ds_spd_fas"}, 3}};
constexpr ChoiceRow kCheatRows[5] = {{"bs_no_sel", {"bs_no_on", "bs_no_off", nullptr}, 2},
                                     {"bs_iw_sel", {"bs_iw_on", "bs_iw_off", nullptr}, 2},
                                     {"bs_kb_sel", {"bs_kb_on", "bs_kb_off", nullptr}, 2},
                                     {"bs_ed_sel", {"bs_ed_on", "bs_ed_off", nullptr}, 2},
                                     {"bs_sg_sel", {"bs_sg_on", "bs_sg_off", nullptr}, 2}};
constexpr ChoiceRow kLanguageRow = {"lg_voi_sel", {"lg_voi_jp", "lg_voi_en", nullptr}, 2};

}  // namespace

// Returns true when the page has been left, and the caller must then stop for this frame. Pages
// with extra cursors or follow-up steps test the same button first, so that they can add their own
// work around this call.
bool ConfigScreen::TakeCancel(bool resetHelp) {
  if (!(GetPadState()->pressed & kButtonCircle)) return false;
  ReturnToList(resetHelp);
  PlaySystemSe(kSystemSeBank, kSeCancel);
  return true;
}

// Runs one page or step per call. A step that sets page_ hands over to the next one on a later
// call, so the key prompt and the display change spread over several frames without blocking.
void ConfigScreen::PageInput() {
  switch (page_) {
    case kConfigVolume: VolumePage(); break;
    case kConfigVoices: VoicePage(); break;
    case kConfigBindings: BindingPage(); break;
    case kConfigCamera: CameraPage(); break;
    case kConfigDisplay: DisplayPage(); break;
    case kConfigLanguage: LanguagePage(); break;
    case kConfigScreen: ScreenPage(); break;
    case kConfigCheats: CheatPage(); break;
    case kConfigDefaults: DefaultsPage(); break;
    case kConfigPageKeyWait: KeyWaitPage(); break;
    case kConfigPageKeyPrompted: KeyPromptedPage(); break;
    case kConfigPageKeyDuplicate: KeyDuplicatePage(); break;
    case kConfigPageApplyScreen: ApplyScreenMode(); break;
    case kConfigPageScreenWait: ScreenWaitPage(); break;
    case kConfigPageScreenDone: ScreenDonePage(); break;
    default: break;
  }
}

// ---- page 0: volumes ----

namespace {
int VolumeOf(int row) {
  return row == 0 ? GetBgmVolumeSetting() : row == 1 ? GetSeVolumeSetting() : GetVoiceVolumeSetting();
}
}  // namespace

// Stores, applies and shows one volume. Row 0 sets the movie volume together with the music, and
// row 2 also plays a voice as a sample. Callers skip unchanged values, since each call makes a
// sound.
void ConfigScreen::StoreVolume(int row, int value) {
  value_ = std::clamp(value, 0, 100);
  if (row == 0) {
    SetBgmVolumeSetting(value_);
    SetMovieVolumeSetting(value_);
  } else if (row == 1) {
    SetSeVolumeSetting(value_);
  } else {
    SetVoiceVolumeSetting(value_);
    PlayOptionsVoice();
  }
  ApplySettings();
  panel_.SetVolumeGauge(row, value_ / 100.0f);
  PlaySeCursor();
}

void ConfigScreen::VolumePage() {
  if (TakeCancel(false)) return;
  static const char* const kRows[3] = {"vol_bgm", "vol_se", "vol_voice"};
  static const char* const kMin[3] = {"bgm_min", "se_min", "voice_min"};
  static const char* const kMax[3] = {"bgm_max", "se_max", "voice_max"};
  static const char* const kGauge[3] = {"bgm_vol", "se_vol", "voice_vol"};
  const PageInputWords in = Words();
  int row = -1;
  const int hovered = Rects()->HitOnMove(kRects, kRows, 3);
  if (hovered >= 0 && hovered != pageRow_)
    row = hovered;
  else if (in.repeat & kButtonUp)
    row = Wrap(pageRow_ - 1, 3);
  else if (in.repeat & kButtonDown)
    row = Wrap(pageRow_ + 1, 3);
  // A row change ends the frame after value_ is reloaded from the new row. Without the reload, the
  // next step would start from the previous row's volume.
  if (row >= 0) {
    pageRow_ = row;
    value_ = VolumeOf(row);
    panel_.SetPageRow(row);
    PlaySeCursor();
    return;
  }
  // Passing the address of one entry with a count of 1 limits the hit test to the selected row,
  // and 0 then means that this single rectangle was hit.
  const bool down = (in.repeat & kButtonLeft) || Rects()->HitOnClick(kRects, &kMin[pageRow_], 1) == 0;
  const bool up = (in.repeat & kButtonRight) || Rects()->HitOnClick(kRects, &kMax[pageRow_], 1) == 0;
  if (down) {
    if (value_ > 0) StoreVolume(pageRow_, value_ - 1);
    return;
  }
  if (up) {
    if (value_ < 100) StoreVolume(pageRow_, value_ + 1);
    return;
  }
  MenuRectHit hit{};
  if (Rects()->HitOnHold(kRects, &kGauge[pageRow_], 1, &hit) == 0) {
    // The clamp catches the right edge, where the nudge can push the result past the range.
    // Storing only on a difference keeps a motionless hold from repeating the sound every frame.
    const int held = std::clamp(static_cast<int>((hit.fractionX[0] + kGaugeNudge) * 100.0f), 0, 100);
    if (held != value_) StoreVolume(pageRow_, held);
  }
}

// ---- page 1: voice switches ----

void ConfigScreen::VoicePage() {
  if (TakeCancel(false)) return;
  // The names run down the columns, five to each, so an index is column * 5 + row: index 7 is
  // column 1, row 2, which is voi_21.
  static const char* const kSwitches[kVoiceRowCount] = {"voi_00", "voi_10", "voi_20", "voi_30", "voi_40",
                                                        "voi_01", "voi_11", "voi_21", "voi_31", "voi_41",
                                                        "voi_02", "voi_12", "voi_22", "voi_32", "voi_42"};
  const PageInputWords in = Words();
  ButtonMask trigger = in.trigger;
  // A click on the selected switch is turned into the confirm button, so both share one path. A
  // click on another switch does not toggle it.
  if (Rects()->HitOnClick(kRects, &kSwitches[pageRow_], 1) == 0) trigger |= kButtonCross;
  if (trigger & kButtonCross) {
    const bool on = GetVoiceSwitch(pageRow_) == 0;
    SetVoiceSwitch(pageRow_, on ? 1 : 0);
    panel_.SetVoiceSwitch(pageRow_, on);
    PlaySystemSe(kSystemSeBank, kSeConfirm);
    return;
  }
  // Up and down wrap within the column, left and right within the row: right from index 12 (column
  // 2, row 2) wraps to column 0 and gives index 2.
  const int column = pageRow_ / 5, row = pageRow_ % 5;
  int next = -1;
  const int hovered = Rects()->HitOnMove(kRects, kSwitches, kVoiceRowCount);
  if (hovered >= 0 && hovered != pageRow_)
    next = hovered;
  else if (in.repeat & kButtonUp)
    next = column * 5 + Wrap(row - 1, 5);
  else if (in.repeat & kButtonDown)
    next = column * 5 + Wrap(row + 1, 5);
  else if (in.repeat & kButtonLeft)
    next = Wrap(column - 1, 3) * 5 + row;
  else if (in.repeat & kButtonRight)
    next = Wrap(column + 1, 3) * 5 + row;
  if (next < 0) return;
  pageRow_ = next;
  panel_.SetPageRow(next);
  PlaySeCursor();
}

// ---- page 2 and its steps: bindings ----

void ConfigScreen::KeyCursorsBack() {
  // Brings back the pair of cursors that BindingPage sent out when it opened the prompt. Each way
  // back to the binding list has to pass through here.
  udCursors_[0].StartIn();
  udCursors_[1].StartSubIn();
}

void ConfigScreen::AfterKeyMove() {
  panel_.SetPageRow(pageRow_ - keyListTop_);
  panel_.SetColumn(value_);
  panel_.SetKeyScrollTop(keyListTop_);
  PlaySeCursor();
  SetLowerHelp("CONFIG_HELP_KEY", KeyRowToAction(pageRow_));
  RefreshKeyNames();
}

// Each value is clamped to its own range only. Keeping the row inside the visible window is up to
// the caller, which has to pass a matching pair.
void ConfigScreen::MoveKeyRow(int row, int top) {
  pageRow_ = std::clamp(row, 0, kBindingRows - 1);
  keyListTop_ = std::clamp(top, 0, kKeyListTopMax);
  AfterKeyMove();
}

void ConfigScreen::BindingPage() {
  // The cancel button is tested here before TakeCancel, because this page also has to put away its
  // scroll bar and cursors.
  if (GetPadState()->pressed & kButtonCircle) {
    panel_.HideKeyScrollBar();
    udCursors_[0].StartOut();
    udCursors_[1].StartSubOut();
    TakeCancel(true);
    return;
  }
  static const char* const kKeyCells[kKeyRowsVisible] = {"bc_key000", "bc_key001", "bc_key002", "bc_key003",
                                                         "bc_key004", "bc_key005", "bc_key006", "bc_key007"};
  static const char* const kPadCells[kKeyRowsVisible] = {"bc_gpad000", "bc_gpad001", "bc_gpad002", "bc_gpad003",
                                                         "bc_gpad004", "bc_gpad005", "bc_gpad006", "bc_gpad007"};
  static const char* const kUp[1] = {"bc_up"};
  static const char* const kDown[1] = {"bc_down"};
  static const char* const kBar[1] = {"bc_barbar"};
  const PageInputWords in = Words();
  ButtonMask trigger = in.trigger;
  // The hit gives a visible line, so it is compared with the selected row's line rather than its
  // list index. Only a click on the selected cell in the current column confirms.
  if (Rects()->HitOnClick(kRects, value_ == 0 ? kKeyCells : kPadCells, kKeyRowsVisible) == pageRow_ - keyListTop_)
    trigger |= kButtonCross;
  if (trigger & kButtonCross) {
    const char* text = GetMenuText("CONFIG_HELP_KEY_SELECT", KeyRowToAction(pageRow_));
    msgWin_.SetText(text ? text : "");
    msgWin_.OpenPrompt();
    udCursors_[0].StartOut();
    udCursors_[1].StartSubOut();
    PlaySystemSe(kSystemSeBank, kSeConfirm);
    // Keys and buttons already down (the confirm itself) do not bind.
    lastKeyDown_ = GetAssignableKeyDown();
    lastPadDown_ = GetAssignablePadButtonDown();
    page_ = kConfigPageKeyWait;
    return;
  }
  const int overKey = Rects()->HitOnMove(kRects, kKeyCells, kKeyRowsVisible);
  // The pad cells are tested only if no keyboard cell was hit, so at most one of the two indexes
  // is valid below.
  const int overPad = overKey >= 0 ? -1 : Rects()->HitOnMove(kRects, kPadCells, kKeyRowsVisible);
  if (overKey >= 0 || overPad >= 0) {
    const int row = keyListTop_ + (overKey >= 0 ? overKey : overPad);
    const int column = overKey >= 0 ? 0 : 1;
    if (row == pageRow_ && column == value_) return;
    value_ = column;
    MoveKeyRow(row, keyListTop_);
    return;
  }
  const bool up = (in.repeat & kButtonUp) || Rects()->HitOnClick(kRects, kUp, 1) == 0;
  const bool down = (in.repeat & kButtonDown) || Rects()->HitOnClick(kRects, kDown, 1) == 0;
  // The list scrolls only when the row would leave it at the top: with top 6, going from row 6 to
  // 5 gives top 5, while going from 8 to 7 keeps 6. From row 0 both jump to the end.
  if (up) {
    if (pageRow_ == 0)
      MoveKeyRow(kBindingRows - 1, kKeyListTopMax);
    else
      MoveKeyRow(pageRow_ - 1, std::min(keyListTop_, pageRow_ - 1));
    return;
  }
  // The mirror of the step up. With eight lines visible and top 0, going from row 7 to 8 gives
  // max(0, 8 - 7) = 1, so the new row is the last visible line.
  if (down) {
    if (pageRow_ == kBindingRows - 1)
      MoveKeyRow(0, 0);
    else
      MoveKeyRow(pageRow_ + 1, std::max(keyListTop_, pageRow_ + 1 - (kKeyRowsVisible - 1)));
    return;
  }
  if (in.repeat & (kButtonLeft | kButtonRight)) {
    value_ = 1 - value_;
    AfterKeyMove();
    return;
  }
  MenuRectHit hit{};
  if (Rects()->HitOnHold(kRects, kBar, 1, &hit) == 0) {
    const int top = std::clamp(static_cast<int>((hit.fractionY[0] + kScrollNudge) * kKeyListTopMax), 0, kKeyListTopMax);
    if (top != keyListTop_) MoveKeyRow(pageRow_ + top - keyListTop_, top);
  }
}

// Reports a key only when it differs from the one seen at the last poll, so a held key counts
// once. Storing -1 after a release lets the same key be reported again.
int ConfigScreen::PollNewKey() {
  const int down = GetAssignableKeyDown();
  const int pressed = down >= 0 && down != lastKeyDown_ ? down : -1;
  lastKeyDown_ = down;
  return pressed;
}

int ConfigScreen::PollNewPad() {
  const int down = GetAssignablePadButtonDown();
  const int pressed = down >= 0 && down != lastPadDown_ ? down : -1;
  lastPadDown_ = down;
  return pressed;
}

void ConfigScreen::KeyWaitPage() {
  if (GetPadState()->pressed & kButtonCircle) {
    msgWin_.Close();
    // No conflict is recorded, so KeyPromptedPage goes straight back to the list once the window
    // has closed.
    conflictKey_ = -1;
    page_ = kConfigPageKeyPrompted;
    PlaySystemSe(kSystemSeBank, kSeCancel);
    return;
  }
  const int device = value_ == 0 ? kBindKeyboard : kBindPad;
  // Polled even while the window is still opening. A key pressed too early is thereby remembered
  // as already down and does not bind when the window is ready.
  const int code = device == kBindKeyboard ? PollNewKey() : PollNewPad();
  if (!msgWin_.IsFullyOpen() || code < 0) return;
  msgWin_.Close();
  const int action = KeyRowToAction(pageRow_);
  const int bound = device == kBindKeyboard ? FindKeyBinding(code, 0) : FindPadBinding(code, 0);
  // A free key, or one this action already has, is stored at once. A key held by another action
  // changes nothing yet; it is only noted, and KeyPromptedPage then asks the question.
  if (bound < 0 || bound == action) {
    SetBinding(action, 0, code, device);
    ApplyKeyBindings();
    ApplyPadBindings();
    conflictKey_ = -1;
    RefreshKeyNames();
  } else {
    conflictKey_ = code;
    conflictAction_ = bound;
  }
  page_ = kConfigPageKeyPrompted;
  PlaySystemSe(kSystemSeBank, kSeConfirm);
}

void ConfigScreen::KeyPromptedPage() {
  // The prompt and the question share one message window, so the closing prompt must be gone
  // before the window gets a new text.
  if (msgWin_.IsShown()) return;
  if (conflictKey_ < 0) {
    page_ = kConfigBindings;
    KeyCursorsBack();
    return;
  }
  const char* text = GetMenuText("CONFIG_KEY_ERROR", 0);
  msgWin_.SetText(text ? text : "");
  msgWin_.OpenQuestion();
  page_ = kConfigPageKeyDuplicate;
}

// Settles the conflict by a swap when the answer is 1; otherwise both bindings stay as they were.
// The conflict is cleared either way, so it can't leak into the next prompt.
void ConfigScreen::KeyDuplicatePage() {
  msgWin_.Input();
  if (msgWin_.IsShown()) return;
  if (msgWin_.GetAnswer() == 1) {
    const int device = value_ == 0 ? kBindKeyboard : kBindPad;
    const int action = KeyRowToAction(pageRow_);
    // The old key has to be read before it is overwritten, since the other action receives it. If
    // this action has X and takes Y from the other one, the other ends up with X.
    const int former = GetBinding(action, 0, device);
    SetBinding(action, 0, conflictKey_, device);
    SetBinding(conflictAction_, 0, former, device);
    ApplyKeyBindings();
    ApplyPadBindings();
    RefreshKeyNames();
  }
  conflictKey_ = -1;
  conflictAction_ = -1;
  page_ = kConfigBindings;
  KeyCursorsBack();
}

// ---- page 3: camera ----

int ConfigScreen::LoadCameraValue(int row) const {
  if (row == 0) return GetCameraInvertX() ? 1 : 0;
  if (row == 1) return GetCameraInvertY() ? 1 : 0;
  return GetCameraSpeed();
}

// Rows 0 and 1 are switches where any value but 0 turns the inversion on; the last row stores the
// chosen speed as it is.
void ConfigScreen::StoreCamera(int row, int value) {
  value_ = value;
  if (row == 0)
    SetCameraInvertX(value != 0);
  else if (row == 1)
    SetCameraInvertY(value != 0);
  else
    SetCameraSpeed(value);
  panel_.SetCameraValue(row, value);
  ApplySettings();
  PlaySeCursor();
}

void ConfigScreen::CameraPage() {
  if (TakeCancel(false)) return;
  const PageInputWords in = Words();
  const int row = RowMove(kCameraRows, pageRow_, in.repeat);
  // value_ is reloaded with each row change, because ChoiceInput steps from it and compares clicks
  // with it.
  if (row >= 0) {
    pageRow_ = row;
    value_ = LoadCameraValue(row);
    panel_.SetPageRow(row);
    PlaySeCursor();
    return;
  }
  const int value = ChoiceInput(kCameraRows[pageRow_], value_, in.repeat);
  if (value >= 0) StoreCamera(pageRow_, value);
}

// ---- page 4: display ----

namespace {
// The display bytes of rows 0-2: the first, third and fourth (1 shown).
int DisplayByte(int row) { return GetSystemOptionByte(row == 0 ? 0 : row + 1); }
}  // namespace

int ConfigScreen::LoadDisplayValue(int row) const {
  if (row == 3) return GetTextSpeed();
  // The choices list "on" first, so a set byte is choice 0 and a cleared one choice 1.
  // StoreDisplay reverses this.
  return DisplayByte(row) ? 0 : 1;
}

void ConfigScreen::StoreDisplay(int row, int value) {
  value_ = value;
  // Only the three switches use this flipped value; the text speed in the default case is stored
  // as chosen.
  const int shown = value == 0 ? 1 : 0;
  switch (row) {
    case 0: SetDisplayOptionA(shown); break;
    case 1: SetDisplayOptionB(shown); break;
    case 2: SetShowChatText(shown); break;
    default: SetTextSpeed(value); break;
  }
  panel_.SetDisplayValue(row, value);
  ApplySettings();
  PlaySeCursor();
}

void ConfigScreen::DisplayPage() {
  if (TakeCancel(true)) return;
  const PageInputWords in = Words();
  const int row = RowMove(kDisplayRows, pageRow_, in.repeat);
  if (row >= 0) {
    pageRow_ = row;
    value_ = LoadDisplayValue(row);
    panel_.SetPageRow(row);
    panel_.PlaceDisplayCursor(row);
    SetLowerHelp("CONFIG_HELP_SHOW", row);
    PlaySeCursor();
    return;
  }
  const int value = ChoiceInput(kDisplayRows[pageRow_], value_, in.repeat);
  if (value >= 0) StoreDisplay(pageRow_, value);
}

// ---- page 5: voice language ----

void ConfigScreen::LanguagePage() {
  if (GetPadState()->pressed & kButtonCircle) {
    TakeCancel(true);
    // The language is compared only on leaving, so switching back and forth on the page and ending
    // on the first choice starts no reload.
    if (GetVoiceLanguage() != languageAtOpen_) BeginVoiceReload();
    return;
  }
  const PageInputWords in = Words();
  static const char* const kRow[1] = {kLanguageRow.row};
  if (Rects()->HitOnMove(kRects, kRow, 1) == 0) {
    // Any language other than 1 becomes 0 here, which the toggle 1 - value_ below relies on.
    value_ = GetVoiceLanguage() == 1 ? 1 : 0;
    SetLowerHelp("CONFIG_HELP_LANG", 0);
  }
  int value = -1;
  if (in.repeat & (kButtonLeft | kButtonRight)) {
    value = 1 - value_;
  } else {
    // The first choice is the Japanese voices (1), the second the other set (0).
    const int clicked = Rects()->HitOnClick(kRects, kLanguageRow.choices, 2);
    if (clicked >= 0 && 1 - clicked != value_) value = 1 - clicked;
  }
  if (value < 0) return;
  value_ = value;
  SetVoiceLanguage(value);
  panel_.SetLanguageValue(0, value);
  ApplySettings();
  PlaySeCursor();
}

// ---- page 6 and its steps: screen mode ----

void ConfigScreen::SetScreenArrows(int type) {
  // The second pair of cursors belongs to the window size, which can be changed only in window
  // mode, so it slides out for the other types.
  if (type != kScreenTypeWindow) {
    lrCursors_[2].StartOut();
    lrCursors_[3].StartSubOut();
  } else {
    lrCursors_[2].StartIn();
    lrCursors_[3].StartSubIn();
  }
}

void ConfigScreen::StoreScreen(int row, int value) {
  value_ = value;
  if (row == 0) {
    // The former type must be read before the setter replaces it. The size arrows move only when
    // window mode is entered or left, so a change between the other two types does not start their
    // motion again.
    const bool wasWindow = GetScreenType() == kScreenTypeWindow;
    SetScreenType(value);
    if (wasWindow != (value == kScreenTypeWindow)) SetScreenArrows(value);
  } else {
    SetScreenSizeIndex(value);
  }
  panel_.SetScreenValue(row, value);
  ApplySettings();
  PlaySeCursor();
}

void ConfigScreen::ScreenPage() {
  if (GetPadState()->pressed & kButtonCircle) {
    lrCursors_[0].StartOut();
    lrCursors_[1].StartSubOut();
    lrCursors_[2].StartOut();
    lrCursors_[3].StartSubOut();
    TakeCancel(true);
    // The settings are stored while the page is open, but the display changes only here, on
    // leaving, and only if they differ from the values at opening. This must follow TakeCancel,
    // because it takes the screen from the list back to a page step.
    if (GetScreenType() != screenTypeAtOpen_ || GetScreenSizeIndex() != screenSizeAtOpen_) {
      state_ = kConfigPage;
      page_ = kConfigPageApplyScreen;
    }
    return;
  }
  static const char* const kRows[2] = {"ss_dm_sel", "ss_res_sel"};
  static const char* const kArrows[2][2] = {{"ss_dm_left", "ss_dm_right"}, {"ss_res_left", "ss_res_right"}};
  const PageInputWords in = Words();
  int row = -1;
  const int hovered = Rects()->HitOnMove(kRects, kRows, 2);
  if (hovered >= 0 && hovered != pageRow_)
    row = hovered;
  else if (in.repeat & kButtonUp)
    row = Wrap(pageRow_ - 1, 2);
  else if (in.repeat & kButtonDown)
    row = Wrap(pageRow_ + 1, 2);
  if (row >= 0) {
    pageRow_ = row;
    value_ = row == 0 ? GetScreenType() : GetScreenSizeIndex();
    panel_.SetPageRow(row);
    SetLowerHelp("CONFIG_HELP_SCREEN", row);
    PlaySeCursor();
    return;
  }
  // Outside window mode the size can't be changed: left and right give the buzzer, while the arrow
  // rectangles are not tested at all.
  const bool locked = pageRow_ == 1 && GetScreenType() != kScreenTypeWindow;
  int step = 0;
  if (in.repeat & kButtonLeft)
    step = -1;
  else if (in.repeat & kButtonRight)
    step = 1;
  else if (!locked) {
    const int clicked = Rects()->HitOnClick(kRects, kArrows[pageRow_], 2);
    step = clicked == 0 ? -1 : clicked == 1 ? 1 : 0;
  }
  if (step == 0) return;
  if (locked) {
    PlaySeBuzzer();
    return;
  }
  StoreScreen(pageRow_, Wrap(value_ + step, pageRow_ == 0 ? kScreenTypes : kWindowSizeCount));
}

// Turns the stored settings into one display request and moves on to waiting. A window takes the
// chosen size, with the index clamped to the table; full screen takes the probed size and refresh
// rate; the remaining type takes a table size that fits the display.
void ConfigScreen::ApplyScreenMode() {
  DisplayModeRecord request{};
  const int type = GetScreenType();
  if (type == kScreenTypeWindow) {
    const WindowSize& size = kWindowSizes[std::clamp(GetScreenSizeIndex(), 0, kWindowSizeCount - 1)];
    request.width = size.width;
    request.height = size.height;
  } else if (type == kScreenTypeFullScreen) {
    request.width = GetProbedWidth();
    request.height = GetProbedHeight();
    request.refresh_rate = GetProbedRefresh();
  } else {
    // Keeps the last entry whose width fits, which is the widest one only as long as the table is
    // in rising order. Heights are not compared, and entry 0 is used when nothing fits.
    int chosen = 0;
    for (int i = 0; i < kWindowSizeCount; ++i)
      if (kWindowSizes[i].width <= options_display::DisplayWidth()) chosen = i;
    request.width = kWindowSizes[chosen].width;
    request.height = kWindowSizes[chosen].height;
  }
  request.screen_type = type;
  options_display::Request(request);
  page_ = kConfigPageScreenWait;
}

void ConfigScreen::ScreenWaitPage() {
  if (!options_display::IsChanging()) page_ = kConfigPageScreenDone;
}

void ConfigScreen::ScreenDonePage() {
  // The new mode becomes the reference, so leaving the page again without a change does not
  // request it a second time.
  screenTypeAtOpen_ = GetScreenType();
  screenSizeAtOpen_ = GetScreenSizeIndex();
  // A pending voice reload starts only now, after the display change has ended. DefaultsPage
  // relies on this when both settings were changed.
  if (GetVoiceLanguage() == languageAtOpen_)
    state_ = kConfigList;
  else
    BeginVoiceReload();
}

// ---- page 7: cheats ----

void ConfigScreen::CheatPage() {
  if (TakeCancel(true)) return;
  const PageInputWords in = Words();
  const int row = RowMove(kCheatRows, pageRow_, in.repeat);
  if (row >= 0) {
    pageRow_ = row;
    // Cheat numbers start at 1 and rows at 0, hence row + 1. The choices list "on" first, so an
    // active cheat is choice 0.
    value_ = GetCheatSwitch(row + 1) ? 0 : 1;
    panel_.SetPageRow(row);
    SetLowerHelp("CONFIG_HELP_CHEAT", row);
    PlaySeCursor();
    return;
  }
  int value = -1;
  if (in.repeat & (kButtonLeft | kButtonRight)) {
    value = 1 - value_;
  } else {
    const int clicked = Rects()->HitOnClick(kRects, kCheatRows[pageRow_].choices, 2);
    if (clicked >= 0 && clicked != value_) value = clicked;
  }
  // An unavailable cheat can be selected and its help read, but input on it is dropped before
  // value_ or the panel changes.
  if (value < 0 || !::IsCheatAvailable(pageRow_ + 1)) return;
  value_ = value;
  SetCheatSwitch(pageRow_ + 1, value == 0 ? 1 : 0);
  panel_.SetCheatValue(pageRow_, value);
  ApplySettings();
  PlaySeCursor();
}

// ---- page 8: defaults ----

void ConfigScreen::DefaultsPage() {
  // Nothing happens until the question has closed. An answer other than 1 skips the reset but
  // still takes the common way out below.
  msgWin_.Input();
  if (msgWin_.IsShown()) return;
  if (msgWin_.GetAnswer() == 1) {
    ResetSystemRecordDefaults(!IsItemListed(kConfigLanguage));
    ApplySettings();
    // The window settings go back to their defaults only if the screen item is listed. They are
    // set before RefreshAllValues so that the panel shows them.
    if (IsItemListed(kConfigScreen)) {
      SetScreenSizeIndex(kDefaultWindowSize);
      SetScreenType(kScreenTypeWindow);
    }
    RefreshAllValues();
  }
  panel_.HidePage();
  rows_[cursor_].SetHighlight(1);
  // The display change comes first, because ScreenDonePage checks the language itself and starts
  // the reload afterwards. If the language were tested first, a reset that changed both would not
  // reach the display step from here.
  if (GetScreenType() != screenTypeAtOpen_ || GetScreenSizeIndex() != screenSizeAtOpen_)
    page_ = kConfigPageApplyScreen;
  else if (GetVoiceLanguage() != languageAtOpen_)
    BeginVoiceReload();
  else
    state_ = kConfigList;
}
