/*
 * Keeps at most one game save and one system save pending and writes them one after the other, the
 * game save first, through the polled save steps. PollSaveRequests writes at once and StepConfirm
 * asks first, yet both count in g_req.step and give its values different meanings, so a run begun
 * with one must return true before the other is called. The prompt and the watch are small
 * machines on top: they file requests and then poll PollSaveRequests until it returns true.
 */
#include "flow/save_requests.h"

#include <cstddef>
#include <cstring>

#include "base/log.h"
#include "core/timer.h"
#include "gamedata/game_vars.h"
#include "flow/save_files.h"
#include "gamedata/system_record.h"
#include "gamedata/text_tables.h"
#include "ui/common_ui.h"
#include "ui/notify_window.h"

namespace {

constexpr int32_t kNoSystemSave = -1;
constexpr float kConfirmTimeoutSeconds = 60.0f;

// The pending flags are what callers ask for; step belongs to the write or question now running. A
// request can therefore be filed while a write is under way.
struct Requests {
  bool gamePending = false;
  int32_t systemKind = kNoSystemSave;
  int32_t step = 0;
  float promptTimer = 0.0f;
  bool failed = false;
};
Requests g_req;

// -1 idle, 0 ask, 1 wait for the answer, 2 file the requests, 3 write them.
int32_t g_promptState = -1;

// A copy of one part of the system record, compared byte for byte (the cheat
// part keeps only its six bits).
struct Watch {
  // -1 idle, 0 a save is wanted, 1 it is being written.
  int32_t state = -1;
  int32_t kind = 0;
  // As large as the whole record, so a part lies at the same offset here as in the record and one
  // PartRange serves both sides.
  uint8_t snapshot[kSystemRecordSize] = {};
  uint8_t cheatBits[kCheatCount] = {};
};
Watch g_watch;

const uint8_t* RecordBytes() { return reinterpret_cast<const uint8_t*>(GetSystemRecord()); }

struct PartRange {
  std::size_t offset;
  std::size_t size;
};

PartRange RangeOf(int32_t kind) {
  switch (kind) {
    // The length is counted from byte 4 up to readMarks, 592 bytes, and fits this start only while
    // levels begins at byte 4.
    case kSysSaveSettings: return {offsetof(SystemRecord, levels), offsetof(SystemRecord, readMarks) - 4};
    case kSysSaveBank: return {offsetof(SystemRecord, systemBank), kGameVarBankBytes};
    case kSysSaveGallery: return {offsetof(SystemRecord, gallery), kGalleryEntries};
    case kSysSaveAddOns: return {offsetof(SystemRecord, announcedCount), 4 + 4 * kAnnouncedAddOnMax};
    default: return {0, kSystemRecordSize};
  }
}
static_assert(offsetof(SystemRecord, readMarks) - 4 == 148 * 4);

// The cheat bit n of the system bank, or -1 when it has no valid bit number.
int CheatBitValue(int n) {
  const int bit = GetCheatBit(n);
  // Checked before the bit number is used as an index. A valid bit 13 is then read from byte 1 (13
  // >> 3), bit 5 (13 & 7).
  if (bit < 0 || bit >= kGameVarCapacity[0]) return -1;
  const uint8_t byte = RecordBytes()[offsetof(SystemRecord, systemBank) + static_cast<std::size_t>(bit >> 3)];
  return (byte >> (bit & 7)) & 1;
}

void TakeSnapshot() {
  if (g_watch.kind == kSysSaveCheats) {
    // A cheat without a valid bit is stored as 255 (-1 & 0xFF), distinct from 0 and 1, so gaining
    // or losing its bit number also counts as a change.
    for (int n = 0; n < kCheatCount; ++n) g_watch.cheatBits[n] = static_cast<uint8_t>(CheatBitValue(n) & 0xFF);
    return;
  }
  const PartRange r = RangeOf(g_watch.kind);
  std::memcpy(g_watch.snapshot + r.offset, RecordBytes() + r.offset, r.size);
}

bool PartChanged() {
  if (g_watch.kind == kSysSaveCheats) {
    for (int n = 0; n < kCheatCount; ++n)
      if (g_watch.cheatBits[n] != static_cast<uint8_t>(CheatBitValue(n) & 0xFF)) return true;
    return false;
  }
  const PartRange r = RangeOf(g_watch.kind);
  return std::memcmp(g_watch.snapshot + r.offset, RecordBytes() + r.offset, r.size) != 0;
}

void StartGameWrite() {
  // Cleared before the write starts, so a request made while it runs stays pending instead of
  // being wiped at the end.
  g_req.gamePending = false;
  StartGameSave();
}

void StartSystemWrite() {
  const int32_t kind = g_req.systemKind;
  g_req.systemKind = kNoSystemSave;
  StartSystemSave(kind);
}

// Polls the running write: false while busy; once finished the save work is
// released and a failure is remembered (the save steps told the player).
bool WriteFinished(const char* what) {
  const int result = PollSaveStep();
  if (result == kSaveBusy) return false;
  EndSaveStep();
  if (result != kSaveDone) {
    // Only set here, never cleared, so a failed game save still shows after the system save behind
    // it succeeds.
    g_req.failed = true;
    LOG_ERROR("gamedata", "requested %s save was not written (result %d)", what, result);
  }
  return true;
}

void AskSaveConfirm() {
  const char* text = GetMenuText("SAVE_CONFIRM", 0);
  NotifyWinSetText(text ? text : "");
  NotifyWinOpen(kNotifyYesNo);
}

bool StepConfirm(bool timed) {
  switch (g_req.step) {
    case 0:
      if (!g_req.gamePending && g_req.systemKind == kNoSystemSave) return true;
      AskSaveConfirm();
      g_req.promptTimer = 0.0f;
      g_req.step = 1;
      return false;
    case 1: {
      // The timer adds up frame steps, so the limit is scaled by the frame rate: at 60 frames per
      // second it is 3600.
      const float limit = kConfirmTimeoutSeconds * GetTargetFpsF();
      if (!NotifyWinIsIdle()) {
        // Once the limit is reached the timer stands still, so the window is dismissed once and
        // the branch below can still tell that time ran out.
        if (timed && g_req.promptTimer < limit) {
          g_req.promptTimer += GetFrameStep();
          if (g_req.promptTimer >= limit) NotifyWinDismiss();
        }
        return false;
      }
      const bool yes = NotifyWinGetAnswer() == 1 || (timed && g_req.promptTimer >= limit);
      if (!yes) {
        // Back to the start with the requests untouched; the next call opens the question again.
        g_req.step = 0;
        return true;
      }
      g_req.step = 2;
      return false;
    }
    case 2:
      g_req.failed = false;
      if (g_req.gamePending) {
        StartGameWrite();
        g_req.step = 3;
      } else if (g_req.systemKind != kNoSystemSave) {
        StartSystemWrite();
        g_req.step = 4;
      } else {
        g_req.step = 0;
        return true;
      }
      GetSaveIcon()->Show();
      return false;
    case 3:
      if (!WriteFinished("game")) return false;
      // Looked up only now, so a system save requested during the game write is written in the
      // same run, with the icon still showing.
      if (g_req.systemKind != kNoSystemSave) {
        StartSystemWrite();
        g_req.step = 4;
        return false;
      }
      GetSaveIcon()->Hide();
      g_req.step = 0;
      return true;
    case 4:
      if (!WriteFinished("system")) return false;
      GetSaveIcon()->Hide();
      g_req.step = 0;
      return true;
    default: g_req.step = 0; return true;
  }
}

void StepWatch() {
  switch (g_watch.state) {
    case 0:
      GetSaveIcon()->Show();
      RequestSystemSave(g_watch.kind);
      g_watch.state = 1;
      break;
    case 1:
      // This serves the shared requests, so a pending game save is written along with the watched
      // part.
      if (PollSaveRequests()) {
        GetSaveIcon()->Hide();
        g_watch.state = -1;
      }
      break;
    default: break;
  }
}

// Leaves the snapshot alone and does not read the system record; ResetSaveRequests takes a new
// snapshot afterwards.
void ClearAll() {
  g_promptState = -1;
  g_watch.state = -1;
  ClearSaveState();
  EndSaveStep();
  g_req = Requests{};
}

}  // namespace

void RequestGameSave() { g_req.gamePending = true; }
void RequestSystemSave(int32_t kind) { g_req.systemKind = kind < 0 ? kNoSystemSave : kind; }
bool IsGameSavePending() { return g_req.gamePending; }
int32_t GetPendingSystemSave() { return g_req.systemKind; }
bool DidSaveRequestsFail() { return g_req.failed; }

// The call that starts a write returns false, so even a quick save needs a further call to be
// finished and released.
bool PollSaveRequests() {
  switch (g_req.step) {
    case 0:
      if (g_req.gamePending) {
        g_req.failed = false;
        StartGameWrite();
        g_req.step = 1;
        return false;
      }
      if (g_req.systemKind == kNoSystemSave) return true;
      g_req.failed = false;
      StartSystemWrite();
      g_req.step = 2;
      return false;
    case 1:
      if (!WriteFinished("game")) return false;
      if (g_req.systemKind == kNoSystemSave) {
        g_req.step = 0;
        return true;
      }
      StartSystemWrite();
      g_req.step = 2;
      return false;
    case 2:
      if (!WriteFinished("system")) return false;
      g_req.step = 0;
      return true;
    default: g_req.step = 0; return true;
  }
}

bool StepSaveConfirm() { return StepConfirm(false); }
bool StepSaveConfirmTimed() { return StepConfirm(true); }

void StartSaveConfirmPrompt() { g_promptState = 0; }
bool IsSaveConfirmPromptIdle() { return g_promptState == -1; }

void StepSaveConfirmPrompt() {
  switch (g_promptState) {
    case 0:
      AskSaveConfirm();
      g_promptState = 1;
      break;
    case 1:
      if (!NotifyWinIsIdle()) break;
      // Nothing has been filed yet, so any answer but 1 ends the prompt without touching requests
      // made elsewhere.
      g_promptState = NotifyWinGetAnswer() == 1 ? 2 : -1;
      break;
    case 2:
      GetSaveIcon()->Show();
      RequestGameSave();
      RequestSystemSave(kSysSaveWhole);
      g_promptState = 3;
      break;
    case 3:
      if (PollSaveRequests()) {
        GetSaveIcon()->Hide();
        g_promptState = -1;
      }
      break;
    default: break;
  }
}

void SysSaveWatchBegin(int32_t kind) {
  // Also withdraws a save that a check asked for but StepWatch has not yet begun.
  g_watch.state = -1;
  g_watch.kind = kind;
  TakeSnapshot();
}

void SysSaveWatchCheck() {
  // The snapshot is not renewed, so later checks compare with the same copy until the next
  // SysSaveWatchBegin.
  if (PartChanged()) g_watch.state = 0;
}

bool IsSysSaveWatchIdle() { return g_watch.state == -1; }

void SaveSysSaveWatchNow() {
  SysSaveWatchBegin(kSysSaveGallery);
  SysSaveWatchCheck();
}

void StepSaveMachines() {
  StepSaveConfirmPrompt();
  StepWatch();
}

void ResetSaveRequests() {
  ClearAll();
  SysSaveWatchBegin(kSysSaveWhole);
}

void ClearSaveRequests() { ClearAll(); }
