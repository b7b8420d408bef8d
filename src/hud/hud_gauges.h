#pragma once
// The player gauge panel at the lower left of the quest screen (portrait with
// player number, hit-point and special bars, corner gauge, status icons,
// charge marker, targeted mark; online the down count-down and player plate),
// the partner's smaller copy in offline two-player play, the sprite tables the
// member gauges share and the revive prompt. Everything is drawn from fixed
// rectangles of the 960 by 544 screen with the values the party reports.
#include <cstdint>

#include "graphics/draw2d.h"
#include "hud/quest_counters.h"

struct DeviceTexture;

struct HudRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct HudSprite {
  const DeviceTexture* texture = nullptr;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

struct HudStatusPhase {
  float phase = 0.0f;
  bool active = false;
};

// One textured rectangle as the panel draws it (for the tests: what the last
// draw put on screen, in order).
struct HudDrawnQuad {
  int element = 0;  // HudElement
  HudRect rect;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  float alpha = 1.0f;
  const DeviceTexture* texture = nullptr;
};

enum HudElement : int {
  kHudP1Frame,
  kHudHpBar,
  kHudSpecialBar,
  kHudOverlayFrame,
  kHudSpecialReady,
  kHudChargeMarker,
  kHudChargeDigit,
  kHudChargeSign,
  kHudCornerBack,
  kHudCornerFill,
  kHudCornerGlow,
  kHudCornerFrame,
  kHudStatusIcon,
  kHudPortraitBase,
  kHudPortraitFace,
  kHudPortraitNumber,
  kHudTargetedMark,
  kHudCountDigit,
  kHudPlayerPlate,
  kHudPlayerName,  // text: the rectangle holds the point it is centred on
  kHudP2PortraitBase,
  kHudP2PortraitFace,
  kHudP2Frame,
  kHudP2HpBar,
  kHudP2SpecialBar,
  kHudP2ReviveDigit,
  kHudRevivePrompt,
};

class HudGauges {
 public:
  void Reset();
  void Prepare();
  void Layout();
  void Bind();
  void Update();
  void Draw();
  // Clears the two record copies (HUD exit).
  void ClearRecords();

  const HudGaugeRecord& P1() const { return p1_; }
  float HpRatio() const { return hpRatio_; }
  float SpecialRatio() const { return specialRatio_; }
  float CornerRatio() const { return cornerRatio_; }
  float PulseValue() const { return pulseValue_; }
  float P2HpRatio() const { return p2HpRatio_; }
  int P1Id() const { return p1Id_; }
  int P2Id() const { return p2Id_; }
  bool ChargeShown() const { return chargeShown_; }
  bool Updated() const { return updated_; }
  bool Bound() const { return bound_; }
  bool Online() const { return online_; }
  bool TwoPlayer() const { return twoPlayer_; }
  bool DownCounting() const { return downCounting_; }
  float DownCountdown() const { return countdown_; }
  // Online: the local player's name, as the last update took it.
  const char16_t* PlayerName() const { return name_; }
  const HudStatusPhase& Status(int i) const { return status_[i]; }
  // The quads and bars of the last Draw.
  int DrawnCount() const { return drawnCount_; }
  const HudDrawnQuad& Drawn(int i) const { return drawn_[i]; }
  // The vertices of the P1 hit-point bar as the last Draw built them.
  const Vertex28* HpBar() const { return hpBar_; }

 private:
  void DrawLocalGauges();
  void DrawPartnerGauges();
  void DrawPortrait();
  void Quad(int element, const HudRect& r, const DeviceTexture* tex, float u0, float v0, float u1, float v1,
            float alpha = 1.0f);
  void Triangle(int element, const HudRect& r, const DeviceTexture* tex, float u0, float v0, float u1, float v1,
                float alpha);
  void Bar(int element, Vertex28* v, int n, const float (*rows)[4], float ratio, const float left[4],
           const float right0[4], const float right1[4]);
  void Record(int element, const HudRect& r, const DeviceTexture* tex, float u0, float v0, float u1, float v1,
              float alpha);

  HudGaugeRecord p1_, p2_;
  int p1Id_ = 0, localSlot_ = 0;
  float hpRatio_ = 0, specialRatio_ = 0, cornerRatio_ = 0;
  float pulsePhase_ = 0, pulseValue_ = 0;
  std::int32_t downWaitSnapshot_ = 0;
  std::int32_t charge_ = 0;
  bool targeted_ = false, chargeShown_ = false;
  int p2Id_ = 0;
  float p2HpRatio_ = 0, p2SpecialRatio_ = 0;
  bool online_ = false, twoPlayer_ = false;
  bool updated_ = false, downCounting_ = false;
  float countdown_ = 0;
  static constexpr int kNameChars = 80;
  char16_t name_[kNameChars + 1] = {};
  HudRect statusRects_[kHudStatusIcons];
  HudStatusPhase status_[kHudStatusIcons];
  bool bound_ = false;
  const DeviceTexture* frame_ = nullptr;
  const DeviceTexture* overlay_ = nullptr;
  const DeviceTexture* corner_ = nullptr;
  const DeviceTexture* icons_ = nullptr;
  const DeviceTexture* p2Frame_ = nullptr;
  Vertex28 hpBar_[6] = {}, specialBar_[6] = {}, p2HpBar_[4] = {}, p2SpecialBar_[4] = {};
  static constexpr int kMaxDrawn = 64;
  HudDrawnQuad drawn_[kMaxDrawn];
  int drawnCount_ = 0;
};
HudGauges& GetHudGauges();

// Player plates, member frames and the mark sprite (texture 11 and 10 of the
// action UI cat 0).
void BindHudSprites();
const HudSprite& GetPlayerPlateSprite(int slot);
const HudSprite& GetMemberFrameSprite(int slot);
const HudSprite& GetMarkSprite();
// A textured rectangle of the 960 by 544 screen, white with the alpha;
// nothing without a texture.
void DrawHudRect(const HudRect& r, const DeviceTexture* tex, float u0, float v0, float u1, float v1, float a = 1.0f);
// n clamped to 0..99: the ones digit in `ones`, the tens digit (from 10) in `tens`.
void DrawTwoDigits(const HudRect& ones, const HudRect& tens, int n);

// The revive wait and prompt the party pushes.
void SetReviveWaitFrames(std::int32_t frames);
std::int32_t GetReviveWaitSeconds();
void SetRevivePromptRequest(bool on);
bool IsRevivePromptShown();
void StepRevivePromptFade();
std::int16_t GetRevivePromptFade();
void DrawRevivePrompt();
