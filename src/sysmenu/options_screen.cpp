/*
 * Runs the options screen as a state machine around one cursor, one open page and one value under
 * edit. Open builds the visible rows and fills the panel from the stored settings; after that
 * Control picks the state changes and passes input to the list, the cheat notice or the open page,
 * while Update and Draw serve the widgets. Rows are positions and items_ maps them to item ids,
 * which double as the panel's page numbers. The order is Init, Load, Open, then Control and Update
 * per frame until active_ falls, then Release. Closing applies the settings first and, outside the
 * pause menu, waits for the system save.
 */
#include "sysmenu/options_screen.h"

#include <cstdio>

#include "asset/load_queue.h"
#include "core/config.h"
#include "core/name_hash.h"
#include "flow/asset_groups.h"
#include "gamedata/game_vars.h"
#include "gamedata/key_bindings.h"
#include "gamedata/pad_layer.h"
#include "flow/save_requests.h"
#include "gamedata/system_record.h"
#include "gamedata/text_tables.h"
#include "sound/cue_sheets.h"
#include "sound/sound_layer.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/notify_window.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"

namespace {

// The names are matched by row position, not by item: ListInput compares the returned index with
// cursor_ and passes rowCount_, so a seven-row list tests just the first seven names.
constexpr int kListRects = 9;
constexpr const char* kRowRects[kListRects] = {"c_vols", "c_vois", "c_bc", "c_cs", "c_ds",
                                               "c_ls",   "c_ss",   "c_bs", "c_rds"};
constexpr int kSystemSeBank = 1;
constexpr int kSeConfirm = 36;
constexpr int kSeCancel = 29;
constexpr float kUpperHelpWidth = 760.0f;
constexpr float kLowerHelpWidth = 940.0f;
constexpr float kCursorRowShift = 24.0f;
// Layout parks the up and down cursors here while no binding step is open, instead of stopping
// them.
constexpr float kOffScreenX = 3000.0f;
// Cheats 1 to 5 open together once the story has shown them.
constexpr int kFirstOpenedCheat = 1;
constexpr int kLastOpenedCheat = 5;

// Borrowed, not copied: the table must stay alive for as long as it is registered. Null is
// allowed.
const OptionsDisplayOps* g_display_ops = nullptr;

bool CheatStoryFlag() { return GetGameVarBoolByHash(NameHash("adv_s201")); }

}  // namespace

void SetOptionsDisplayOps(const OptionsDisplayOps* ops) { g_display_ops = ops; }

// The display operations the pages use; defaults stand in while the shell
// has registered none.
namespace options_display {
// The table and its entry are tested separately in these three functions, so a partly filled table
// works as well.
bool Request(const DisplayModeRecord& request) {
  return g_display_ops && g_display_ops->request ? g_display_ops->request(request) : false;
}
bool IsChanging() { return g_display_ops && g_display_ops->is_changing ? g_display_ops->is_changing() : false; }
int DisplayWidth() { return g_display_ops && g_display_ops->display_width ? g_display_ops->display_width() : 1920; }
}  // namespace options_display

int ConfigScreen::KeyRowToAction(int row) {
  // Rows 2 and 3, 6 and 7, and 10 and 11 trade places, so row 2 shows action 3 and row 3 shows
  // action 2. The table is its own inverse. The list shows eight rows and its top goes up to 12,
  // so the last row asked for is 12 + 7 = 19; outside 0 to 19 the answer is -1.
  static constexpr int kRowToAction[20] = {0, 1, 3, 2, 4, 5, 7, 6, 8, 9, 11, 10, 12, 13, 14, 15, 16, 17, 18, 19};
  return row >= 0 && row < 20 ? kRowToAction[row] : -1;
}

void ConfigScreen::Init() {
  bg_.Init();
  for (CConfigZV& row : rows_) row.Init();
  panel_.Init();
  for (CCursorUDUi& c : udCursors_) {
    c.Init();
    c.SetMemRegion(3);
  }
  for (CCursorLRUi& c : lrCursors_) {
    c.Init();
    c.SetMemRegion(3);
  }
  msgWin_.Init();
  msgWin_.SetMemRegion(3);
  state_ = kConfigClosed;
  active_ = 0;
  online_ = 0;
  // Cleared here, so SetFromPause has to come after Init, and before Open, whose row list depends
  // on it.
  fromPause_ = 0;
  rowCount_ = 0;
  cursor_ = 0;
  pageRow_ = 0;
  cheatAvailable_ = 0;
  languageAllowed_ = 1;
  lipSync_ = nullptr;
}

void ConfigScreen::Load(const CatSlot* configCat, const CatSlot* commonCat) {
  if (!configCat) configCat = GetConfigUiAsset();
  if (!commonCat) commonCat = GetCommonUiAsset();
  bg_.Load(configCat, "CONF_BG");
  for (int i = 0; i < kConfigItemCount; ++i) {
    rows_[i].Load(configCat, "CONF_MENU");
    // A first label by index; Open labels the rows again, since a list that leaves items out
    // shifts the later ones up.
    rows_[i].SetLabel(i);
  }
  panel_.Load(configCat, "CONF_SET");
  for (CCursorUDUi& c : udCursors_) c.Load(commonCat, "CUR_LENGTH");
  for (CCursorLRUi& c : lrCursors_) c.Load(commonCat, "CUR_WIDTH");
  msgWin_.Load(commonCat);
}

void ConfigScreen::Release() {
  bg_.Release();
  for (CConfigZV& row : rows_) row.Release();
  panel_.Release();
  for (CCursorUDUi& c : udCursors_) c.Release();
  for (CCursorLRUi& c : lrCursors_) c.Release();
  msgWin_.Release();
  active_ = 0;
  state_ = kConfigClosed;
}

// Language (5) is left out under the pause menu and online, and the screen item (6) is left out
// online. Under the pause menu offline, row 5 therefore holds item 6. The counts must match the
// arrays, because cursor wrapping, drawing and hit tests all run on rowCount_.
void ConfigScreen::BuildRowList() {
  static constexpr int kFromPauseOnline[] = {0, 1, 2, 3, 4, 7, 8};
  static constexpr int kFromPauseOffline[] = {0, 1, 2, 3, 4, 6, 7, 8};
  static constexpr int kOnline[] = {0, 1, 2, 3, 4, 7, 8};
  static constexpr int kAll[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  const int* list = kAll;
  int count = 9;
  if (fromPause_) {
    list = online_ ? kFromPauseOnline : kFromPauseOffline;
    count = online_ ? 7 : 8;
  } else if (online_) {
    list = kOnline;
    count = 7;
  }
  rowCount_ = count;
  // Entries past the list become -1, so an item from an earlier, longer list cannot linger.
  for (int i = 0; i < kConfigItemCount; ++i) items_[i] = i < count ? list[i] : -1;
}

bool ConfigScreen::IsItemListed(int item) const {
  for (int i = 0; i < rowCount_; ++i)
    if (items_[i] == item) return true;
  return false;
}

// Expects Init and Load to have run and the widgets to be hidden, since the In calls do nothing
// for a background or row that is still showing. Restarts at the first row with no binding
// conflict pending.
bool ConfigScreen::Open(bool online, bool languageAllowed, OptionsLipSyncHolder* lipSync) {
  online_ = online ? 1 : 0;
  active_ = 1;
  state_ = kConfigOpening;
  page_ = 0;
  cursor_ = 0;
  pageRow_ = 0;
  value_ = 0;
  keyListTop_ = 0;
  conflictKey_ = -1;
  conflictAction_ = -1;
  lastKeyDown_ = -1;
  lastPadDown_ = -1;
  // Must come before the loop below and before the help text, which both read items_.
  BuildRowList();
  cheatAvailable_ = CheatStoryFlag() ? 1 : 0;
  bg_.In();
  for (int i = 0; i < rowCount_; ++i) {
    if (items_[i] == kConfigCheats)
      rows_[i].SetCheatLabel(cheatAvailable_ != 0);
    else
      rows_[i].SetLabel(items_[i]);
    rows_[i].In();
  }
  RefreshAllValues();
  CHelpWinUi* help = GetHelpWinUi();
  const char* upper = GetMenuText("CONFIG_KEY_HELP", 0);
  const char* lower = GetMenuText("CONFIG_HELP", items_[0]);
  help->Open(upper ? upper : "", lower ? lower : "", kUpperHelpWidth, kLowerHelpWidth);
  help->ShowUpperLine();
  help->ShowLowerLine();
  panel_.SetSubCursorVisible(false);
  panel_.SetOnline(online_ != 0);
  languageAllowed_ = languageAllowed ? 1 : 0;
  // Values on entry, kept beside the live settings. Control renews the language one after a voice
  // reload, as the new voices are then the loaded ones.
  languageAtOpen_ = GetVoiceLanguage();
  // Borrowed and may be null. It must stay alive while the screen is open, because Control calls
  // it when a voice reload ends.
  lipSync_ = lipSync;
  screenTypeAtOpen_ = GetScreenType();
  screenSizeAtOpen_ = GetScreenSizeIndex();
  return true;
}

void ConfigScreen::ApplySettings() { ApplySystemSettings(); }

// Starts the closing motions and applies the settings at once, before Control asks for the save.
// active_ stays set, so the screen counts as open until Control has seen the background close.
void ConfigScreen::StartClose() {
  bg_.Out();
  for (int i = 0; i < rowCount_; ++i) rows_[i].Out();
  panel_.HidePage();
  if (panel_.IsKeyScrollBarShown()) panel_.HideKeyScrollBar();
  state_ = kConfigClosing;
  ApplySettings();
  msgWin_.Close();
  GetMenuTitleUi()->Out();
}

// Skips the closing motions and the system save, because Control returns early once active_ is 0.
// The settings are still applied through StartClose.
void ConfigScreen::ForceClose() {
  StartClose();
  state_ = kConfigClosed;
  active_ = 0;
}

void ConfigScreen::SetLowerHelp(const char* key, int occurrence) {
  const char* text = GetMenuText(key, occurrence);
  GetHelpWinUi()->SetLowerText(text ? text : "", kLowerHelpWidth);
}

void ConfigScreen::SetRowHelp() { SetLowerHelp("CONFIG_HELP", items_[cursor_]); }

void ConfigScreen::RefreshAllValues() {
  // Settings count in hundredths of the gauge: a stored 75 becomes a horizontal scale of 0.75.
  panel_.SetVolumeGauge(0, GetBgmVolumeSetting() / 100.0f);
  panel_.SetVolumeGauge(1, GetSeVolumeSetting() / 100.0f);
  panel_.SetVolumeGauge(2, GetVoiceVolumeSetting() / 100.0f);
  for (int i = 0; i < kVoiceRowCount; ++i) panel_.SetVoiceSwitch(i, GetVoiceSwitch(i) != 0);
  for (int row = 0; row < 3; ++row) panel_.SetCameraValue(row, LoadCameraValue(row));
  panel_.SetLanguageValue(0, GetVoiceLanguage() == 1 ? 1 : 0);
  panel_.SetScreenValue(0, GetScreenType());
  panel_.SetScreenValue(1, GetScreenSizeIndex());
  // Switches are numbered from 1 and rows from 0, and the value is inverted: a cheat that is on
  // gives 0, the first choice of its row.
  for (int row = 0; row < 5; ++row) panel_.SetCheatValue(row, GetCheatSwitch(row + 1) ? 0 : 1);
  for (int row = 0; row < 4; ++row) panel_.SetDisplayValue(row, LoadDisplayValue(row));
  RefreshKeyNames();
}

// Fills the eight visible rows from keyListTop_ on, so it has to run again after the list scrolls
// or a binding changes. With the top at 12, row 0 shows list row 12.
void ConfigScreen::RefreshKeyNames() {
  for (int i = 0; i < kKeyRowsVisible; ++i) {
    const int action = KeyRowToAction(keyListTop_ + i);
    const int key = GetBinding(action, 0, kBindKeyboard);
    const int pad = GetBinding(action, 0, kBindPad);
    const int keyIndex = GetKeyTableIndex(key);
    const int padIndex = GetPadTableIndex(pad);
    // A key without a table index passes null, which the panel draws as "-".
    panel_.SetKeyText(i, 0, keyIndex >= 0 ? SystemTextByKey("KEY_NAME", keyIndex) : nullptr);
    panel_.SetKeyText(i, 1, padIndex >= 0 ? SystemTextByKey("PAD_NAME", padIndex) : nullptr);
    panel_.SetKeyRowLabel(i, action);
  }
}

// Holds back list input until the notice window is idle again.
void ConfigScreen::StepCheatNotice() {
  if (NotifyWinIsIdle()) state_ = kConfigList;
}

// Handles one thing per call, in the order confirm, cancel, move, so a confirm pressed together
// with a direction acts on the row already under the cursor.
void ConfigScreen::ListInput() {
  const PadState* pad = GetPadState();
  NamedRectTable* rects = GetNamedRectTable();
  ButtonMask trigger = pad->pressed;
  // A click counts as confirm only on the row under the cursor; on another row, hovering has to
  // move the cursor there first.
  if (rects->HitOnClick(9, kRowRects, rowCount_) == cursor_) trigger |= kButtonCross;
  if (trigger & kButtonCross) {
    const int item = items_[cursor_];
    // Refused before any state changes, so the list simply carries on next frame.
    if ((item == kConfigCheats && !cheatAvailable_) || (item == kConfigLanguage && !languageAllowed_)) {
      PlaySeBuzzer();
      return;
    }
    pageRow_ = 0;
    keyListTop_ = 0;
    // The defaults item has no panel page. It asks through the message window instead, but still
    // enters the page state below, so its answer is handled like a page.
    if (item == kConfigDefaults) {
      const char* text = GetMenuText("CONFIG_DEFAULT", 0);
      msgWin_.SetText(text ? text : "");
      msgWin_.OpenQuestion();
    } else {
      panel_.ShowPage(item);
    }
    switch (item) {
      case kConfigVolume:
        value_ = GetBgmVolumeSetting();
        panel_.SetVolumeGauge(0, value_ / 100.0f);
        break;
      case kConfigBindings:
        value_ = 0;
        // Column 0 holds the keyboard names and column 1 the pad names, as RefreshKeyNames fills
        // them.
        panel_.SetColumn(0);
        panel_.SetKeyScrollTop(0);
        panel_.ShowKeyScrollBar();
        SetLowerHelp("CONFIG_HELP_KEY", KeyRowToAction(0));
        udCursors_[0].PlayLoop();
        udCursors_[1].PlaySubLoop();
        RefreshKeyNames();
        break;
      case kConfigCamera: value_ = LoadCameraValue(0); break;
      case kConfigDisplay:
        value_ = LoadDisplayValue(0);
        SetLowerHelp("CONFIG_HELP_SHOW", 0);
        break;
      case kConfigLanguage:
        value_ = GetVoiceLanguage() == 1 ? 1 : 0;
        SetLowerHelp("CONFIG_HELP_LANG", 0);
        break;
      case kConfigScreen:
        value_ = GetScreenType();
        SetLowerHelp("CONFIG_HELP_SCREEN", 0);
        lrCursors_[0].StartIn();
        lrCursors_[1].StartSubIn();
        // Cursors 2 and 3 are the left and right arrows of the size row, which start only in
        // window mode.
        if (GetScreenType() == kScreenTypeWindow) {
          lrCursors_[2].StartIn();
          lrCursors_[3].StartSubIn();
        }
        break;
      case kConfigCheats:
        // Inverted as in RefreshAllValues: 0 means on.
        value_ = GetCheatSwitch(1) ? 0 : 1;
        SetLowerHelp("CONFIG_HELP_CHEAT", 0);
        break;
      default: value_ = 0; break;
    }
    panel_.SetPageRow(0);
    rows_[cursor_].PlaySelected();
    page_ = item;
    state_ = kConfigPage;
    PlaySystemSe(kSystemSeBank, kSeConfirm);
    return;
  }
  if (trigger & kButtonCircle) {
    StartClose();
    PlaySystemSe(kSystemSeBank, kSeCancel);
    return;
  }
  // Hovering wins over the pad. The pad wraps at both ends: with 7 rows, up from row 0 gives (0 +
  // 7 - 1) % 7 = 6, and down from row 6 gives 0.
  int next = cursor_;
  const int hovered = rects->HitOnMove(9, kRowRects, rowCount_);
  if (hovered >= 0 && hovered != cursor_)
    next = hovered;
  else if (pad->repeat & kButtonUp)
    next = (cursor_ + rowCount_ - 1) % rowCount_;
  else if (pad->repeat & kButtonDown)
    next = (cursor_ + 1) % rowCount_;
  if (next == cursor_) return;
  rows_[cursor_].SetHighlight(0);
  cursor_ = next;
  rows_[cursor_].SetHighlight(1);
  PlaySeCursor();
  SetRowHelp();
}

// With resetHelp false the help line keeps its current text. page_ also keeps its value, which
// Layout and Draw go on reading.
void ConfigScreen::ReturnToList(bool resetHelp) {
  panel_.HidePage();
  // Replaces the looping motion that PlaySelected started when the page opened.
  rows_[cursor_].SetHighlight(1);
  state_ = kConfigList;
  if (resetHelp) SetRowHelp();
}

// Only starts the reload. The lip-sync group is released before it is requested again, and Control
// finishes the work once the loader is idle.
void ConfigScreen::BeginVoiceReload() {
  ReloadCueSheets();
  ReleaseLipSyncGroup();
  LoadLipSyncGroup();
  state_ = kConfigReloadingVoices;
}

// The first switch moves the state on, the second hands input to whatever state results. The list
// therefore takes input in the same call in which opening or a voice reload ends.
void ConfigScreen::Control() {
  if (!active_) return;
  // Clearing this holds back input only; Layout and Animate still run, so the motions continue
  // while waiting.
  bool dispatch = true;
  switch (state_) {
    case kConfigOpening:
      if (!bg_.IsOpened()) {
        dispatch = false;
        break;
      }
      rows_[cursor_].SetHighlight(1);
      if (CheatStoryFlag()) {
        // Read before the loop below makes the cheats available. The loop runs at each opening
        // with the story flag set, but the notice opens only while this variable is false.
        const bool firstTime = !GetGameVarBool("CheatMuteki");
        if (firstTime) {
          const char* text = GetMenuText("CHEAT_OPEN", 0);
          NotifyWinSetText(text ? text : "");
          NotifyWinOpen(kNotifyMessage);
        }
        for (int n = kFirstOpenedCheat; n <= kLastOpenedCheat; ++n) SetCheatAvailable(n, 1);
        state_ = firstTime ? kConfigCheatNotice : kConfigList;
      } else {
        state_ = kConfigList;
      }
      break;
    case kConfigClosing:
      dispatch = false;
      if (!bg_.IsClosed()) break;
      // Under the pause menu the screen ends here without a save; StartClose has already applied
      // the settings.
      if (fromPause_) {
        state_ = kConfigClosed;
        active_ = 0;
      } else {
        state_ = kConfigSaving;
        RequestSystemSave(kSysSaveWhole);
        GetSaveIcon()->Show();
      }
      break;
    case kConfigSaving:
      if (PollSaveRequests()) {
        SaveScreenConfigIfChanged();
        state_ = kConfigClosed;
        active_ = 0;
        GetSaveIcon()->Hide();
      }
      // Leaves before Layout and Animate: the background has finished closing, and this state only
      // waits for the save.
      return;
    case kConfigReloadingVoices:
      if (!LoaderIdle()) {
        dispatch = false;
        break;
      }
      if (lipSync_) {
        // The old tables go first, and the cat is fetched only now because the group was released
        // and loaded anew.
        lipSync_->FreeTables();
        lipSync_->Reset();
        lipSync_->LoadFromCat(GetLipSyncCat());
      }
      languageAtOpen_ = GetVoiceLanguage();
      state_ = kConfigList;
      break;
    default: break;
  }
  if (dispatch) {
    switch (state_) {
      case kConfigCheatNotice: StepCheatNotice(); break;
      case kConfigList: ListInput(); break;
      case kConfigPage: PageInput(); break;
      default: break;
    }
  }
  Layout();
  Animate();
}

// Rows take the anchor of their position, not of their item, so shorter lists show no gaps. The
// cursor row moves 24 units right in the list, on a page and during a voice reload, but not while
// opening or closing.
void ConfigScreen::Layout() {
  const bool shifted = state_ == kConfigList || state_ == kConfigPage || state_ == kConfigReloadingVoices;
  for (int i = 0; i < rowCount_; ++i) {
    Vec4 at = bg_.GetRowAnchor(i);
    if (shifted && i == cursor_) at.x += kCursorRowShift;
    rows_[i].SetPosition(at);
  }
  if (page_ == kConfigBindings || page_ == kConfigPageKeyWait || page_ == kConfigPageKeyPrompted ||
      page_ == kConfigPageKeyDuplicate) {
    udCursors_[0].SetPosition(panel_.GetMainCursorPos(0));
    udCursors_[1].SetPosition(panel_.GetMainCursorPos(1));
  } else {
    for (CCursorUDUi& c : udCursors_) c.SetPosition(Vec4(kOffScreenX, 0.0f, 0.0f, 1.0f));
  }
  if (page_ == kConfigScreen)
    for (int row = 0; row < 2; ++row) {
      // Even cursors are left arrows and odd ones right arrows: row 0 uses 0 and 1, row 1 uses 2
      // and 3.
      lrCursors_[row * 2].SetPosition(panel_.GetLRCursorPos(0, row));
      lrCursors_[row * 2 + 1].SetPosition(panel_.GetLRCursorPos(1, row));
    }
}

void ConfigScreen::Animate() {
  for (CCursorUDUi& c : udCursors_) c.Animate();
  for (CCursorLRUi& c : lrCursors_) c.Animate();
  bg_.Animate();
  panel_.Animate();
  for (int i = 0; i < rowCount_; ++i) rows_[i].Animate();
  // The message window advances here by a fixed 1.0 per Control call, which is why Update leaves
  // it out; adding it there would run it twice per frame.
  msgWin_.Update(1.0f);
}

void ConfigScreen::Update(float dt) {
  if (!active_) return;
  for (CCursorUDUi& c : udCursors_) c.Update(dt);
  for (CCursorLRUi& c : lrCursors_) c.Update(dt);
  bg_.Update(dt);
  panel_.Update(dt);
  for (int i = 0; i < rowCount_; ++i) rows_[i].Update(dt);
}

void ConfigScreen::Draw() {
  if (!active_) return;
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  // The background is hidden over the pause menu but still updated, since the row anchors and the
  // end of opening and closing come from it.
  if (!fromPause_) bg_.Draw(view, proj);
  for (int i = 0; i < rowCount_; ++i) rows_[i].Draw(view, proj);
  panel_.Draw(view, proj);
  // A cursor that has never played is not drawn: its rest pose shows both arrows.
  if (state_ == kConfigPage)
    for (CCursorUDUi& c : udCursors_)
      if (c.GetCurrentMotion() >= 0) c.Draw(view, proj);
  if (page_ == kConfigScreen)
    for (CCursorLRUi& c : lrCursors_)
      if (c.GetCurrentMotion() >= 0) c.Draw(view, proj);
  if (msgWin_.IsShown()) msgWin_.Draw(view, proj);
}

ConfigScreen* GetConfigScreen() {
  // Its widgets' layouts live in the game's region heaps, which end with the
  // shell before static objects are destroyed: each opener's exit releases the
  // screen, and the object itself is never destroyed.
  static ConfigScreen* const screen = new ConfigScreen();
  return screen;
}

bool ConfigScreenIsOpen() { return GetConfigScreen()->IsOpen(); }
void ConfigScreenSetFromPause(bool on) { GetConfigScreen()->SetFromPause(on); }
