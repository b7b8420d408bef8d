/*
 * Keeps the frame step, frame rate mode and time scales in atomics, so setters and readers may run
 * on different threads without a lock. The calendar clock feeds LocalDateTime, ElapsedClock and
 * Stopwatch through CalendarNow, so one installed clock moves them all. Both timers sample that
 * clock only when called and add the difference from the previous sample.
 */
#include "core/timer.h"

#include <atomic>

#include "platform/system/sys_thread.h"

namespace {
// Written by stage and character code on the frame threads, read by others.
std::atomic<float> g_time_scale{1.0f};
std::atomic<float> g_time_scale2{1.0f};
constexpr float kFrameStepBase = 1.0f;
std::atomic<CalendarClock> g_calendar_clock{nullptr};
constexpr int kFrameRates[4] = {60, 30, 20, 15};
std::atomic<int> g_frame_rate_mode{1};
std::atomic<float> g_frame_step{1.0f};
}  // namespace

void SetFrameStep(float step) { g_frame_step = step; }
float GetFrameStepVec() { return g_frame_step; }
void SelectFrameRate(int mode) {
  // The range check keeps the mode a valid index for GetTargetFps, which reads the table
  // unchecked.
  if (mode >= 0 && mode < 4) g_frame_rate_mode = mode;
}
int GetTargetFps() { return kFrameRates[g_frame_rate_mode]; }

float GetFrameStep() { return GetFrameStepVec(); }

// At 30 frames per second a step of 1.0 gives 1.0 * 60 / 30 = 2.0.
float GetFrameStep60() { return GetFrameStep() * 60.0f / GetTargetFpsF(); }

float GetTargetFpsF() { return static_cast<float>(GetTargetFps()); }

void SetFrameRateMode(int mode) { SelectFrameRate(mode); }

void SetTimeScale(float scale) { g_time_scale.store(scale, std::memory_order_relaxed); }
float GetScaledFrameStep() { return kFrameStepBase * g_time_scale.load(std::memory_order_relaxed); }
void SetTimeScale2(float scale) { g_time_scale2.store(scale, std::memory_order_relaxed); }
float GetTimeScale2() { return g_time_scale2.load(std::memory_order_relaxed); }

uint64_t MicroTime() { return platform::SysMicroTime(); }
void SleepUntilMicroTime(uint64_t micro_time) { platform::SysSleepUntilMicro(micro_time); }

int GetLocalDateTime(LocalDateTime* out) {
  platform::SysLocalTime t{};
  platform::SysToLocalTime(CalendarNow(), &t);
  *out = {static_cast<uint16_t>(t.year),
          static_cast<uint16_t>(t.month),
          static_cast<uint16_t>(t.day),
          static_cast<uint16_t>(t.hour),
          static_cast<uint16_t>(t.minute),
          static_cast<uint16_t>(t.second),
          0};
  return 1;
}

void SetCalendarClock(CalendarClock clock) { g_calendar_clock.store(clock); }

int64_t CalendarNow() {
  // Loaded once, so the null test and the call see the same pointer even if another thread swaps
  // the clock.
  CalendarClock clock = g_calendar_clock.load();
  return clock ? clock() : platform::SysCalendarSeconds();
}

void ElapsedClock::Clear() {
  total_ = 0;
  last_ = 0;
  running_ = 0;
}

void ElapsedClock::Reset() {
  total_ = 0;
  last_ = CalendarNow();
  running_ = 0;
}

void ElapsedClock::Restart() {
  total_ = 0;
  last_ = CalendarNow();
  running_ = 1;
}

// Seconds since the last Update are not added; call Update first to keep them.
void ElapsedClock::Pause() { running_ = 0; }

void ElapsedClock::Resume() {
  // Moving last_ on a running clock would drop the seconds not yet counted.
  if (running_) return;
  last_ = CalendarNow();
  running_ = 1;
}

void ElapsedClock::Update() {
  if (!running_) return;
  const int64_t now = CalendarNow();
  if (now > last_) total_ += static_cast<uint64_t>(now - last_);  // a clock set back adds nothing
  last_ = now;
}

void Stopwatch::Init() {
  limit_ = 60000000;
  running_ = 0;
  expired_ = 0;
}

void Stopwatch::Start() {
  elapsed_ = 0;
  last_ = CalendarNow();
  expired_ = 0;
  running_ = 1;
}

bool Stopwatch::Update() {
  if (expired_) return true;
  if (!running_) return false;
  const int64_t now = CalendarNow();
  elapsed_ += now - last_;
  last_ = now;
  // The limit itself is still allowed: with a limit of 10, 10 seconds pass and 11 expire.
  if (elapsed_ > limit_) expired_ = 1;
  return expired_ != 0;
}
