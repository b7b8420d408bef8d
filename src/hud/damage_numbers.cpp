/*
 * Shows damage amounts as numbers that pop up at a projected world position, rise and fade.
 * Requests are queued with a record reserved for them, and the update step turns them into live
 * records after it has aged the existing ones. Creating a record lays out its digit quads once
 * around the origin; afterwards only scale, offset and opacity change, and drawing applies the
 * first two through a world matrix. The picture has to be bound again after a reset.
 */
#include "hud/damage_numbers.h"

#include "core/random.h"
#include "graphics/ctexture.h"
#include "graphics/immediate_draw.h"
#include "graphics/render_state_cache.h"
#include "graphics/screen_quad.h"
#include "hud/hud_controller.h"
#include "hud/hud_neighbours.h"
#include "stage/quest_state.h"
#include "system/csystem.h"
#include "ui/ui_asset_groups.h"

namespace {

DamageNumberSet g_numbers;

constexpr float kPictureW = 352.0f, kPictureH = 64.0f;
// The layout's units: the glyphs are sized for a 960 by 544 screen and then
// enlarged by a quarter.
constexpr float kGlyphScaleX = 1.25f / 960.0f, kGlyphScaleY = 1.25f / 544.0f;
constexpr float kJitter = 25.0f;

// Pixel rectangles in the digit picture, indexed by digit; the 1 is narrower, at 20 pixels instead
// of 32.
constexpr DamageDigitGlyph kGlyphs[10] = {{0, 0, 32, 32},   {38, 0, 20, 32},  {64, 0, 32, 32},  {96, 0, 32, 32},
                                          {128, 0, 32, 32}, {160, 0, 32, 32}, {192, 0, 32, 32}, {224, 0, 32, 32},
                                          {256, 0, 32, 32}, {288, 0, 32, 32}};

struct Vec2Key {
  float time;
  Vec2 value;
};
struct FloatKey {
  float time;
  float value;
};
// Offsets are in back buffer pixels with y pointing down, so -25 lifts the number. The three
// tracks share one age: the number shrinks until 20, rises from 25 to 40 and fades from 30 to 40.
constexpr Vec2Key kOffsetKeys[] = {{0, {0, 0}}, {25, {0, 0}}, {40, {0, -25}}};
constexpr Vec2Key kScaleKeys[] = {{0, {1.0f, 1.8f}},  {1, {0.93f, 1.4f}},  {2, {0.9f, 1.2f}},
                                  {8, {0.88f, 1.0f}}, {12, {0.86f, 0.9f}}, {20, {0.85f, 0.85f}}};
constexpr FloatKey kOpacityKeys[] = {{0, 1.0f}, {10, 1.0f}, {30, 1.0f}, {40, 0.0f}};

// The value of a track at `age`: held at the last key, interpolated before
// it; below the first key the value stays as it was. True while the track
// has not reached its last key.
template <typename Key, typename Value, typename Lerp, int N>
bool SampleTrack(const Key (&keys)[N], float age, Value& value, Lerp lerp) {
  // Searches from the last key back for the newest one already reached. At age 32.5 the offset
  // track is halfway between its keys at 25 and 40, which gives y -12.5.
  for (int i = N - 1; i >= 0; --i) {
    if (keys[i].time > age) continue;
    if (i == N - 1) {
      value = keys[i].value;
      return false;
    }
    lerp(value, keys[i].value, keys[i + 1].value, (age - keys[i].time) / (keys[i + 1].time - keys[i].time));
    return true;
  }
  return true;
}

// Falls back to the layout size while no screen size is known, which also keeps the divisions in
// Draw away from zero.
float BackBufferWidth() { return GetScreenWidth() > 0 ? static_cast<float>(GetScreenWidth()) : 960.0f; }
float BackBufferHeight() { return GetScreenHeight() > 0 ? static_cast<float>(GetScreenHeight()) : 544.0f; }

}  // namespace

Vec2& Vec2KeyLerp(Vec2& out, const Vec2& a, const Vec2& b, float t) {
  out.x = a.x + (b.x - a.x) * t;
  out.y = a.y + (b.y - a.y) * t;
  return out;
}

const DamageDigitGlyph& GetDamageDigitGlyph(int digit) { return kGlyphs[digit >= 0 && digit <= 9 ? digit : 0]; }

DamageNumberSet& GetDamageNumberSet() { return g_numbers; }

std::int32_t DamageNumberSet::Request(const Vec4& position, std::int32_t amount, std::uint8_t style,
                                      const void* owner) {
  if (requestCount_ >= kDamageNumberSlots) return -1;
  int index = -1;
  // An owner that already holds a reserved record gets it again, so its new amount replaces the
  // old number. Otherwise the first unreserved record is taken.
  for (int i = 0; i < kDamageNumberSlots && index < 0; ++i)
    if (records_[i].reserved && records_[i].owner == owner) index = i;
  for (int i = 0; i < kDamageNumberSlots && index < 0; ++i)
    if (!records_[i].reserved) index = i;
  if (index < 0) return -1;
  DamageNumberRequest& r = requests_[requestCount_++];
  r.record = index;
  r.position = position;
  r.amount = amount;
  r.style = style;
  r.owner = owner;
  // Reserved right away, although the record is only filled at the flush, so that another owner's
  // request in the same frame picks a different one.
  records_[index].reserved = true;
  return 0;
}

std::int32_t DamageNumberSet::Create(int index, const Vec4& position, std::int32_t amount, std::uint8_t style,
                                     const void* owner) {
  DamageNumber& n = records_[index];
  n.live = true;
  n.style = style;
  n.amount = amount;
  n.owner = owner;
  // The damage step never asks for less than 0; should it, nothing is shown.
  std::int32_t v = amount < 0 ? 0 : amount > kDamageNumberMax ? kDamageNumberMax : amount;
  int digits[kDamageNumberDigits];
  for (int i = kDamageNumberDigits - 1; i >= 0; --i) {
    digits[i] = v % 10;
    v /= 10;
  }
  // Drops leading zeros. An amount of 0 leaves no digits at all; its record still runs through its
  // life, but Draw skips it.
  int leading = 0;
  while (leading < kDamageNumberDigits && digits[leading] == 0) ++leading;
  n.digitCount = kDamageNumberDigits - leading;

  float fx = 0, fy = 0, fz = 0;
  ProjectToScreenFraction(position, &fx, &fy, &fz);
  // A position off the screen or outside the depth range gives its record back at once and shows
  // nothing.
  if (fx <= 0.0f || fy <= 0.0f || fx > 1.0f || fy > 1.0f || fz <= 0.0f || fz >= 1.0f) {
    n.live = n.reserved = false;
    n.style = 0;
    n.amount = 0;
    return -2;
  }
  RandomGen& random = GetRandomGen();
  // Up to 25 pixels of random shift on each axis keeps numbers at the same spot from covering each
  // other exactly.
  const float rx = random.RangeF(-kJitter, kJitter);
  const float ry = random.RangeF(-kJitter, kJitter);
  n.position = Vec2{fx * BackBufferWidth() + rx, fy * BackBufferHeight() + ry};
  n.scale = Vec2{1, 1};
  n.age = 0.0f;
  n.offset = Vec2{0, 0};

  float width = 0.0f;
  for (int i = leading; i < kDamageNumberDigits; ++i) width += kGlyphs[digits[i]].w;
  // Centres the row on the origin. For 120 the widths 20, 32 and 32 add up to 84, so the pen
  // starts at -42 and ends at 42.
  float pen = -width / 2.0f;
  // The lower row style reads its digits from the second half of the 64 pixel high picture, 0.5
  // further down in v.
  const float vShift = style == kDamageNumberLowerRow ? 32.0f / kPictureH : 0.0f;
  for (int i = 0; i < n.digitCount; ++i) {
    const DamageDigitGlyph& g = kGlyphs[digits[leading + i]];
    const float x0 = pen * kGlyphScaleX, x1 = (pen + g.w) * kGlyphScaleX;
    // The quad's y points up here, so the lower edge is the negative one and takes the larger v.
    const float yb = (-g.h / 2.0f) * kGlyphScaleY, yt = (g.h / 2.0f) * kGlyphScaleY;
    const float u0 = g.x / kPictureW, u1 = (g.x + g.w) / kPictureW;
    const float vb = (g.y + g.h) / kPictureH + vShift, vt = g.y / kPictureH + vShift;
    Vertex36* q = n.vertices[i];
    // The colour is left as the last step wrote it.
    q[0].x = x0, q[0].y = yb, q[0].u = u0, q[0].v = vb;
    q[1].x = x1, q[1].y = yb, q[1].u = u1, q[1].v = vb;
    q[2].x = x0, q[2].y = yt, q[2].u = u0, q[2].v = vt;
    q[3].x = x1, q[3].y = yt, q[3].u = u1, q[3].v = vt;
    for (int k = 0; k < 4; ++k) q[k].z = 1.0f;
    pen += g.w;
  }
  return index;
}

void DamageNumberSet::FlushRequests() {
  for (int i = 0; i < requestCount_; ++i) {
    const DamageNumberRequest& r = requests_[i];
    Create(r.record, r.position, r.amount, r.style, r.owner);
  }
  requestCount_ = 0;
}

void DamageNumberSet::Update() {
  const float step = GetStageFrameTime();
  const auto lerp2 = [](Vec2& out, const Vec2& a, const Vec2& b, float t) { Vec2KeyLerp(out, a, b, t); };
  const auto lerp1 = [](float& out, float a, float b, float t) { out = a + (b - a) * t; };
  for (DamageNumber& n : records_) {
    if (!n.live) continue;
    n.age += step;
    bool running = SampleTrack(kOffsetKeys, n.age, n.offset, lerp2);
    // The sample call stands before the "or" so that it runs even when an earlier track is still
    // running; the other way round, short-circuiting would leave scale and opacity unchanged.
    running = SampleTrack(kScaleKeys, n.age, n.scale, lerp2) || running;
    running = SampleTrack(kOpacityKeys, n.age, n.opacity, lerp1) || running;
    for (int i = 0; i < n.digitCount; ++i)
      for (Vertex36& v : n.vertices[i]) {
        v.r = v.g = v.b = 1.0f;
        v.a = n.opacity;
      }
    // Reached once every track is at its last key, from age 40 on; the record is then free for
    // another request.
    if (!running) {
      n.live = n.reserved = false;
      n.style = 0;
      n.amount = 0;
      n.owner = nullptr;
    }
  }
  // Flushed after the ageing loop, so a new number keeps age 0 until the next update.
  FlushRequests();
}

void DamageNumberSet::Draw() {
  SetDrawShaderSlot(0);
  SetDrawPrimitiveKind(3);
  DisableAlphaTest();
  SetCullMode(0);
  SetZFunc(7);
  SetZWrite(0);
  const Mat44 identity = Mat44Identity();
  // With view and projection at identity, the world matrix alone places the quads in clip space.
  SetDrawViewMatrix(identity);
  SetDrawProjectionMatrix(identity);
  BindTextureSetEntry(source_, 1, 0);
  const float hw = BackBufferWidth() / 2.0f, hh = BackBufferHeight() / 2.0f;
  for (const DamageNumber& n : records_) {
    if (!n.live || n.digitCount == 0) continue;
    const float px = n.position.x + n.offset.x, py = n.position.y + n.offset.y;
    Mat44 scaling, world;
    Mat44SetScaling(scaling, Vec4(n.scale.x, n.scale.y, 1.0f, 1.0f));
    // Turns pixels with y down into clip space with y up: on a 960 by 544 screen, pixel (720, 136)
    // becomes (0.5, 0.5).
    Mat44Translate(world, scaling, Vec4((px - hw) / hw, -(py - hh) / hh, 0.0f, 1.0f));
    SetDrawWorldMatrix(world);
    DrawPrimitiveList(n.vertices, n.digitCount * 4);
  }
}

void DamageNumberSet::Bind() { source_ = GetActionUiAsset(0); }

// Also discards queued requests, whose record indices would otherwise point at records just
// cleared.
void DamageNumberSet::Reset() {
  for (DamageNumber& n : records_) n = DamageNumber{};
  source_ = nullptr;
  requestCount_ = 0;
}

void ResetDamageNumbers() { g_numbers.Reset(); }
void BindDamageNumbers() { g_numbers.Bind(); }
void UpdateDamageNumbers() { g_numbers.Update(); }
void DrawDamageNumbers() { g_numbers.Draw(); }
std::int32_t RequestDamageNumber(const Vec4& position, std::int32_t amount, std::uint8_t style, const void* owner) {
  return g_numbers.Request(position, amount, style, owner);
}
