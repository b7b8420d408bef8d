/*
 * Slides a one-colour square, two units wide in clip space, over the screen or off it. Set gives
 * the start and the motion, each Update moves the centre by the speed, and Draw paints the square
 * there. Closing ends with the centre at 0 and stays drawn as closed; opening ends two units away,
 * after which nothing is drawn.
 */
#include "graphics/screen_wipe.h"

#include "core/math.h"
#include "graphics/immediate_draw.h"
#include "graphics/render_state_cache.h"

namespace {

// How kind k moves each position: +1, -1 or 0 per update (times the speed).
struct WipeMotion {
  // The first value moves the centre along x, the second along y.
  int first, second;
};
constexpr WipeMotion kWipeMotion[8] = {{1, 0}, {-1, 0}, {0, -1}, {0, 1}, {1, -1}, {1, 1}, {-1, -1}, {-1, 1}};

// Whether a position moving in direction `dir` has crossed `target` (signed
// towards the direction of motion).
bool Crossed(float position, int dir, float target) {
  if (dir > 0) return position >= target;
  if (dir < 0) return position <= target;
  // An axis that does not move counts as arrived, so a one-axis wipe ends on its moving axis
  // alone.
  return true;
}

}  // namespace

CWipe::CWipe() { Reset(); }
CWipe::~CWipe() = default;

void CWipe::Reset() {
  kind_ = kWipeNone;
  state_ = kWipeNone;
  word_ = 0;
  first_ = second_ = speed_ = 0.0f;
  colour_ = 0xFFFFFFFFu;
}

// The speed is a distance without sign, since the direction comes from the kind. Closing with kind
// 0 from -2 at speed 0.25 takes 8 updates. The colour is kept.
void CWipe::Set(int kind, int state, float first, float second, float speed) {
  kind_ = kind;
  state_ = state;
  first_ = first;
  second_ = second;
  speed_ = speed;
}

// The step is ignored: motion is counted per call, not per unit of time.
void CWipe::Update(float) {
  if (kind_ < 0 || kind_ > 7) return;
  if (state_ != kWipeClosing && state_ != kWipeOpening) return;
  const WipeMotion m = kWipeMotion[kind_];
  first_ += static_cast<float>(m.first) * speed_;
  second_ += static_cast<float>(m.second) * speed_;
  if (state_ == kWipeClosing) {
    // Closing ends when every moving position reaches the centre.
    if (Crossed(first_, m.first, 0.0f) && Crossed(second_, m.second, 0.0f)) {
      // Snapping removes any overshoot, which would leave a strip uncovered.
      if (m.first) first_ = 0.0f;
      if (m.second) second_ = 0.0f;
      state_ = kWipeClosed;
      // Clearing the kind stops further updates, while the closed state keeps Draw covering the
      // screen.
      kind_ = kWipeNone;
    }
  } else {
    // At a centre of 2 the square spans 1 to 3, just outside the visible -1 to 1.
    const float first_end = 2.0f * static_cast<float>(m.first);
    const float second_end = 2.0f * static_cast<float>(m.second);
    if (Crossed(first_, m.first, first_end) && Crossed(second_, m.second, second_end)) {
      if (m.first) first_ = first_end;
      if (m.second) second_ = second_end;
      state_ = kWipeNone;
      kind_ = kWipeNone;
    }
  }
}

void CWipe::Draw() {
  if (state_ == kWipeNone) return;
  // With identity matrices the vertices are clip coordinates, so a centre of (0, 0) covers the
  // screen exactly.
  const Mat44 identity = Mat44Identity();
  SetDrawWorldMatrix(identity);
  SetDrawViewMatrix(identity);
  SetDrawProjectionMatrix(identity);
  SetCullMode(2);
  SetDrawShaderSlot(1);
  DisableAlphaTest();
  const float a = static_cast<float>((colour_ >> 24) & 0xFF) / 255.0f;
  const float r = static_cast<float>((colour_ >> 16) & 0xFF) / 255.0f;
  const float g = static_cast<float>((colour_ >> 8) & 0xFF) / 255.0f;
  const float b = static_cast<float>(colour_ & 0xFF) / 255.0f;
  // The coloured layout reads red, green, blue, alpha.
  struct {
    float x, y, z, r, g, b, a;
  } quad[4] = {
      {first_ - 1, second_ - 1, 0, r, g, b, a},
      {first_ - 1, second_ + 1, 0, r, g, b, a},
      {first_ + 1, second_ - 1, 0, r, g, b, a},
      {first_ + 1, second_ + 1, 0, r, g, b, a},
  };
  DrawPrimitiveList(quad, 4);
  // Cull mode 1 is set whatever was active before; the matrices, shader slot and alpha test stay
  // as changed above.
  SetCullMode(1);
}

CWipe& GetScreenWipe() {
  static CWipe wipe;
  return wipe;
}

void ResetScreenWipe() { GetScreenWipe().Reset(); }
void StopScreenWipe() { GetScreenWipe().Reset(); }
