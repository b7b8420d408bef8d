/*
 * Moves the multiplayer scene between lobby, room and quest with three state machines that act on
 * the game through their ports. MultiplayerSceneSteps is the outer one: it starts the lobby and
 * room flows and reads their results once they report finished. Waits are polled, so a state whose
 * condition is not met stays put and asks again on the next update. Main updates the lobby flow,
 * but the room flow needs its own Update and WatchLobby calls from the scene.
 */
#include "net/room_flow.h"

#include <algorithm>

namespace net {

namespace {
// The leave countdown and the start barrier's waits, in seconds.
constexpr float kLeaveDelay = 0.5f, kAllReadyDelay = 0.5f, kStragglerWait = 30.0f;
// The wait time stops growing here; it only has to pass the straggler wait.
constexpr float kWaitCap = 9999.0f;
}  // namespace

void RoomFlow::Enter() {
  state_ = kRoomFlowLoading;
  result_ = kRoomResultNone;
  own_ready_ = false;
  lobby_gone_ = false;
  left_by_choice_ = false;
  all_ready_time_ = wait_time_ = 0.0f;
  // Ready marks left from an earlier stay would otherwise count in EveryoneReady before new blocks
  // arrive.
  for (MemberRoomStatus& s : status_) s = MemberRoomStatus{};
}

void RoomFlow::WatchLobby(bool lobby_gone) {
  // A member that chose to leave is answered with the others' leave packet,
  // which drops the lobby too: that is its own leave, not a dissolved room.
  if (lobby_gone && !left_by_choice_) lobby_gone_ = true;
  // Tests the kept flag, not the argument, so a loss seen while the room still loads takes effect
  // on the first call that finds the top page.
  if (!lobby_gone_) return;
  if (state_ == kRoomFlowTop || state_ == kRoomFlowReady || state_ == kRoomFlowAllReady) {
    state_ = kRoomFlowLeaving;
    port_->LeaveRoom();
  }
}

void RoomFlow::Ready() {
  // Ready while something still loads would start a quest on half a room.
  if (!port_->LoaderIdle()) {
    port_->Buzzer();
    return;
  }
  if (port_->IsHost()) port_->SetRoomJoinable(false);
  own_ready_ = true;
  state_ = kRoomFlowReady;
  port_->BeginReady();
}

// A present member counts only when its block said ready and the page already shows it as ready;
// empty slots are skipped.
bool RoomFlow::EveryoneReady() const {
  for (int i = 0; i < kRoomSlots; ++i)
    if (status_[i].present && (!status_[i].ready || !port_->IsMemberReadyShown(i))) return false;
  return true;
}

// Holds this machine until the members can start together. Each update without a start announces
// sub-state 1, and once all members have shown it long enough the quest starts: at 60 fps and a
// step of 1 the limit is 0.5 x 60 = 30, passed on the 31st update. The fallback for stragglers
// needs more than 30 x 60 = 1800. If a present member is no longer ready, the flow returns to
// kRoomFlowReady with sub-state 0.
void RoomFlow::StartBarrier(float step, float fps) {
  bool start = false;
  if (port_->AllMembersInPhase(kPhaseRoom) && port_->AllMembersInSubState(1)) {
    wait_time_ = 0.0f;
    all_ready_time_ += step;
    start = all_ready_time_ > fps * kAllReadyDelay;
  } else {
    // The half second has to be unbroken: one update with a member out of step starts it again
    // from zero.
    all_ready_time_ = 0.0f;
    wait_time_ = std::min(wait_time_ + step, kWaitCap);
    // A member already in the quest does not hold the others for ever.
    start = wait_time_ > fps * kStragglerWait && port_->AllMembersInPhases(kPhaseRoom, kPhaseInQuest);
  }
  if (start) {
    port_->SetLocalPlayerSlot(port_->LocalSlot());
    result_ = kRoomResultStartQuest;
    state_ = kRoomFlowClosing;
    port_->CloseRoomToJoin();
    port_->SetOwnPhase(kPhaseStartAgreed);
    port_->DropOwnPayload();
    return;
  }
  int sub_state = 1;
  for (const MemberRoomStatus& s : status_)
    if (s.present && !s.ready) {
      port_->ReopenMenu();
      state_ = kRoomFlowReady;
      sub_state = 0;
      break;
    }
  port_->SetOwnSubState(sub_state);
}

void RoomFlow::Update(bool start, float step, float fps) {
  switch (state_) {
    case kRoomFlowLoading:
      if (!port_->LoaderIdle()) break;
      port_->LoadRoom();
      state_ = kRoomFlowTop;
      break;
    case kRoomFlowTop:
      if (port_->PageIdle() && start) {
        Ready();
      } else if (port_->PageRequest() == kRoomRequestLeave) {
        port_->SetPhaseLeaving();
        left_by_choice_ = true;
        state_ = kRoomFlowLeaveCountdown;
        // From here wait_time_ counts down. At 60 fps it starts at 30, so with a step of 1
        // LeaveRoom comes 30 updates after the leaving phase was set.
        wait_time_ = fps * kLeaveDelay;
        port_->ShowStatusIcon(0);
        port_->CloseAll();
      }
      break;
    case kRoomFlowReady:
      if (EveryoneReady()) {
        state_ = kRoomFlowAllReady;
        port_->CloseAll();
      } else if (start) {
        own_ready_ = false;
        state_ = kRoomFlowTop;
        port_->CancelReady();
        port_->SetOwnSubState(0);
        if (port_->IsHost()) port_->SetRoomJoinable(true);
      }
      break;
    case kRoomFlowAllReady:
      if (!port_->LoaderIdle()) break;
      // An earlier pass through the barrier may have left time on both timers, which would cut the
      // new waits short.
      all_ready_time_ = wait_time_ = 0.0f;
      state_ = kRoomFlowStartBarrier;
      break;
    case kRoomFlowStartBarrier: StartBarrier(step, fps); break;
    case kRoomFlowLeaving:
      if (port_->LoaderIdle() && port_->IsRoomLost()) {
        result_ = kRoomResultLeft;
        state_ = kRoomFlowClosing;
      }
      break;
    case kRoomFlowLeaveCountdown:
      wait_time_ -= step;
      if (wait_time_ > 0.0f) break;
      state_ = kRoomFlowLeaving;
      port_->LeaveRoom();
      break;
    case kRoomFlowClosing:
      if (!port_->LoaderIdle()) break;
      port_->CloseRoom(result_ == kRoomResultStartQuest);
      state_ = kRoomFlowFinished;
      break;
    default: break;
  }
}

void LobbyFlow::Start(int state) {
  state_ = state;
  result_ = kLobbyResultNone;
}

// An error is checked before a disconnect and cleared at once, so one error is handled a single
// time; the flow goes on at error_return when the notice is idle. A disconnect finishes the flow
// instead.
bool LobbyFlow::Failed(int error_return) {
  if (port_->HasNetFlowError()) {
    error_return_ = error_return;
    port_->ClearNetFlowError();
    state_ = kLobbyError;
    return true;
  }
  if (port_->IsNetDisconnected()) {
    state_ = kLobbyDisconnected;
    return true;
  }
  return false;
}

void LobbyFlow::Reopen(int state) {
  state_ = state;
  if (state == kLobbySelect) port_->OpenSelectWindow();
}

void LobbyFlow::Update() {
  switch (state_) {
    case kLobbyStart: state_ = kLobbyBegin; break;
    case kLobbyBegin:
      port_->BeginLobbyFlow();
      state_ = kLobbyWaitReady;
      break;
    case kLobbyWaitReady:
      // No selection has been opened yet to go back to, so an error here continues as a
      // disconnect: once the notice is idle, the flow finishes with kLobbyResultLeave.
      if (Failed(kLobbyDisconnected)) break;
      if (port_->IsLobbyFlowReady()) {
        port_->HideStatusIcon();
        Reopen(kLobbySelect);
      }
      break;
    case kLobbySelect:
      switch (port_->SelectWindowResult()) {
        case 1:
          // Back is held while a request is pending; the state stays, so the next update asks the
          // window again.
          if (port_->IsNetRequestPending()) break;
          port_->EndLobbyFlow();
          state_ = kLobbyLeave;
          break;
        case 2:
          port_->StartLobbyMode(true);
          state_ = kLobbyWaitMake;
          break;
        case 3:
          port_->StartLobbyMode(false);
          state_ = kLobbyWaitSearch;
          break;
        default: break;
      }
      break;
    case kLobbyWaitMake:
    case kLobbyWaitSearch:
      if (Failed(kLobbySelect)) break;
      if (!port_->IsLobbyModeReady()) break;
      if (state_ == kLobbyWaitMake) {
        port_->OpenMakePage();
        state_ = kLobbyMakePage;
      } else {
        port_->OpenSearchPage();
        state_ = kLobbySearchPage;
      }
      break;
    case kLobbyMakePage:
    case kLobbySearchPage: {
      const bool make = state_ == kLobbyMakePage;
      const int result = make ? port_->MakePageResult() : port_->SearchPageResult();
      if (result == 1) {
        if (!make) port_->CancelRoomSearch();
        Reopen(kLobbySelect);
      } else if (result == 2) {
        port_->CopyRoomSettings();
        state_ = kLobbyWaitInside;
      }
      break;
    }
    case kLobbyWaitInside:
      if (Failed(kLobbySelect)) break;
      if (port_->IsInRoom()) state_ = kLobbyInRoom;
      break;
    case kLobbyLeave:
      state_ = kLobbyFinished;
      result_ = kLobbyResultLeave;
      break;
    case kLobbyDisconnected:
      if (!port_->IsNoticeIdle()) break;
      state_ = kLobbyFinished;
      result_ = kLobbyResultLeave;
      break;
    case kLobbyError:
      if (port_->IsNoticeIdle()) Reopen(error_return_);
      break;
    case kLobbyInRoom:
      state_ = kLobbyFinished;
      result_ = kLobbyResultEnterRoom;
      break;
    default: break;
  }
}

void MultiplayerSceneSteps::Begin(bool signed_in) {
  default_quest_ = true;
  // Main moves step_ on to pending_ when the loader is idle. The lobby flow can be started before
  // that, because Main does not update it until step_ is kStepLobby.
  step_ = kStepLoadWait;
  if (signed_in) {
    pending_ = kStepLobby;
    lobby_->Start();
  } else {
    pending_ = kStepSignIn;
    port_->StartSignIn();
  }
}

void MultiplayerSceneSteps::EnterRoom() {
  pending_ = kStepRoom;
  step_ = kStepLoadWait;
  room_->Enter();
  port_->EnterRoom(default_quest_);
}

void MultiplayerSceneSteps::PreFrame() {
  switch (step_) {
    case kStepSignIn:
      if (port_->SignInRunning()) break;
      if (port_->SignInSucceeded()) {
        step_ = kStepLobby;
        lobby_->Start();
      } else {
        step_ = kStepEnded;
        port_->EndScene();
      }
      break;
    case kStepLobby:
      if (!lobby_->finished()) break;
      if (lobby_->result() == kLobbyResultEnterRoom) {
        EnterRoom();
      } else {
        step_ = kStepEnded;
        port_->EndScene();
      }
      break;
    case kStepRoom:
      if (!room_->finished()) break;
      if (room_->result() == kRoomResultStartQuest) {
        step_ = kStepQuest;
        port_->StartQuest();
      } else if (room_->lobby_gone()) {
        leave_reason_ = kLeaveToLobby;
        port_->HideStatusIcon();
        closing_ = 0;
        port_->ShowNetMessage(kMessageLobbyGone);
        step_ = kStepDissolved;
      } else {
        // Starting at kLobbyWaitReady passes over kLobbyBegin, so BeginLobbyFlow is not called a
        // second time.
        pending_ = step_ = kStepLobby;
        lobby_->Start(kLobbyWaitReady);
      }
      break;
    case kStepQuest:
      if (port_->QuestRunning()) break;
      port_->FadeIn();
      leave_reason_ = kLeaveToRoom;
      step_ = kStepClosing;
      closing_ = 3;
      break;
    case kStepDissolved:
      if (closing_ != 4) break;
      step_ = kStepClosing;
      closing_ = 3;
      break;
    case kStepClosing:
      if (closing_ != 4) break;
      if (leave_reason_ == kLeaveToLobby) {
        pending_ = step_ = kStepLobby;
        lobby_->Start(kLobbyWaitReady);
      } else {
        port_->ReopenRoom();
        // Has to be cleared before EnterRoom, which hands the flag to the port.
        default_quest_ = false;
        EnterRoom();
      }
      break;
    default: break;
  }
  // The closing machines: the dissolved room's message, then the save
  // confirmation.
  if (step_ == kStepDissolved) {
    // closing_ runs 0, 2, 4 in kStepDissolved and 3, 4 in kStepClosing. This part comes after the
    // switch, so a 4 set here is acted on by the next PreFrame: one call sees the message closed,
    // the next takes the help bar out, and the one after that enters kStepClosing.
    if (closing_ == 0 && port_->NetMessageClosed()) {
      closing_ = 2;
    } else if (closing_ == 2) {
      port_->HelpBarOut();
      closing_ = 4;
    }
  } else if (step_ == kStepClosing && closing_ == 3 && port_->NoticeIdle() && port_->SaveConfirmDone()) {
    closing_ = 4;
  }
}

void MultiplayerSceneSteps::Main() {
  if (step_ == kStepLoadWait) {
    if (port_->LoaderIdle()) step_ = pending_;
  } else if (step_ == kStepLobby) {
    lobby_->Update();
  }
}

}  // namespace net
