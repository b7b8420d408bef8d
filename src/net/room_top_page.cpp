/*
 * Runs the multiplayer room's page as a state machine over one room kind. Frame steps the owner of
 * the current kind, gathers what the owners report into a plain record, asks NextRoomKind for the
 * next kind, and on a change runs Leave, then Enter, before storing it. Sub-screens are reached
 * through a table of optional hooks, so each hook is tested before it is called. Frame and DrawAll
 * do nothing until LoadAssets has marked the page as running, and Release ends that. Leaving the
 * room is posted as a request that the caller reads with GetRequest.
 */
#include "net/room_top_page.h"

#include "gamedata/game_record.h"
#include "gamedata/play_state.h"
#include "net/chat_manager.h"
#include "net/lobby_pages.h"
#include "net/lobby_select_window.h"
#include "net/room_command_menu.h"
#include "net/room_flow.h"
#include "net/room_player_windows.h"
#include "net/room_scene.h"
#include "net/room_status.h"
#include "sound/sound_layer.h"
#include "ui/common_ui.h"
#include "ui/notify_window.h"
#include "ui/ui_camera.h"
#include "ui/ui_text_utils.h"

namespace net {

namespace {

constexpr std::uint32_t kButtonSelect = 0x1, kButtonTriangle = 0x100, kButtonSquare = 0x800;
constexpr float kUpperHelpWidth = 760.0f;
// The menu title's sets: the room's own, and those of the screens it opens.
constexpr int kTitleRoom = 1, kTitleSetup = 0, kTitleCharaSelect = 2, kTitleOptions = 21, kTitleQuest = 17,
              kTitleTreasure = 8;

RoomSubScreenHooks g_empty_hooks;
const RoomSubScreenHooks* g_hooks = &g_empty_hooks;

// Turns the command menu's result into a kind. Result 5 on a guest gives the kind that is already
// current, so Frame then runs neither Leave nor Enter.
int MenuResultKind(int result, bool host) {
  switch (result) {
    case 1: return kRoomKindQuestList;
    case 2: return kRoomKindSetup;
    case 3: return kRoomKindCharaSelect;
    case 4: return kRoomKindOptions;
    case 5: return host ? kRoomKindHostMenu : kRoomKindTop;
    case 6: return kRoomKindTreasure;
    case 7: return kRoomKindShop;
    case RoomCommandMenu::kCancelled: return kRoomKindLeaveAsk;
    default: return kRoomKindOther;
  }
}

// Chat stays usable while ready or leaving.
int ChatKeys(int kind, std::uint32_t trigger) {
  // Triangle is tested first, so it wins when both buttons are pressed in one frame.
  if (trigger & kButtonTriangle) return kRoomKindChatWindow;
  if (trigger & kButtonSelect) return kRoomKindChatLog;
  return kind;
}

// The speaker and the selected id change in any case; the local setup is replaced only when
// GetCharaSetup finds a record.
void SetLocalChara(int chara) {
  ChatSetSpeaker(chara);
  CharaSetupRecord setup{};
  if (GetCharaSetup(chara, &setup)) SetLocalCharaSetup(setup);
  SetSelectedCharaId(chara);
}

}  // namespace

// Keeps the pointer, not a copy, so the set must outlive its use here. Returns the previous set,
// or null if none was in place, and that result can be passed back later to restore it.
const RoomSubScreenHooks* SetRoomSubScreenHooks(const RoomSubScreenHooks* hooks) {
  const RoomSubScreenHooks* old = g_hooks == &g_empty_hooks ? nullptr : g_hooks;
  g_hooks = hooks ? hooks : &g_empty_hooks;
  return old;
}

const RoomSubScreenHooks& GetRoomSubScreenHooks() { return *g_hooks; }

// A pure function of its arguments: the side effects of a change belong to Leave and Enter. The
// answer still has to pass NormaliseRoomKind, as menu result 1 gives the quest list even on a
// guest.
int NextRoomKind(int kind, const RoomKindInputs& in, bool host) {
  switch (kind) {
    case kRoomKindTop:
      if (in.menu_result != 0) return MenuResultKind(in.menu_result, host);
      // Below the menu's top level the pad belongs to the menu, so the member and chat buttons are
      // ignored there.
      if (!in.menu_at_top) return kind;
      if (in.trigger & kButtonSquare) return kRoomKindViewMember;
      return ChatKeys(kind, in.trigger);
    case kRoomKindViewMember:
      if (!in.windows_finished) return kind;
      return in.windows_chosen ? kRoomKindStatus : kRoomKindTop;
    case kRoomKindChatLog: return in.chat_log_open ? kind : kRoomKindTop;
    case kRoomKindChatWindow: return in.chat_window_closed ? kRoomKindTop : kind;
    case kRoomKindHostMenu:
      switch (in.host_menu_result) {
        case NetSelectWindow::kBack: return kRoomKindTop;
        case NetSelectWindow::kUpperChosen: return kRoomKindSettings;
        case NetSelectWindow::kLowerChosen: return kRoomKindKickMember;
        default: return kind;
      }
    case kRoomKindKickMember: return in.windows_finished ? kRoomKindTop : kind;
    case kRoomKindLeaveAsk:
      // The answer counts only once the question's window has gone. An answer other than 0 or 1
      // keeps the current kind.
      if (!in.notify_idle) return kind;
      if (in.notify_answer == 1) return kRoomKindLeaving;
      return in.notify_answer == 0 ? kRoomKindTop : kind;
    case kRoomKindShop:
    case kRoomKindSetup:
    case kRoomKindCharaSelect:
    case kRoomKindOptions:
    case kRoomKindQuestList:
    case kRoomKindQuestInfo:
    case kRoomKindStatus:
    // The status screen has no hooks but shares this exit, because Frame fills the same closed
    // flag from it.
    case kRoomKindTreasure: return in.sub_screen_closed ? kRoomKindTop : kind;
    case kRoomKindSettings: return in.settings_result != 0 ? kRoomKindTop : kind;
    // Leaving, ready and other stay as they are until a chat button is pressed.
    default: return ChatKeys(kind, in.trigger);
  }
}

// Applied to a kind about to be entered. Closing the chat log while ready shows why: NextRoomKind
// answers top, this turns it into ready, and the command menu stays closed.
int NormaliseRoomKind(int kind, bool host, bool ready) {
  if (kind == kRoomKindQuestList && !host) return kRoomKindQuestInfo;
  if (kind == kRoomKindTop && ready) return kRoomKindReady;
  return kind;
}

// The quest list and quest info are not among these kinds, so the windows, the menu and the chat
// are still drawn with them.
bool IsFullScreenRoomKind(int kind) {
  return kind == kRoomKindShop || kind == kRoomKindSetup || kind == kRoomKindCharaSelect || kind == kRoomKindOptions ||
         kind == kRoomKindTreasure;
}

// Null means the kind has no hook screen, and Frame and DrawAll then try the page's own screens.
// Release and LoadAssets use the result untested, so the kinds they list must all have a case
// here.
const RoomSubScreen* RoomTopPage::SubScreen(int kind) const {
  const RoomSubScreenHooks& h = GetRoomSubScreenHooks();
  switch (kind) {
    case kRoomKindShop: return &h.shop;
    case kRoomKindSetup: return &h.setup;
    case kRoomKindCharaSelect: return &h.chara_select;
    case kRoomKindOptions: return &h.options;
    case kRoomKindQuestList: return &h.quest_list;
    case kRoomKindQuestInfo: return &h.quest_info;
    case kRoomKindTreasure: return &h.treasure;
    default: return nullptr;
  }
}

// Once the assets are loaded, a repeated call resets just the player windows and leaves the menu
// and the ready state alone.
void RoomTopPage::Init() {
  windows_->Reset();
  if (loaded_) return;
  ready_ = false;
  menu_->Init();
  if (host_menu_) host_menu_->Init();
  if (status_) status_->Reset();
}

void RoomTopPage::Release() {
  loaded_ = opened_ = false;
  menu_->Release();
  if (host_menu_) host_menu_->Release();
  if (status_) status_->Reset();
  for (const int k : {kRoomKindShop, kRoomKindSetup, kRoomKindCharaSelect, kRoomKindOptions, kRoomKindQuestList,
                      kRoomKindQuestInfo, kRoomKindTreasure})
    if (const auto release = SubScreen(k)->release) release();
  ChatStopWindow();
  ChatHideTalk();
  ChatCloseLog();
  GetMenuTitleUi()->Out();
  GetGlobal2dBg()->HideNow();
  GetGlobal2dBg()->Release();
}

void RoomTopPage::LoadAssets() {
  // The full-screen sub-screens (shop, setup, treasure) sit on the room's
  // variant of the shared 2D background.
  GetGlobal2dBg()->Setup(1);
  GetGlobal2dBg()->Load();
  for (const int k : {kRoomKindShop, kRoomKindSetup, kRoomKindCharaSelect, kRoomKindOptions, kRoomKindQuestList,
                      kRoomKindQuestInfo, kRoomKindTreasure})
    if (const auto load = SubScreen(k)->load) load();
  // Set together here and cleared together in Release; running() needs both.
  loaded_ = opened_ = true;
}

// A null key blanks the upper help line.
void RoomTopPage::SetHelp(const char* key) {
  GetHelpWinUi()->SetUpperText(key ? TextByKey(key, 0) : "", kUpperHelpWidth);
}

// Sets the top kind directly, without Leave or Enter, and clears an old leave request so that it
// is not read again.
void RoomTopPage::Open() {
  request_ = 0;
  kind_ = kRoomKindTop;
  ready_ = false;
  menu_->Open();
  windows_->ResetSelection();
  SetHelp("MULTIROOM_TOP_TOP");
}

// Changes the kind without Leave or Enter. With the ready kind current, Frame no longer steps the
// menu, while the chat buttons still work.
void RoomTopPage::BeginReady() {
  ready_ = true;
  kind_ = kRoomKindReady;
  menu_->CloseAll();
  SetHelp("MULTI_READY_OK_HELP");
}

// A chat opened during the wait is closed here, since the kind is set directly and nothing else
// would close it. Reopen brings back the menu that BeginReady closed.
void RoomTopPage::CancelReady() {
  ready_ = false;
  if (kind_ == kRoomKindChatLog) ChatCloseLog();
  if (kind_ == kRoomKindChatWindow) ChatStopWindow();
  kind_ = kRoomKindTop;
  menu_->Reopen();
}

// Puts the widgets away but leaves the kind, the ready flag and the running state as they are.
void RoomTopPage::CloseAll() {
  windows_->CloseAll();
  menu_->CloseAll();
  ChatHideTalk();
  GetMenuTitleUi()->Out();
  // The help bar goes with the rest: left showing, it would stay over the
  // quest.
  GetHelpWinUi()->PlayMotion(0, -1, 1.0f, -1);
}

// Also the way back from the shop and the setup, where the title and the help bar have to be
// opened again along with the menu.
void RoomTopPage::ReopenMenu() {
  menu_->Reopen();
  GetMenuTitleUi()->Open(kTitleRoom);
  GetHelpWinUi()->Open("", "", kUpperHelpWidth, kUpperHelpWidth);
  windows_->ResetSelection();
}

void RoomTopPage::SetMemberRank(int slot, int rank) { windows_->SetRank(slot, rank); }
// The last argument tells the windows whether a full-screen kind is hiding them at the moment.
void RoomTopPage::SetMemberReady(int slot, bool ready) { windows_->SetReady(slot, ready, IsRoomVisible()); }
bool RoomTopPage::IsMemberReadyShown(int slot) const { return windows_->IsReadyShown(slot); }

// Collects the reports after their owners have run this frame. A menu still running reports 0, and
// so does a missing host menu.
RoomKindInputs RoomTopPage::Gather(std::uint32_t trigger) const {
  RoomKindInputs in;
  in.trigger = trigger;
  in.menu_result = menu_->IsFinished() ? menu_->GetResult() : 0;
  in.menu_at_top = menu_->IsChoosing();
  in.windows_finished = windows_->IsFinished();
  in.windows_chosen = windows_->GetResult() == RoomPlayerWindows::kChosen;
  in.chat_log_open = ChatIsLogOpen();
  in.chat_window_closed = ChatIsWindowClosed();
  in.host_menu_result = host_menu_ ? host_menu_->result() : 0;
  in.notify_idle = NotifyWinIsIdle();
  in.notify_answer = NotifyWinGetAnswer();
  in.sub_screen_closed = sub_closed_;
  in.settings_result = settings_result_;
  return in;
}

// The owner of the current kind runs before the next kind is worked out, so a screen that closes
// is left in the same frame.
void RoomTopPage::Frame(std::uint32_t trigger, std::uint32_t repeat, float step, bool host) {
  if (!running()) return;
  if (host != host_) {
    host_ = host;
    menu_->SetHost(host);
  }
  GetGlobal2dBg()->Animate();
  // The background advances by a fixed 1.0 a frame, whatever the step.
  GetGlobal2dBg()->Update(1.0f);
  if (const RoomSubScreen* sub = SubScreen(kind_)) {
    // A screen the shell did not hand over closes at once.
    sub_closed_ = !sub->frame || sub->frame(step);
  } else if (kind_ == kRoomKindStatus) {
    status_->Update(step);
    status_->Logic(trigger);
    windows_->DeselectAll();
    sub_closed_ = status_->IsClosed();
  }
  // The status screen reads the pad itself, so the windows are not run beside it.
  if (kind_ != kRoomKindStatus) windows_->Frame(trigger, repeat, step);
  // The menu animates in all kinds but takes input only while the top is current.
  menu_->Update(step);
  if (kind_ == kRoomKindTop) menu_->Step(trigger, repeat);
  if (kind_ == kRoomKindHostMenu && host_menu_) host_menu_->Update(trigger, repeat);
  if (kind_ == kRoomKindSettings && settings_) settings_result_ = settings_->Update(trigger, repeat);

  const RoomKindInputs in = Gather(trigger);
  int next = NextRoomKind(kind_, in, host_);
  if (next != kind_) {
    next = NormaliseRoomKind(next, host_, ready_);
    if (next != kind_) {
      Leave(kind_, next);
      Enter(kind_, next);
      // Stored last, so kind_ still holds the old kind while Leave and Enter run.
      kind_ = next;
    }
  }
  // Set again on each frame at the top, which replaces help text left by another kind, such as the
  // kick prompt.
  if (kind_ == kRoomKindTop) SetHelp("MULTIROOM_TOP_TOP");
}

void RoomTopPage::Leave(int old_kind, int new_kind) {
  // The same three kinds fade the background in when Enter opens them.
  if (old_kind == kRoomKindShop || old_kind == kRoomKindSetup || old_kind == kRoomKindTreasure)
    GetGlobal2dBg()->StartFadeOut();
  switch (old_kind) {
    case kRoomKindTop:
      if (new_kind == kRoomKindViewMember) PlaySeCursor();
      if (new_kind == kRoomKindChatLog || new_kind == kRoomKindChatWindow) PlaySystemSe23();
      break;
    case kRoomKindLeaveAsk:
      if (new_kind == kRoomKindLeaving) request_ = kRoomRequestLeave;
      break;
    case kRoomKindSetup: {
      // The character shown when the setup closes becomes the local one. A missing hook counts as
      // -1, which changes nothing.
      const int chara = GetRoomSubScreenHooks().setupChara ? GetRoomSubScreenHooks().setupChara() : -1;
      if (chara >= 0) SetLocalChara(chara);
      break;
    }
    case kRoomKindCharaSelect: {
      const int chara = GetRoomSubScreenHooks().chosenChara ? GetRoomSubScreenHooks().chosenChara() : -1;
      if (chara >= 0) SetLocalChara(chara);
      GetMenuTitleUi()->Open(kTitleRoom);
      break;
    }
    case kRoomKindQuestList:
      SetHelp(nullptr);
      GetMenuTitleUi()->Open(kTitleRoom);
      break;
    case kRoomKindQuestInfo: GetMenuTitleUi()->Open(kTitleRoom); break;
    case kRoomKindTreasure:
      SetHelp(nullptr);
      GetHelpWinUi()->HideLowerLine();
      break;
    default:
      // Kinds from leaving upwards (16, 18 and 19) play the same chat sound as the top does.
      if (old_kind >= kRoomKindLeaving && new_kind == kRoomKindChatWindow) PlaySystemSe23();
      if (old_kind >= kRoomKindLeaving && new_kind == kRoomKindChatLog) PlaySystemSe23();
      break;
  }
}

void RoomTopPage::Enter(int old_kind, int new_kind) {
  // Clears the last screen's reports so that they cannot be taken for the new kind's.
  sub_closed_ = false;
  settings_result_ = 0;
  switch (new_kind) {
    case kRoomKindTop:
      // Kinds 1 to 3 only hid the menu's cursor, so showing it again is enough.
      if (old_kind >= kRoomKindViewMember && old_kind <= kRoomKindChatWindow) {
        menu_->ShowCursor();
      } else if (old_kind == kRoomKindHostMenu || old_kind == kRoomKindLeaveAsk) {
        menu_->Resume();
      } else if (old_kind == kRoomKindShop || old_kind == kRoomKindSetup) {
        // Pairs with the CameraOff done when the shop or the setup was entered.
        if (scene_) scene_->CameraOn();
        ReopenMenu();
      } else if (old_kind == kRoomKindCharaSelect || old_kind == kRoomKindQuestList || old_kind == kRoomKindQuestInfo) {
        menu_->Reopen();
      } else {
        // Reached from the kick selection, the options, the status screen, the treasure and the
        // settings.
        menu_->Open();
      }
      break;
    case kRoomKindViewMember:
      menu_->HideCursor();
      windows_->BeginSelect(RoomPlayerWindows::kView);
      break;
    case kRoomKindChatLog:
      // While ready the menu is already closed, so there is no cursor to hide.
      if (!ready_) menu_->HideCursor();
      ChatOpenLog();
      break;
    case kRoomKindChatWindow:
      if (!ready_) menu_->HideCursor();
      ChatOpenWindow();
      break;
    case kRoomKindHostMenu:
      if (host_menu_) host_menu_->Open();
      break;
    case kRoomKindKickMember:
      menu_->HideCursor();
      windows_->BeginSelect(RoomPlayerWindows::kKick);
      GetHelpWinUi()->HideLowerLine();
      SetHelp("ROOMKICK_TOP");
      break;
    case kRoomKindLeaveAsk:
      NotifyWinSetDefault(false);
      NotifyWinOpen(2);
      NotifyWinSetText(TextByKey("NET_ROOM_BACK", 0));
      break;
    // The windows' cursor still marks the member just chosen, and that is whose status opens.
    case kRoomKindStatus: status_->Open(windows_->GetCursor()); break;
    case kRoomKindSettings:
      if (settings_) settings_->Open();
      break;
    default:
      // Null for leaving, ready and other, which have nothing to open.
      if (const RoomSubScreen* sub = SubScreen(new_kind)) {
        // The shop and the setup cover the room: its scene is not drawn.
        if ((new_kind == kRoomKindShop || new_kind == kRoomKindSetup) && scene_) scene_->CameraOff();
        if (new_kind == kRoomKindShop || new_kind == kRoomKindSetup || new_kind == kRoomKindTreasure)
          GetGlobal2dBg()->StartFadeIn();
        if (new_kind == kRoomKindSetup) GetMenuTitleUi()->Open(kTitleSetup);
        if (new_kind == kRoomKindCharaSelect) GetMenuTitleUi()->Open(kTitleCharaSelect);
        if (new_kind == kRoomKindOptions) GetMenuTitleUi()->Open(kTitleOptions);
        if (new_kind == kRoomKindQuestList || new_kind == kRoomKindQuestInfo) GetMenuTitleUi()->Open(kTitleQuest);
        if (new_kind == kRoomKindQuestList) SetHelp("HELP_SCENESELECT_TOP");
        if (new_kind == kRoomKindTreasure) {
          GetMenuTitleUi()->Open(kTitleTreasure);
          SetHelp("TREASURE_HELP_TOP");
          GetHelpWinUi()->ShowLowerLine();
        }
        if (sub->open) sub->open();
      }
      break;
  }
}

// Draw order is layering: windows and menu, the shared background over them, the open screen on
// that, then the chat and the host's window on top.
void RoomTopPage::DrawAll() {
  if (!running()) return;
  const bool full = IsFullScreenRoomKind(kind_);
  if (!full) {
    windows_->Draw();
    menu_->Draw();
  }
  DrawWidgetWithUiCamera(GetGlobal2dBg());
  if (const RoomSubScreen* sub = SubScreen(kind_)) {
    if (sub->draw) sub->draw();
  } else if (kind_ == kRoomKindStatus) {
    status_->Draw();
  } else if (kind_ == kRoomKindSettings && settings_) {
    settings_->Draw();
  }
  if (!full) ChatDraw();
  // Goes by the window's own state rather than the kind, so it is drawn until it reports idle.
  if (host_menu_ && host_menu_->state() != NetSelectWindow::kIdle) host_menu_->DrawWindow();
}

}  // namespace net
