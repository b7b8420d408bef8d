#pragma once
// The save requests every screen writes its saves through: one pending game
// save and one pending system save (the whole system record or one part of
// it), served by the save step machine either at once (PollSaveRequests) or
// after asking "SAVE_CONFIRM" (StepSaveConfirm). Two records run beside the
// scenes, stepped every frame by the system overlay: the prompt (ask, then
// save everything) and the watch (save one part of the system record once it
// has changed).
#include <cstdint>

// Parts of the system record a system save or the watch covers.
enum SysSaveKind : int32_t {
  kSysSaveWhole = 0,
  kSysSaveSettings = 1,  // the 148 words after the format word
  kSysSaveBank = 2,      // the variable bank
  kSysSaveCheats = 3,    // the six cheat bits of the bank
  kSysSaveGallery = 4,   // the four words of gallery marks
  kSysSaveAddOns = 5,    // the announced add-ons: count and 200 keys
};

void RequestGameSave();
// A later request replaces an earlier one; -1 withdraws it.
void RequestSystemSave(int32_t kind);
bool IsGameSavePending();
int32_t GetPendingSystemSave();  // -1 none

// One step of writing what is pending, without asking; true when nothing is
// pending or everything pending is written.
bool PollSaveRequests();
// One step of asking "SAVE_CONFIRM" and then writing; true when done or
// declined (a declined question keeps the requests for the next one).
bool StepSaveConfirm();
// As StepSaveConfirm; a question left unanswered for 60 seconds is dismissed
// and counts as yes.
bool StepSaveConfirmTimed();

// A write that failed still ends its request (the flows go on), but it is not
// passed off as written: it is logged, and this answers true until the next
// batch of writes starts.
bool DidSaveRequestsFail();

void StartSaveConfirmPrompt();
void StepSaveConfirmPrompt();
bool IsSaveConfirmPromptIdle();

// The watch keeps a copy of one part of the system record; the check starts a
// system save of that part when the record no longer matches it.
void SysSaveWatchBegin(int32_t kind);
void SysSaveWatchCheck();
bool IsSysSaveWatchIdle();
void SaveSysSaveWatchNow();  // gallery part: begin, then check

// One step of the prompt and one of the watch (system overlay, every frame).
void StepSaveMachines();
// Start-up and shutdown: both records idle, nothing pending, the save steps cleared.
void ResetSaveRequests();
void ClearSaveRequests();
