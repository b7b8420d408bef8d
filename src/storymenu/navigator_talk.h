#pragma once
// The story menu's navigator: a portrait that greets the player by the
// calendar, comments on the bar entry under the cursor and on the scene just
// played, and chats when the player leaves the menu alone. Every line is a
// voice cue of bank 2, the lip-sync envelope of the same name and, for some,
// the text of that name in game text table 5 shown in the talk balloon.
#include <cstdint>

#include "adv/adv_portrait.h"
#include "core/timer.h"
#include "portrait/lip_sync_player.h"
#include "sound/sound_layer.h"
#include "sysmenu/options_screen.h"

class CStoryMenuTalkWin;
class RandomGen;

// Request kinds: 0 greeting, 1-6 bar entries 0-5, 7 idle chatter, 8-10 the
// comment on the scene just played for progress 1-3.
enum NavigatorTalkKind : std::int32_t {
  kNavigatorNone = -1,
  kNavigatorGreeting = 0,
  kNavigatorBarFirst = 1,
  kNavigatorBarSilent = 6,
  kNavigatorIdle = 7,
  kNavigatorProgressFirst = 8,
  kNavigatorProgressLast = 10,
};

// A line to play: "n", the speaker's number in two digits, "sys", six digits
// (empty for none), and whether its text goes into the balloon.
struct NavigatorLine {
  char id[16];
  bool withText;
};

// The greeting: a character's backstage announcement while unseen talks wait
// (text only for the navigator, character 2), else the line of the date.
NavigatorLine PickGreetingLine(const LocalDateTime& date, int unseenBackstage, RandomGen& rng);
// The comment of progress 1-3 (`progress` 0-2) on scene `scene`; none for a
// scene below 0.
NavigatorLine PickProgressLine(int progress, int scene, RandomGen& rng);
NavigatorLine PickIdleLine(RandomGen& rng);

// The navigator's lip-sync player as the options screen reloads it after a
// voice-language change, so the navigator's mouth follows lines of the new
// language.
class NavigatorLipSyncHolder final : public OptionsLipSyncHolder {
 public:
  void Bind(LipSyncPlayer* player) { player_ = player; }
  void FreeTables() override { player_->FreeTables(); }
  void Reset() override { player_->Reset(); }
  void LoadFromCat(const CatSlot* cat) override { player_->LoadFromCat(cat); }

 private:
  LipSyncPlayer* player_ = nullptr;
};

class NavigatorTalk {
 public:
  // Bar comments wait this many frames, so that a cursor moving on only
  // comments where it stops.
  static constexpr float kBarDelay = 12.0f;
  // Frames without input before the navigator chats.
  static constexpr float kIdleFrames = 1200.0f;

  void Init();
  // Queues the navigator's portrait and the lip-sync group; false when the
  // portrait's asset is missing.
  bool QueueLoad();
  // Once the load queue is idle after QueueLoad.
  void Build();
  void Release();
  // The balloon the lines' texts go into (null: lines play without text).
  void LinkBalloon(CStoryMenuTalkWin* balloon) { balloon_ = balloon; }
  // A newer request replaces a pending one.
  void Request(int kind, int value);
  // Silences the voice and closes the balloon.
  void Stop();
  // Serves the pending request; `immediate` skips the bar delay.
  void Step(bool immediate);
  void Tick(float dt, bool immediate);
  void Update();
  void Draw();
  void Show();
  void ResetFace();
  void Hide();
  // Once an update while the main menu runs: counts idle frames and chats.
  void UpdateIdle();

  // A line has been requested and the talk has not started it yet.
  bool HasPendingRequest() const { return requestKind != kNavigatorNone; }
  // The voice line started last still sounds (asked of the sound engine anew).
  bool IsVoicePlaying() const { return !IsSoundHandleFinished(&voice); }

  // ---- read by the story menu and tests ----
  AdvPortrait& Portrait() { return portrait_; }
  LipSyncPlayer& LipSync() { return lipSync_; }
  OptionsLipSyncHolder* LipSyncHolder() {
    lipSyncHolder_.Bind(&lipSync_);
    return &lipSyncHolder_;
  }
  float IdleTimer() const { return idleTimer_; }
  float Delay() const { return delay_; }
  std::int32_t RequestValue() const { return value_; }
  // The line the last served request started; empty when it started none.
  const char* LastLine() const { return lastLine_; }

  std::int32_t requestKind = kNavigatorNone;
  SoundHandle voice{-1, -1, 0};

 private:
  void PlayLine(const NavigatorLine& line);

  AdvPortrait portrait_;
  LipSyncPlayer lipSync_;
  NavigatorLipSyncHolder lipSyncHolder_;
  CStoryMenuTalkWin* balloon_ = nullptr;
  float idleTimer_ = 0.0f;
  float delay_ = 0.0f;
  std::int32_t value_ = -1;
  char lastLine_[16] = {};
};
