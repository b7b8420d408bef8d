#pragma once
// The multiplayer scene's two state machines between sign-in and quest: the
// lobby flow (make or search, the room-setting pages, the wait to be inside)
// and the room flow (loading, the room's top page, ready, the start barrier
// every member passes together, leaving). Each drives the rest of the game
// through a port, so the game's network, pages and loader stand behind one
// object and tests give their own.
#include <cstdint>

#include "net/room_exchange.h"

namespace net {

enum RoomFlowState : int {
  kRoomFlowLoading = 1,
  kRoomFlowTop = 3,
  kRoomFlowReady = 4,
  kRoomFlowAllReady = 5,
  kRoomFlowStartBarrier = 6,
  kRoomFlowLeaving = 7,
  kRoomFlowLeaveCountdown = 8,
  kRoomFlowClosing = 9,
  kRoomFlowFinished = 10
};
enum RoomResult : int { kRoomResultNone = 0, kRoomResultStartQuest = 5, kRoomResultLeft = 7 };

// Packet phases this machine shows in the room, when the start is agreed and
// in the quest.
constexpr int kPhaseStartAgreed = 10, kPhaseInQuest = 5;
// The page's request to leave the room.
constexpr int kRoomRequestLeave = 19;

class RoomFlowPort {
 public:
  virtual ~RoomFlowPort() = default;
  virtual bool LoaderIdle() const = 0;
  virtual bool IsHost() const = 0;
  virtual int LocalSlot() const = 0;
  virtual void Buzzer() = 0;
  // The network: the lobby's openness, the own header and payload, the
  // members' phases.
  virtual void SetRoomJoinable(bool joinable) = 0;
  virtual void CloseRoomToJoin() = 0;
  virtual void SetOwnPhase(int phase) = 0;
  virtual void SetOwnSubState(int sub_state) = 0;
  virtual void SetPhaseLeaving() = 0;
  virtual void DropOwnPayload() = 0;
  virtual bool AllMembersInPhase(int phase) const = 0;
  virtual bool AllMembersInPhases(int phase, int other) const = 0;
  virtual bool AllMembersInSubState(int sub_state) const = 0;
  virtual void LeaveRoom() = 0;
  virtual bool IsRoomLost() const = 0;
  virtual void ShowStatusIcon(int kind) = 0;
  virtual void SetLocalPlayerSlot(int slot) = 0;
  // The room's scene and top page.
  virtual void LoadRoom() = 0;
  virtual bool PageIdle() const = 0;
  virtual int PageRequest() const = 0;
  virtual void BeginReady() = 0;
  virtual void CancelReady() = 0;
  virtual void CloseAll() = 0;
  virtual void ReopenMenu() = 0;
  virtual bool IsMemberReadyShown(int slot) const = 0;
  // The room is closed: for the quest (`quest`) the characters stay loaded.
  virtual void CloseRoom(bool quest) = 0;
};

class RoomFlow {
 public:
  explicit RoomFlow(RoomFlowPort* port) : port_(port) {}

  // The room entered: loading first, nobody ready, every member rank 1.
  void Enter();
  // One main update (`RoomFlowUpdate`): `start` is START newly pressed,
  // `step` the frame step, `fps` the target frame rate.
  void Update(bool start, float step, float fps);
  // The pre-frame's watch: a dissolved lobby leaves the room from the top
  // page, ready or all-ready states.
  // The flag stays set until the room is entered again; once the player chose
  // to leave, a lobby that goes away is that leave and sets nothing.
  void WatchLobby(bool lobby_gone);
  bool lobby_gone() const { return lobby_gone_; }

  int state() const { return state_; }
  int result() const { return result_; }
  bool finished() const { return state_ == kRoomFlowFinished; }
  // The ready byte of the own payload.
  bool own_ready() const { return own_ready_; }
  float all_ready_time() const { return all_ready_time_; }
  float wait_time() const { return wait_time_; }
  MemberRoomStatus* status() { return status_; }
  const MemberRoomStatus& status(int slot) const { return status_[slot]; }

 private:
  void Ready();
  bool EveryoneReady() const;
  void StartBarrier(float step, float fps);

  RoomFlowPort* port_;
  int state_ = kRoomFlowFinished;
  int result_ = kRoomResultNone;
  bool own_ready_ = false;
  bool lobby_gone_ = false;
  bool left_by_choice_ = false;
  float all_ready_time_ = 0.0f;
  // Also the leave countdown.
  float wait_time_ = 0.0f;
  MemberRoomStatus status_[kRoomSlots];
};

enum LobbyFlowState : int {
  kLobbyStart = 0,
  kLobbyBegin = 3,
  kLobbyWaitReady = 4,
  kLobbySelect = 6,
  kLobbyWaitMake = 7,
  kLobbyMakePage = 8,
  kLobbyWaitSearch = 9,
  kLobbySearchPage = 11,
  kLobbyWaitInside = 12,
  kLobbyLeave = 13,
  kLobbyDisconnected = 14,
  kLobbyError = 15,
  kLobbyInRoom = 17,
  kLobbyFinished = 18
};
enum LobbyResult : int { kLobbyResultNone = 0, kLobbyResultEnterRoom = 2, kLobbyResultLeave = 6 };

class LobbyFlowPort {
 public:
  virtual ~LobbyFlowPort() = default;
  virtual void BeginLobbyFlow() = 0;
  virtual void EndLobbyFlow() = 0;
  virtual bool HasNetFlowError() const = 0;
  virtual void ClearNetFlowError() = 0;
  virtual bool IsNetDisconnected() const = 0;
  virtual bool IsLobbyFlowReady() const = 0;
  virtual bool IsLobbyModeReady() const = 0;
  virtual bool IsNetRequestPending() const = 0;
  virtual bool IsInRoom() const = 0;
  virtual bool IsNoticeIdle() const = 0;
  virtual void HideStatusIcon() = 0;
  virtual void StartLobbyMode(bool make) = 0;
  virtual void CancelRoomSearch() = 0;
  virtual void CopyRoomSettings() = 0;
  // The pages: the make-or-search window answers 0 running, 1 back, 2 make,
  // 3 search; the make and search controllers 0 running, 1 back, 2 done.
  virtual void OpenSelectWindow() = 0;
  virtual int SelectWindowResult() = 0;
  virtual void OpenMakePage() = 0;
  virtual int MakePageResult() = 0;
  virtual void OpenSearchPage() = 0;
  virtual int SearchPageResult() = 0;
};

class LobbyFlow {
 public:
  explicit LobbyFlow(LobbyFlowPort* port) : port_(port) {}
  // From the start (after the sign-in), or back from the room to the wait
  // for lobby mode.
  void Start(int state = kLobbyStart);
  // One main update (`LobbyFlowUpdate`).
  void Update();
  int state() const { return state_; }
  int result() const { return result_; }
  bool finished() const { return state_ == kLobbyFinished; }

 private:
  // The common checks of the waiting states; true when one took over.
  bool Failed(int error_return);
  void Reopen(int state);

  LobbyFlowPort* port_;
  int state_ = kLobbyStart;
  int result_ = kLobbyResultNone;
  int error_return_ = kLobbySelect;
};

// The scene's steps (the task's work word).
enum MultiplayerStep : int {
  kStepLoadWait = 1,
  kStepSignIn = 2,
  kStepLobby = 4,
  kStepRoom = 5,
  kStepQuest = 6,
  kStepDissolved = 7,
  kStepClosing = 8,
  kStepEnded = 9
};
// Why the closing steps run: back to the lobby, or back to the room after a quest.
enum LeaveReason : int { kLeaveToLobby = 4, kLeaveToRoom = 5 };
// The net message shown when the room's lobby was dissolved.
constexpr int kMessageLobbyGone = 8;

class MultiplayerScenePort {
 public:
  virtual ~MultiplayerScenePort() = default;
  virtual bool LoaderIdle() const = 0;
  virtual bool SignInRunning() const = 0;
  virtual bool SignInSucceeded() const = 0;
  virtual void StartSignIn() = 0;
  // The room entered (`first` while the default quest applies).
  virtual void EnterRoom(bool default_quest) = 0;
  virtual void StartQuest() = 0;
  virtual bool QuestRunning() const = 0;
  virtual void EndScene() = 0;
  virtual void FadeIn() = 0;
  virtual void HideStatusIcon() = 0;
  virtual void ShowNetMessage(int message) = 0;
  virtual bool NetMessageClosed() const = 0;
  virtual void HelpBarOut() = 0;
  virtual bool NoticeIdle() const = 0;
  virtual bool SaveConfirmDone() = 0;
  // Back to the room after a quest: the lobby open to joiners again and the
  // scene's layouts loaded again.
  virtual void ReopenRoom() = 0;
};

// The scene's step machine over the lobby and room flows: sign-in, lobby,
// room, quest and the closing steps that bring the player back to the lobby
// or the room.
class MultiplayerSceneSteps {
 public:
  MultiplayerSceneSteps(MultiplayerScenePort* port, LobbyFlow* lobby, RoomFlow* room)
      : port_(port), lobby_(lobby), room_(room) {}

  // The scene proper begins: to the lobby when already signed in, else
  // through the sign-in; both after the load queue empties.
  void Begin(bool signed_in);
  // The pre-frame's step transitions and closing machines.
  void PreFrame();
  // The main update's load wait and lobby flow (the room flow runs in the
  // scene, which also updates the room's page).
  void Main();

  int step() const { return step_; }
  int closing() const { return closing_; }
  int leave_reason() const { return leave_reason_; }
  bool default_quest() const { return default_quest_; }

 private:
  void EnterRoom();

  MultiplayerScenePort* port_;
  LobbyFlow* lobby_;
  RoomFlow* room_;
  int step_ = kStepEnded;
  int pending_ = kStepLobby;
  int closing_ = 0;
  int leave_reason_ = kLeaveToLobby;
  bool default_quest_ = false;
};

}  // namespace net
