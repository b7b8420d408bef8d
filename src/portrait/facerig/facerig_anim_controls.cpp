// How the procedural animation is steered: timed transitions, presets, forced
// blinks, the numbered animation properties and their parameter block, the
// automatic expressions, and direct access to the animation's output. Each
// operation only sets targets, timers and settings; the next update acts.
#include <algorithm>
#include <cstring>

#include "portrait/facerig/facerig_anim.h"

namespace {

// A NaN passes through unchanged, since both comparisons are false for it.
float Clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }
// Bounds given by a caller may come in either order.
float ClampTo(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Null for a null model and for one without an animation state, so one test in each operation
// covers both cases.
FaceAnimState* State(FaceRigModel* m) { return m ? m->animState : nullptr; }
const FaceAnimState* State(const FaceRigModel* m) { return m ? m->animState : nullptr; }

// Only records the error code. The caller still has to return before it stores anything.
void Refuse() { FaceRigSetError(kFaceRigBadArgument); }

// A refused time sets code 1; true when the transition may start.
bool TimeOk(std::int32_t t, bool zeroAllowed) {
  // A negative time is refused everywhere. A zero time is accepted by the head, look and eye
  // target transitions, but refused by expression blends and the lid offset.
  if (t < 0 || (!zeroAllowed && t == 0)) {
    Refuse();
    return false;
  }
  return true;
}

// The operations here are not told the face time, so both times go to 0 and only the duration is
// real.
void Start(FaceTransitionClock& c, std::int32_t duration) { c = {0, 0, duration}; }
// The new leg begins at the value reached so far, so retargeting in mid-transition causes no jump:
// at 0.4 on the way to 1, a new target of 0 runs from 0.4 to 0. `current` itself is not touched.
void Aim(FaceTween& t, float target) {
  t.from = t.current;
  t.target = target;
}

// The range that is valid both as a model expression and as an entry of `expr`. The two sizes can
// differ, because the capacity is at least 7 even for a model with fewer expressions. Without a
// state it is 0, so loops over it do nothing.
int Count(const FaceRigModel* m) {
  const FaceAnimState* s = State(m);
  return s ? std::min(m->expressionCount, s->capacity) : 0;
}

// Reinterprets the bits rather than converting the number: 0x3F800000 gives 1.0, not 1065353216.0.
// The memcpy avoids the undefined behaviour of reading through a cast pointer.
float Real(std::uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// Property numbers 0 to 20 are shared out between kinds of value: floats here, switches in
// SwitchProperty, the blink weights as 11 and the oscillator factors as 19. Null means the number
// is not a float, and callers turn that into a refusal. Example: property 4 is the scale of sway
// channel 1, property 7 its amplitude.
float* FloatProperty(FaceAnimState& s, int property) {
  switch (property) {
    case 3:
    case 4:
    case 5: return &s.sway[property - 3].scale;
    case 6:
    case 7:
    case 8: return &s.sway[property - 6].amplitude;
    case 10: return &s.blink.scale;
    case 13: return &s.jitter.scale;
    case 14: return &s.jitter.xLimit;
    case 15: return &s.jitter.yLimit;
    case 17: return &s.oscillator.periodScale;
    case 18: return &s.oscillator.phase0Scale;
    default: return nullptr;
  }
}
// Sway amplitudes and the jitter limits may be 0, which leaves no range to move in. The scales may
// not.
bool ZeroAllowed(int property) { return (property >= 6 && property <= 8) || property == 14 || property == 15; }

// Works like FloatProperty for the on/off settings. The setter stores the caller's integer as it
// comes, without reducing it to 0 or 1.
std::int32_t* SwitchProperty(FaceAnimState& s, int property) {
  switch (property) {
    case 0:
    case 1:
    case 2: return &s.sway[property].enabled;
    case 9: return &s.blink.enabled;
    case 12: return &s.jitter.enabled;
    case 16: return &s.oscillator.enabled;
    case 20: return &s.oscillator.phase0Enabled;
    default: return nullptr;
  }
}

void StoreBlinkWeights(FaceAnimState& s, const std::int32_t w[3]) {
  // Single zeros are fine, as in {0, 0, 5}, but the total must be above 0. The cast makes the
  // whole sum 64-bit, so three large weights cannot overflow. On refusal the old weights stay.
  if (w[0] < 0 || w[1] < 0 || w[2] < 0 || static_cast<std::int64_t>(w[0]) + w[1] + w[2] == 0) {
    Refuse();
    return;
  }
  std::copy(w, w + 3, s.blink.weights);
}

// Expects a checked time and an existing state. Null `weights` sends every expression to 0;
// otherwise the array needs Count(m) entries.
void StartExpressionBlend(FaceRigModel* m, std::int32_t time, const float* weights, float idle) {
  FaceAnimState& s = *m->animState;
  const int count = Count(m);
  for (int i = 0; i < count; ++i) Aim(s.expr[i].weight, weights ? Clamp01(weights[i]) : 0.0f);
  Aim(s.idle, Clamp01(idle));
  Start(s.exprClock, time);
}

bool ValidEye(int eye) {
  if (eye == 0 || eye == 1) return true;
  Refuse();
  return false;
}

}  // namespace

// ---- transitions and blinks ----

void FaceRigTurnHead(FaceRigModel* m, std::int32_t t, float pitch, float yaw, float roll, float sway) {
  FaceAnimState* s = State(m);
  // A missing state returns silently, while a bad time also sets code 1. Either way the running
  // transition continues untouched.
  if (!s || !TimeOk(t, true)) return;
  Aim(s->turn[0], pitch);
  Aim(s->turn[1], yaw);
  Aim(s->turn[2], roll);
  // Only the sway amount is limited to 0..1. The three angles are taken as given.
  Aim(s->turn[3], Clamp01(sway));
  Start(s->turnClock, t);
}

void FaceRigMoveHead(FaceRigModel* m, std::int32_t t, float x, float y, float z, float fourth) {
  FaceAnimState* s = State(m);
  if (!s || !TimeOk(t, true)) return;
  Aim(s->move[0], x);
  Aim(s->move[1], y);
  Aim(s->move[2], z);
  Aim(s->move[3], Clamp01(fourth));
  Start(s->moveClock, t);
}

void FaceRigLookAt(FaceRigModel* m, std::int32_t t, float u, float v, float gain) {
  FaceAnimState* s = State(m);
  if (!s || !TimeOk(t, true)) return;
  // Maps 0..1 to -1..1, so u = v = 0.5 looks straight ahead. With u = 0.75, cu is 0.5, giving an
  // eye offset of 0.1 and a yaw of -5 degrees before the limits apply.
  const float cu = 2 * u - 1, cv = 2 * v - 1;
  // The limits are read now, so changing them later does not alter a look already under way. If
  // the minimum lies above the maximum, the result is the maximum whatever u is.
  Aim(s->look[0], ClampTo(0.2f * cu, s->eyeXMin, s->eyeXMax));
  Aim(s->look[1], ClampTo(0.1f * cv, s->eyeYMin, s->eyeYMax));
  Aim(s->look[2], ClampTo(10.0f * cv, s->angleMin, s->angleMax));
  Aim(s->look[3], ClampTo(-10.0f * cu, s->angleMin, s->angleMax));
  Aim(s->gain, Clamp01(gain));
  Start(s->lookClock, t);
}

void FaceRigGetLookLimits(const FaceRigModel* m, float* eyeXMax, float* eyeXMin, float* eyeYMax, float* eyeYMin,
                          float* angleMax, float* angleMin, float* lookDownLid) {
  const FaceAnimState* s = State(m);
  // Without a state the outputs are left unwritten, so callers should initialise them.
  if (!s) return;
  *eyeXMax = s->eyeXMax;
  *eyeXMin = s->eyeXMin;
  *eyeYMax = s->eyeYMax;
  *eyeYMin = s->eyeYMin;
  *angleMax = s->angleMax;
  *angleMin = s->angleMin;
  *lookDownLid = s->lookDownLid;
}

void FaceRigSetLookLimits(FaceRigModel* m, float eyeXMax, float eyeXMin, float eyeYMax, float eyeYMin, float angleMax,
                          float angleMin, float lookDownLid) {
  FaceAnimState* s = State(m);
  if (!s) return;
  s->eyeXMax = eyeXMax;
  s->eyeXMin = eyeXMin;
  s->eyeYMax = eyeYMax;
  s->eyeYMin = eyeYMin;
  s->angleMax = angleMax;
  s->angleMin = angleMin;
  s->lookDownLid = lookDownLid;
}

void FaceRigSetEyeTarget(FaceRigModel* m, std::int32_t t, float u, float v, float coupling, int hold) {
  FaceAnimState* s = State(m);
  if (!s || !TimeOk(t, true)) return;
  s->hold = hold > 0 ? 1 : 0;
  // Uses fixed bounds, not the adjustable look limits. The x offset reaches its bound of 0.1 at u
  // = 0.75, and y reaches 0.07 at v = 0.675; beyond that the target no longer moves.
  Aim(s->eyeTarget[0], ClampTo(0.2f * (2 * u - 1), -0.1f, 0.1f));
  Aim(s->eyeTarget[1], ClampTo(0.2f * (2 * v - 1), -0.07f, 0.07f));
  Aim(s->coupling, Clamp01(coupling));
  Start(s->eyeClock, t);
}

void FaceRigBlendExpressions(FaceRigModel* m, std::int32_t t, const float* weights, float idle) {
  if (!State(m) || !TimeOk(t, false)) return;
  StartExpressionBlend(m, t, weights, idle);
}

int FaceRigSetExpressions(FaceRigModel* m, std::int32_t t, const float* weights, float idle) {
  FaceAnimState* s = State(m);
  FaceRigBlendExpressions(m, t, weights, idle);
  // Explicit weights take over from a preset, so its flags are dropped. This happens even if the
  // time was refused, and the return value does not tell the two apart.
  if (s) {
    s->presetActive = 0;
    s->speakingArmed = s->closingArmed = 0;
  }
  return 0;
}

int FaceRigExpressionBlendState(const FaceRigModel* m, std::uint32_t time) {
  const FaceAnimState* s = State(m);
  if (!s) return 0;
  // Signed 64-bit values keep start plus duration from wrapping near the top of the 32-bit clock.
  const std::int64_t start = s->exprClock.start, end = start + s->exprClock.duration, now = time;
  // With start 1000 and duration 500, time 999 gives 0, 1000 to 1499 give 1, exactly 1500 gives 0
  // again, and 1501 onwards gives 2.
  if (now < start || now == end) return 0;
  return now < end ? 1 : 2;
}

int FaceRigApplyPreset(FaceRigModel* m, int row) {
  FaceAnimState* s = State(m);
  // Tested before the special rows, so a model without presets answers -1 even to the count query.
  if (!s || m->presetCount <= 0 || !m->presets || row >= m->presetCount) return -1;
  // Row -2 only asks for the number of presets and changes nothing. Any other negative row clears
  // the preset, fading all expressions and the idle amount to 0 over 500 ms.
  if (row == -2) return m->presetCount;
  if (row < 0) {
    StartExpressionBlend(m, 500, nullptr, 0.0f);
    s->presetActive = 0;
  } else {
    const FaceExpressionPreset& p = m->presets[row];
    const int count = Count(m);
    // Word 4 is the blend time and word 3 the idle amount as float bits. A negative time becomes
    // 0, which is allowed here because TimeOk is not involved. This call must come before the
    // loop, since it aims every expression at 0 and the loop then raises the listed ones.
    StartExpressionBlend(m, std::max(static_cast<std::int32_t>(p.params[4]), 0), nullptr, Real(p.params[3]));
    // Only indices within the expressions and entries within the arrays count.
    for (int j = 0; j < p.count1 && p.arrays1[0] && p.arrays1[1]; ++j) {
      const std::int32_t index = static_cast<std::int32_t>(p.arrays1[0][j]);
      // Only the target is replaced; `from` was already set by the blend start. If an index is
      // listed twice, the later entry wins.
      if (index >= 0 && index < count) s->expr[index].weight.target = Clamp01(Real(p.arrays1[1][j]));
    }
    s->presetActive = 1;
    s->presetRow = row;
  }
  s->speakingArmed = s->closingArmed = 0;
  return 1;
}

void FaceRigSetLidOffsetTarget(FaceRigModel* m, std::int32_t t, float value) {
  FaceAnimState* s = State(m);
  if (!s || !TimeOk(t, false)) return;
  Aim(s->lid, Clamp01(value));
  Start(s->lidClock, t);
}

void FaceRigBlinkNow(FaceRigModel* m, int kind, float depth) {
  FaceAnimState* s = State(m);
  if (!s) return;
  // The kind selects one of the three blink curves, so other values must not get through.
  if (kind < 0 || kind > 2) {
    Refuse();
    return;
  }
  s->forced.sample.depth = Clamp01(depth);
  s->forced.sample.kind = kind;
  // Clearing the times makes a new request replace a forced blink still in progress.
  s->forced.elapsed = s->forced.start = 0;
  s->forced.enabled = 1;
}

// ---- properties ----

void FaceRigSetAnimParam(FaceRigModel* m, int property, float value) {
  FaceAnimState* s = State(m);
  float* target = s ? FloatProperty(*s, property) : nullptr;
  // Unlike the transitions, a missing state is also reported as code 1 here. The float comparison
  // refuses -0.0 as well.
  if (!target || (value == 0.0f && !ZeroAllowed(property))) {
    Refuse();
    return;
  }
  *target = value;
}

float FaceRigGetAnimParam(const FaceRigModel* m, int property) {
  const FaceAnimState* s = State(m);
  // The cast only lets the getter share the setter's lookup; nothing is written through it.
  const float* value = s ? FloatProperty(const_cast<FaceAnimState&>(*s), property) : nullptr;
  if (!value) {
    Refuse();
    // 0 is also a legal value of the amplitudes and limits, so only the error code tells a refusal
    // from a real 0.
    return 0.0f;
  }
  return *value;
}

void FaceRigSetAnimSwitch(FaceRigModel* m, int property, std::int32_t value) {
  FaceAnimState* s = State(m);
  std::int32_t* target = s ? SwitchProperty(*s, property) : nullptr;
  if (!target) {
    Refuse();
    return;
  }
  *target = value;
}

std::int32_t FaceRigGetAnimSwitch(const FaceRigModel* m, int property) {
  const FaceAnimState* s = State(m);
  const std::int32_t* value = s ? SwitchProperty(const_cast<FaceAnimState&>(*s), property) : nullptr;
  if (!value) {
    Refuse();
    // Switches keep whatever integer was stored, so a stored -1 looks the same as this result.
    return -1;
  }
  return *value;
}

void FaceRigSetBlinkWeights(FaceRigModel* m, int property, const std::int32_t weights[3]) {
  FaceAnimState* s = State(m);
  if (!s || property != 11) {
    Refuse();
    return;
  }
  StoreBlinkWeights(*s, weights);
}

void FaceRigGetBlinkWeights(const FaceRigModel* m, int property, std::int32_t weights[3]) {
  const FaceAnimState* s = State(m);
  if (!s || property != 11) {
    Refuse();
    return;
  }
  std::copy(s->blink.weights, s->blink.weights + 3, weights);
}

void FaceRigSetOscillatorFactors(FaceRigModel* m, int property, const float* factors) {
  FaceAnimState* s = State(m);
  if (!s || property != 19) {
    Refuse();
    return;
  }
  // `factors` needs Count(m) entries, which may be fewer than the state's capacity.
  for (int i = 0; i < Count(m); ++i) s->expr[i].factor = Clamp01(factors[i]);
}

void FaceRigGetOscillatorFactors(const FaceRigModel* m, int property, float* factors) {
  const FaceAnimState* s = State(m);
  if (!s || property != 19) {
    Refuse();
    return;
  }
  for (int i = 0; i < Count(m); ++i) factors[i] = s->expr[i].factor;
}

// The block has 22 words. Words 0 to 10 match the property numbers, but the blink weights fill
// words 11 to 13, so later ones shift: the jitter switch is property 12 but word 14. The phase 0
// switch is property 20 but word 19. The oscillator factors are not in the block.
void FaceRigApplyAnimParams(FaceRigModel* m, const std::uint32_t* block) {
  FaceAnimState* s = State(m);
  if (!s || !block) return;
  auto i32 = [block](int k) { return static_cast<std::int32_t>(block[k]); };
  for (int c = 0; c < 3; ++c) {
    s->sway[c].enabled = i32(c);
    s->sway[c].amplitude = Real(block[6 + c]);
  }
  s->blink.enabled = i32(9);
  s->jitter.enabled = i32(14);
  s->oscillator.enabled = i32(18);
  s->oscillator.phase0Enabled = i32(19);
  s->jitter.xLimit = Real(block[16]);
  s->jitter.yLimit = Real(block[17]);
  // The scales refuse 0 one by one; the other words are stored all the same.
  auto nonZero = [](float* target, float v) {
    if (v == 0.0f)
      Refuse();
    else
      *target = v;
  };
  for (int c = 0; c < 3; ++c) nonZero(&s->sway[c].scale, Real(block[3 + c]));
  nonZero(&s->blink.scale, Real(block[10]));
  nonZero(&s->jitter.scale, Real(block[15]));
  nonZero(&s->oscillator.periodScale, Real(block[20]));
  nonZero(&s->oscillator.phase0Scale, Real(block[21]));
  const std::int32_t weights[3] = {i32(11), i32(12), i32(13)};
  // The weights are accepted or refused as a group. A refusal here does not undo the words stored
  // above.
  StoreBlinkWeights(*s, weights);
}

int FaceRigSetMouthExpressions(FaceRigModel* m, int a, int b, int c) {
  FaceAnimState* s = State(m);
  const int count = m ? m->expressionCount : 0;
  // All three are checked before any is stored, so a failed call never leaves a mixed set. The
  // same expression may be given more than once.
  if (!s || a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count) return -1;
  s->lip.mouth[0] = a;
  s->lip.mouth[1] = b;
  s->lip.mouth[2] = c;
  return 1;
}

// ---- automatic expressions ----

void FaceRigApplyAutoTable(FaceRigModel* m, const FaceAutoExpression* table, int swap) {
  FaceAnimState* s = State(m);
  if (!s || !table) return;
  const int count = Count(m);
  // Expressions from 5 up return to neutral settings first, so those the table does not name end
  // up disabled. Lower ones are not reset.
  for (int i = 5; i < count; ++i) {
    FaceExpressionAnim& e = s->expr[i];
    e.delay = 0;
    e.speed = e.amplitude = 1.0f;
    e.autoEnabled = 0;
  }
  for (int k = 0; k < kFaceAutoEntries; ++k) {
    std::uint32_t w[4];
    // Reads the entry as four words: index, delay, and speed and amplitude as float bits. Working
    // on a copy lets the byte order be swapped without changing the caller's table.
    std::memcpy(w, &table[k], sizeof w);
    if (swap == 1)
      for (std::uint32_t& v : w) v = SwapBytes32(v);
    const std::int32_t index = static_cast<std::int32_t>(w[0]);
    // Entries with index 0 or outside the expressions are skipped. For a repeated index the last
    // entry wins.
    if (index < 1 || index >= count) continue;
    FaceExpressionAnim& e = s->expr[index];
    e.delay = static_cast<std::int32_t>(w[1]);
    e.speed = Real(w[2]);
    e.amplitude = Real(w[3]);
    e.autoEnabled = 1;
  }
}

int FaceRigSetAutoTable(FaceRigModel* m, const FaceAutoExpression* table) {
  if (!table) return -1;
  // The result reports only that a table was given; without a state nothing is applied, yet 1 is
  // still returned.
  FaceRigApplyAutoTable(m, table, 0);
  return 1;
}

void FaceRigSetAutoExpression(FaceRigModel* m, int i, std::int32_t delay, float speed, float amplitude, int enabled) {
  FaceAnimState* s = State(m);
  if (!s || i < 5 || i >= Count(m)) {
    Refuse();
    return;
  }
  FaceExpressionAnim& e = s->expr[i];
  e.delay = delay;
  e.speed = speed;
  e.amplitude = amplitude;
  e.autoEnabled = enabled;
}

void FaceRigStartAutoExpressions(FaceRigModel* m, std::uint32_t now) {
  FaceAnimState* s = State(m);
  if (!s) return;
  // Starting also cancels a pending stop. All enabled expressions get the same start time, so
  // their delays count from one moment.
  s->autoExpr.running = 1;
  s->autoExpr.stopRequested = s->autoExpr.stopStarted = 0;
  for (int i = 5; i < Count(m); ++i)
    if (s->expr[i].autoEnabled) s->expr[i].autoStart = now;
}

void FaceRigStopAutoExpressions(FaceRigModel* m, std::int32_t fadeTime) {
  FaceAnimState* s = State(m);
  if (!s || !s->autoExpr.running) return;
  // Only files the request; `running` stays set here. Clearing `stopStarted` means a repeated stop
  // begins afresh with the new fade time.
  s->autoExpr.stopRequested = 1;
  s->autoExpr.fadeTime = fadeTime;
  s->autoExpr.stopStarted = 0;
}

void FaceRigResetExpressionPhase(FaceRigModel* m, int i) {
  FaceAnimState* s = State(m);
  if (!s || i < 5 || i >= Count(m)) return;
  // The oscillator factor is cleared too, so a value set through property 19 has to be set again
  // afterwards.
  s->expr[i].phase = s->expr[i].factor = s->expr[i].output = 0.0f;
}

// ---- output accessors ----

void FaceRigGetGaze(const FaceRigModel* m, int eye, float* x, float* y) {
  // A null model is ignored silently, while an eye other than 0 or 1 sets code 1. In both cases
  // the outputs stay unwritten.
  if (!m || !ValidEye(eye)) return;
  *x = m->anim.gaze[eye][0];
  *y = m->anim.gaze[eye][1];
}
void FaceRigSetGaze(FaceRigModel* m, int eye, float x, float y) {
  if (!m || !ValidEye(eye)) return;
  m->anim.gaze[eye][0] = x;
  m->anim.gaze[eye][1] = y;
}
void FaceRigGetHeadAngles(const FaceRigModel* m, float out[3]) {
  // The output accessors work on the model's own animation output and need no animation state.
  if (m) std::copy(m->anim.headAngles, m->anim.headAngles + 3, out);
}
void FaceRigSetHeadAngles(FaceRigModel* m, const float angles[3]) {
  if (m) std::copy(angles, angles + 3, m->anim.headAngles);
}
void FaceRigGetHeadOffset(const FaceRigModel* m, float out[3]) {
  if (m) std::copy(m->anim.headOffset, m->anim.headOffset + 3, out);
}
void FaceRigSetHeadOffset(FaceRigModel* m, const float offset[3]) {
  if (m) std::copy(offset, offset + 3, m->anim.headOffset);
}
void FaceRigGetEyelids(const FaceRigModel* m, int eye, float closures[4], float weights[4]) {
  if (!m || !ValidEye(eye)) return;
  std::copy(m->anim.lidClosure[eye], m->anim.lidClosure[eye] + 4, closures);
  std::copy(m->anim.lidOpacity[eye], m->anim.lidOpacity[eye] + 4, weights);
}
void FaceRigSetEyelids(FaceRigModel* m, int eye, const float closures[4], const float weights[4]) {
  if (!m || !ValidEye(eye)) return;
  for (int i = 0; i < 4; ++i) {
    // Both values are limited to 0..1 on the way in; the gaze and head setters store theirs
    // unlimited.
    m->anim.lidClosure[eye][i] = Clamp01(closures[i]);
    m->anim.lidOpacity[eye][i] = Clamp01(weights[i]);
  }
}
float FaceRigGetLidOffset(const FaceRigModel* m, int eye) {
  // -1 cannot be confused with an offset stored by the setter, which lies in 0..1.
  if (!m || !ValidEye(eye)) return -1.0f;
  return m->anim.lidOffset[eye];
}
void FaceRigSetLidOffset(FaceRigModel* m, int eye, float value) {
  if (!m || !ValidEye(eye)) return;
  m->anim.lidOffset[eye] = Clamp01(value);
}
void FaceRigGetExpressionWeights(const FaceRigModel* m, float* weights) {
  // Here the length is the model's full expression count, not Count(m), so the caller's buffer
  // must hold that many floats.
  if (!m || m->expressionCount <= 0 || !m->expressionArrays[0]) return;
  std::copy(m->expressionArrays[0], m->expressionArrays[0] + m->expressionCount, weights);
}
void FaceRigSetExpressionWeights(FaceRigModel* m, const float* weights) {
  if (!m || m->expressionCount <= 0 || !m->expressionArrays[0]) return;
  // Writes the weights directly, with no transition, and leaves the blend's own tween values as
  // they were.
  for (int i = 0; i < m->expressionCount; ++i) m->expressionArrays[0][i] = Clamp01(weights[i]);
}
