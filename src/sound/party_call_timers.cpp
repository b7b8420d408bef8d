/*
 * Counts frames for two support-call delays and one idle clock, all in file-level state. A caller
 * starts a delay, steps both once a frame, polls until it is due and then ends it.
 */
#include "sound/party_call_timers.h"

namespace {

struct CallDelay {
  bool running = false;
  std::int32_t frames = 0;
};

CallDelay g_calls[kSupportCallSlots];
std::int32_t g_idleFrames = 0;

bool ValidSlot(int i) { return i >= 0 && i < kSupportCallSlots; }

}  // namespace

void StartSupportCallDelay(int i) {
  if (ValidSlot(i)) g_calls[i] = CallDelay{true, 0};
}

void UpdateSupportCallDelays() {
  for (CallDelay& c : g_calls)
    if (c.running && c.frames < kSupportCallDelayFrames) ++c.frames;
}

// Due from the 90th update after the start; the count stops there and the slot keeps answering
// true.
bool IsSupportCallDue(int i) {
  return ValidSlot(i) && g_calls[i].running && g_calls[i].frames >= kSupportCallDelayFrames;
}

void EndSupportCallDelay(int i) {
  if (ValidSlot(i)) g_calls[i] = CallDelay{};
}

void AdvanceIdleVoiceTimer() {
  // Saturates: the party only asks whether it has passed its mark.
  if (g_idleFrames < 0x7FFFFFFF) ++g_idleFrames;
}
void ResetIdleVoiceTimer() { g_idleFrames = 0; }
std::int32_t GetIdleVoiceTimer() { return g_idleFrames; }

void ResetPartyCallTimers() {
  for (int i = 0; i < kSupportCallSlots; ++i) EndSupportCallDelay(i);
  g_idleFrames = 0;
}
