#pragma once
// The chat of the room and of online quests: players pick fixed phrases from a
// paged window; a pick is queued as a ChatEntry that the owner of the packet
// takes into the member's payload, in the packets of several frames; every
// machine hands the entries it reads to ChatReceive, which voices the phrase
// with the sender's character (once per message), shows it on the bound talk
// display and adds it to the bound chat log.
//
// The game runs one ChatManager (GetChatManager) behind the Chat* functions;
// tests run several side by side, one per member. Everything runs on the frame
// threads of the scene or stage that owns the chat.
#include <cstdint>

#include "core/math.h"
#include "net/chat_entry.h"
#include "platform/online/drop_log.h"
#include "sound/sound_layer.h"
#include "ui/easy_ui_3d.h"

namespace net {
class NetMemberTable;
}
class CNetRoomUI_TalkWindow;
class CNetRoomUI_ChatLog;

// A talk display: the bubbles of the room or the balloons of a quest.
class CChatDisp {
 public:
  virtual ~CChatDisp() = default;
  virtual void Release() {}
  virtual void Update(float step) = 0;
  virtual void Animate() = 0;
  virtual void Draw(const Mat44& view, const Mat44& proj) = 0;
  virtual void* Step() { return nullptr; }
  virtual void SetPosition(int /*member*/, const Vec4& /*position*/) {}
  virtual void Show(const char* name, const char* text, int member, int speaker, int serial, int phrase, int life) = 0;
  virtual void ShowLine(const char*, const char*, int, int, int, int) {}
  virtual int GetActiveCount() const { return 0; }
  virtual void HideAll() {}
};

// A chat log: the room's paged panel.
class CChatLog {
 public:
  virtual ~CChatLog() = default;
  virtual void Clear() {}
  virtual void Update(float step) = 0;
  virtual void Animate() = 0;
  virtual void Draw(const Mat44& view, const Mat44& proj) = 0;
  // Non-zero: the log is finished and closes.
  virtual int Input() { return 0; }
  virtual bool IsOpen() const { return false; }
  virtual void Open() {}
  virtual void Close() {}
  virtual void Add(const char* name, const char* text, int member, int speaker, int serial, int phrase, int life) = 0;
};

// The chat window's layout: the standard motions and seven of its own (ids
// 8-14: page arrows of the room, then the quest's in, loop, out and arrows).
class CChatUI_Window : public CEasyUIBase3D {
 public:
  enum Motion : int { kRightOn = 8, kLeftOn, kInQuest, kLoopQuest, kOutQuest, kRightOnQuest, kLeftOnQuest };
  static constexpr int kOwnMotions = 7;

  void LoadMotions(const CatSlot* cat, const char* prefix) override;
  void SetPhase(int phase) { phase_ = phase; }

 private:
  LayoutMotionEntry own_[kOwnMotions];
};

class ChatManager;

// The phrase window: ten rows, a cursor, the page arrows and the page number.
class ChatWindow {
 public:
  enum State : int { kClosed = -1, kOpening = 0, kInput = 1, kActing = 2, kReporting = 3, kClosing = 4, kHiding = 5 };
  enum Action : int { kActionClosed = 1, kActionPage = 2, kActionPhraseBase = 3 };
  static constexpr int kRows = kChatRowsPerPage;
  static constexpr MemoryRegionId kRegion = 3;

  void Init();
  void Release();
  // Loads "CHAT_WIN" and "CHAT_CUR" from the cat and finds the rows' parts.
  void Load(const CatSlot* cat);
  bool IsLoaded() const { return window_.GetLayoutCount() > 0; }

  void Open();
  void Close();
  // One step of the window's machine; the event it reports (0 none, 1
  // closed, 2 page changed, row + 3 phrase picked).
  int Logic(ChatManager& chat);
  void Update(float step);
  void Animate();
  void Draw(const Mat44& view, const Mat44& proj);
  bool IsClosed() const { return !window_.HasPhase() || state_ == kClosed; }

  void SetQuestMode(bool quest) { quest_ = quest; }
  void SetRowText(int row, const char* text);
  void SetPageCount(int count) { page_count_ = static_cast<std::int16_t>(count); }
  void ResetPage();

  int state() const { return state_; }
  int page() const { return page_; }
  int row() const { return row_; }
  int page_count() const { return page_count_; }
  int last_action() const { return last_action_; }
  bool quest() const { return quest_; }
  const char* row_text(int row) const { return row >= 0 && row < kRows ? rows_[row].text : nullptr; }
  const CChatUI_Window& window() const { return window_; }
  CChatUI_Window& window() { return window_; }

 private:
  struct Row {
    const char* text = nullptr;
    int part = -1;
    Vec4 position;
    Vec4 scale;
  };
  void Input(ChatManager& chat);
  // The machine, page, rows and parts back to those of a window never loaded.
  void ClearState();

  CChatUI_Window window_;
  CEasyUIBase3D cursor_;
  int last_action_ = 0;
  int state_ = kClosed;
  int page_ = 0;
  std::int16_t row_ = 0;
  std::int16_t page_count_ = 0;
  Row rows_[kRows];
  int footer_part_ = -1;
  int main_part_ = -1;
  bool quest_ = false;
  int saved_lock_ = -1;
};

// What the chat binds: the window, one talk display and one chat log.
struct ChatHub {
  ChatWindow* window = nullptr;
  CChatDisp* display = nullptr;
  CChatLog* log = nullptr;
};

// How the chat makes sound: the voice line of a message (after stopping the
// previous one) and the system cue shown with it. Tests count them here.
struct ChatSoundOps {
  void (*stop_voice)(SoundHandle* handle) = StopSoundHandle;
  std::int32_t (*play_voice)(const char* cue, SoundHandle* handle) = PlayVoiceByName;
  std::int32_t (*play_system)(int bank, int cue) = PlaySystemSe;
};

class ChatManager {
 public:
  // The room's talk display and chat log, bound in the room (null: none);
  // the member names come from `members` (null: the game's member table).
  ChatManager(CNetRoomUI_TalkWindow* room_display, CNetRoomUI_ChatLog* room_log, ChatWindow* window,
              const net::NetMemberTable* members = nullptr);

  void SystemInit();
  void SystemRelease();
  void RoomBind(int mode);
  void RoomEnter();
  void AttachQuestDisplay(CChatDisp* display) { hub_.display = display; }
  void QuestEnter(bool online);
  void Detach() { hub_ = ChatHub{}; }
  void SetSpeaker(int character);

  void OpenWindow();
  void CloseWindow();
  void StopWindow();
  bool IsWindowClosed() const { return hub_.window ? hub_.window->IsClosed() : false; }
  void OpenLog();
  void CloseLog();
  bool IsLogOpen() const { return hub_.log ? hub_.log->IsOpen() : false; }
  void HideTalk();
  void SetTalkPosition(int member, const Vec4& position);

  void QueuePhrase(int index);
  // Up to `n` queued entries, in turn from where the last take stopped, each
  // with the whole life; a taken entry stays queued for kChatResendFrames.
  int TakeOutgoing(ChatEntry* out, int n);
  // False when the message was refused or ignored.
  bool Receive(int member, const ChatEntry& entry);
  void Update();
  void Draw();

  void SetSoundOps(const ChatSoundOps& ops) { sound_ = ops; }
  void SetMembers(const net::NetMemberTable* members) { members_ = members; }

  const ChatHub& hub() const { return hub_; }
  int speaker() const { return speaker_; }
  int quest_mode() const { return quest_mode_; }
  bool window_active() const { return window_active_; }
  int queued() const { return queue_count_; }
  const ChatEntry& queued_entry(int i) const { return queue_[i]; }
  int received() const { return received_count_; }
  std::uint64_t refused() const { return refused_.total(); }
  const ChatRecord& received_record(int i) const { return received_[i]; }
  const char* page_text(int row) const { return row >= 0 && row < kChatRowsPerPage ? page_texts_[row] : nullptr; }
  const char* member_name(int member) const { return names_[member]; }
  std::uint8_t serial_counter() const { return serial_; }

 private:
  void LoadPageTexts();
  void AgeOutgoing();
  void AgeReceived();

  CNetRoomUI_TalkWindow* room_display_;
  CNetRoomUI_ChatLog* room_log_;
  ChatWindow* window_;
  const net::NetMemberTable* members_;
  ChatSoundOps sound_;
  ChatHub hub_;

  ChatEntry queue_[kChatQueueSize];
  int queue_count_ = 0;
  int take_cursor_ = 0;
  std::uint8_t serial_ = 0;
  ChatRecord received_[kChatReceivedMax];
  int received_count_ = 0;
  // Refused entries come from other machines, up to three a packet and a
  // packet a frame: they are counted per member and summed up in the log.
  online::DropLog refused_{"net", "chat: "};

  int speaker_ = 0;
  std::int16_t quest_mode_ = 0;
  bool window_active_ = false;
  bool texts_wanted_ = false;
  const char* page_texts_[kChatRowsPerPage] = {};
  char names_[kChatMemberSlots][80] = {};
  SoundHandle voice_{-1, -1, 0};
};

// The game's chat, its window and the hooks of the net UI groups.
ChatManager& GetChatManager();
ChatWindow& GetChatWindow();

void ChatSystemInit();
void ChatSystemRelease();
void ChatRoomBind(int mode);
void ChatRoomEnter();
void ChatAttachQuestDisplay(CChatDisp* display);
void ChatQuestEnter(bool online);
void ChatDetach();
void ChatSetSpeaker(int character);
void ChatOpenWindow();
void ChatCloseWindow();
void ChatStopWindow();
bool ChatIsWindowClosed();
void ChatOpenLog();
void ChatCloseLog();
bool ChatIsLogOpen();
void ChatHideTalk();
void ChatSetTalkPosition(int member, const Vec4& position);
void ChatQueuePhrase(int index);
int ChatTakeOutgoing(ChatEntry* out, int n);
bool ChatReceive(int member, const ChatEntry& entry);
void ChatUpdate();
void ChatDraw();
