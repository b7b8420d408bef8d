/*
 * Runs the result screen after a quest, from fade-in through its pages to fade-out.
 * StartResultFlow makes the grants and starts the fade, then StepResultFlow, called once per
 * frame, opens the screen and drives QuestResultScreen::Update. That update is a second state
 * machine: step picks the page, and confirm or a finished animation moves it on. The two meet in
 * the active flag, which the closing page clears and the outer flow reads as the signal to fade
 * out. ResetResultFlow must come before each run, since Open does not rewind step or the time
 * limit.
 */
#include "hud/result_flow.h"

#include <cstdio>
#include <cstring>

#include "core/timer.h"
#include "gamedata/pad_layer.h"
#include "gamedata/play_state.h"
#include "gamedata/progress.h"
#include "graphics/bitmap_font.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/ccamera.h"
#include "graphics/screen_fade.h"
#include "hud/action_hud.h"
#include "hud/hud_neighbours.h"
#include "sound/sound_layer.h"
#include "sound/system_voice.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"
#include "ui/notify_window.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"
#include "ui/ui_text_utils.h"

namespace {

QuestResultScreen g_screen;
std::int32_t g_flow = kResultFlowIdle;

constexpr int kSystemBank = 1;
constexpr int kCueBond = 35;
constexpr int kCueAccept = 36;
constexpr int kCueRankUp = 39;
constexpr int kCueOpen = 41;
constexpr int kCueLeaveFigures = 42;
constexpr int kCueClose = 43;

void Cue(int cue) { PlaySystemSe(kSystemBank, cue); }

// Shift-JIS lead bytes start a two-byte character.
bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Appends what fits of `text`, never half a character; false when it was cut.
bool AppendSjis(char* out, int size, const char* text) {
  // Nothing to append counts as success, so BuildBondMessage carries on with its next piece.
  if (!text) return true;
  int used = static_cast<int>(std::strlen(out));
  bool whole = true;
  for (const char* p = text; *p;) {
    // A lead byte with the terminator behind it is taken as one byte, which keeps p from running
    // past the end.
    const int n = IsSjisLead(static_cast<unsigned char>(*p)) && p[1] ? 2 : 1;
    // One byte is held back for the terminator: with size 8 and 6 bytes used, a two-byte character
    // would need 8 of the 7 available and is left out.
    if (used + n > size - 1) {
      whole = false;
      break;
    }
    std::memcpy(out + used, p, static_cast<size_t>(n));
    used += n;
    p += n;
  }
  out[used] = '\0';
  return whole;
}

// Both the experience page and the time limit can get here; the flag lets one call through until
// Init clears it. It is set even when no hook is installed.
void RecordOnlineResult(QuestResultScreen& s) {
  if (s.onlineRecorded) return;
  s.onlineRecorded = true;
  if (const auto record = GetHudScreenHooks().recordOnlineQuestResult) record();
}

// Rank page ticks, then experience ticks.
void Ticks(QuestResultScreen& s) {
  s.rank.Animate();
  s.rank.Update(GetFrameStep());
  s.main.StepExp();
}

void OpenMessage(const char* text, int cue) {
  NotifyWinSetText(text);
  NotifyWinOpen(kNotifyMessage);
  Cue(cue);
}

}  // namespace

QuestResultScreen& GetQuestResultScreen() { return g_screen; }

// Joins the first partner's name, a phrase, the second partner's name and two closing phrases, in
// that order. A size of zero or less leaves out untouched.
void BuildBondMessage(char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = '\0';
  const char* const parts[] = {TextByKey("CHARA_NAME", GetPartySlotChara(0)), TextByKey("BOND_STR_00", 0),
                               TextByKey("CHARA_NAME", GetPartySlotChara(1)), TextByKey("BOND_STR_01", 0),
                               TextByKey("BOND_STR_02", 0)};
  // What follows a cut piece would read as if the cut were the whole of it.
  for (const char* part : parts)
    if (!AppendSjis(out, size, part)) break;
}

void QuestResultScreen::Init() {
  active = false;
  main.Init();
  rank.Init();
  next.Init();
  step = kResultPageFigures;
  timeLimit = kResultTimeLimitFrames;
  message[0] = '\0';
  onlineRecorded = false;
}

void QuestResultScreen::Load() {
  const CatSlot* cat = GetResultUiAsset();
  main.Load(cat, "RESULT_MAIN");
  rank.Load(cat, "RESULT_RANK");
  next.Load(cat, "RESULT_NEXT");
}

void QuestResultScreen::Release() {
  main.Release();
  rank.Release();
  next.Release();
}

void QuestResultScreen::Open() {
  active = true;
  main.Begin();
  rank.Begin();
  next.In();
  Cue(kCueOpen);
}

// Update calls this online for the open pages before the closing one. When the limit runs out, the
// remaining pages are skipped and the closing page takes over.
void QuestResultScreen::TickTimeLimit() {
  if (--timeLimit > 0) return;
  // The pages that did not end still leave the online result in the game
  // data; only the rank-up message is not shown.
  if (step <= kResultPageExp) {
    RecordOnlineResult(*this);
    RaiseMultiRank();
  }
  main.FinishAll();
  step = kResultPageClosing;
  if (!NotifyWinIsIdle()) NotifyWinDismiss();
  // The closing page counts the same field down, so it gets a full limit of its own before it
  // closes by itself.
  timeLimit = kResultTimeLimitFrames;
}

void QuestResultScreen::Update() {
  const bool online = GetOnlineFlag();
  if (active) {
    // Read once, and the switch runs one page per call, so a single press cannot skip two pages.
    const bool confirm = IsResultConfirm();
    switch (step) {
      case kResultPageFigures:
        main.StepReveal();
        if (confirm || main.IsRevealDone()) {
          if (confirm) Cue(kCueAccept);
          PlayMotion2IfLoop(next);
          step = kResultPageRank;
          Cue(kCueLeaveFigures);
          const int speaker = online ? GetLocalPartyChara() : GetPartySlotForm(0);
          // A higher rank value picks a lower voice number: value 2 gives voice 4.
          PlayResultVoice(speaker, 6 - static_cast<int>(ComputeClearRank()));
        }
        break;
      case kResultPageRank:
        rank.Animate();
        rank.Update(GetFrameStep());
        if (confirm || rank.IsShown()) {
          if (confirm) Cue(kCueAccept);
          PlayMotion2IfLoop(next);
          step = kResultPageExp;
        }
        break;
      case kResultPageExp:
        Ticks(*this);
        // Confirm does not drop experience still being counted: FinishExp settles it before the
        // page is left. Online play then goes on to the rank check, offline play to the bond
        // check.
        if (confirm || main.IsExpDone()) {
          if (confirm) {
            Cue(kCueAccept);
            main.FinishExp();
          }
          PlayMotion2IfLoop(next);
          if (online) {
            RecordOnlineResult(*this);
            if (RaiseMultiRank()) {
              message[0] = '\0';
              AppendSjis(message, sizeof message, TextByKey("PRANKUP", 0));
              step = kResultPageRankUp;
            } else {
              step = kResultPageClosing;
            }
          } else if (AdvanceBond()) {
            BuildBondMessage(message, sizeof message);
            step = kResultPageBond;
          } else {
            step = kResultPageSupportCheck;
          }
        }
        break;
      // The message pages open the window on the frame after the text was built, then move
      // straight to a wait page so that it opens once.
      case kResultPageRankUp:
        Ticks(*this);
        OpenMessage(message, kCueRankUp);
        step = kResultPageRankUpWait;
        break;
      case kResultPageBond:
        Ticks(*this);
        OpenMessage(message, kCueBond);
        step = kResultPageBondWait;
        break;
      // The three waits share one exit, so the support check also follows a rank-up or bond
      // message.
      case kResultPageRankUpWait:
      case kResultPageBondWait:
      case kResultPageSupportWait:
        Ticks(*this);
        if (NotifyWinIsIdle()) step = kResultPageSupportCheck;
        break;
      case kResultPageSupportCheck:
        Ticks(*this);
        // The unlock call stands first in the condition, so it runs online too; being online
        // suppresses the text and its page.
        if (UnlockQuestSupportChara(GetQuestIndex()) && !online) {
          ShowSupportCharaUnlockText(GetQuestIndex());
          Cue(kCueBond);
          step = kResultPageSupport;
        } else {
          step = kResultPageClosing;
        }
        break;
      case kResultPageSupport:
        NotifyWinOpen(kNotifyMessage);
        step = kResultPageSupportWait;
        break;
      case kResultPageClosing:
        Ticks(*this);
        // Offline the closing page waits for confirm without limit; online it also ends when the
        // time is used up.
        if (online) --timeLimit;
        if (confirm || (online && timeLimit <= 0)) {
          PlayMotion2IfLoop(next);
          active = false;
          main.End();
          next.Out();
          Cue(kCueClose);
        }
        break;
      default: break;
    }
    // The closing page is left out because it has already taken its own frame off timeLimit above.
    if (active && step != kResultPageClosing && online) TickTimeLimit();
  } else {
    // Keeps the rank page and the experience count moving before opening and during the fade-out.
    Ticks(*this);
  }
  const float dt = GetFrameStep();
  main.Animate();
  main.Update(dt);
  next.Animate();
  next.Update(dt);
}

void QuestResultScreen::DrawTimeLimit(const Mat44& view, const Mat44& proj) {
  Vec4 p;
  if (!main.GetTimeLimitPos(p)) return;
  BeginFontText(0);
  Vec4 s(0.0f, 0.0f, 0.0f, 1.0f);
  Vec4 left = p;
  // The label is shifted 50 units in layout space before projection, so its distance from the
  // number on screen follows the camera.
  left.x -= 50.0f;
  if (ProjectToScreen(s, left, view, proj))
    DrawUiText(TextByKey("TIMELIMIT_FONT", 0), s.x, s.y, 1, 1, 1, 1, 0.65f, 0.65f, 9, 0.0f, -64.0f, -64.0f);
  char seconds[16];
  // Whole seconds at 60 frames each, rounded down: 119 frames show 01, and the last 59 show 00.
  std::snprintf(seconds, sizeof seconds, "%02d", timeLimit / 60);
  if (ProjectToScreen(s, p, view, proj))
    DrawUiText(seconds, s.x, s.y, 1, 1, 1, 1, 0.65f, 0.65f, 9, 0.0f, -64.0f, -64.0f);
}

void QuestResultScreen::Draw() {
  const CCamera* camera = GetLayoutCamera();
  if (!camera) return;
  Mat44 view, proj;
  camera->GetViewMatrix(view);
  camera->GetProjectionMatrix(proj);
  DrawWith(view, proj);
}

void QuestResultScreen::DrawWith(const Mat44& view, const Mat44& proj) {
  main.Draw(view, proj);
  // step stays at the closing page after the screen goes inactive, so the rank page is still drawn
  // during the fade-out.
  if (step >= kResultPageRank && step <= kResultPageClosing) rank.Draw(view, proj);
  if (active && GetOnlineFlag()) DrawTimeLimit(view, proj);
  next.Draw(view, proj);
}

void ResetResultFlow() {
  g_flow = kResultFlowIdle;
  g_screen.Init();
}

void ReleaseResultFlow() { g_screen.Release(); }
void LoadResultFlow() { g_screen.Load(); }

// Has no guard against a second call, which would make the grants again. They are made before the
// pages open.
void StartResultFlow() {
  StartFadeInDefault();
  g_flow = kResultFlowFadeIn;
  GrantQuestResults(GetQuestOutcome());
}

void StepResultFlow() {
  switch (g_flow) {
    case kResultFlowFadeIn:
      if (IsScreenFadeDone()) {
        g_flow = kResultFlowPages;
        g_screen.Open();
      }
      break;
    case kResultFlowPages: {
      // Sampled before Update, so the frame that closes the screen still finishes as a page frame
      // and the fade-out starts on the next call.
      const bool wasInactive = !g_screen.active;
      g_screen.Update();
      if (wasInactive) {
        StartFadeOutDefault();
        g_flow = kResultFlowFadeOut;
      }
      break;
    }
    case kResultFlowFadeOut:
      // Still updated while fading, so the windows' closing motions play on behind the fade.
      g_screen.Update();
      if (IsScreenFadeDone()) g_flow = kResultFlowIdle;
      break;
    default: break;
  }
}

void DrawResultFlow() { g_screen.Draw(); }

// Idle stands both for a flow not yet started and for one that has finished.
std::int32_t GetResultFlowState() { return g_flow; }
