#pragma once
// Entering online play: the wrapper's sign-in (allowed only between attach and
// teardown), the sign-in machine that the start procedure runs to its end, the
// short sign-in check of the online ranking, and the net stopwatch that bounds
// the lobby flow's waits. Everything runs in the net pre-update on the first
// thread; scenes only start it and read the results.
#include <cstdint>
#include <functional>
#include <utility>

#include "core/timer.h"

namespace online {
class Service;
}

namespace net {

class LobbyWrapper;

enum SignInResult : int {
  kSignInNone = 0,
  kSignInFailed = 1,
  kSignInSignedOut = 2,
  kSignInSignedIn = 3,
};

// What the lobby layer reports about signing in (event kind 3).
constexpr int kEventCodeNotSignedIn = 1;
// The message the flow shows a signed-out player.
constexpr int kTextNotSignedIn = 17;

// The status icon's request: shown with a kind (0 signing in, 2 waiting on a
// room), or hidden; the last call wins and the icon reads it when drawn.
struct NetIconRequest {
  bool shown = false;
  int kind = 0;
  void Show(int k) {
    shown = true;
    kind = k;
  }
  void Hide() { shown = false; }
};

class NetSignIn {
 public:
  // The sign-in shows the status icon through `icon` (its own request when null).
  NetSignIn(online::Service& service, LobbyWrapper& lobby, NetIconRequest* icon = nullptr)
      : service_(service), lobby_(lobby), icon_(icon ? icon : &own_icon_) {}

  // Attach allows the wrapper's sign-in; teardown forbids it again and stops
  // every machine. A player who signed in stays signed in for the rest of the
  // session, so that entering online play again does not ask again; only
  // `ForgetSignIn` (a new session) drops it.
  void Attach() { sign_in_allowed_ = true; }
  void Teardown();
  void ForgetSignIn() { signed_in_ = false; }

  // The wrapper's sign-in: refused (false) unless attached.
  bool WrapperSignInBegin();
  // 0 busy, else the result it ended with (signed in, signed out, failed).
  int WrapperSignInStep();

  // The start procedure: runs the sign-in machine until it is idle; it
  // succeeded only when the player signed in.
  void StartNetProcStart();
  void UpdateNetProcStart();
  bool IsNetProcStartIdle() const { return !proc_running_; }
  bool DidNetProcStartSucceed() const { return proc_succeeded_; }
  // A start procedure succeeded in this session and the service still has
  // the player logged on (a lost log-on asks again).
  bool IsNetSignedIn() const;
  int sign_in_state() const { return machine_state_; }
  int sign_in_result() const { return machine_result_; }

  // The online ranking's check: 0 while it runs, else the result.
  void StartRankingSignIn();
  void UpdateRankingSignIn();
  int GetRankingSignInResult() const { return ranking_state_ != 0 ? kSignInNone : ranking_result_; }

  // The net stopwatch: timed out once more than `seconds` have passed.
  void StartNetTimeout(int seconds);
  bool IsNetTimedOut();

  const NetIconRequest& icon() const { return *icon_; }
  // Whether the net windows are idle (no message shown or queued); without
  // it the sign-in looks at the wrapper's queue alone.
  void SetNoticeIdleCheck(std::function<bool()> check) { notice_idle_ = std::move(check); }

 private:
  void SignInMachineStep();
  // The flow's message windows are idle when no message waits in the queue.
  bool IsNoticeIdle() const;

  online::Service& service_;
  LobbyWrapper& lobby_;
  bool sign_in_allowed_ = false;
  int wrapper_step_ = 0;
  int machine_state_ = 0;
  int machine_result_ = kSignInNone;
  bool proc_running_ = false;
  bool proc_succeeded_ = false;
  bool signed_in_ = false;
  int ranking_state_ = 0;
  int ranking_result_ = kSignInNone;
  Stopwatch stopwatch_;
  bool timeout_started_ = false;
  NetIconRequest own_icon_;
  NetIconRequest* icon_;
  std::function<bool()> notice_idle_;
};

// The game's sign-in over the game's service and lobby wrapper.
NetSignIn& GameNetSignIn();

}  // namespace net
