/*
 * Runs signing in as small state machines advanced one step per call. StartNetProcStart begins the
 * start procedure and UpdateNetProcStart drives its machine until it is idle again; the ranking
 * check takes a shorter path. Both use WrapperSignInBegin and WrapperSignInStep and share one step
 * counter, so they have to run one at a time. Only the start procedure sets signed_in_, which
 * outlasts Teardown.
 */
#include "net/net_signin.h"

#include "base/log.h"
#include "net/lobby_wrapper.h"
#include "net/net_members.h"
#include "platform/online/online_service.h"

namespace net {

namespace {
constexpr const char* kTag = "net";
}  // namespace

void NetSignIn::Teardown() {
  sign_in_allowed_ = false;
  wrapper_step_ = 0;
  machine_state_ = 0;
  machine_result_ = kSignInNone;
  proc_running_ = false;
  proc_succeeded_ = false;
  ranking_state_ = 0;
  ranking_result_ = kSignInNone;
  timeout_started_ = false;
  icon_->Hide();
}

bool NetSignIn::IsNetSignedIn() const { return signed_in_ && service_.LoggedOn(); }

bool NetSignIn::WrapperSignInBegin() {
  // When refused, wrapper_step_ is already 0, since Teardown clears it along with the permission;
  // the next WrapperSignInStep therefore reports failure.
  if (!sign_in_allowed_) {
    LOG_WARN(kTag, "sign-in refused outside online play");
    return false;
  }
  wrapper_step_ = 1;
  return true;
}

// The first two calls after a begin report busy; the third reads the log-on and ends the sign-in.
int NetSignIn::WrapperSignInStep() {
  switch (wrapper_step_) {
    case 1:
    case 2: ++wrapper_step_; return kSignInNone;
    case 3: wrapper_step_ = 0; return service_.LoggedOn() ? kSignInSignedIn : kSignInSignedOut;
    default: wrapper_step_ = 0; return kSignInFailed;
  }
}

bool NetSignIn::IsNoticeIdle() const {
  if (notice_idle_) return notice_idle_();
  // Join, leave and failed-kick messages do not hold up the sign-in; any other queued event does.
  for (const lobby_event& e : lobby_.events())
    if (e.kind != kEventKindMessage ||
        (e.code != kNoticeMemberLeft && e.code != kNoticeMemberJoined && e.code != kEventCodeKickFailed))
      return false;
  return true;
}

// A logged-on player takes seven calls from StartNetProcStart: state 1 to 2, two busy wrapper
// steps, then 7, 8, 12 and 0. A signed-out one goes from 2 to 6 and waits there for the notice.
void NetSignIn::SignInMachineStep() {
  switch (machine_state_) {
    case 0: return;
    case 1:
      icon_->Show(0);
      // Refused outside online play: the step below then ends in failure.
      WrapperSignInBegin();
      machine_state_ = 2;
      return;
    case 2:
      switch (WrapperSignInStep()) {
        case kSignInNone: return;
        case kSignInSignedIn: machine_state_ = 7; return;
        case kSignInSignedOut:
          machine_result_ = kSignInSignedOut;
          machine_state_ = 6;
          icon_->Hide();
          lobby_.post_event(kEventKindMessage, kEventCodeNotSignedIn, 0);
          return;
        default:
          machine_result_ = kSignInFailed;
          machine_state_ = 0;
          icon_->Hide();
          return;
      }
    case 4:
    case 5:
    case 6:
      if (IsNoticeIdle()) machine_state_ = 0;
      return;
    case 7: machine_state_ = 8; return;
    case 8: machine_state_ = 12; return;
    default:
      machine_result_ = kSignInSignedIn;
      machine_state_ = 0;
      icon_->Hide();
      return;
  }
}

void NetSignIn::StartNetProcStart() {
  proc_succeeded_ = false;
  proc_running_ = true;
  machine_state_ = 1;
  machine_result_ = kSignInNone;
}

void NetSignIn::UpdateNetProcStart() {
  if (!proc_running_) return;
  SignInMachineStep();
  // Done only once the machine has gone back to idle, so that a signed-out
  // player's message is shown before the procedure reports.
  if (machine_state_ != 0) return;
  proc_running_ = false;
  proc_succeeded_ = machine_result_ == kSignInSignedIn;
  if (proc_succeeded_) signed_in_ = true;
}

void NetSignIn::StartRankingSignIn() {
  ranking_state_ = 1;
  ranking_result_ = kSignInNone;
}

void NetSignIn::UpdateRankingSignIn() {
  if (ranking_state_ == 1) {
    // A player already logged on gets the answer without the wrapper, so this works even while the
    // sign-in is not attached.
    if (service_.LoggedOn()) {
      ranking_result_ = kSignInSignedIn;
      ranking_state_ = 0;
      return;
    }
    WrapperSignInBegin();
    ranking_state_ = 2;
  } else if (ranking_state_ == 2) {
    const int step = WrapperSignInStep();
    if (step == kSignInNone) return;
    // Signed out counts as failed here, and no notice is posted.
    ranking_result_ = step == kSignInSignedIn ? kSignInSignedIn : kSignInFailed;
    ranking_state_ = 0;
  }
}

void NetSignIn::StartNetTimeout(int seconds) {
  stopwatch_.Init();
  stopwatch_.SetLimit(seconds);
  stopwatch_.Start();
  timeout_started_ = true;
}

// Stays false until StartNetTimeout has been called, and again after Teardown; the stopwatch is
// not touched then.
bool NetSignIn::IsNetTimedOut() { return timeout_started_ && stopwatch_.Update(); }

}  // namespace net
