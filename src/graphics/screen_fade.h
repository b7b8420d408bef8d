#pragma once
// Full-screen fades: the one global fade that every scene change goes
// through (with its cross-fade from a captured frame), the fade instances that
// scenes own for fades of their own, and the screen-effect record the stage
// fills. Timing is in frames of 1/60 s, advanced by the step the caller passes.
#include <cstdint>

// Fade modes.
inline constexpr int kFadeIdle = -1;
inline constexpr int kFadeOutMode = 0;  // alpha rising towards covered
inline constexpr int kFadeInMode = 1;   // alpha falling towards clear

// The global fade. The shell sets it up after the device exists and releases
// it at shutdown; the system overlay task steps and draws it.
void InitScreenFade();
void ReleaseScreenFade();
void UpdateScreenFade(float step);
// True while the global fade is switched off; the cross-fade is then not drawn.
bool IsScreenFadeSuppressed();
// Draw pass 2: the captured frame of a cross-fade, over the scene.
void DrawCrossFade();
// Whether the system overlay draws the global cross-fade (on by default). A
// scene that draws it itself, under its own windows, switches it off while
// it plays, so that it is not drawn a second time over them.
void EnableCrossFadeDraw(bool on);
bool IsCrossFadeDrawEnabled();
// Draw pass 4: the fade colour over everything.
void DrawScreenFade();

int StartFadeOut(float frames, float maximum);
int StartFadeIn(float frames, float maximum);
// Shows the frame on screen at the next draw, fading from opaque to clear.
int StartCrossFade(float frames, float maximum);
int StartFadeInDefault();
int StartFadeOutDefault();
bool IsScreenFadeRunning();  // a fade other than a cross-fade is under way
bool IsScreenFadeDone();
bool IsScreenFadeCovered();
bool IsScreenFadeClear();
bool IsScreenFadingOut();
bool IsScreenFadingIn();
void ClearScreenFade();

// The global fade's fields, for tests and diagnostics.
struct ScreenFadeState {
  std::int32_t mode;
  float r, g, b;
  float duration;
  float alpha;
  float maximum;
  std::int32_t enabled;
  std::int32_t captured;
  std::int32_t cross_fade;
};
const ScreenFadeState& GetScreenFadeState();

// A captured picture is lost with the device: the next draw captures again.
void ForgetScreenFadeCapture();

// A fade owned by a scene; it holds no device resources.
class CFadeInst {
 public:
  CFadeInst();
  virtual ~CFadeInst();

  void Reset();
  void Disable();
  int FadeOut(float frames, float maximum);
  int FadeOutWhite(float frames, float maximum);
  int FadeIn(float frames, float maximum);
  int FadeInWhite(float frames, float maximum);
  bool IsIdle() const { return mode_ == kFadeIdle; }
  bool IsFadingOut() const { return mode_ == kFadeOutMode; }
  bool IsFadingIn() const { return mode_ == kFadeInMode; }
  void Update(float step);
  void Draw();

  void SetSuppressed(bool suppressed) { suppress_ = suppressed ? 1 : 0; }
  std::int32_t mode() const { return mode_; }
  float alpha() const { return alpha_; }
  float maximum() const { return maximum_; }
  float duration() const { return duration_; }
  float red() const { return r_; }
  bool enabled() const { return enabled_ != 0; }

 private:
  int Start(int mode, float frames, float maximum, float shade);

  std::int32_t mode_;
  float r_, g_, b_;
  float duration_;
  float alpha_;
  float maximum_;
  std::int32_t enabled_;
  std::int32_t unused_;
  std::int32_t suppress_;
};

// The stage's screen-effect record: one word and four (x, y, z, 1) vectors.
struct ScreenEffectSource {
  std::int32_t word;
  float values[12];
};
struct ScreenEffectRecord {
  std::int32_t word;
  float vectors[4][4];
};
static_assert(sizeof(ScreenEffectRecord) == 17 * 4);
void SetScreenEffectRecord(const ScreenEffectSource* source);
void ClearScreenEffectRecord();
const ScreenEffectRecord& GetScreenEffectRecord();
