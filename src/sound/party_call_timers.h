#pragma once
// The two clocks the party's voices run on, shared by every pad brain: the
// delay between calling a support character and its answer, and the time the
// player has left the pad alone (the party voices a line when it grows long).
#include <cstdint>

inline constexpr int kSupportCallSlots = 2;
// Frames between a support call and its answer.
inline constexpr std::int32_t kSupportCallDelayFrames = 90;

// Starts slot i's delay (a running one starts over); i outside 0..1 is ignored.
void StartSupportCallDelay(int i);
// One frame of both delays.
void UpdateSupportCallDelays();
// True once slot i's delay has run its frames; it stays due until ended.
bool IsSupportCallDue(int i);
void EndSupportCallDelay(int i);

void AdvanceIdleVoiceTimer();
void ResetIdleVoiceTimer();
std::int32_t GetIdleVoiceTimer();

// Both delays ended and the idle clock at 0 (a new quest).
void ResetPartyCallTimers();
