#pragma once
// Offline, the two support characters' gauges at the lower left: a portrait
// under a dark cover that shrinks as the gauge charges over about 1000
// updates; full, the portrait flashes, a glow blinks and the call button's
// prompt fades in. The call applies the support's effect at once and the
// gauge starts again.
#include <cstdint>

class CCharacter;
struct DeviceTexture;

enum SupportCallState : std::int32_t {
  kSupportCharging = 0,
  kSupportReadyFlash = 1,
  kSupportReady = 2,
  kSupportCalling = 3,
  kSupportWaitEffect = 4,
};

inline constexpr std::int32_t kSupportEffectNone = 16;
inline constexpr int kSupportPromptPictures = 4;

struct SupportPicture {
  const DeviceTexture* texture = nullptr;
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

struct SupportRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct SupportEffect {
  bool active = false;
  std::int32_t kind = kSupportEffectNone;
  std::uint8_t flags[8] = {};  // flag k marks kind k running (1-7)

  void Reset();
  void Start(std::int32_t kind);
  void Run();
};

struct SupportCallGauge {
  std::int32_t type = 0;
  float charge = 0.0f;
  std::int32_t state = kSupportCharging;
  SupportPicture portrait, cover, glow, flash;
  float blinkA = 0.0f;
  std::int32_t frameCounter = 0;
  float phase = 0.0f;
  SupportRect portraitRect, coverRect;
  SupportEffect effect;
  SupportPicture prompt[kSupportPromptPictures];
  SupportRect promptRect[kSupportPromptPictures];
  float blinkB = 0.0f;
  // The combination the call action sits on, -1 none (drawn from it).
  std::int32_t combo = -1;
};

// The characters a call acts on: the local player's and party slots 0 and 1
// (slot 1 null in a one-member party).
struct SupportCallTargets {
  CCharacter* local = nullptr;
  CCharacter* member0 = nullptr;
  CCharacter* member1 = nullptr;
};

class SupportCallGauges {
 public:
  void Reset();
  void BindPictures();
  void Update();
  void Draw();
  // True when the slot was ready and its effect ran.
  bool Call(int slot);
  void Release() {}

  void UpdatePictureUVs();
  void UpdateRects();
  void StepStates();
  void UpdateButtonPictures();

  const SupportCallGauge& Gauge(int slot) const { return gauges_[slot]; }
  SupportCallGauge& Gauge(int slot) { return gauges_[slot]; }
  // How many prompt pictures the last draw of a slot put on screen.
  int DrawnPrompts(int slot) const { return drawnPrompts_[slot]; }

 private:
  void DrawSlot(int slot);
  SupportCallGauge gauges_[2];
  int drawnPrompts_[2] = {};
};
SupportCallGauges& GetSupportCallGauges();

// The game's characters unless a test puts its own in place (null restores).
void SetSupportCallTargets(const SupportCallTargets* targets);
SupportCallTargets GetSupportCallTargets();
