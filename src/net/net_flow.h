#pragma once
// The game-side flow between the online screens and the lobby wrapper: the
// room settings as lobby data and search filters, the lobby machine that
// creates, searches, joins and leaves rooms with time-outs and cancel, the
// room list, the errors the scene reads, and the wrapper's reports shown in
// the net message windows (messages waiting for a button, join and leave
// notices that close by themselves).
//
// It runs on the first thread inside the net hooks: Step in the pre-update,
// PostStep in the post-update; screens call the requests and queries.
#include <cstdint>

#include "net/net_message_window.h"
#include "net/net_signin.h"

namespace net {

class LobbyWrapper;
class NetMemberTable;
struct room_record;

// The lobby pages' record, as this flow reads it.
struct RoomSettings {
  std::uint8_t unused[2];
  std::uint8_t rank_min;
  std::uint8_t rank_max;
  std::uint8_t name_words[3];
  std::uint8_t target;
  std::uint8_t purpose;
  std::uint8_t password_mode;  // 1 open, 2 password; 0 in a search: any
  std::uint8_t quest;
  std::uint8_t view;
  char password[16];
  std::uint16_t carried;
};
static_assert(sizeof(RoomSettings) == 30, "the lobby pages' record");

// What a published room value may be; a room with any other is not shown.
struct RoomValueRanges {
  static constexpr int kNameWordMin = 1, kNameWordMax = 46;
  static constexpr int kRankMax = 9;
  static constexpr int kTargetMax = 12, kPurposeMax = 11, kQuestMax = 8, kViewMax = 2;
};

constexpr int kRoomListMax = 6;
constexpr int kRoomNameTextBytes = 32;
constexpr int kOwnerNameBytes = 80;

struct RoomListEntry {
  char owner_name[kOwnerNameBytes];
  std::uint8_t position;
  std::uint8_t member_count;
  std::uint8_t closed;
  std::uint8_t has_password;
  char room_name[kRoomNameTextBytes];
  RoomSettings settings;
};

enum NetFlowError : int {
  kFlowErrorNone = 0,
  kFlowErrorCancelled = 1,
  kFlowErrorTimedOut = 2,
  kFlowErrorWrapper = 3,
  kFlowErrorNotInLobby = 4,
  kFlowSucceeded = 5,
};

enum NetFlowPhase : int {
  kFlowPhaseNone = 0,
  kFlowPhaseLobbyBegun = 2,
  kFlowPhaseReady = 3,
  kFlowPhaseModeChosen = 4,
  kFlowPhaseSearchDone = 5,
  kFlowPhaseRequested = 6,
};

// Seconds the flow waits on the wrapper.
constexpr int kOperationTimeoutSeconds = 120;
constexpr int kLobbyBeginTimeoutSeconds = 50;
// Frames (1/60 s) a join or leave notice stays open.
constexpr float kNoticeFrames = 120.0f;

// The confirm and cancel buttons of the pad layer's trigger word.
constexpr std::uint32_t kButtonConfirm = 0x400;
constexpr std::uint32_t kButtonCancel = 0x200;

// Texts of "NETWORKALL" the flow shows.
enum NetText : int {
  kNetTextJoinRefusedClosed = 8,
  kNetTextMemberJoined = 12,
  kNetTextMemberLeft = 13,
  kNetTextNotSignedIn = 17,
  kNetTextJoinRefusedFull = 20,
  kNetTextKickFailed = 24,
  kNetTextDataRewriteBusy = 25,
};

class NetFlow {
 public:
  NetFlow(LobbyWrapper& lobby, NetMemberTable& members, NetSignIn& sign_in, NetIconRequest& icon);

  // ---- room settings
  void SetRoomSettings(const RoomSettings& settings) { settings_ = settings; }
  const RoomSettings& GetRoomSettings() const { return settings_; }
  static void SetDefaultRoomSettings(RoomSettings* settings);
  void UpdateRoomSettings(const RoomSettings& settings);
  void SetJoinPassword(const char* text);
  // Whether a searched room matches the current settings (and publishes only
  // values in range).
  bool AcceptSearchedRoom(const room_record& room) const;

  // ---- lobby mode and requests
  void BeginLobbyFlow();
  void EndLobbyFlow();
  void CreateRoom();
  void StartRoomSearch();
  void JoinRoom(int index);
  void CancelRoomSearch();
  void LeaveRoom();
  int SetLobbyMakeMode(int mode) { return make_mode_ = mode; }
  int StartLobbyMode();

  bool IsLobbyFlowReady() const { return phase_ == kFlowPhaseReady; }
  bool IsLobbyModeReady() const { return phase_ == kFlowPhaseModeChosen; }
  bool IsRoomSearchDone() const { return phase_ == kFlowPhaseSearchDone; }
  bool IsNetRequestPending() const;
  bool IsRoomEntered() const { return room_entered_; }
  bool IsInRoom() const;
  bool IsRoomLost() const;
  bool IsLobbyGone() const;
  void SetRoomJoinable(bool flag);
  bool HasNetFlowError() const { return error_pending_; }
  void ClearNetFlowError() { error_pending_ = false; }
  bool IsNetDisconnected() const { return error_pending_ || error_ == kFlowErrorWrapper; }
  int error() const { return error_; }
  int state() const { return state_; }
  int phase() const { return phase_; }
  // In multiplayer: lobby mode has begun (0), else -1.
  int multiplayer_state() const { return multiplayer_; }
  void set_multiplayer_state(int state) { multiplayer_ = state; }

  int GetRoomListCount() const { return room_count_; }
  const RoomListEntry* GetRoomListEntry(int index) const;

  // ---- windows
  void ShowNetMessage(int text);
  void ShowNetMessageFixed(int text);
  void ShowNetMessageText(const char* utf8);
  void CloseNetMessage() { message_.Close(); }
  bool IsNetMessageOpen() const { return message_.IsOpen(); }
  bool IsNetMessageClosed() const { return !message_.IsOpen(); }
  bool IsNetNoticeIdle() const;
  void OpenNetWindows();
  void CloseNetWindows();
  bool windows_enabled() const { return windows_enabled_; }
  void LoadWindows();
  void ReleaseWindows();
  void DrawWindows();
  const CNetMessageWindow& message_window() const { return message_; }
  const CNetMessageWindow& event_window() const { return event_; }
  const CNetMessageWindow& notice_window() const { return notice_; }

  // ---- per frame
  // Pre-update: the event window, then (in multiplayer) the lobby machine.
  // `trigger` is the pad layer's newly pressed buttons of the frame.
  void Step(std::uint32_t trigger);
  // Post-update: the message window's input and the notices; `frame_step`
  // in 1/60-second frames.
  void PostStep(std::uint32_t trigger, float frame_step);

  // The flow back to that of a game that never went online.
  void Reset();

 private:
  void LobbyFlowStep(std::uint32_t trigger);
  void ApplyRoomSettingsToLobby();
  void SetSearchFilters();
  void BuildRoomList();
  // Waits on the wrapper's operation; 1 done, 0 waiting, -1 ended in an error.
  int WaitOperation(std::uint32_t trigger);
  void SetNetError(int kind);
  void EventWindowStep(std::uint32_t trigger);
  void NoticeStep(float frame_step);
  void StartRequest(int state);

  LobbyWrapper& lobby_;
  NetMemberTable& members_;
  NetSignIn& sign_in_;
  NetIconRequest& icon_;

  RoomSettings settings_{};
  char join_password_[32] = {};
  int state_ = 0;
  int phase_ = kFlowPhaseNone;
  int error_ = kFlowErrorNone;
  bool error_pending_ = false;
  bool room_entered_ = false;
  int make_mode_ = 0;
  int multiplayer_ = -1;
  RoomListEntry rooms_[kRoomListMax]{};
  int room_count_ = 0;

  bool windows_enabled_ = false;
  CNetMessageWindow message_;
  bool message_closable_ = false;
  CNetMessageWindow event_;
  bool event_shown_ = false;
  CNetMessageWindow notice_;
  bool notice_shown_ = false;
  float notice_timer_ = 0.0f;
};

// "NETWORKALL" text n (the system table, else the help table); "" when absent.
const char* GetNetText(int n);

}  // namespace net
