#pragma once
// The lobby's pages between the make-or-search window and the room: the
// room-setting page in its three variants (make a room, search conditions,
// the host's room settings), the choice list that edits one setting, the
// search results, and the two controllers the multiplayer scene runs.
//
// The pages fill a RoomSettings record and read the room list; they never
// talk to the matchmaking service: everything goes through a LobbyPageFlow,
// which the game answers from the net-play flow.
#include <cstdint>

#include "net/net_flow.h"
#include "ui/layout_widget.h"

struct CatSlot;

namespace net {

// What the pages ask of the net-play flow.
class LobbyPageFlow {
 public:
  virtual ~LobbyPageFlow() = default;
  virtual void SetRoomSettings(const RoomSettings& settings) = 0;
  virtual RoomSettings GetRoomSettings() const = 0;
  virtual void UpdateRoomSettings(const RoomSettings& settings) = 0;
  virtual void CreateRoom() = 0;
  virtual void StartRoomSearch() = 0;
  virtual bool IsRoomSearchDone() const = 0;
  virtual int GetRoomListCount() const = 0;
  virtual const RoomListEntry* GetRoomListEntry(int index) const = 0;
  virtual void SetJoinPassword(const char* text) = 0;
  virtual void JoinRoom(int index) = 0;
  virtual bool IsRoomEntered() const = 0;
  virtual bool IsNetDisconnected() const = 0;
  virtual void ClearNetFlowError() = 0;
  virtual bool IsNetNoticeIdle() const = 0;
  virtual void ShowNetMessage(int text) = 0;
  virtual bool IsNetMessageOpen() const = 0;
  virtual bool IsNetMessageClosed() const = 0;
  virtual void HideNetIcon() = 0;
  // The player's own multiplayer rank (0-9).
  virtual int OwnMultiRank() const = 0;
};

// The game's flow: the net-play flow, the status icon and the player record.
LobbyPageFlow& GameLobbyPageFlow();

// "NETWORKALL" texts of the pages.
constexpr int kNetTextJoinFailed = 6;
constexpr int kNetTextNoRoom = 7;

// A layout whose motions follow the list states of the online screens:
// 0 appear (then normal), 1 highlighted, 2 normal, 3 decided, 4 disappear.
// A layout with fewer motions maps the states onto the ones it has.
class LobbyStateWidget : public CMenuBaseUi {
 public:
  enum IconState : int { kAppear = 0, kHighlight = 1, kNormal = 2, kDecided = 3, kDisappear = 4 };
  // How the layout's motions (occurrences of its name) serve the states.
  enum Kind : int {
    kFiveStates = 0,  // one motion per state
    kInLoopOut = 1,   // 0 in, 1 loop, 2 out
    kCursor = 2,      // 0 appear, 1 loop, 2 highlight, 3 disappear
  };

  void Init() override;
  // Layout `occurrence` of `name` (its only layout) and the motions named
  // `motions`.
  void LoadAs(const CatSlot* cat, const char* name, int occurrence, const char* motions, Kind kind);
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  // Once the appear motion hands over to its follow-up the state is normal.
  void Animate() override;
  void SetIconState(int state);
  int icon_state() const { return icon_state_; }
  // The appear motion has played out (or there is none).
  bool HasAppeared() const {
    return icon_state_ != kAppear || GetCurrentMotion() != state_motion_[kAppear] || IsMotionDone();
  }
  bool HasDisappeared() const { return icon_state_ == kDisappear && IsMotionDone(); }
  bool IsShowing() const { return icon_state_ == kHighlight || icon_state_ == kNormal; }
  bool loaded() const { return GetLayoutCount() > 0; }
  // The virtual-screen point of part `part` (480, 270 without one).
  void PartScreen(int part, float* x, float* y) const;
  // Places the widget at part `part` of `owner`.
  void AttachTo(const C2DModelkeeper& owner, int part);
  // Draws with the UI camera while a state is set.
  void DrawState();

 private:
  LayoutMotionEntry table_[5] = {};
  int state_motion_[5] = {};
  int icon_state_ = -1;
};

// The list that edits one setting: up to ten of its values at a time.
class SettingChoiceList {
 public:
  enum State : int { kAppear = 0, kChoose = 1, kClosing = 2, kClosed = 3 };
  enum Result : int { kRunning = 0, kBack = 1, kChosen = 2 };
  static constexpr int kMaxValues = 64;
  static constexpr int kVisibleRows = 10;
  static constexpr int kRectScreen = 12;

  void Init();
  void Release();
  // The list window "MAKES" and its cursor "MAKEMC".
  void Load(const CatSlot* cat);
  // Kinds: 0 name words, 1 target, 2 ranks, 3 purport, 4 quest, 5 view,
  // 6 password filter; `search` lists the search page's values and texts.
  void SetKind(int kind, bool search);
  // The rank lists: the lowest rank from 0 to the highest, or the highest
  // from the lowest to 9, so the two never cross.
  void SetRankRange(bool lowest_list, int rank_min, int rank_max);
  void Select(int value);
  void Open();
  void Close();
  int Update(std::uint32_t trigger, std::uint32_t repeat);
  int Value() const { return count_ > 0 ? values_[selected_] : 0; }
  void Draw();

  // The display text of `value` of the kind (empty when the table lacks it).
  void ValueText(int value, char* out, int size) const;

  int state() const { return state_; }
  int count() const { return count_; }
  int selected() const { return selected_; }
  int first_visible() const { return first_visible_; }
  int visible_row() const { return visible_row_; }
  int value_at(int index) const { return index >= 0 && index < count_ ? values_[index] : -1; }
  int kind() const { return kind_; }
  bool search() const { return search_; }

 private:
  void MoveTo(int index);
  void PlaceCursor();

  LobbyStateWidget window_;
  LobbyStateWidget cursor_;
  int font_parts_[kVisibleRows] = {};
  int values_[kMaxValues] = {};
  int count_ = 0;
  int selected_ = 0;
  int first_visible_ = 0;
  int visible_row_ = 0;
  int state_ = kClosed;
  int result_ = kRunning;
  int kind_ = 0;
  bool search_ = false;
};

// One of the three room-setting pages.
class RoomSettingPage {
 public:
  enum Variant : int { kMake = 0, kSearch = 1, kRoomSettings = 2 };
  enum State : int {
    kAppear = 0,
    kChoose = 1,
    kListOpen = 2,
    kListClosing = 3,
    kDecided = 4,
    kPassword = 5,
    kDisappear = 6,
    kFinished = 8,
  };
  enum Result : int { kRunning = 0, kBack = 1, kConfirmed = 2 };
  static constexpr int kRows = 11;
  static constexpr int kRectScreen = 12;

  explicit RoomSettingPage(Variant variant) : variant_(variant) {}
  // The settings the page starts from: the defaults (the search page asks
  // for any password and any view); the room settings from the flow.
  void Init(LobbyPageFlow* flow, SettingChoiceList* list);
  void Release();
  // The page window, its backdrop, the main button and the row cursor.
  void Load(const CatSlot* cat);
  void Open();
  int Update(std::uint32_t trigger, std::uint32_t repeat);
  void Draw();
  // Room-settings page: both copies from the flow.
  void CopyFromLobby();

  // The next row for a direction: 0 up, 1 down, 2 left, 3 right.
  static int NextRow(Variant variant, int row, int direction);
  // Whether the pointer may take row `row` on this page.
  static bool RowHoverable(Variant variant, int row);

  int state() const { return state_; }
  int result() const { return result_; }
  int row() const { return row_; }
  Variant variant() const { return variant_; }
  const RoomSettings& settings() const { return variant_ == kRoomSettings ? working_ : settings_; }
  RoomSettings& mutable_settings() { return variant_ == kRoomSettings ? working_ : settings_; }

 private:
  int RowValue(int row) const;
  void StoreRowValue(int row, int value);
  void OpenList();
  void Confirm();
  void MoveTo(int row);
  void SetHelp();
  void PlaceCursor();
  void DrawValues();

  Variant variant_;
  LobbyPageFlow* flow_ = nullptr;
  SettingChoiceList* list_ = nullptr;
  LobbyStateWidget page_;
  LobbyStateWidget backdrop_;
  LobbyStateWidget button_;
  LobbyStateWidget cursor_;
  int button_part_ = -1;
  int value_parts_[kRows] = {};
  int state_ = kFinished;
  int result_ = kRunning;
  int row_ = 0;
  RoomSettings settings_{};
  RoomSettings working_{};
};

// The rooms a search found, six at most.
class SearchResultPage {
 public:
  enum State : int {
    kSearching = 0,
    kAppear = 1,
    kChoose = 2,
    kPassword = 3,
    kJoining = 4,
    kJoinFailed = 5,
    kFailMessage = 6,
    kFailClosed = 7,
    kDisappear = 9,
    kNoRoomWait = 10,
    kNoRoomMessage = 11,
    kFinished = 12,
  };
  enum Result : int { kRunning = 0, kBack = 1, kJoined = 2 };
  static constexpr int kRows = kRoomListMax;
  static constexpr int kRectScreen = 12;

  void Init(LobbyPageFlow* flow);
  void Release();
  // The frame "SEARCH", six rows "SEARCHI" and their marks "SEARCHF".
  void Load(const CatSlot* cat);
  void Open();
  int Update(std::uint32_t trigger, std::uint32_t repeat);
  // Animates and places the widgets; then draws them and the texts.
  void Animate();
  void Draw();

  int state() const { return state_; }
  int result() const { return result_; }
  int cursor() const { return cursor_; }
  int found() const { return found_; }
  int rows_shown() const { return shown_; }

 private:
  void ChooseInput(std::uint32_t trigger);
  void TakeRoom();
  void RowsDisappear();
  void MoveCursor(int row);

  LobbyPageFlow* flow_ = nullptr;
  LobbyStateWidget frame_;
  LobbyStateWidget rows_[kRows];
  LobbyStateWidget marks_[kRows];
  int row_parts_[kRows] = {};
  int detail_parts_[9] = {};
  int cursor_ = 0;
  int found_ = 0;
  int shown_ = 0;
  int state_ = kFinished;
  int result_ = kRunning;
};

// The make page, then the room requested.
class MakeRoomController {
 public:
  enum Result : int { kRunning = 0, kBack = 1, kRoomRequested = 2 };
  MakeRoomController(LobbyPageFlow* flow, RoomSettingPage* page) : flow_(flow), page_(page) {}
  void Open();
  int Update(std::uint32_t trigger, std::uint32_t repeat);
  int result() const { return result_; }
  void Draw();

 private:
  LobbyPageFlow* flow_;
  RoomSettingPage* page_;
  int result_ = kRunning;
};

// The search page and the results, back and forth until a room is joined
// or the player leaves the search page.
class SearchController {
 public:
  enum State : int { kSearchPage = 0, kResults = 1, kFinished = 3 };
  enum Result : int { kRunning = 0, kBack = 1, kJoined = 2 };
  SearchController(RoomSettingPage* page, SearchResultPage* results) : page_(page), results_(results) {}
  void Open();
  int Update(std::uint32_t trigger, std::uint32_t repeat);
  int state() const { return state_; }
  int result() const { return result_; }
  void Draw();

 private:
  RoomSettingPage* page_;
  SearchResultPage* results_;
  int state_ = kFinished;
  int result_ = kRunning;
};

}  // namespace net
