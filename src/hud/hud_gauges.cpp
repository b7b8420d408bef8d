/*
 * Turns the gauge records of the shared HUD slots into the panel's quads, bars and digits. Prepare
 * fixes the online and two-player flags, which Bind uses to choose textures, so it has to run
 * first; Update then copies the records and derives ratios, pulse and blink phases. Draw emits
 * nothing until both Bind and Update have run, and it also advances the online down countdown.
 * What it puts on screen is logged in a list that restarts with each Draw. The sprite tables,
 * digit strip and revive values are file-level state that free functions set and read apart from
 * the panel object.
 */
#include "hud/hud_gauges.h"

#include <cmath>

#include "core/timer.h"
#include "gamedata/chara_tables.h"
#include "gamedata/play_state.h"
#include "graphics/ctexture.h"
#include "graphics/cwindowsfont.h"
#include "hud/hud_neighbours.h"
#include "graphics/screen_quad.h"
#include "graphics/shader_selection.h"
#include "stage/quest_state.h"
#include "ui/ui_asset_groups.h"

namespace {

// Layout numbers are pixels of this screen; dividing by these gives the 0..1 fractions the draw
// calls take, so x 480 becomes 0.5.
constexpr float kW = 960.0f;
constexpr float kH = 544.0f;
constexpr float kPi = 3.14159265f;

HudGauges g_gauges;
HudSprite g_plates[4], g_memberFrames[4], g_mark;
const DeviceTexture* g_digitStrip = nullptr;
const DeviceTexture* g_promptTexture = nullptr;
std::int32_t g_reviveSeconds = 0;
bool g_reviveRequest = false;
// Moves between 0 and 10, one per step; the prompt counts as shown from 6 up.
std::int16_t g_reviveFade = 0;

// Picture i of the action UI's first texture set, which the chat's balloons
// share.
const DeviceTexture* ActionTexture(int i) {
  // Null when the asset is absent or has too few pictures. The draw helpers skip a null texture,
  // so a missing picture leaves a gap and nothing else.
  const CTexture* t = GetActionUiAsset(0);
  return t && i < t->GetCount() ? t->GetTexture(i) : nullptr;
}

// A character the tables do not know (id -1) has no face.
int FaceCell(int id) { return id >= 0 ? id + 5 : -1; }

// Cell 0 is the portrait's base, slot + 1 its player number and id + 5 a face, so slots 0..3 use
// cells 1..4 just below the first face. A cell of -1 yields null and draws nothing.
const DeviceTexture* ComtexCell(int cell) {
  const CTexture* t = GetComTexCharaSheet0();
  return t && cell >= 0 && cell < t->GetCount() ? t->GetTexture(cell) : nullptr;
}

// A record whose maximum is 0 has not been filled: its bar shows empty.
float Ratio(std::int32_t value, std::int32_t max) {
  // The cast comes before the division, as an integer quotient would drop the fraction. The result
  // is not clamped here; the bar and the corner fill clamp it where they draw.
  return max != 0 ? static_cast<float>(value) / static_cast<float>(max) : 0.0f;
}

// Layout constants.
const HudRect kP1Frame{0, 453, 352, 544};
const HudRect kOverlayFrame{76, 500, 354, 544};
const HudRect kSpecialReady{94, 499, 125, 527};
// Ordered from the ones digit leftwards, to match the loop that peels digits off with % 10.
const HudRect kChargeDigits[3] = {{151, 508, 159, 519}, {143, 508, 151, 519}, {135, 508, 143, 519}};
const HudRect kChargeSign{159, 508, 167, 519};
const HudRect kCornerBox{0, 461, 26, 504};
const HudRect kPortrait{-4, 455, 108, 551};
const HudRect kTargeted{2, 525, 23, 542};
const HudRect kCountOnes{11, 527, 25, 543}, kCountTens{0, 527, 14, 543};
const HudRect kPlate{0, 438, 78, 457};
const HudRect kNameAt{205, 494, 205, 494};
const HudRect kP2Portrait{74, 421, 165.84f, 499.72f};
const HudRect kP2Frame{92, 486, 148, 495};
const HudRect kP2ReviveOnes{150, 424, 164, 440}, kP2ReviveTens{139, 424, 153, 440};
const HudRect kPrompt{377, 392, 577, 440};

// Bar rows: left x, right x empty, right x full, y.
const float kHpRows[3][4] = {{95, 95, 339, 529}, {95, 95, 342, 533}, {95, 95, 339, 537}};
const float kSpecialRows[3][4] = {{114, 114, 339, 509}, {114, 114, 342, 513}, {114, 114, 339, 517}};
// Two rows against the local bars' three, so the partner's bars are built with 4 vertices and not
// 6.
const float kP2HpRows[2][4] = {{97, 97, 141, 491}, {99, 99, 139, 493}};
const float kP2SpecialRows[2][4] = {{95, 95, 143, 487}, {97, 97, 141, 489}};
const float kHpLeft[4] = {1, 0.51f, 0, 1}, kHpRight1[4] = {1, 0.76f, 0.21f, 1};
const float kSpLeft[4] = {0, 0.3f, 1, 1}, kSpRight1[4] = {0.22f, 0.8f, 1, 1};

// Digits are 0.0875 wide and start at 0.13125, where the mark sprite on the same strip ends. Digit
// 3 spans 0.39375 to 0.48125.
void DigitUV(int d, float* u0, float* u1) {
  *u0 = 0.13125f + 0.0875f * static_cast<float>(d);
  *u1 = 0.21875f + 0.0875f * static_cast<float>(d);
}

}  // namespace

HudGauges& GetHudGauges() { return g_gauges; }

void HudGauges::Reset() {
  ClearRecords();
  p1Id_ = localSlot_ = 0;
  hpRatio_ = specialRatio_ = cornerRatio_ = 0.0f;
  downWaitSnapshot_ = 0;
  countdown_ = 0.0f;
  // With both flags down, Draw stays silent until Bind and Update have run again.
  chargeShown_ = downCounting_ = updated_ = bound_ = false;
  for (HudStatusPhase& s : status_) s = HudStatusPhase{};
  name_[0] = u'\0';
}

// The ratios derived from the records keep their old values until the next Update.
void HudGauges::ClearRecords() {
  p1_ = HudGaugeRecord{};
  p2_ = HudGaugeRecord{};
}

void HudGauges::Prepare() {
  online_ = GetOnlineFlag();
  // Online play rules out the partner panel whatever the party count is.
  twoPlayer_ = !online_ && GetPartyCount() > 1;
  Layout();
}

void HudGauges::Layout() {
  // Icons are 27 wide at a step of 28, which leaves one pixel between them: offline, icon 2 runs
  // from x 240 to 267.
  for (int i = 0; i < kHudStatusIcons; ++i) {
    const float x = (online_ ? 103.0f : 184.0f) + 28.0f * static_cast<float>(i);
    const float y = online_ ? 451.0f : 466.0f;
    statusRects_[i] = HudRect{x, y, x + 27.0f, y + 27.0f};
  }
}

void HudGauges::Bind() {
  // Set even when some textures came back null; those pieces are skipped one by one when drawn.
  bound_ = true;
  frame_ = ActionTexture(online_ ? 5 : 6);
  overlay_ = ActionTexture(7);
  corner_ = ActionTexture(3);
  icons_ = ActionTexture(9);
  p2Frame_ = twoPlayer_ ? ActionTexture(8) : nullptr;
  g_promptTexture = ActionTexture(13);
}

// Blink and pulse advance by a fixed amount per call, so their speed follows how often this runs,
// not the elapsed time.
void HudGauges::Update() {
  p1_ = GetPlayerGaugeRecord(0);
  p2_ = twoPlayer_ ? GetPlayerGaugeRecord(1) : HudGaugeRecord{};
  p1Id_ = FindCharaId(p1_.nameKey);
  localSlot_ = GetLocalGaugeSlot();
  hpRatio_ = Ratio(p1_.hp, p1_.maxHp);
  specialRatio_ = Ratio(p1_.special, p1_.specialMax);
  cornerRatio_ = Ratio(p1_.corner, p1_.cornerMax);
  // Wrapping the phase at pi keeps the sine from going negative, so the glow swells from 0 to 1
  // and back in about 63 updates (pi / 0.05).
  if (cornerRatio_ >= 1.0f) {
    pulsePhase_ += 0.05f;
    if (pulsePhase_ > kPi) pulsePhase_ -= kPi;
    pulseValue_ = std::sin(pulsePhase_);
  } else {
    pulsePhase_ = pulseValue_ = 0.0f;
  }
  targeted_ = IsTargetedMark(localSlot_);
  // Refreshed only while the player is down. DrawPortrait waits for a nonzero value here before it
  // starts the countdown.
  if (hpRatio_ <= 0.0f) downWaitSnapshot_ = GetReviveWaitSeconds();
  charge_ = GetChargeValue();
  // 30 is also the zero point of the marker's track in DrawLocalGauges, so a shown marker never
  // lies left of its start.
  chargeShown_ = charge_ >= 30;
  for (int i = 0; i < kHudStatusIcons; ++i) {
    const StatusIconSlot icon = GetStatusIcon(i);
    status_[i].active = icon.active;
    // A blinking icon steps through 72, 144, 216, 288 and back to 0. Drawing hides phases above
    // 280, so it is dark for one update in five; a steady icon stays at 0.
    if (icon.blink) {
      status_[i].phase += 72.0f;
      if (status_[i].phase >= 360.0f) status_[i].phase = 0.0f;
    } else {
      status_[i].phase = 0.0f;
    }
  }
  if (twoPlayer_) {
    p2Id_ = FindCharaId(p2_.nameKey);
    p2HpRatio_ = Ratio(p2_.hp, p2_.maxHp);
    p2SpecialRatio_ = Ratio(p2_.special, p2_.specialMax);
  }
  if (online_) {
    // The room's display name of the local member (the online layer's).
    const auto nameOf = GetHudScreenHooks().memberName;
    const char16_t* name = nameOf ? nameOf(localSlot_) : nullptr;
    // Copies at most kNameChars units, which leaves the last array element for the terminator.
    // Without a hook or a name the result is an empty string, and no name is drawn.
    int n = 0;
    for (; name && n < kNameChars && name[n] != u'\0'; ++n) name_[n] = name[n];
    name_[n] = u'\0';
  }
  updated_ = true;
}

void HudGauges::Record(int element, const HudRect& r, const DeviceTexture* tex, float u0, float v0, float u1, float v1,
                       float alpha) {
  // A full list drops the log entry only; the caller still draws its shape.
  if (drawnCount_ >= kMaxDrawn) return;
  drawn_[drawnCount_++] = HudDrawnQuad{element, r, u0, v0, u1, v1, alpha, tex};
}

// Logs before drawing, so a quad whose texture is null still appears in the list although nothing
// reaches the screen.
void HudGauges::Quad(int element, const HudRect& r, const DeviceTexture* tex, float u0, float v0, float u1, float v1,
                     float alpha) {
  Record(element, r, tex, u0, v0, u1, v1, alpha);
  DrawHudRect(r, tex, u0, v0, u1, v1, alpha);
}

void HudGauges::Triangle(int element, const HudRect& r, const DeviceTexture* tex, float u0, float v0, float u1,
                         float v1, float alpha) {
  Record(element, r, tex, u0, v0, u1, v1, alpha);
  if (!tex) return;
  BindTexture(tex, 0);
  // The corners are top left, top right and bottom left, so the half of the rectangle towards its
  // bottom right stays empty.
  const Vertex36 v[3] = {{r.x0 / kW, r.y0 / kH, 0, u0, v0, 1, 1, 1, alpha},
                         {r.x1 / kW, r.y0 / kH, 0, u1, v0, 1, 1, 1, alpha},
                         {r.x0 / kW, r.y1 / kH, 0, u0, v1, 1, 1, 1, alpha}};
  DrawTriangles36(v, 3);
}

// Builds two vertices per row, left end then right end, so n must be even and rows must hold n / 2
// entries. The right end slides from the empty x to the full x: at ratio 0.5 the first hit-point
// row ends at 95 + 244 * 0.5 = 217.
void HudGauges::Bar(int element, Vertex28* v, int n, const float (*rows)[4], float ratio, const float left[4],
                    const float right0[4], const float right1[4]) {
  // Keeps a value above its maximum or below zero from pushing the bar out of its frame.
  const float r = ratio < 0.0f ? 0.0f : (ratio > 1.0f ? 1.0f : ratio);
  for (int row = 0; row < n / 2; ++row) {
    const float* w = rows[row];
    Vertex28& a = v[2 * row];
    Vertex28& b = v[2 * row + 1];
    a = Vertex28{w[0] / kW, w[3] / kH, 0.0f, left[0], left[1], left[2], 1.0f};
    const float x = w[1] + (w[2] - w[1]) * r;
    b = Vertex28{x / kW,
                 w[3] / kH,
                 0.0f,
                 right0[0] + (right1[0] - right0[0]) * r,
                 right0[1] + (right1[1] - right0[1]) * r,
                 right0[2] + (right1[2] - right0[2]) * r,
                 1.0f};
  }
  // Logged as the box from the first vertex to the last, turned back into pixels, with no texture
  // and zero coordinates.
  Record(element, HudRect{v[0].x * kW, v[0].y * kH, v[n - 1].x * kW, v[n - 1].y * kH}, nullptr, 0, 0, 0, 0, 1);
  DrawVertices28(v, n, false);
}

// Pieces go from back to front: frame, bars, then the overlay on top of the bars. The bars are
// untextured, so the blend type switches to colour for them and must go back to textured before
// the next quad.
void HudGauges::DrawLocalGauges() {
  Quad(kHudP1Frame, kP1Frame, frame_, 0, 0, 0.998580f, 0.947917f);
  Set2DBlendType(kBlend2DColor);
  Bar(kHudHpBar, hpBar_, 6, kHpRows, hpRatio_, kHpLeft, kHpLeft, kHpRight1);
  Bar(kHudSpecialBar, specialBar_, 6, kSpecialRows, specialRatio_, kSpLeft, kSpLeft, kSpRight1);
  Set2DBlendType(kBlend2DTextured);
  Quad(kHudOverlayFrame, kOverlayFrame, overlay_, 0, 0, 0.709184f, 0.785714f);
  if (specialRatio_ >= 0.3f) Quad(kHudSpecialReady, kSpecialReady, overlay_, 0.709184f, 0, 0.788265f, 0.5f);
  if (chargeShown_) {
    // Maps 30..100 onto x 181..332; a charge of 65 puts the marker at 256.5.
    const float x = static_cast<float>(charge_ - 30) / 70.0f * 151.0f + 181.0f;
    Quad(kHudChargeMarker, HudRect{x, 501, x + 18, 525}, overlay_, 0.709184f, 0.5f, 0.755102f, 0.928571f);
    const int value = charge_ > 100 ? 100 : charge_;
    const int digits = value >= 100 ? 3 : (value >= 10 ? 2 : 1);
    int rest = value;
    for (int i = 0; i < digits; ++i) {
      const int d = rest % 10;
      rest /= 10;
      // The overlay's digit row has cells 1/49 wide, digit d in cell d and the sign in cell 10.
      Quad(kHudChargeDigit, kChargeDigits[i], overlay_, static_cast<float>(d) / 49.0f, 0.803571f,
           static_cast<float>(d + 1) / 49.0f, 1.0f);
    }
    Quad(kHudChargeSign, kChargeSign, overlay_, 10.0f / 49.0f, 0.803571f, 11.0f / 49.0f, 1.0f);
  }
  Triangle(kHudCornerBack, kCornerBox, corner_, 0.65f, 0, 0.975f, 0.9375f, 1.0f);
  const float r = cornerRatio_ > 1.0f ? 1.0f : (cornerRatio_ < 0.0f ? 0.0f : cornerRatio_);
  // Grows from the bottom left corner in both directions: at half, the box is 13 wide and reaches
  // from 504 up to 482.5.
  const HudRect fill{0, 504.0f - 43.0f * r, 26.0f * r, 504};
  Triangle(kHudCornerFill, fill, corner_, 0.325f, 0, 0.65f, 0.9375f, 1.0f);
  if (cornerRatio_ >= 1.0f) {
    // The glow redraws the fill with an alpha of 0.25 to 0.75. The variant has to return to 0 or
    // the frame and the icons after it would use the glow's shader.
    SetShaderVariant(1);
    Triangle(kHudCornerGlow, fill, corner_, 0.325f, 0, 0.65f, 0.9375f, 0.25f + 0.5f * pulseValue_);
    SetShaderVariant(0);
  }
  Triangle(kHudCornerFrame, kCornerBox, corner_, 0, 0, 0.325f, 0.9375f, 1.0f);
  for (int i = 0; i < kHudStatusIcons; ++i) {
    if (!status_[i].active || status_[i].phase > 280.0f) continue;
    Quad(kHudStatusIcon, statusRects_[i], icons_, 27.0f * static_cast<float>(i) / 192.0f, 0,
         27.0f * static_cast<float>(i + 1) / 192.0f, 0.84375f);
  }
}

void HudGauges::DrawPartnerGauges() {
  Quad(kHudP2PortraitBase, kP2Portrait, ComtexCell(0), 0, 0, 1, 1);
  Quad(kHudP2PortraitFace, kP2Portrait, ComtexCell(FaceCell(p2Id_)), 0, 0, 1, 1);
  Quad(kHudP2Frame, kP2Frame, p2Frame_, 0, 0, 1, 0.5625f);
  Set2DBlendType(kBlend2DColor);
  Bar(kHudP2HpBar, p2HpBar_, 4, kP2HpRows, p2HpRatio_, kHpLeft, kHpLeft, kHpRight1);
  Bar(kHudP2SpecialBar, p2SpecialBar_, 4, kP2SpecialRows, p2SpecialRatio_, kSpLeft, kSpLeft, kSpRight1);
  Set2DBlendType(kBlend2DTextured);
  if (p2HpRatio_ <= 0.0f) {
    const int seconds = GetReviveWaitSeconds();
    // DrawTwoDigits logs nothing itself, so the number is logged here, with the seconds stored in
    // u0 in place of a texture coordinate.
    Record(kHudP2ReviveDigit, kP2ReviveOnes, g_digitStrip, static_cast<float>(seconds), 0, 0, 0, 1);
    DrawTwoDigits(kP2ReviveOnes, kP2ReviveTens, seconds);
  }
}

// Online this also runs the down countdown: hit points above 0 cancel it, the first down frame
// with a nonzero wait arms it, and later frames count and show it.
void HudGauges::DrawPortrait() {
  Quad(kHudPortraitBase, kPortrait, ComtexCell(0), 0, 0, 1, 1);
  Quad(kHudPortraitFace, kPortrait, ComtexCell(FaceCell(p1Id_)), 0, 0, 1, 1);
  Quad(kHudPortraitNumber, kPortrait, ComtexCell(localSlot_ + 1), 0, 0, 1, 1);
  const HudSprite& mark = GetMarkSprite();
  if (online_) {
    if (hpRatio_ > 0.0f) {
      downCounting_ = false;
      countdown_ = 0.0f;
      if (targeted_) Quad(kHudTargetedMark, kTargeted, mark.texture, mark.u0, mark.v0, mark.u1, mark.v1);
    } else if (!downCounting_) {
      if (downWaitSnapshot_ != 0) {
        // The count starts from a fixed 1800 frames; the snapshot only decides whether it starts.
        // No digits show in the arming frame.
        countdown_ = 1800.0f;
        downCounting_ = true;
      }
    } else {
      // Time passes in the draw, so a second Draw in one frame would count down twice as fast. At
      // a target of 60 frames per second, 1740 frames left show as 29.
      countdown_ -= GetFrameStep();
      if (countdown_ < 0.0f) countdown_ = 0.0f;
      const int seconds = static_cast<int>(countdown_ / GetTargetFpsF());
      Record(kHudCountDigit, kCountOnes, g_digitStrip, static_cast<float>(seconds), 0, 0, 0, 1);
      DrawTwoDigits(kCountOnes, kCountTens, seconds);
    }
    const HudSprite& plate = GetPlayerPlateSprite(localSlot_);
    Quad(kHudPlayerPlate, kPlate, plate.texture, plate.u0, plate.v0, plate.u1, plate.v1);
    if (name_[0] != u'\0') {
      Record(kHudPlayerName, kNameAt, nullptr, 0, 0, 0, 0, 1.0f);
      SelectWindowsFont(0);
      // Centred both ways on its point, in white.
      DrawWindowsFontTextWide(name_, 1u | 4u, kNameAt.x0, kNameAt.y0, 1, 1, 1, 1);
    }
  } else if (targeted_) {
    Quad(kHudTargetedMark, kTargeted, mark.texture, mark.u0, mark.v0, mark.u1, mark.v1);
  }
}

void HudGauges::Draw() {
  // Cleared ahead of the early return, so a skipped draw leaves an empty list and not the previous
  // frame's.
  drawnCount_ = 0;
  if (!bound_ || !updated_) return;
  Set2DQuadRenderState();
  Set2DDrawState(kBlend2DTextured);
  ResetScreenQuad();
  DrawLocalGauges();
  if (twoPlayer_) DrawPartnerGauges();
  DrawPortrait();
}

// ---- sprites and digits ----

void BindHudSprites() {
  const DeviceTexture* plates = ActionTexture(11);
  static const float kFrameV[4][2] = {
      {0.328125f, 0.496094f}, {0.5f, 0.667969f}, {0.664062f, 0.832031f}, {0.832031f, 1.0f}};
  for (int s = 0; s < 4; ++s) {
    // Four plates are stacked at a step of 0.0742188, plate 2 from about 0.148 to 0.223; the
    // taller member frames follow from 0.328 down the same picture.
    g_plates[s] = HudSprite{plates, 0, 0.0742188f * static_cast<float>(s), 0.40625f,
                            0.0742188f * static_cast<float>(s + 1)};
    g_memberFrames[s] = HudSprite{plates, 0, kFrameV[s][0], 0.989583f, kFrameV[s][1]};
  }
  g_digitStrip = ActionTexture(10);
  // Reads the strip fetched just before, so that assignment must come first.
  g_mark = HudSprite{g_digitStrip, 0, 0, 0.13125f, 0.708333f};
}

// A slot outside 0..3 falls back to slot 0, so the reference is valid for any input.
const HudSprite& GetPlayerPlateSprite(int slot) { return g_plates[slot >= 0 && slot < 4 ? slot : 0]; }
const HudSprite& GetMemberFrameSprite(int slot) { return g_memberFrames[slot >= 0 && slot < 4 ? slot : 0]; }
const HudSprite& GetMarkSprite() { return g_mark; }

void DrawHudRect(const HudRect& r, const DeviceTexture* tex, float u0, float v0, float u1, float v1, float a) {
  if (!tex) return;
  BindTexture(tex, 0);
  // The record wants origin and size, not two corners, and takes both u values before the v
  // values.
  const Rect2DUVRecord rec{r.x0 / kW, r.y0 / kH, 0.0f, (r.x1 - r.x0) / kW, (r.y1 - r.y0) / kH, u0, u1, v0, v1, 1.0f,
                           1.0f,      1.0f,      a};
  DrawRect2DUV(&rec, 0.0f);
}

// Below 10 the tens place stays empty and shows no leading zero; 120 is drawn as 99.
void DrawTwoDigits(const HudRect& ones, const HudRect& tens, int n) {
  if (n < 0) n = 0;
  if (n > 99) n = 99;
  float u0, u1;
  DigitUV(n % 10, &u0, &u1);
  DrawHudRect(ones, g_digitStrip, u0, 0.0f, u1, 0.666667f, 1.0f);
  if (n >= 10) {
    DigitUV(n / 10, &u0, &u1);
    DrawHudRect(tens, g_digitStrip, u0, 0.0f, u1, 0.666667f, 1.0f);
  }
}

// ---- revive ----

void SetReviveWaitFrames(std::int32_t frames) {
  // The fraction is cut off: at 60 frames per second, 90 frames give 1 second. Zero or negative
  // frames clear the wait.
  g_reviveSeconds = frames <= 0 ? 0 : static_cast<std::int32_t>(static_cast<float>(frames) * (1.0f / GetTargetFpsF()));
}
std::int32_t GetReviveWaitSeconds() { return g_reviveSeconds; }
void SetRevivePromptRequest(bool on) { g_reviveRequest = on; }
bool IsRevivePromptShown() { return g_reviveFade > 5; }

// Expects one call per frame. A new request needs six steps from 0 before the prompt counts as
// shown, and a dropped one from 10 needs five before it no longer does.
void StepRevivePromptFade() {
  if (g_reviveRequest) {
    if (g_reviveFade < 10) ++g_reviveFade;
  } else if (g_reviveFade > 0) {
    --g_reviveFade;
  }
}

std::int16_t GetRevivePromptFade() { return g_reviveFade; }

void DrawRevivePrompt() {
  // Drawing also needs the live request, so the picture goes as soon as the request drops, while
  // IsRevivePromptShown can stay true for some steps. It is also held back while player 0 has no
  // hit points.
  if (g_reviveRequest && g_reviveFade > 5 && GetPlayerGaugeRecord(0).hp > 0)
    DrawHudRect(kPrompt, g_promptTexture, 0, 0, 1, 1, 1.0f);
}
