#pragma once
// The room's top page: the command menu, the four player windows, the chat
// and the sub-screens the menu opens. One number, the room kind, says which
// of them owns the input; each frame the next kind is worked out from the
// current one and what its owner reports, and a change runs the new kind's
// entry. The story menu's screens (quest list and info, setup, character
// select, treasure, shop) and the options sit above this layer: the room
// reaches them through a hook set it owns and the shell fills.
#include <cstdint>

namespace net {

class RoomCommandMenu;
class RoomPlayerWindows;
class RoomStatusScreen;
class NetSelectWindow;
class RoomSettingPage;
class RoomScene;

enum RoomKind : int {
  kRoomKindTop = 0,
  kRoomKindViewMember = 1,
  kRoomKindChatLog = 2,
  kRoomKindChatWindow = 3,
  kRoomKindHostMenu = 4,
  kRoomKindKickMember = 5,
  kRoomKindLeaveAsk = 6,
  kRoomKindShop = 7,
  kRoomKindSetup = 8,
  kRoomKindCharaSelect = 9,
  kRoomKindOptions = 10,
  kRoomKindQuestList = 11,
  kRoomKindQuestInfo = 12,
  kRoomKindStatus = 13,
  kRoomKindTreasure = 14,
  kRoomKindSettings = 15,
  kRoomKindLeaving = 16,
  kRoomKindReady = 18,
  kRoomKindOther = 19
};

// One screen of the story menu or the options as the room drives it. A hook
// left empty closes at once, so its room item comes straight back.
struct RoomSubScreen {
  void (*load)() = nullptr;
  void (*release)() = nullptr;
  void (*open)() = nullptr;
  // One frame of the open screen with the frame step; true once it closed.
  bool (*frame)(float step) = nullptr;
  void (*draw)() = nullptr;
};
struct RoomSubScreenHooks {
  RoomSubScreen shop, setup, chara_select, options, quest_list, quest_info, treasure;
  // The character the setup screen shows (taken when it closes), -1 none.
  int (*setupChara)() = nullptr;
  // The character chosen in the character select, -1 none.
  int (*chosenChara)() = nullptr;
};
const RoomSubScreenHooks* SetRoomSubScreenHooks(const RoomSubScreenHooks* hooks);
const RoomSubScreenHooks& GetRoomSubScreenHooks();

// What the current kind's owner reports this frame.
struct RoomKindInputs {
  std::uint32_t trigger = 0;
  // The command menu: finished with a result (1-8), or idle at its top.
  int menu_result = 0;
  bool menu_at_top = false;
  // The player windows: finished selecting, and whether a member was chosen.
  bool windows_finished = false;
  bool windows_chosen = false;
  bool chat_log_open = false;
  bool chat_window_closed = true;
  // The host's two-choice window: 0 running, 1 back, 2 upper, 3 lower.
  int host_menu_result = 0;
  // The leave question: its window gone, and its answer (1 yes, 0 no).
  bool notify_idle = false;
  int notify_answer = -1;
  // The open sub-screen (shop to treasure) has closed.
  bool sub_screen_closed = false;
  // The room-settings page's result, 0 while it runs.
  int settings_result = 0;
};
// The next kind from the current one (before normalising); the host item
// leads to the host's menu only on the host.
int NextRoomKind(int kind, const RoomKindInputs& in, bool host);
// The quest list is the host's; the top is the ready wait while ready.
int NormaliseRoomKind(int kind, bool host, bool ready);
// The kinds that cover the whole screen: the room and its windows hide.
bool IsFullScreenRoomKind(int kind);

class RoomTopPage {
 public:
  RoomTopPage(RoomCommandMenu* menu, RoomPlayerWindows* windows, RoomStatusScreen* status, NetSelectWindow* host_menu,
              RoomSettingPage* settings)
      : menu_(menu), windows_(windows), status_(status), host_menu_(host_menu), settings_(settings) {}

  // The 3D scene behind the page, hidden while the shop or the setup shows.
  void SetScene(RoomScene* scene) { scene_ = scene; }
  void Init();
  void Release();
  // The sub-screens' layouts; the page runs from here on.
  void LoadAssets();
  void Open();
  // One frame with the pad's newly pressed and repeating buttons, the frame
  // step and this machine's standing as host.
  void Frame(std::uint32_t trigger, std::uint32_t repeat, float step, bool host);
  void DrawAll();

  bool IsIdle() const { return kind_ == kRoomKindTop; }
  int GetRequest() const { return request_; }
  void BeginReady();
  void CancelReady();
  void CloseAll();
  void ReopenMenu();
  void SetMemberRank(int slot, int rank);
  void SetMemberReady(int slot, bool ready);
  bool IsMemberReadyShown(int slot) const;
  bool IsRoomVisible() const { return !IsFullScreenRoomKind(kind_); }

  int kind() const { return kind_; }
  bool ready() const { return ready_; }
  bool host() const { return host_; }
  bool running() const { return loaded_ && opened_; }
  const RoomCommandMenu& menu() const { return *menu_; }

 private:
  RoomKindInputs Gather(std::uint32_t trigger) const;
  const RoomSubScreen* SubScreen(int kind) const;
  void Leave(int old_kind, int new_kind);
  void Enter(int old_kind, int new_kind);
  void SetHelp(const char* key);

  RoomCommandMenu* menu_;
  RoomPlayerWindows* windows_;
  RoomStatusScreen* status_;
  NetSelectWindow* host_menu_;
  RoomSettingPage* settings_;
  RoomScene* scene_ = nullptr;
  int kind_ = kRoomKindTop;
  int request_ = 0;
  int settings_result_ = 0;
  bool sub_closed_ = false;
  bool ready_ = false;
  bool loaded_ = false;
  bool opened_ = false;
  bool host_ = false;
};

}  // namespace net
