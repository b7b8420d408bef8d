/*
 * Runs the pause menu's list and the sub-screens opened from it. Load chooses the entries allowed
 * in the current mode, Open slides them in, and Logic handles input while the list is active.
 * Update advances the windows and then the state, waiting for motions and for sub-screens to
 * close. The two halves communicate through state_ and chosen_: the state says what is awaited,
 * the choice which screen to open or which result Logic reports at the end. Screens reached
 * through hooks are optional, and a missing one counts as closed.
 */
#include "hud/act_menu.h"

#include "chara/pad_actions.h"
#include "core/config.h"
#include "gamedata/chara_tables.h"
#include "gamedata/net_member_queries.h"
#include "gamedata/pad_layer.h"
#include "gamedata/play_state.h"
#include "gamedata/text_tables.h"
#include "hud/hud_neighbours.h"
#include "input/input.h"
#include "sound/sound_layer.h"
#include "stage/quest_state.h"
#include "ui/command_menu.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"

namespace {

ActMenu g_actMenu;
constexpr int kRectScreen = 10;
const char* const kListRects[ActMenu::kEntries] = {"list_01", "list_02", "list_03", "list_04",
                                                   "list_05", "list_06", "list_07", "list_08"};
constexpr int kMenuActionCode = 10;

const HudScreenHooks& Screens() { return GetHudScreenHooks(); }

// The local player's character: party slot 0's offline; online the member
// slot's own character is the party's first slot too.
int LocalCharaIndex() { return FindCharaId(GetPartySlotKey(0)); }

}  // namespace

ActMenu& GetActMenu() { return g_actMenu; }

void ActMenu::Load() {
  for (std::int8_t& id : ids_) id = 0;
  count_ = 0;
  const bool online = GetOnlineFlag();
  const bool host = IsLocalPlayerHost();
  for (int id = 0; id < kEntries; ++id) {
    if (id == kActEntryChat && !online) continue;
    if (id == kActEntryViewCamera && online && !host) continue;
    if (id == kActEntryGameEnd && online) continue;
    // Allowed ids are packed without gaps, so a row number is not an entry id; ids_ translates
    // between them.
    ids_[count_++] = static_cast<std::int8_t>(id);
  }
  BuildActMenuSets();
  const CatSlot* cat = GetActionUiCat();
  // All eight windows are loaded, but those from count_ on are not drawn or stepped. Rows are 43
  // units apart, so row 2 sits at 194 + 86 = 280.
  for (int k = 0; k < kEntries; ++k) {
    CEasyUIBase3D& w = entries_[k];
    w.Init();
    w.Load(cat, "MENU");
    w.SetTexture(0, GetActMenuSet(ids_[k]));
    w.SetScreenPosition(Vec4(960.0f, 194.0f + 43.0f * static_cast<float>(k), 0.0f, 1.0f));
  }
  state_ = kActMenuIdle;
  result_ = 0;
  cursor_ = 0;
  // -1 means that no input lock state is waiting to be restored.
  savedLock_ = -1;
}

void ActMenu::Release() {
  // The qualified call runs the base class's Release directly, without virtual dispatch, and
  // covers unlisted windows too.
  for (CEasyUIBase3D& w : entries_) w.CMenuBaseUi::Release();
}

void ActMenu::ForEachListed(void (*f)(CEasyUIBase3D&)) {
  for (int k = 0; k < count_; ++k) f(entries_[k]);
}

// Only an entry still in the given phase with an unfinished motion holds this back. An entry in
// another phase counts as done, and so does an empty list.
bool ActMenu::ListedDone(int phase) const {
  for (int k = 0; k < count_; ++k)
    if (entries_[k].IsPhase(phase) && !entries_[k].IsLayoutMotionEnd()) return false;
  return true;
}

void ActMenu::HideHelpBar() {
  if (CHelpWinUi* help = GetHelpWinUi()) help->PlayMotion(0, -1, 1.0f, -1);
}

void ActMenu::Open() {
  ForEachListed([](CEasyUIBase3D& w) { w.In(); });
  // The cursor keeps its row from the previous opening.
  if (cursor_ >= 0 && cursor_ < count_) entries_[cursor_].Select(true);
  state_ = kActMenuOpening;
  result_ = 0;
  direct_ = false;
  backToList_ = false;
  PlaySystemSe23();
  // The lock is saved before being lifted, and only Close puts it back. Each Open therefore needs
  // a Close before the next one, or the saved value would be the lifted state.
  savedLock_ = IsInputLocked() ? 1 : 0;
  SetInputLock(false);
}

// Opens a single sub-screen without sliding in the list. States outside the accepted range are
// ignored.
void ActMenu::OpenDirect(std::int32_t state) {
  if (state < kActMenuChat || state > kActMenuQuestInfo) return;
  state_ = state;
  switch (state) {
    case kActMenuChat:
      if (Screens().chatOpen) Screens().chatOpen(true);
      SetPadBlockB();
      break;
    case kActMenuQuestInfo:
      if (Screens().questInfoOpen) Screens().questInfoOpen(GetQuestId(), 1);
      break;
    case kActMenuCommandList:
      if (CommandMenu* menu = GetCommandMenu()) menu->Open(LocalCharaIndex(), true);
      SetPadBlockD();
      break;
    default: break;
  }
  // Makes SubScreenStep finish with result 1 when the screen closes, instead of returning to a
  // list that was never opened.
  direct_ = true;
}

std::int32_t ActMenu::Logic() {
  if (state_ == kActMenuDone) {
    result_ = chosen_;
    return result_;
  }
  if (state_ != kActMenuList) return 0;
  if (!GetOnlineFlag())
    if (CHelpWinUi* help = GetHelpWinUi()) {
      help->Open(GetMenuText("ACTMENU_TOP_STORY", 0), "", 760.0f, 940.0f);
      help->HideLowerLine();
    }
  // One call without input after a sub-screen closes, so the press that closed it does not also
  // act on the list.
  if (backToList_) {
    backToList_ = false;
    return 0;
  }
  const std::int32_t before = state_;
  HandleInput();
  // A changed state is how HandleInput signals that something was chosen.
  if (state_ == before) return 0;
  // This result is reported at once, before the entries have slid out. Zeroing chosen_ sends
  // SubScreenStep to its default branch and keeps the finished menu from reporting 2 a second
  // time.
  if (chosen_ == 2) {
    HideHelpBar();
    result_ = 2;
    chosen_ = 0;
    return 2;
  }
  if (chosen_ == 10) {
    result_ = 10;
    chosen_ = 0;
    return 10;
  }
  return 0;
}

// Cancel is tested first, then confirm, then the offline shortcut, and each returns; the cursor
// moves only if none applied.
void ActMenu::HandleInput() {
  const ButtonMask trigger = GetPadTrigger();
  const ButtonMask repeat = GetPadRepeat();
  if ((trigger & 0x200) || DecodePadAction() == kMenuActionCode) {
    chosen_ = 1;
    state_ = kActMenuClosing;
    Close();
    PlaySeCancel();
    return;
  }
  bool confirm = (trigger & 0x400) != 0;
  auto* rects = GetNamedRectTable();
  // A click confirms only on the row the cursor is already on; hovering is what moves the cursor
  // there.
  if (rects && rects->HitOnClick(kRectScreen, kListRects, count_) == cursor_ && cursor_ >= 0) confirm = true;
  if (confirm) {
    // Ids 0 to 7 become 2 to 9, leaving 0 for nothing and 1 for cancel. Id 4, for example, gives
    // 6, which opens the quest information.
    chosen_ = ids_[cursor_] + 2;
    state_ = kActMenuChosen;
    entries_[cursor_].On();
    PlaySeDecide();
    if (!GetOnlineFlag()) HideHelpBar();
    return;
  }
  if ((trigger & 0x1) && !GetOnlineFlag()) {
    // 10 lies above every value a row can produce, so it cannot be mistaken for an entry.
    chosen_ = 10;
    state_ = kActMenuClosing;
    return;
  }
  int next = cursor_;
  const int hover = rects ? rects->HitOnMove(kRectScreen, kListRects, count_) : -1;
  // The pointer takes precedence over the direction buttons while it is over a row.
  if (hover >= 0) {
    if (hover != cursor_) PlaySeCursor();
    next = hover;
  } else if (repeat & 0x10) {
    // Wraps at both ends: with six rows, down from row 5 goes to 0 and up from row 0 goes to 5.
    next = cursor_ + 1 >= count_ ? 0 : cursor_ + 1;
    PlaySeCursor();
  } else if (repeat & 0x4) {
    next = cursor_ - 1 < 0 ? count_ - 1 : cursor_ - 1;
    PlaySeCursor();
  }
  if (next != cursor_) {
    entries_[cursor_].Select(false);
    entries_[next].Select(true);
    cursor_ = next;
  }
}

void ActMenu::Update() {
  // Windows and sub-screens advance before the state, so a motion that ends in this frame is
  // noticed in the same frame.
  const float dt = GetStageFrameTime();
  for (int k = 0; k < count_; ++k) {
    entries_[k].Update(dt);
    entries_[k].Animate();
  }
  if (Screens().setupStep) Screens().setupStep(dt);
  if (CommandMenu* menu = GetCommandMenu()) {
    menu->Update(dt);
    menu->Control();
  }
  if (Screens().configStep) Screens().configStep(dt);
  StepState();
}

// Compares the state before and after the step to catch a return from a sub-screen to the list. A
// directly opened screen goes to done instead and does not set the flag.
void ActMenu::StepState() {
  const std::int32_t before = state_;
  SubScreenStep();
  if (before >= kActMenuChat && before <= kActMenuGameEnd && state_ == kActMenuList) backToList_ = true;
}

void ActMenu::SubScreenStep() {
  const HudScreenHooks& s = Screens();
  CommandMenu* command = GetCommandMenu();
  switch (state_) {
    case kActMenuOpening:
      result_ = 0;
      if (ListedDone(0)) state_ = kActMenuList;
      break;
    case kActMenuChosen:
      // The chosen entry finishes its motion before its screen opens.
      if (!entries_[cursor_].IsLayoutMotionEnd()) break;
      switch (chosen_) {
        case 3:
          state_ = kActMenuChat;
          if (s.chatOpen) s.chatOpen(false);
          SetPadBlockB();
          entries_[cursor_].Loop();
          break;
        case 4:
          state_ = kActMenuSetup;
          if (s.setupOpen) s.setupOpen(1, 0, LocalCharaIndex(), 0);
          break;
        case 5:
          state_ = kActMenuCommandList;
          entries_[cursor_].Loop();
          if (command) command->Open(LocalCharaIndex(), true);
          break;
        case 6:
          state_ = kActMenuQuestInfo;
          if (s.questInfoOpen) s.questInfoOpen(GetQuestId(), 1);
          entries_[cursor_].Loop();
          break;
        case 7:
          state_ = kActMenuOptions;
          if (CMenuTitleUi* title = GetMenuTitleUi()) title->Open(21);
          if (CHelpWinUi* help = GetHelpWinUi()) help->In();
          if (s.configOpenFromPause) s.configOpenFromPause(GetOnlineFlag());
          entries_[cursor_].Loop();
          break;
        case 9:
          state_ = kActMenuGameEnd;
          OpenGameEndConfirm();
          entries_[cursor_].Loop();
          break;
        // Choices without a sub-screen here end the menu: the entries slide out, and Logic reports
        // what chosen_ still holds once the state is done.
        default:
          ForEachListed([](CEasyUIBase3D& w) { w.Out(); });
          state_ = kActMenuClosing;
          break;
      }
      break;
    case kActMenuChat:
      // Without the hook the chat counts as closed, so the menu cannot wait forever for a screen
      // that does not exist.
      if (s.chatIsClosed ? s.chatIsClosed() : true) {
        state_ = kActMenuList;
        ClearPadBlockB();
        // No list was opened behind a direct screen, so the menu ends with the same result as
        // cancel.
        if (direct_) {
          direct_ = false;
          state_ = kActMenuDone;
          chosen_ = 1;
        }
      }
      break;
    case kActMenuSetup:
      if (s.setupIsClosed ? s.setupIsClosed() : true) {
        if (CHelpWinUi* help = GetHelpWinUi()) help->StartOut();
        state_ = kActMenuList;
      }
      break;
    case kActMenuCommandList:
      if (!command || command->IsClosed()) {
        state_ = kActMenuList;
        ClearPadBlockD();
        if (direct_) {
          direct_ = false;
          state_ = kActMenuDone;
          chosen_ = 1;
        }
      }
      break;
    case kActMenuQuestInfo: {
      if (s.questInfoSetTimeLeft) s.questInfoSetTimeLeft(GetQuestTimeLeft());
      const bool closed = s.questInfoIsClosed ? s.questInfoIsClosed() : true;
      if (!closed && (GetPadTrigger() & 0x200) && s.questInfoClose) s.questInfoClose();
      // Asked again because the close request just above may already have taken effect, which
      // saves a frame.
      if (s.questInfoIsClosed ? s.questInfoIsClosed() : true) {
        if (direct_) {
          direct_ = false;
          state_ = kActMenuDone;
          chosen_ = 1;
        } else {
          state_ = kActMenuList;
        }
      }
      break;
    }
    case kActMenuOptions:
      if (s.configIsClosed ? s.configIsClosed() : true) {
        state_ = kActMenuList;
        if (CMenuTitleUi* title = GetMenuTitleUi()) title->StartOut();
        if (CHelpWinUi* help = GetHelpWinUi()) help->StartOut();
      }
      break;
    case kActMenuGameEnd:
      // Only a declined confirmation leaves this state here.
      if (GameEndConfirmDeclined()) state_ = kActMenuList;
      break;
    case kActMenuClosing:
      if (ListedDone(2)) state_ = kActMenuDone;
      break;
    default: break;
  }
}

// Entries are drawn in every state but idle. The hooked screens are asked to draw each time,
// whatever the state, while the command menu draws only in its own state.
void ActMenu::Draw() {
  if (state_ != kActMenuIdle) {
    Mat44 view, proj;
    GetUiViewMatrix(view);
    GetUiProjMatrix(proj);
    for (int k = 0; k < count_; ++k) entries_[k].Draw(view, proj);
  }
  const HudScreenHooks& s = Screens();
  if (s.setupDraw) s.setupDraw();
  if (s.questInfoDraw) s.questInfoDraw();
  if (state_ == kActMenuCommandList)
    if (CommandMenu* menu = GetCommandMenu()) menu->Draw();
  if (s.configDraw) s.configDraw();
}

void ActMenu::Close() {
  ForEachListed([](CEasyUIBase3D& w) { w.Out(); });
  state_ = kActMenuClosing;
  chosen_ = 1;
  direct_ = false;
  ClearPadBlockB();
  if (!GetOnlineFlag()) HideHelpBar();
  // Resetting the saved value to -1 makes a second Close leave the input lock alone.
  if (savedLock_ >= 0) {
    SetInputLock(savedLock_ != 0);
    savedLock_ = -1;
  }
}

// Does not change state_, so each caller sets the state it needs.
void ActMenu::CloseSubScreens() {
  ClearPadBlocks();
  const HudScreenHooks& s = Screens();
  if (s.chatClearFlags) s.chatClearFlags();
  if (s.chatClose) s.chatClose();
  if (s.questInfoClose) s.questInfoClose();
  if (s.setupResetWindows) s.setupResetWindows();
  if (CommandMenu* menu = GetCommandMenu()) menu->Close();
  if (s.configReset) s.configReset();
  ForEachListed([](CEasyUIBase3D& w) { w.Out(); });
}

void ActMenu::Reset() {
  // Idle stops the entries from being drawn, so their closing motion is not seen.
  state_ = kActMenuIdle;
  CloseSubScreens();
}

// Close replaces the list state set here with closing, so Update must still run until the entries
// are out before the menu is done.
void ActMenu::ForceClose() {
  state_ = kActMenuList;
  CloseSubScreens();
  Close();
  ClearResult();
}
