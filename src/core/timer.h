#pragma once
// Frame step read-outs, the game's time scales, the microsecond clock and two
// small wall-clock timers that count whole seconds of the calendar clock.
#include <cstdint>

// The per-frame advance measured by the frame pacing: 1.0 at full speed, 1..3.
float GetFrameStep();
// The frame step the pacing measured last (1.0 to 3.0 frames of the target
// rate) and the target rate: mode 0-3 selects 60, 30, 20 or 15 frames per
// second; another mode is ignored. The presentation layer's pacing sets them.
void SetFrameStep(float step);
float GetFrameStepVec();
void SelectFrameRate(int mode);
int GetTargetFps();
// The frame step in 1/60 second frames: FrameStep x 60 / target frames per second.
float GetFrameStep60();
float GetTargetFpsF();
void SetFrameRateMode(int mode);

void SetTimeScale(float scale);
// The frame-step base (1.0) times the time scale.
float GetScaledFrameStep();
void SetTimeScale2(float scale);
float GetTimeScale2();

inline float GetHalf() { return 0.5f; }
inline float GetOne() { return 1.0f; }
inline float GetTwo() { return 2.0f; }

// Monotonic microseconds from an arbitrary origin.
uint64_t MicroTime();
// Sleeps until MicroTime() reaches `micro_time` (returns at once when it has).
void SleepUntilMicroTime(uint64_t micro_time);

struct LocalDateTime {
  uint16_t year, month, day, hour, minute, second;
  uint32_t reserved;  // always 0
};
// Fills the record with the local calendar time; 1.
int GetLocalDateTime(LocalDateTime* out);

// The calendar clock (seconds) that the timers below read. Tests install their own.
using CalendarClock = int64_t (*)();
void SetCalendarClock(CalendarClock clock);  // null restores the system clock
int64_t CalendarNow();

// Counts whole calendar seconds while running.
class ElapsedClock {
 public:
  void Clear();
  void Reset();    // total 0, stopped
  void Restart();  // total 0, running
  void Pause();
  void Resume();
  void Update();
  uint64_t GetSeconds() const { return total_; }
  uint64_t GetMilliseconds() const { return total_ * 1000u; }
  bool HasReached(uint64_t milliseconds) const { return total_ * 1000u >= milliseconds; }
  bool IsRunning() const { return running_ != 0; }

 private:
  uint64_t total_ = 0;
  int64_t last_ = 0;
  uint8_t running_ = 0;
};

// Expires once more calendar seconds than its limit have passed since Start.
class Stopwatch {
 public:
  void Init();  // limit 60,000,000 seconds, idle
  void SetLimit(int32_t seconds) { limit_ = seconds; }
  void Start();
  // True once expired (and on every later call); false while idle or within the limit.
  bool Update();
  int64_t GetElapsed() const { return elapsed_; }

 private:
  int64_t limit_ = 60000000;
  int64_t elapsed_ = 0;
  int64_t last_ = 0;
  uint8_t running_ = 0;
  uint8_t expired_ = 0;
};
