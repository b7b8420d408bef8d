/*
 * Gives effect elements seven kinds of motion modifier, record types 9 to 15. A birth handler
 * seeds a block of floats in the element's stream, an update handler reads that block with its
 * record and shifts the element's position, and a skip handler only steps past the block. The
 * installers append one handler per modifier child in child order, disabled ones included, so the
 * record cursor and the stream cursor stay in step as a program runs. A disabled child owns no
 * stream bytes, so its handlers take the record and leave the stream cursor alone. The field
 * tables at the end publish the same record offsets by name.
 */
#include "effect/machinery/fx_modifiers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "effect/fx_data.h"
#include "effect/machinery/fx_record.h"
#include "effect/machinery/fx_shapes.h"

namespace {

// Record offsets, by type.
namespace g9 {
// Flags read through Byte take one byte and flags read through Set or NotZero a whole word. A
// curve slot takes 16 bytes: the magnitude curve at 88 ends where the next word starts, at 104.
constexpr std::uint32_t kEnable = 56, kStepped = 57, kRotate = 72, kScale = 76, kMagnitudeFromCurve = 80,
                        kMagnitude = 84, kMagnitudeCurve = 88, kDirectionFromCurve = 104, kDirection = 108,
                        kDirectionCurve = 120;
}
namespace g10 {
constexpr std::uint32_t kEnable = 57, kPerScale = 59, kTranslate = 72, kRotate = 76, kScale = 80, kCentreFromCurve = 84,
                        kCentre = 88, kExtents = 100, kDirection = 112, kCentreCurve = 136, kExtentsCurve = 152,
                        kDirectionCurve = 168, kStrengthFromCurve = 184, kStrength = 188, kStrengthRange = 192,
                        kStrengthCurve = 200, kRegion = 216, kDirectionFromCurve = 220;
}
namespace g11 {
constexpr std::uint32_t kEnable = 57, kPerScale = 59, kAccumulate = 60, kTranslate = 76, kRotate = 80, kScale = 84,
                        kCentreFromCurve = 88, kCentre = 92, kAxis = 104, kCentreCurve = 120, kAxisCurve = 136,
                        kAxisFromCurve = 152, kSpeedFromCurve = 156, kSpeed = 160, kFalloff = 164, kRadius = 168,
                        kSpeedRange = 172, kSpeedCurve = 176, kRadiusCurve = 192, kRadiusMode = 208;
}
namespace g12 {
constexpr std::uint32_t kEnable = 57, kTranslate = 72, kScale = 76, kStrengthFromCurve = 80, kStrength = 84,
                        kFalloff = 88, kRadius = 92, kStrengthCurve = 96, kRadiusCurve = 112, kRadiusMode = 128,
                        kPointFromCurve = 132, kPoint = 136, kPointCurve = 152, kMotion = 168;
}
namespace g13 {
constexpr std::uint32_t kEnable = 56, kScale = 72, kRateFromCurve = 76, kRate = 80, kRateCurve = 88;
}
namespace g14 {
constexpr std::uint32_t kEnable = 57, kTranslate = 72, kRotate = 76, kScale = 80, kShape = 84, kAxis = 88,
                        kSizeFromCurve = 100, kSize = 104, kCentre = 116, kAngles = 128, kBounce = 140,
                        kSizeCurve = 152, kCentreCurve = 168, kAnglesCurve = 184, kCentreFromCurve = 200,
                        kAnglesFromCurve = 204;
}
namespace g15 {
// kLimits is the first of four consecutive floats at 108, 112, 116 and 120, which is why kStart
// follows at 124.
constexpr std::uint32_t kEnable = 73, kTranslate = 88, kRotate = 92, kScale = 96, kShape = 100, kRatio = 104,
                        kLimits = 108, kStart = 124, kEnd = 128, kSize = 132, kAngles = 144, kModelScale = 156,
                        kTarget = 168, kTargetMode = 180, kTargetCurve = 184;
}

// Indexed by type - 9. The enable byte sits at 56, 57 or 73 depending on the type, so it can't be
// read before the type is known.
constexpr std::uint32_t kEnableAt[7] = {g9::kEnable,  g10::kEnable, g11::kEnable, g12::kEnable,
                                        g13::kEnable, g14::kEnable, g15::kEnable};
// Stream bytes per element, indexed by type - 9, four for each float the handlers use: type 9 uses
// s[0] to s[7], so 32, and type 14 uses s[0] to s[21], so 88. A handler that gains a float needs
// its entry raised, or it writes into the next modifier's block.
constexpr std::uint32_t kBytes[7] = {32, 68, 60, 44, 28, 88, 36};

// This guards the lookups by type - 9, so the two limits have to stay within 9 to 15, the span of
// the seven-entry tables.
bool IsModifier(std::uint32_t type) { return type >= kFxTypeModifierFirst && type <= kFxTypeModifierLast; }
// Set accepts exactly 1 while NotZero accepts any other value than 0, so a word holding 2 passes
// NotZero and fails Set. The two can't be swapped without changing how such records behave.
bool Set(const std::uint8_t* r, std::uint32_t at) { return FxRecU32(r, at) == 1; }
bool NotZero(const std::uint8_t* r, std::uint32_t at) { return FxRecU32(r, at) != 0; }
bool Byte(const std::uint8_t* r, std::uint32_t at) { return r[at] != 0; }

// The pointer follows the current stream cursor, so handlers fetch it before they advance the
// cursor.
float* StreamF(FxContextHead& h) { return reinterpret_cast<float*>(FxStreamAt(h)); }
FxVec3 Load(const float* p) { return {p[0], p[1], p[2]}; }
void Store(float* p, const FxVec3& v) {
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}
// Curve slots are resolved against the blob. Birth handlers sample at 0 and update handlers at the
// element's normalised age.
FxVec3 Curve3(const FxContextHead& h, const std::uint8_t* r, std::uint32_t at, float t) {
  return FxCurveEvalVec3(FxCurveAt(h.blob, r, at), t);
}
float Curve1(const FxContextHead& h, const std::uint8_t* r, std::uint32_t at, float t) {
  return FxCurveEval(FxCurveAt(h.blob, r, at), t);
}

// A point or vector through the parent flags, in the order scale, rotation, translate.
FxVec3 Through(const FxElementContext* c, FxVec3 v, bool scale, bool rotate, bool translate) {
  // Scale comes first so that it acts along the unrotated axes, and translate last so that the
  // offset is neither scaled nor turned. With scale (2,1,1), a quarter turn about z and translate
  // (5,0,0), the point (1,0,0) becomes (2,0,0), (0,2,0), then (5,2,0). Callers moving a
  // displacement instead of a point pass translate as false.
  if (scale) v = FxMul(v, FxV(c->parent_scale));
  if (rotate) v = FxRotateByQuaternion(v, c->parent_rotation);
  if (translate) v = v + FxV(c->parent_translate);
  return v;
}

FxVec3 Position(const FxElementContext* c) { return FxV(c->element_position); }
// Types 10 to 12 add their whole stored displacement on each update, not just the latest step.
// That relies on element_position arriving without the displacement added last time.
void Move(FxElementContext* c, const FxVec3& by) { FxPut(c->element_position, Position(c) + by); }

// R = Rz(c) Ry(b) Rx(a) applied to a column vector.
FxVec3 RotateZyx(const FxVec3& v, const FxVec3& angles) {
  // Angles are in radians and the x turn is applied first, then y, then z. A z angle of pi/2 takes
  // (1,0,0) to (0,1,0).
  const float sa = std::sin(angles.x), ca = std::cos(angles.x);
  const float sb = std::sin(angles.y), cb = std::cos(angles.y);
  const float sc = std::sin(angles.z), cc = std::cos(angles.z);
  return {cb * cc * v.x + (sa * sb * cc - ca * sc) * v.y + (ca * sb * cc + sa * sc) * v.z,
          cb * sc * v.x + (sa * sb * sc + ca * cc) * v.y + (ca * sb * sc - sa * cc) * v.z,
          -sb * v.x + sa * cb * v.y + ca * cb * v.z};
}

// --- Type 9, gravity: 0-2 displacement, 3-5 direction, 6 magnitude or distance, 7 time or speed.

void Birth9(FxBirthContext* c) {
  // Birth handlers write the starting value of each float they own, so nothing here depends on
  // what the stream held before.
  const std::uint8_t* r = FxModifierTake(&c->head.modifiers);
  float* s = StreamF(c->head);
  Store(s, {0, 0, 0});
  s[7] = 0.0f;
  // In stepped mode s[6] is a distance that grows from 0, and with a curve the update fills it in.
  // Only the plain constant case needs the magnitude stored at birth.
  s[6] = (NotZero(r, g9::kMagnitudeFromCurve) || Byte(r, g9::kStepped)) ? 0.0f : FxRecF32(r, g9::kMagnitude);
  const FxVec3 d = NotZero(r, g9::kDirectionFromCurve) ? Curve3(c->head, r, g9::kDirectionCurve, 0.0f)
                                                       : FxRecVec3(r, g9::kDirection);
  // Unit length leaves the distance to the magnitude alone.
  Store(s + 3, FxNormalise(d));
  c->head.cursor += kBytes[0];
}

// Works out the total displacement since birth, not a step. The stored direction stays unscaled
// and unrotated and is put through the parent afresh each time, so a turning parent swings the
// whole displacement with it.
void Update9(FxElementContext* c) {
  const std::uint8_t* r = FxModifierTake(&c->head.modifiers);
  float* s = StreamF(c->head);
  const float t = c->frame_time, age = c->normalised_age;
  if (Set(r, g9::kDirectionFromCurve)) Store(s + 3, FxNormalise(Curve3(c->head, r, g9::kDirectionCurve, age)));
  FxVec3 d = Load(s + 3);
  if (Set(r, g9::kScale)) d = FxMul(d, FxV(c->parent_scale));
  if (Set(r, g9::kRotate)) d = FxRotateByQuaternion(d, c->parent_rotation);
  float g;
  if (!Byte(r, g9::kStepped)) {
    s[7] += t;
    if (Set(r, g9::kMagnitudeFromCurve)) s[6] = Curve1(c->head, r, g9::kMagnitudeCurve, age);
    // Distance is magnitude times elapsed time squared, with no factor of a half: magnitude 5
    // after time 2 gives 20. A curve value therefore rescales the whole distance, not only the
    // latest part.
    g = s[6] * s[7] * s[7];
  } else {
    const bool from_curve = Set(r, g9::kMagnitudeFromCurve);
    // A stopped frame holds the distance for a constant magnitude, while a curve magnitude goes on
    // being applied. A null frame counts as running.
    if (from_curve || !(c->frame && c->frame->stopped)) {
      const float h = from_curve ? t * Curve1(c->head, r, g9::kMagnitudeCurve, age) : FxRecF32(r, g9::kMagnitude) * t;
      // The speed is added to the distance once per update without a further factor of t. With
      // magnitude 10 and t 0.5 the speed runs 5, 10, 15 and the distance 5, 15, 30.
      s[7] += h;
      s[6] += s[7];
    }
    g = s[6];
  }
  Store(s, d * g);
  Move(c, d * g);
  c->head.cursor += kBytes[0];
}

// --- Type 10, force field: 0-2 displacement, 3-5 velocity, 6-8 direction, 9-11 half
// extents, 12-14 centre, 15 strength, 16 its random part.

void Birth10(FxBirthContext* c) {
  const std::uint8_t* r = FxModifierTake(&c->head.modifiers);
  float* s = StreamF(c->head);
  for (int i = 0; i < 17; ++i) s[i] = 0.0f;
  const float range = FxRecF32(r, g10::kStrengthRange);
  // Maps the random draw onto a span centred on 0: a draw of 0.25 with range 4 gives 0.25 * 8 - 4
  // = -2. The draw is made even for a zero range, so it uses up a random number regardless.
  const float offset = c->random->Float() * (2.0f * range) - range;
  if (NotZero(r, g10::kStrengthFromCurve)) {
    // The random part is kept apart only for a curve, because each update replaces the strength
    // with curve value plus random part. A constant strength already contains it.
    s[16] = offset;
    s[15] = offset + Curve1(c->head, r, g10::kStrengthCurve, 0.0f);
  } else {
    s[15] = FxRecF32(r, g10::kStrength) + offset;
  }
  Store(s + 6, NotZero(r, g10::kDirectionFromCurve) ? Curve3(c->head, r, g10::kDirectionCurve, 0.0f)
                                                    : FxRecVec3(r, g10::kDirection));
  // Region 0 means no bounds, 1 takes fixed extents and 2 takes them from a curve. Any other value
  // leaves the extents at zero while the update still tests them.
  const std::uint32_t region = FxRecU32(r, g10::kRegion);
  if (region == 1) Store(s + 9, FxRecVec3(r, g10::kExtents));
  if (region == 2) Store(s + 9, Curve3(c->head, r, g10::kExtentsCurve, 0.0f));
  Store(s + 12,
        NotZero(r, g10::kCentreFromCurve) ? Curve3(c->head, r, g10::kCentreCurve, 0.0f) : FxRecVec3(r, g10::kCentre));
  c->head.cursor += kBytes[1];
}

// Tests whether the element is in the region, adds force to the velocity if so, then adds velocity
// to the displacement. Velocity is advanced first, so with an acceleration of 10 and t 0.5 the
// first update already moves 2.5. Outside the region the velocity is kept and the element coasts.
void Update10(FxElementContext* c) {
  const std::uint8_t* r = FxModifierTake(&c->head.modifiers);
  float* s = StreamF(c->head);
  const float t = c->frame_time, age = c->normalised_age;
  if (Set(r, g10::kStrengthFromCurve)) s[15] = s[16] + Curve1(c->head, r, g10::kStrengthCurve, age);
  if (Set(r, g10::kDirectionFromCurve)) Store(s + 6, FxNormalise(Curve3(c->head, r, g10::kDirectionCurve, age)));
  const std::uint32_t region = FxRecU32(r, g10::kRegion);
  if (region == 2) Store(s + 9, Curve3(c->head, r, g10::kExtentsCurve, age));
  if (Set(r, g10::kCentreFromCurve)) Store(s + 12, Curve3(c->head, r, g10::kCentreCurve, age));
  const bool scale = Set(r, g10::kScale), rotate = Set(r, g10::kRotate), translate = Set(r, g10::kTranslate);
  bool inside = true;
  if (region != 0) {
    // The element is tested where its own displacement has carried it, so that displacement goes
    // through the parent scale and rotation, but not its translation.
    const FxVec3 d = Through(c, Load(s), scale, rotate, false);
    const FxVec3 centre = Through(c, Load(s + 12), scale, rotate, translate);
    // Extents are scaled but not rotated: the region stays aligned to the axes even when the
    // parent turns its centre. Its faces count as inside.
    const FxVec3 e = scale ? FxMul(Load(s + 9), FxV(c->parent_scale)) : Load(s + 9);
    const FxVec3 p = Position(c) + d;
    inside = centre.x - e.x <= p.x && p.x <= centre.x + e.x && centre.y - e.y <= p.y && p.y <= centre.y + e.y &&
             centre.z - e.z <= p.z && p.z <= centre.z + e.z;
  }
  if (inside) {
    FxVec3 f = Load(s + 6);
    // Rotation comes before scale here, the reverse of Through. Normalising drops the direction's
    // own length, and scaling afterwards lets the parent scale change the force.
    if (rotate) f = FxNormalise(FxRotateByQuaternion(f, c->parent_rotation));
    if (scale) f = FxMul(f, FxV(c->parent_scale));
    // Only this local copy is divided by the element scale. s[15] must stay undivided, since a
    // constant strength is written just once, at birth.
    float a = s[15];
    // A zero element scale leaves the force undivided rather than infinite.
    if (Byte(r, g10::kPerScale) && c->element_scale[0] != 0.0f) a /= c->element_scale[0];
    Store(s + 3, Load(s + 3) + f * (a * t));
  }
  Store(s, Load(s) + Load(s + 3) * t);
  Move(c, Load(s));
  c->head.cursor += kBytes[1];
}

// --- Type 11, vortex: 0-2 displacement, 3-5 last step, 6-8 centre, 9-11 axis, 12 angular
// speed, 13 its random part, 14 radius.

float Radius11(const FxContextHead& h, const std::uint8_t* r, float t) {
  // Mode 0 returns 0 as a placeholder, because the update ignores the radius in that mode. A mode
  // above 2 also gets 0, but there the update does test against it.
  switch (FxRecU32(r, g11::kRadiusMode)) {
    case 1: return FxRecF32(r, g11::kRadius);
    case 2: return Curve1(h, r, g11::kRadiusCurve, t);
    default: return 0.0f;
  }
}

void Birth11(FxBirthContext* c) {
  const std::uint8_t* r = FxModifierTake(&c->head.modifiers);
  float* s = StreamF(c->head);
  for (int i = 0; i < 15; ++i) s[i] = 0.0f;
  const float range = FxRecF32(r, g11::kSpeedRange);
  // Kept separate from the speed, which the update reads anew from the record or curve and
  // combines with this offset.
  s[13] = c->random->Float() * (2.0f * range) - range;
  s[14] = Radius11(c->head, r, 0.0f);
  Store(s + 6,
        NotZero(r, g11::kCentreFromCurve) ? Curve3(c->head, r, g11::kCentreCurve, 0.0f) : FxRecVec3(r, g11::kCentre));
  Store(s + 9, FxNormalise(NotZero(r, g11::kAxisFromCurve) ? Curve3(c->head, r, g11::kAxisCurve, 0.0f)
                                                           : FxRecVec3(r, g11::kAxis)));
  c->head.cursor += kBytes[2];
}

// Turns the element about an axis through the centre and stores the straight step from the old
// point to the turned one. The displacement is the running sum of those steps.
void Update11(FxElementContext* c) {
  const std::uint8_t* r = FxModifierTake(&c->head.modifiers);
  float* s = StreamF(c->head);
  const float t = c->frame_time, age = c->normalised_age;
  const std::uint32_t radius_mode = FxRecU32(r, g11::kRadiusMode);
  if (radius_mode == 2) s[14] = Curve1(c->head, r, g11::kRadiusCurve, age);
  if (Set(r, g11::kCentreFromCurve)) Store(s + 6, Curve3(c->head, r, g11::kCentreCurve, age));
  if (Set(r, g11::kAxisFromCurve)) Store(s + 9, Curve3(c->head, r, g11::kAxisCurve, age));
  const float v = NotZero(r, g11::kSpeedFromCurve) ? Curve1(c->head, r, g11::kSpeedCurve, age)
                                                   : FxRecF32(r, g11::kSpeed);
  const bool accumulate = Byte(r, g11::kAccumulate);
  // With accumulate the speed builds up and the random part goes in on each update: offset 0.5 and
  // speed 2 give 2.5, 5, 7.5. Without it the result is 2.5 each time.
  s[12] = accumulate ? s[12] + s[13] + v : s[13] + v;
  const bool scale = Set(r, g11::kScale), rotate = Set(r, g11::kRotate);
  FxVec3 centre = Load(s + 6), axis = Load(s + 9);
  float radius = s[14];
  if (scale) {
    centre = FxMul(centre, FxV(c->parent_scale));
    // A radius is one number, so only the x component of the parent scale applies to it.
    radius *= c->parent_scale[0];
  }
  if (rotate) {
    centre = FxRotateByQuaternion(centre, c->parent_rotation);
    axis = FxNormalise(FxRotateByQuaternion(axis, c->parent_rotation));
  }
  if (Set(r, g11::kTranslate)) centre = centre + FxV(c->parent_translate);
  const FxVec3 p = Position(c) + Load(s);
  const FxVec3 d = p - centre;
  const float axis_sq = FxDot(axis, axis);
  const float along = FxDot(d, axis);
  // Squared distance from the axis line, by removing the part of d that runs along it. Dividing by
  // axis_sq allows for an axis that isn't unit length: d (3,4,0) and axis (0,2,0) give 25 - 64 / 4
  // = 9, a distance of 3. A zero axis removes nothing, which avoids dividing by 0.
  const float dist_sq = FxDot(d, d) - (axis_sq > 0.0f ? along * along / axis_sq : 0.0f);
  // An element on the axis has no arm to turn. The early return must still advance the cursor, or
  // the next modifier would read this one's floats.
  if (std::fabs(dist_sq) < kFxNearZero) {
    c->head.cursor += kBytes[2];
    return;
  }
  const bool no_axis = std::fabs(axis.x) < kFxNearZero && std::fabs(axis.y) < kFxNearZero &&
                       std::fabs(axis.z) < kFxNearZero;
  // The negated comparison puts an element exactly on the radius outside.
  const bool outside = radius_mode != 0 && !(dist_sq < radius * radius);
  if (!no_axis && !outside) {
    float theta = s[12];
    const float falloff = FxRecF32(r, g11::kFalloff);
    // The angle shrinks with distance: speed 6 at distance 3 with falloff 2 gives 1. A falloff
    // near 0 means no reduction rather than a division by it. The max keeps a negative rounding
    // result away from the square root.
    if (std::fabs(falloff) >= kFxNearZero) theta = s[12] / (std::sqrt(std::max(dist_sq, 0.0f)) * falloff);
    if (Byte(r, g11::kPerScale)) {
      // A near-zero element scale gives no turn at all, unlike the force field, which leaves its
      // force undivided in that case.
      theta = std::fabs(c->element_scale[0]) < kFxNearZero ? 0.0f : theta / c->element_scale[0] * t;
    } else {
      theta *= t;
    }
    const float cs = std::cos(theta), sn = std::sin(theta);
    // Rodrigues' rotation formula about the axis. For axis (0,0,1), d (1,0,0) and a quarter turn
    // the result is (0,1,0), making the step (-1,1,0).
    const FxVec3 turned = d * cs + FxCross(axis, d) * sn + axis * (FxDot(axis, d) * (1.0f - cs));
    FxVec3 step = centre + turned - p;
    // Accumulate keeps only the direction of the step and uses theta as its length.
    if (accumulate) step = FxNormalise(step) * theta;
    if (scale) step = FxMul(step, FxV(c->parent_scale));
    Store(s + 3, step);
  }
  // This also runs when no turn was made. An element that has left the radius goes on by its last
  // stored step, which is zero if it never turned.
  Store(s, Load(s) + Load(s + 3));
  Move(c, Load(s));
  c->head.cursor += kBytes[2];
}

// --- Type 12, attractor: 0-2 displacement, 3-5 velocity, 6-8 point, 9 strength, 10 radius.

void Birth12(FxBirthContext* c) {
  const std::uint8_t* r = FxModifierTake(&c->head.modifiers);
  float* s = StreamF(c->head);
  for (int i = 0; i < 6; ++i) s[i] = 0.0f;
  // This is a starting value that the update adds to, not a cached constant.
  s[9] = NotZero(r, g12::kStrengthFromCurve) ? Curve1(c->head, r, g12::kStrengthCurve, 0.0f)
                                             : FxRecF32(r, g12::kStrength);
  Store(s + 6,
        NotZero(r, g12::kPointFromCurve) ? Curve3(c->head, r, g12::kPointCurve, 0.0f) : FxRecVec3(r, g12::kPoint));
  switch (FxRecU32(r, g12::kRadiusMode)) {
    case 1: s[10] = FxRecF32(r, g12::kRadius); break;
    case 2: s[10] = Curve1(c->head, r, g12::kRadiusCurve, 0.0f); break;
    default: s[10] = 0.0f;
  }
  c->head.cursor += kBytes[3];
}

// Moves the element along the line through the target, by a strength limited to the distance
// between them. Outside the radius the stored displacement is still applied, so the element keeps
// the offset it has gained.
void Update12(FxElementContext* c) {
  const std::uint8_t* r = FxModifierTake(&c->head.modifiers);
  float* s = StreamF(c->head);
  const float t = c->frame_time, age = c->normalised_age;
  // The strength grows over time in both cases: a constant 10 with t 0.1 goes from 10 at birth to
  // 11, then 12.
  s[9] += NotZero(r, g12::kStrengthFromCurve) ? t * Curve1(c->head, r, g12::kStrengthCurve, age)
                                              : FxRecF32(r, g12::kStrength) * t;
  if (Set(r, g12::kPointFromCurve)) Store(s + 6, Curve3(c->head, r, g12::kPointCurve, age));
  const std::uint32_t radius_mode = FxRecU32(r, g12::kRadiusMode);
  if (radius_mode == 2) s[10] = Curve1(c->head, r, g12::kRadiusCurve, age);
  const bool scale = Set(r, g12::kScale);
  const FxVec3 target = Through(c, Load(s + 6), scale, false, Set(r, g12::kTranslate));
  const float radius = scale ? s[10] * c->parent_scale[0] : s[10];
  // d points from the target to the element, so a positive strength moves the element away and a
  // negative one draws it in.
  const FxVec3 d = Position(c) + Load(s) - target;
  const float dist = FxLength(d);
  // The radius itself is excluded. Mode 0 has no limit.
  if (radius_mode == 0 || radius > dist) {
    float u = s[9];
    const float falloff = FxRecF32(r, g12::kFalloff);
    // Falloff is skipped when the distance or the falloff is near 0, because either would blow up
    // the quotient.
    if (dist >= kFxNearZero && std::fabs(falloff) >= kFxNearZero) u = u / (falloff * dist);
    // Caps the size of u at the distance and keeps its sign: -8 at distance 3 becomes -3. Without
    // parent scale and with t up to 1, a direct pull then can't carry the element past the target.
    if (std::fabs(u) > dist) u = std::copysign(dist, u);
    FxVec3 v = FxNormalise(d) * u;
    if (scale) v = FxMul(v, FxV(c->parent_scale));
    // Motion 0 moves the displacement directly and leaves the velocity at zero, while 1 goes
    // through the velocity so the element gathers speed. Any other value adds nothing.
    const std::uint32_t motion = FxRecU32(r, g12::kMotion);
    if (motion == 0) Store(s, Load(s) + v * t);
    if (motion == 1) {
      Store(s + 3, Load(s + 3) + v * t);
      Store(s, Load(s) + Load(s + 3) * t);
    }
  }
  Move(c, Load(s));
  c->head.cursor += kBytes[3];
}

// --- Type 13, damping: 0-2 zero, 3-5 accumulated cancelled motion, 6 share.

void Birth13(FxBirthContext* c) {
  const std::uint8_t* r = FxModifierTake(&c->head.modifiers);
  float* s = StreamF(c->head);
  for (int i = 0; i < 6; ++i) s[i] = 0.0f;
  s[6] = NotZero(r, g13::kRateFromCurve) ? Curve1(c->head, r, g13::kRateCurve, 0.0f) : FxRecF32(r, g13::kRate);
  c->head.cursor += kBytes[4];
}

// Cancels a growing share of the element's velocity by summing the cancelled motion and
// subtracting the sum from the position. Once the share reaches 1, each update cancels exactly
// that update's velocity times t when no parent scale is applied.
void Update13(FxElementContext* c) {
  const std::uint8_t* r = FxModifierTake(&c->head.modifiers);
  float* s = StreamF(c->head);
  const float t = c->frame_time;
  if (NotZero(r, g13::kRateFromCurve)) {
    // The curve is integrated over time. The cap at 1 prevents more motion being cancelled than
    // the velocity supplies.
    s[6] = std::min(s[6] + t * Curve1(c->head, r, g13::kRateCurve, c->normalised_age), 1.0f);
  } else {
    // Closes part of the remaining gap to 1, so growth slows down: share 0.5, rate 0.5 and t 1
    // give 0.75. The cap catches a large rate times t.
    s[6] = std::min(s[6] + (1.0f - s[6]) * FxRecF32(r, g13::kRate) * t, 1.0f);
  }
  FxVec3 m = FxV(c->velocity) * (t * s[6]);
  if (Set(r, g13::kScale)) m = FxMul(m, FxV(c->parent_scale));
  Store(s + 3, Load(s + 3) + m);
  // The sum is stored unrotated and turned by the parent's current rotation at each use. No record
  // flag controls this rotation.
  Move(c, FxRotateByQuaternion(Load(s + 3), c->parent_rotation) * -1.0f);
  c->head.cursor += kBytes[4];
}

// --- Type 14, collision: 0 "has a previous position" (the other two of 0-2 stay zero),
// 3-5 plane normal, 6-8 size, 9-11 centre, 12-14 plane angles, 15-17 accumulated
// correction, 18-20 previous position, 21 side reference.

void Birth14(FxBirthContext* c) {
  const std::uint8_t* r = FxModifierTake(&c->head.modifiers);
  float* s = StreamF(c->head);
  // The zeros carry meaning: s[0] marks that no previous position exists yet, and a zero s[21]
  // that the side reference is still to be taken.
  for (int i = 0; i < 22; ++i) s[i] = 0.0f;
  Store(s + 9,
        NotZero(r, g14::kCentreFromCurve) ? Curve3(c->head, r, g14::kCentreCurve, 0.0f) : FxRecVec3(r, g14::kCentre));
  Store(s + 6, NotZero(r, g14::kSizeFromCurve) ? Curve3(c->head, r, g14::kSizeCurve, 0.0f) : FxRecVec3(r, g14::kSize));
  // The record holds degrees and the stream radians. Updates don't sample this curve again, so it
  // contributes only its value at age 0.
  const FxVec3 angles = (NotZero(r, g14::kAnglesFromCurve) ? Curve3(c->head, r, g14::kAnglesCurve, 0.0f)
                                                           : FxRecVec3(r, g14::kAngles)) *
                        kFxDegToRad;
  Store(s + 12, angles);
  if (FxRecU32(r, g14::kShape) == 0) {
    const std::uint32_t axis = FxRecU32(r, g14::kAxis);
    // Plane axis 0 starts from +z, 1 from +x and any other value from +y, before the angles turn
    // it.
    const FxVec3 base = axis == 0 ? FxVec3{0, 0, 1} : axis == 1 ? FxVec3{1, 0, 0} : FxVec3{0, 1, 0};
    Store(s + 3, RotateZyx(base, angles));
  }
  c->head.cursor += kBytes[5];
}

// A default Contact is a miss, which leaves the stored correction and the velocity untouched. A
// hit may carry a zero push, in which case only the velocity responds.
struct Contact {
  bool hit = false;
  FxVec3 normal{0, 0, 0};
  FxVec3 push{0, 0, 0};  // penetration (plane, sphere) or the part past the hit point (box)
};

// The plane has no edges and stops elements from both sides. It first checks whether the element's
// radius reaches the plane, then whether the path from q to p crosses it, which catches an element
// fast enough to jump over the plane.
Contact Plane(float* s, const FxElementContext* c, bool rotate, const FxVec3& p, const FxVec3& q, const FxVec3& centre,
              float radius) {
  Contact k;
  FxVec3 n = Load(s + 3);
  if (rotate) n = FxRotateByQuaternion(n, c->parent_rotation);
  n = FxNormalise(n);
  if (std::fabs(s[21]) < kFxNearZero) s[21] = FxDot(n, p);
  const float dist = std::fabs(FxDot(n, p) - FxDot(n, centre));
  k.normal = n;
  if (radius >= dist) {
    k.hit = true;
    // The depth is laid along the direction of travel. With radius 1 at distance 0.25, moving
    // straight against the normal, the push is -0.75 along it and Update14 corrects by +1.5.
    k.push = FxNormalise(p - q) * (radius - dist);
    return k;
  }
  const FxVec3 m = p - q;
  const float denominator = FxDot(n, m);
  // Motion parallel to the plane never crosses it, and the division below would be by 0.
  if (denominator == 0.0f) return k;
  // The fraction of the path at which the plane is met, valid from 0 to 1. Going from height 2 to
  // -1 across a plane at 0 gives 2/3. The push is then -1, and the correction of +2 mirrors the
  // element to height 1.
  const float tau = (FxDot(n, centre) - FxDot(n, q)) / denominator;
  if (!(tau >= 0.0f && tau <= 1.0f)) return k;
  k.hit = true;
  k.push = p - (q + m * tau);
  return k;
}

// Treats the sphere as a shell that can be hit from either side. Overlap at p is tried first, then
// the path from q to p as a ray against the surface.
Contact Sphere(float* s, const FxVec3& p, const FxVec3& q, const FxVec3& centre, float big, float radius) {
  Contact k;
  if (std::fabs(s[21]) < kFxNearZero) s[21] = FxDot(centre - p, centre - p) - big * big;
  const FxVec3 d = p - centre;
  const float dist = FxLength(d);
  const FxVec3 n = FxNormalise(d);
  const float dist_sq = dist * dist;
  // Inside the shell the element is pushed back in: big 10, distance 9.5 and radius 1 overlap by
  // 0.5, and Update14's doubling moves it to 8.5.
  if (dist_sq < big * big && dist + radius - big > 0.0f) return {true, n, n * (dist + radius - big)};
  // Outside, the sign turns round: distance 10.5 with the same sizes gives -0.5 along the normal,
  // and the element ends at 11.5.
  if (dist_sq >= big * big && (big + radius) * (big + radius) > dist_sq) return {true, n, n * (dist - big - radius)};
  const FxVec3 m = FxNormalise(p - q);
  const float length_sq = FxDot(p - q, p - q);
  const FxVec3 w = q - centre;
  const float b = FxDot(m, w), cc = FxDot(w, w) - big * big;
  // Starting outside and heading away can't hit. A discriminant of 0 or less is a miss too, so
  // merely grazing the surface doesn't count.
  if ((cc > 0.0f && b > 0.0f) || b * b - cc <= 0.0f) return k;
  const float root = std::sqrt(b * b - cc);
  const float t1 = -b - root, t2 = root - b;
  // Both crossings lie behind the start.
  if (t2 <= 0.0f) return k;
  const float t = (t1 < 0.0f && std::fabs(t2) > std::fabs(t1)) ? t2 : t1;
  // m is unit length, so t is a distance. A crossing farther off than the path is long isn't
  // reached in this update.
  if (t * t > length_sq) return k;
  const FxVec3 hit = q + m * t;
  // The zero push leaves the stored correction as it was, so this kind of hit changes only the
  // velocity.
  return {true, FxNormalise(hit - centre), {0, 0, 0}};
}

// Clips the ray from q against the three pairs of box faces and keeps the span inside all of them.
// The box stays aligned to the axes, since only its centre has been through the parent rotation.
Contact Box(const FxVec3& p, const FxVec3& q, const FxVec3& centre, const FxVec3& extents, float radius) {
  Contact k;
  const FxVec3 lo = centre - extents, hi = centre + extents;
  const FxVec3 m = p - q, mh = FxNormalise(m);
  float tmin = -FLT_MAX, tmax = FLT_MAX;
  const float qa[3] = {q.x, q.y, q.z}, da[3] = {mh.x, mh.y, mh.z}, la[3] = {lo.x, lo.y, lo.z},
              ha[3] = {hi.x, hi.y, hi.z};
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to a pair of faces never crosses them, so it must already start between them.
    // This also avoids dividing by a near-zero component.
    if (std::fabs(da[i]) < kFxNearZero) {
      if (qa[i] < la[i] || qa[i] > ha[i]) return k;
      continue;
    }
    float t1 = (la[i] - qa[i]) / da[i], t2 = (ha[i] - qa[i]) / da[i];
    // Travel towards negative values meets the high face first. From 3 towards -1 to 1 in
    // direction -1 the distances come out as 4 and 2, and the swap restores entry before exit.
    if (t1 > t2) std::swap(t1, t2);
    tmin = std::max(tmin, t1);
    tmax = std::min(tmax, t2);
    if (tmin > tmax || tmax < 0.0f) return k;
  }
  // A negative entry distance means the path starts inside, so the exit face is used. The small
  // tolerance still treats a start on a face as an entry.
  if (tmin < -0.000005f) tmin = tmax;
  // The path is lengthened by the element's radius: a move of 2 with radius 0.5 reaches faces
  // nearer than 2.5.
  const FxVec3 reach = m + mh * radius;
  if (!(FxDot(reach, reach) > tmin * tmin)) return k;
  const FxVec3 hit = q + mh * tmin;
  const float h[3] = {hit.x, hit.y, hit.z};
  const FxVec3 faces[6] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // The order of faces matters: the first three are low sides and the last three high sides, with
  // f % 3 as the axis. At an edge or corner the first match wins. If no face is within 0.001, the
  // normal stays zero and the hit changes nothing in the velocity.
  for (int f = 0; f < 6; ++f) {
    const int axis = f % 3;
    const float plane = f < 3 ? la[axis] : ha[axis];
    if (std::fabs(h[axis] - plane) < 0.001f) {
      k.normal = faces[f];
      break;
    }
  }
  k.hit = true;
  k.push = p - hit;
  return k;
}

// Compares the element's corrected position with the one from the previous update, collides that
// path with the shape, and applies the total correction. The block must keep both the correction
// and the last position, because the incoming position doesn't contain the correction.
void Update14(FxElementContext* c) {
  const std::uint8_t* r = FxModifierTake(&c->head.modifiers);
  float* s = StreamF(c->head);
  const float age = c->normalised_age;
  if (Set(r, g14::kCentreFromCurve)) Store(s + 9, Curve3(c->head, r, g14::kCentreCurve, age));
  if (Set(r, g14::kSizeFromCurve)) Store(s + 6, Curve3(c->head, r, g14::kSizeCurve, age));
  float radius = c->element_scale[0];
  const FxVec3 p = Position(c) + Load(s + 15);
  const FxVec3 q = Load(s + 18);
  // Stored before the first-update return, so that the next update has a start for its path. The
  // correction is still zero at that point, so leaving without Move loses nothing.
  Store(s + 18, p);
  // An explicit flag, not a zero previous position, marks the first update:
  // an element at the origin collides as well.
  if (s[0] == 0.0f) {
    s[0] = 1.0f;
    c->head.cursor += kBytes[5];
    return;
  }
  const bool scale = Set(r, g14::kScale), rotate = Set(r, g14::kRotate);
  const FxVec3 centre = Through(c, Load(s + 9), scale, rotate, Set(r, g14::kTranslate));
  FxVec3 size = Load(s + 6);
  if (scale) {
    radius *= c->parent_scale[0];
    size = FxMul(size, FxV(c->parent_scale));
  }
  const std::uint32_t shape = FxRecU32(r, g14::kShape);
  Contact k;
  if (shape == 0) k = Plane(s, c, rotate, p, q, centre, radius);
  if (shape == 1) k = Sphere(s, p, q, centre, size.x, radius);
  if (shape == 2) k = Box(p, q, centre, size, radius);
  if (k.hit) {
    // A box hit replaces the stored correction, while plane and sphere hits add to theirs. The
    // factor -2 takes out the penetration along the normal and adds the same amount again on the
    // other side.
    if (shape == 2) {
      Store(s + 15, k.push * FxDot(k.normal, FxNormalise(k.push)));
    } else {
      Store(s + 15, Load(s + 15) + k.normal * (-2.0f * FxDot(k.normal, k.push)));
    }
    // Without a writable velocity only the position reacts. Bounce 0 removes the speed along the
    // normal and 1 reverses it: a speed of -4 with bounce 0.5 changes by +6 and becomes 2. Bounce
    // is applied per axis.
    if (c->velocity_ptr) {
      const FxVec3 u = FxV(c->velocity), bounce = FxRecVec3(r, g14::kBounce);
      const float along = FxDot(k.normal, u);
      c->velocity_ptr[0] += -along * (1.0f + bounce.x) * k.normal.x;
      c->velocity_ptr[1] += -along * (1.0f + bounce.y) * k.normal.y;
      c->velocity_ptr[2] += -along * (1.0f + bounce.z) * k.normal.z;
    }
  }
  Move(c, Load(s + 15));
  // The next path has to start from the corrected position, so this replaces the value stored
  // above.
  Store(s + 18, Position(c));
  c->head.cursor += kBytes[5];
}

// --- Type 15, homing: 0-2 last correction, 3-5 target, 6-8 offset.

void Birth15(FxBirthContext* c) {
  const std::uint8_t* r = FxModifierTake(&c->head.modifiers);
  float* s = StreamF(c->head);
  for (int i = 0; i < 9; ++i) s[i] = 0.0f;
  const float a = FxRecF32(r, g15::kRatio);
  // These angles go to RotateZyx unconverted, so they are radians here, unlike the degrees of type
  // 14.
  const FxVec3 size = FxRecVec3(r, g15::kSize), angles = FxRecVec3(r, g15::kAngles);
  const float b = FxRecF32(r, g15::kLimits), cc = FxRecF32(r, g15::kLimits + 4);
  const float d = FxRecF32(r, g15::kLimits + 8), e = FxRecF32(r, g15::kLimits + 12);
  switch (FxRecU32(r, g15::kShape)) {
    case 1: Store(s + 6, RotateZyx(FxShapeBox(a, size, c->random), angles)); break;
    case 2: Store(s + 6, RotateZyx(FxShapeSphereSector(a, size, b, cc, d, e, c->random), angles)); break;
    case 3: Store(s + 6, RotateZyx(FxShapeCylinder(a, size, b, cc, c->random), angles)); break;
    case 4: {
      // The index advances even when the list is null or too short, so later children still match
      // their own entries.
      const std::uint32_t index = c->model_index++;
      const void* model = c->model_list && index < c->model_count ? c->model_list[index] : nullptr;
      FxVec3 point, normal;
      // On failure the offset stays zero and the element heads for the target itself. A model
      // point isn't turned by the angles.
      if (FxShapeModelSurface(&point, &normal, model, FxRecVec3(r, g15::kModelScale), c->random)) Store(s + 6, point);
      break;
    }
    default: break;
  }
  // Mode 2 has nothing to read at birth, as its target comes from the frame on each update.
  switch (FxRecU32(r, g15::kTargetMode)) {
    case 0: Store(s + 3, FxRecVec3(r, g15::kTarget) + Load(s + 6)); break;
    case 1: Store(s + 3, Curve3(c->head, r, g15::kTargetCurve, 0.0f) + Load(s + 6)); break;
    default: break;
  }
  c->head.cursor += kBytes[6];
}

// Pulls the element towards its target over a window of normalised age. The offset chosen at birth
// is added to the target, so elements can spread over a shape rather than meet at one point.
void Update15(FxElementContext* c) {
  const std::uint8_t* r = FxModifierTake(&c->head.modifiers);
  float* s = StreamF(c->head);
  const float age = c->normalised_age;
  const std::uint32_t mode = FxRecU32(r, g15::kTargetMode);
  if (mode == 1) Store(s + 3, Curve3(c->head, r, g15::kTargetCurve, age) + Load(s + 6));
  if (mode == 2) {
    // Without a host point the instance position is the target.
    const FxFrameParams* f = c->frame;
    const FxVec3 point = !f ? FxVec3{0, 0, 0} : f->has_point ? FxV(f->point) : FxV(f->instance_position);
    Store(s + 3, point + Load(s + 6));
  }
  const float start = FxRecF32(r, g15::kStart), end = FxRecF32(r, g15::kEnd);
  if (age < start) {
    c->head.cursor += kBytes[6];
    return;
  }
  FxVec3 target = Load(s + 3);
  // The frame's point is used as it stands, while a target from the record or curve goes through
  // the parent flags.
  if (mode != 2) target = Through(c, target, Set(r, g15::kScale), Set(r, g15::kRotate), Set(r, g15::kTranslate));
  // Within the window the element covers a matching share of the way: start 0.2, end 0.6 and age
  // 0.3 give a quarter. After the end the full delta applies, putting it on the target.
  FxVec3 delta = target - Position(c);
  // A window whose start equals its end reaches the target at its start.
  if (age <= end && end != start) delta = delta * ((age - start) / (end - start));
  Store(s, delta);
  Move(c, delta);
  c->head.cursor += kBytes[6];
}

// Needs only the block size, so the type is a template argument and no record is read.
template <int Type>
void SkipEnabled(FxApplyContext* c) {
  c->head.cursor += kBytes[Type - 9];
}

// A disabled child has no stream block, so the cursor stays where it is. The record must still be
// taken, or the next handler would read this one as its own.
void SkipDisabledBirth(FxBirthContext* c) {
  const std::uint8_t* r = FxModifierTake(&c->head.modifiers);
  // A disabled model-reading child keeps its entry of the model list, so the
  // children behind it still find their own.
  if (r && FxModifierReadsModel(r)) ++c->model_index;
}
void SkipDisabledUpdate(FxElementContext* c) { FxModifierTake(&c->head.modifiers); }
void SkipDisabledApply(FxApplyContext* c) { FxModifierTake(&c->head.modifiers); }

// The three handler tables are indexed by type - 9 and must keep the order of kEnableAt and
// kBytes.
constexpr FxBirthHandler kBirth[7] = {Birth9, Birth10, Birth11, Birth12, Birth13, Birth14, Birth15};
constexpr FxUpdateHandler kUpdate[7] = {Update9, Update10, Update11, Update12, Update13, Update14, Update15};
constexpr FxApplyHandler kSkip[7] = {SkipEnabled<9>,  SkipEnabled<10>, SkipEnabled<11>, SkipEnabled<12>,
                                     SkipEnabled<13>, SkipEnabled<14>, SkipEnabled<15>};

// Calls `visit(record)` for every modifier child in child order.
template <class Visit>
void EachModifier(const FxInstallCursor& cursor, Visit visit) {
  // Starts a fresh cursor for each walk, so the counting, sizing and installing passes see the
  // same children in the same order.
  FxModifierCursor m = FxModifierCursorAt(cursor.blob, cursor.record);
  while (const std::uint8_t* r = FxModifierTake(&m)) visit(r);
}

template <class Handler>
void Append(FxHandlerProgram* program, std::uint32_t* index, Handler h) {
  // A null or full program drops the handler and leaves the index alone. The cast erases the
  // signature, so the handler must be cast back to its own type before it is called.
  if (program && *index < program->count) program->handlers[(*index)++] = reinterpret_cast<FxAnyHandler>(h);
}

}  // namespace

bool FxModifierEnabled(const std::uint8_t* record) {
  // The type is checked before the table lookup, since any other type would index outside the
  // seven entries.
  const std::uint32_t type = FxRecU32(record, 0);
  return IsModifier(type) && record[kEnableAt[type - 9]] != 0;
}

std::uint32_t FxModifierStreamBytes(std::uint32_t type) { return IsModifier(type) ? kBytes[type - 9] : 0; }

bool FxModifierReadsModel(const std::uint8_t* record) {
  // Must agree with the one case in Birth15 that consumes a model list entry. Otherwise enabled
  // and disabled children would advance the index differently.
  return FxRecU32(record, 0) == 15 && FxRecU32(record, g15::kShape) == 4;
}

// Disabled children count as well, because each installer gives them a handler.
std::uint32_t FxCountModifierHandlers(const FxInstallCursor& cursor) {
  std::uint32_t n = 0;
  EachModifier(cursor, [&](const std::uint8_t*) { ++n; });
  return n;
}

// Only enabled children take stream space: an enabled type 9, a disabled 11 and an enabled 13 need
// 32 + 28 = 60 bytes but three handlers.
std::uint32_t FxModifierElementBytes(const FxInstallCursor& cursor) {
  std::uint32_t n = 0;
  EachModifier(cursor, [&](const std::uint8_t* r) {
    if (FxModifierEnabled(r)) n += FxModifierStreamBytes(FxRecU32(r, 0));
  });
  return n;
}

void FxInstallModifierBirthHandlers(FxHandlerProgram* program, std::uint32_t* index, const FxInstallCursor& cursor) {
  EachModifier(cursor, [&](const std::uint8_t* r) {
    // The enabled check also proves that the type is in range for the table. Birth, update and
    // skip programs must use the same check, or their stream cursors would part ways.
    Append(program, index, FxModifierEnabled(r) ? kBirth[FxRecU32(r, 0) - 9] : &SkipDisabledBirth);
  });
}

void FxInstallModifierUpdateHandlers(FxHandlerProgram* program, std::uint32_t* index, const FxInstallCursor& cursor) {
  EachModifier(cursor, [&](const std::uint8_t* r) {
    Append(program, index, FxModifierEnabled(r) ? kUpdate[FxRecU32(r, 0) - 9] : &SkipDisabledUpdate);
  });
}

void FxInstallModifierSkipHandlers(FxHandlerProgram* program, std::uint32_t* index, const FxInstallCursor& cursor) {
  EachModifier(cursor, [&](const std::uint8_t* r) {
    Append(program, index, FxModifierEnabled(r) ? kSkip[FxRecU32(r, 0) - 9] : &SkipDisabledApply);
  });
}

namespace {
using K = FxFieldKind;
// Each kind has to match how the handlers read the field: kByte for Byte, kWord for Set, NotZero
// and mode words. The last curve slot, 16 bytes at 120, means a record needs at least 136 bytes.
constexpr FxRecordField kFields9[] = {
    {"enable", g9::kEnable, K::kByte},
    {"stepped", g9::kStepped, K::kByte},
    {"rotate_by_parent", g9::kRotate, K::kWord},
    {"scale_by_parent", g9::kScale, K::kWord},
    {"magnitude_from_curve", g9::kMagnitudeFromCurve, K::kWord},
    {"magnitude", g9::kMagnitude, K::kFloat},
    {"magnitude_curve", g9::kMagnitudeCurve, K::kCurve},
    {"direction_from_curve", g9::kDirectionFromCurve, K::kWord},
    {"direction", g9::kDirection, K::kVec3},
    {"direction_curve", g9::kDirectionCurve, K::kCurve3},
};
constexpr FxRecordField kFields10[] = {
    {"enable", g10::kEnable, K::kByte},
    {"per_scale", g10::kPerScale, K::kByte},
    {"translate_by_parent", g10::kTranslate, K::kWord},
    {"rotate_by_parent", g10::kRotate, K::kWord},
    {"scale_by_parent", g10::kScale, K::kWord},
    {"centre_from_curve", g10::kCentreFromCurve, K::kWord},
    {"centre", g10::kCentre, K::kVec3},
    {"extents", g10::kExtents, K::kVec3},
    {"direction", g10::kDirection, K::kVec3},
    {"centre_curve", g10::kCentreCurve, K::kCurve3},
    {"extents_curve", g10::kExtentsCurve, K::kCurve3},
    {"direction_curve", g10::kDirectionCurve, K::kCurve3},
    {"strength_from_curve", g10::kStrengthFromCurve, K::kWord},
    {"strength", g10::kStrength, K::kFloat},
    {"strength_range", g10::kStrengthRange, K::kFloat},
    {"strength_curve", g10::kStrengthCurve, K::kCurve},
    {"region", g10::kRegion, K::kWord},
    {"direction_from_curve", g10::kDirectionFromCurve, K::kWord},
};
constexpr FxRecordField kFields11[] = {
    {"enable", g11::kEnable, K::kByte},
    {"per_scale", g11::kPerScale, K::kByte},
    {"accumulate", g11::kAccumulate, K::kByte},
    {"translate_by_parent", g11::kTranslate, K::kWord},
    {"rotate_by_parent", g11::kRotate, K::kWord},
    {"scale_by_parent", g11::kScale, K::kWord},
    {"centre_from_curve", g11::kCentreFromCurve, K::kWord},
    {"centre", g11::kCentre, K::kVec3},
    {"axis", g11::kAxis, K::kVec3},
    {"centre_curve", g11::kCentreCurve, K::kCurve3},
    {"axis_curve", g11::kAxisCurve, K::kCurve3},
    {"axis_from_curve", g11::kAxisFromCurve, K::kWord},
    {"speed_from_curve", g11::kSpeedFromCurve, K::kWord},
    {"speed", g11::kSpeed, K::kFloat},
    {"falloff", g11::kFalloff, K::kFloat},
    {"radius", g11::kRadius, K::kFloat},
    {"speed_range", g11::kSpeedRange, K::kFloat},
    {"speed_curve", g11::kSpeedCurve, K::kCurve},
    {"radius_curve", g11::kRadiusCurve, K::kCurve},
    {"radius_mode", g11::kRadiusMode, K::kWord},
};
constexpr FxRecordField kFields12[] = {
    {"enable", g12::kEnable, K::kByte},
    {"translate_by_parent", g12::kTranslate, K::kWord},
    {"scale_by_parent", g12::kScale, K::kWord},
    {"strength_from_curve", g12::kStrengthFromCurve, K::kWord},
    {"strength", g12::kStrength, K::kFloat},
    {"falloff", g12::kFalloff, K::kFloat},
    {"radius", g12::kRadius, K::kFloat},
    {"strength_curve", g12::kStrengthCurve, K::kCurve},
    {"radius_curve", g12::kRadiusCurve, K::kCurve},
    {"radius_mode", g12::kRadiusMode, K::kWord},
    {"point_from_curve", g12::kPointFromCurve, K::kWord},
    {"point", g12::kPoint, K::kVec3},
    {"point_curve", g12::kPointCurve, K::kCurve3},
    {"motion", g12::kMotion, K::kWord},
};
constexpr FxRecordField kFields13[] = {
    {"enable", g13::kEnable, K::kByte},
    {"scale_by_parent", g13::kScale, K::kWord},
    {"rate_from_curve", g13::kRateFromCurve, K::kWord},
    {"rate", g13::kRate, K::kFloat},
    {"rate_curve", g13::kRateCurve, K::kCurve},
};
// A sphere uses only the x component of size as its radius, and a plane ignores size altogether.
constexpr FxRecordField kFields14[] = {
    {"enable", g14::kEnable, K::kByte},
    {"translate_by_parent", g14::kTranslate, K::kWord},
    {"rotate_by_parent", g14::kRotate, K::kWord},
    {"scale_by_parent", g14::kScale, K::kWord},
    {"shape", g14::kShape, K::kWord},
    {"plane_axis", g14::kAxis, K::kWord},
    {"size_from_curve", g14::kSizeFromCurve, K::kWord},
    {"size", g14::kSize, K::kVec3},
    {"centre", g14::kCentre, K::kVec3},
    {"angles", g14::kAngles, K::kVec3},
    {"bounce", g14::kBounce, K::kVec3},
    {"size_curve", g14::kSizeCurve, K::kCurve3},
    {"centre_curve", g14::kCentreCurve, K::kCurve3},
    {"angles_curve", g14::kAnglesCurve, K::kCurve3},
    {"centre_from_curve", g14::kCentreFromCurve, K::kWord},
    {"angles_from_curve", g14::kAnglesFromCurve, K::kWord},
};
// The four limit entries name the consecutive floats that Birth15 reads at kLimits, + 4, + 8 and +
// 12.
constexpr FxRecordField kFields15[] = {
    {"enable", g15::kEnable, K::kByte},
    {"translate_by_parent", g15::kTranslate, K::kWord},
    {"rotate_by_parent", g15::kRotate, K::kWord},
    {"scale_by_parent", g15::kScale, K::kWord},
    {"shape", g15::kShape, K::kWord},
    {"ratio", g15::kRatio, K::kFloat},
    {"limit_b", g15::kLimits, K::kFloat},
    {"limit_c", g15::kLimits + 4, K::kFloat},
    {"limit_d", g15::kLimits + 8, K::kFloat},
    {"limit_e", g15::kLimits + 12, K::kFloat},
    {"start", g15::kStart, K::kFloat},
    {"end", g15::kEnd, K::kFloat},
    {"size", g15::kSize, K::kVec3},
    {"angles", g15::kAngles, K::kVec3},
    {"model_scale", g15::kModelScale, K::kVec3},
    {"target", g15::kTarget, K::kVec3},
    {"target_mode", g15::kTargetMode, K::kWord},
    {"target_curve", g15::kTargetCurve, K::kCurve3},
};
// The count is deduced from the array, so adding a field needs no second edit. Only a pointer to
// the array is kept, so the array must outlive the table.
template <std::size_t N>
constexpr FxRecordFields Table(std::uint32_t type, const FxRecordField (&f)[N]) {
  return {type, f, static_cast<int>(N), nullptr, nullptr};
}
}  // namespace

// Listed in ascending type order, so entry type - 9 describes that type, as in the tables above.
const FxRecordFields kFxModifierFields[7] = {
    Table(9, kFields9),   Table(10, kFields10), Table(11, kFields11), Table(12, kFields12),
    Table(13, kFields13), Table(14, kFields14), Table(15, kFields15),
};
