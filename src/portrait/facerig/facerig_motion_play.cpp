// Motion playback: each step runs the procedural update, samples the current
// motion (and the next one while cross-fading into it) and lays the result
// over the procedural values by the frames' keep factors.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "portrait/facerig/facerig_anim.h"
#include "portrait/facerig/facerig_motion.h"

namespace {

// One value set: what a motion (or the model as it stands) puts on the model.
struct MotionSet {
  FaceAnimOutput anim;
  std::vector<float> expressions;
  float parts[kFaceLayerMapSize];
  std::int32_t variants[kFaceVariantSlots];
  std::uint32_t params[kFaceAnimParamWords];
  float placement[4];
  float values[2];
};

// Words of the animation parameter block that are switches and counts; the
// others are floats.
constexpr bool kIntegerWord[kFaceAnimParamWords] = {true,  true,  true,  false, false, false, false, false,
                                                    false, true,  false, true,  true,  true,  true,  false,
                                                    false, false, true,  true,  false, false};

int ExpressionCount(const FaceRigModel* m) {
  return m->expressionArrays[0] && m->animState ? std::min(m->expressionCount, m->animState->capacity) : 0;
}

bool HasLayer(const FaceRigModel* m, int layer) {
  float v;
  return FaceRigGetPartValue(m, layer, 1, &v) == 1;
}

// The model as it stands, placement (0, 0, 1), values (0, 0).
void PresentState(const FaceRigModel* m, MotionSet& set) {
  set.anim = m->anim;
  const int count = ExpressionCount(m);
  set.expressions.assign(m->expressionArrays[0], m->expressionArrays[0] + count);
  for (int layer = 0; layer < kFaceLayerMapSize; ++layer) {
    set.parts[layer] = 0.0f;
    FaceRigGetPartValue(m, layer, 1, &set.parts[layer]);
  }
  for (int slot = 0; slot < kFaceVariantSlots; ++slot) set.variants[slot] = m->variantSelected[slot];
  std::copy(std::begin(m->animParams), std::end(m->animParams), set.params);
  set.placement[0] = set.placement[1] = set.placement[3] = 0.0f;
  set.placement[2] = 1.0f;
  set.values[0] = set.values[1] = 0.0f;
}

bool IsMouthExpression(const FaceRigModel* m, int i) {
  for (int e : m->animState->lip.mouth)
    if (e == i) return true;
  return false;
}

// Samples `motion` at `now` into `set`; false when the motion has ended (the
// set then holds the model's present state).
bool Sample(const FaceRigModel* m, FaceMotion* mo, std::uint32_t now, bool noTime, MotionSet& set) {
  // The model's state goes in first: the procedural values are what the keep factors scale below,
  // and fields the motion has no track for stay as they are.
  PresentState(m, set);
  const std::int32_t e = mo->frameCount;
  // Frames since the start, from milliseconds: 30 frames a second after 1520 ms give 45.6, which
  // is frame 45 blended 0.6 of the way into frame 46.
  float f = mo->frameRate * static_cast<float>(now - mo->startTime) / 1000.0f;
  // A rate that is not a number or negative, or a time far past any motion,
  // counts as the end of a motion that does not loop.
  if (!(f >= 0.0f) || f > 1.0e9f) f = 1.0e9f;
  std::int64_t a = static_cast<std::int64_t>(f);
  const float fraction = f - static_cast<float>(a);
  std::int64_t next;
  if (mo->loop) {
    const std::int64_t l0 = mo->loopStart, l1 = mo->loopLast, n = l1 - l0 + 1;
    // Past the last loop frame the position wraps and the passes are counted. For a loop of 10 to
    // 19, position 32 gives loopCount (32 - 19 - 1) / 10 + 1 = 2 and frame 10 + 12 % 10 = 12.
    if (!mo->stopRequest && a > l1) {
      mo->loopCount = static_cast<std::int32_t>(std::min<std::int64_t>((a - l1 - 1) / n + 1, INT32_MAX));
      a = l0 + (a - l1 - 1) % n;
    } else if (a > l1) {
      // The loop was asked to end: the frames after it play out.
      const std::int64_t k = mo->loopCount;
      // Takes the finished passes off by the count from the last looping step, so the frames run
      // on without a jump. With a loop of 10 to 19 and loopCount 2, position 32 still gives 32 +
      // 10 - 10 - 19 - 1 = 12, and position 41 gives 21, past the loop. A count of 0 means no wrap
      // took place, and the position is used as it is.
      if (k > 0) a = a + l0 - n * (k - 1) - l1 - 1;
      if (a > e - 2) return false;
    }
    // Inside the loop the last frame blends with itself, since the frame after it is not part of
    // the loop.
    next = a <= l1 ? std::min(a + 1, l1) : a + 1;
    if (a < 0) return false;
  } else {
    if (a < 0 || a >= e - 2) return false;
    next = a + 1;
  }
  const FaceMotionFrame& fa = mo->frames[a];
  const FaceMotionFrame& fb = mo->frames[next];
  const float w = 1.0f - fraction;
  const auto mix = [w](float x, float y) { return w * x + (1.0f - w) * y; };
  for (int i = 0; i < 4; ++i) set.placement[i] = mix(fa.placement[i], fb.placement[i]);
  set.values[0] = mo->values[0];
  set.values[1] = mo->values[1];
  std::copy(std::begin(mo->animParams), std::end(mo->animParams), set.params);
  // With no time passed the placement, values and parameters are enough: the step writes nothing
  // to the model then.
  if (noTime) return true;

  // A keep factor says how much of the procedural value stays under the motion: 0 replaces it, 1
  // adds the motion on top. An angle of 10 with keep 0.5 over a procedural 4 gives 12.
  const float ka = mix(fa.keepAngles, fb.keepAngles), kg = mix(fa.keepGaze, fb.keepGaze);
  const float kl = mix(fa.keepLid, fb.keepLid), ke = mix(fa.keepExpressions, fb.keepExpressions);
  FaceAnimOutput& out = set.anim;
  for (int i = 0; i < 3; ++i) {
    out.headAngles[i] = mix(fa.head[i], fb.head[i]) + ka * out.headAngles[i];
    out.headOffset[i] = mix(fa.head[3 + i], fb.head[3 + i]) + ka * out.headOffset[i];
  }
  // The head tracks hold angles at 0 to 2, offsets at 3 to 5, gaze at 6 and 7 for eye 0 and at 8
  // and 9 for eye 1, and lid offsets at 10 and 11. Lid closures have no track and are just scaled
  // by the keep factor.
  for (int eye = 0; eye < 2; ++eye) {
    out.gaze[eye][0] = 0.1f * mix(fa.head[6 + 2 * eye], fb.head[6 + 2 * eye]) + kg * out.gaze[eye][0];
    out.gaze[eye][1] = 0.05f * mix(fa.head[7 + 2 * eye], fb.head[7 + 2 * eye]) + kg * out.gaze[eye][1];
    out.lidOffset[eye] = mix(fa.head[10 + eye], fb.head[10 + eye]) + kl * out.lidOffset[eye];
    for (float& c : out.lidClosure[eye]) c *= kl;
  }
  const int count = static_cast<int>(set.expressions.size());
  for (int i = 0; i < count; ++i) {
    float& x = set.expressions[i];
    // Frames hold arrayWidth values; an expression past that has none to read and keeps its scaled
    // procedural part.
    if (i >= mo->arrayWidth) {
      x = ke * x;
    } else {
      const float v = mix(fa.values[i], fb.values[i]);
      // Mouth expressions add the motion to the full procedural value, so lip movement survives a
      // keep of 0: 0.3 with a motion value of 0.5 gives 0.8, against 0.5 for other expressions.
      x = IsMouthExpression(m, i) ? x + v : v + ke * x;
    }
  }
  for (int layer = 0; layer < mo->directCount && layer < kFaceLayerMapSize; ++layer)
    set.parts[layer] = mix(fa.direct[layer], fb.direct[layer]);
  // Variant numbers cannot be blended; the nearer frame decides, and the later one at exactly
  // halfway.
  const FaceMotionFrame& nearer = w > 0.5f ? fa : fb;
  for (int slot = 0; slot < kFaceVariantSlots; ++slot)
    set.variants[slot] = static_cast<std::int32_t>(nearer.variants[slot]);
  return true;
}

void WriteVariantsAndParams(FaceRigModel* m, const std::int32_t* variants, const std::uint32_t* params) {
  for (int slot = 0; slot < kFaceVariantSlots; ++slot)
    if (m->variantSelected[slot] != variants[slot]) FaceRigSelectVariant(m, slot, variants[slot]);
  FaceRigApplyAnimParams(m, params);
}

void WriteSet(FaceRigModel* m, const MotionSet& set) {
  m->anim = set.anim;
  std::copy(set.expressions.begin(), set.expressions.end(), m->expressionArrays[0]);
  for (int layer = 0; layer < kFaceLayerMapSize; ++layer)
    if (HasLayer(m, layer)) FaceRigSetPartValue(m, layer, 1, set.parts[layer]);
  WriteVariantsAndParams(m, set.variants, set.params);
}

// The weight w runs from 0, all a, to 1, all b. Both sets must be filled beforehand, as filling
// them reads the model state that is written here.
void WriteBlend(FaceRigModel* m, const MotionSet& a, const MotionSet& b, float w, std::uint32_t now) {
  const auto lerp = [w](float x, float y) { return (1.0f - w) * x + w * y; };
  FaceAnimOutput& out = m->anim;
  for (int i = 0; i < 3; ++i) {
    out.headAngles[i] = lerp(a.anim.headAngles[i], b.anim.headAngles[i]);
    out.headOffset[i] = lerp(a.anim.headOffset[i], b.anim.headOffset[i]);
  }
  for (int eye = 0; eye < 2; ++eye) {
    for (int i = 0; i < 2; ++i) out.gaze[eye][i] = lerp(a.anim.gaze[eye][i], b.anim.gaze[eye][i]);
    out.lidOffset[eye] = lerp(a.anim.lidOffset[eye], b.anim.lidOffset[eye]);
    for (int i = 0; i < 4; ++i) out.lidClosure[eye][i] = lerp(a.anim.lidClosure[eye][i], b.anim.lidClosure[eye][i]);
  }
  const std::size_t count = std::min(a.expressions.size(), b.expressions.size());
  for (std::size_t i = 0; i < count; ++i)
    m->expressionArrays[0][i] = std::clamp(lerp(a.expressions[i], b.expressions[i]), 0.0f, 1.0f);

  // Part values by the per-layer fade timing.
  const auto& p = m->playback;
  const std::int64_t t = static_cast<std::int64_t>(now - p.fadeStart);
  const float span = static_cast<float>(p.fadeDuration);
  for (int layer = 0; layer < kFaceLayerMapSize; ++layer) {
    if (!HasLayer(m, layer)) continue;
    // Delays and durations are fractions of the fade's length. With a fade of 1000 ms, a delay of
    // 0.2 and a duration of 0.5, the part coming in is at (450 - 200) / 500 = 0.5 after 450 ms. A
    // zero duration switches at once when the delay is over, which also avoids dividing by zero.
    const float durIn = m->fadeTimings[0][layer][0], delayIn = m->fadeTimings[0][layer][1];
    const float durOut = m->fadeTimings[1][layer][0], delayOut = m->fadeTimings[1][layer][1];
    const std::int64_t sinceIn = t - static_cast<std::int64_t>(delayIn * span);
    const std::int64_t sinceOut = t - static_cast<std::int64_t>(delayOut * span);
    const float in = sinceIn < 0     ? 0.0f
                     : durIn == 0.0f ? 1.0f
                                     : std::min(1.0f, static_cast<float>(sinceIn) / (durIn * span));
    const float out2 = sinceOut < 0     ? 1.0f
                       : durOut == 0.0f ? 0.0f
                                        : std::max(0.0f, 1.0f - static_cast<float>(sinceOut) / (durOut * span));
    FaceRigSetPartValue(m, layer, 1, b.parts[layer] * in + a.parts[layer] * out2);
  }

  const MotionSet& discrete = w <= 0.5f ? a : b;
  std::uint32_t params[kFaceAnimParamWords];
  for (int k = 0; k < kFaceAnimParamWords; ++k) {
    if (kIntegerWord[k]) {
      params[k] = discrete.params[k];
    } else {
      float x, y;
      std::memcpy(&x, &a.params[k], 4);
      std::memcpy(&y, &b.params[k], 4);
      const float v = lerp(x, y);
      std::memcpy(&params[k], &v, 4);
    }
  }
  WriteVariantsAndParams(m, discrete.variants, params);
}

// The buffers are kept per thread, so the expression vectors reuse their storage from step to
// step. Each use overwrites the set, so a reference must not be relied on past the step.
MotionSet& SetBuffer(int i) {
  static thread_local MotionSet sets[2];
  return sets[i];
}

}  // namespace

// Starts a fade from what plays now to `motion`, or to the bare model when it is null; current
// changes in FaceRigMotionStep once the fade is over. The bare pointer is kept, so the motion has
// to stay alive while it is next or current. Start time and loop state lie in the motion itself,
// so two models playing the same one would share them.
int FaceRigPlayMotion(FaceRigModel* m, FaceMotion* motion, std::uint32_t time, int fade, int loop) {
  if (!m) return -1;
  auto& p = m->playback;
  if (motion == p.current) return 0;
  p.w = 0.0f;
  p.fadeDuration = fade;
  p.fadeStart = time;
  p.fading = 1;
  p.next = motion;
  if (motion) {
    motion->stopRequest = 0;
    motion->loopCount = 0;
    motion->startTime = time;
    motion->loop = loop != 0;
  }
  // Every part shows under a motion; one that was hidden starts from 0.
  for (int layer = 0; layer < kFaceLayerMapSize; ++layer) {
    std::int32_t shown = 0;
    if (FaceRigPartInfo(m, layer, 0, &shown) != 1) continue;
    if (!shown) FaceRigSetPartValue(m, layer, 1, 0.0f);
    FaceRigShowPart(m, layer, 0, 1);
  }
  return 1;
}

int FaceRigMotionStep(FaceRigModel* m, std::uint32_t now, float* dx, float* dy, float* scale, float* value0,
                      float* value1) {
  if (!m || !m->animState || !m->expressionArrays[0]) return -1;
  auto& p = m->playback;
  if (now < p.fadeStart) return -1;
  // Read before p.last is set just below; the other order would make the first step look like one
  // with no time passed.
  const bool noTime = now == p.last;
  if (p.last == 0) p.last = now;
  if (dx) *dx = 0.0f;
  if (dy) *dy = 0.0f;
  if (scale) *scale = 1.0f;
  // Runs before the sampling, because Sample builds on the procedural values it leaves in the
  // model.
  FaceRigUpdate(m, now);
  if (p.fading) {
    // A fade of no length switches at once.
    if (p.fadeDuration <= 0 || static_cast<std::int64_t>(p.fadeStart) + p.fadeDuration < now) {
      p.w = 0.0f;
      p.current = p.next;
      p.next = nullptr;
      p.fading = 0;
      if (!p.current) return 0;
    } else {
      p.w = static_cast<float>(now - p.fadeStart) / static_cast<float>(p.fadeDuration);
    }
  }
  MotionSet& a = SetBuffer(0);
  MotionSet& b = SetBuffer(1);
  if (p.current && !Sample(m, p.current, now, noTime, a)) {
    p.current = nullptr;
    if (!p.fading) return 0;
  }
  if (!p.current) PresentState(m, a);
  const MotionSet* result = &a;
  if (p.fading) {
    if (!p.next) {
      PresentState(m, b);
    } else if (!Sample(m, p.next, now, noTime, b)) {
      // The fade stays on with no next motion, so the following steps fade to the model's present
      // state.
      p.next = nullptr;
      return 0;
    }
    if (!noTime) WriteBlend(m, a, b, p.w, now);
  } else if (!noTime) {
    WriteSet(m, a);
  }
  float placement[4], values[2];
  for (int i = 0; i < 4; ++i)
    placement[i] = p.fading ? (1.0f - p.w) * a.placement[i] + p.w * b.placement[i] : result->placement[i];
  for (int i = 0; i < 2; ++i) values[i] = p.fading ? (1.0f - p.w) * a.values[i] + p.w * b.values[i] : a.values[i];
  if (dx) *dx = placement[0];
  if (dy) *dy = placement[1];
  if (scale) *scale = placement[2];
  if (value0) *value0 = values[0];
  if (value1) *value1 = values[1];
  p.last = now;
  return 1;
}

// Goes by the motion fading in, if there is one, and by the time of the last full step. 1 means
// looping on, 0 not yet in the loop range, and -1 no motion.
int FaceRigMotionState(const FaceRigModel* m) {
  if (!m) return -1;
  const FaceMotion* mo = m->playback.next ? m->playback.next : m->playback.current;
  if (!mo) return -1;
  const std::int64_t n = static_cast<std::int64_t>(mo->frameRate *
                                                   static_cast<float>(m->playback.last - mo->startTime) / 1000.0f);
  const std::int64_t l0 = mo->loopStart, l1 = mo->loopLast;
  if (!mo->loop) return n < l0 ? 0 : n >= l1 ? 3 : 2;
  if (!mo->stopRequest) return n >= l0 ? 1 : 0;
  if (n <= l1) return n < l0 ? 0 : 2;
  const std::int64_t count = l1 - l0 + 1, k = mo->loopCount;
  return l0 + n - count * k - l1 - 1 > l1 ? 3 : 2;
}

// Sets a flag that Sample reads: the pass under way runs to its end, then the frames after the
// loop play out. FaceRigPlayMotion clears it.
void FaceRigFinishMotionLoop(FaceRigModel* m) {
  if (!m) return;
  FaceMotion* mo = m->playback.next ? m->playback.next : m->playback.current;
  if (mo) mo->stopRequest = 1;
}
