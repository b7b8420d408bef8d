// The procedural animation of a face-rig model: its state and defaults, the
// blink curves and the per-frame update that writes the model's animation
// output (gaze, head angles and offset, expression values, eyelid samples).
#include "portrait/facerig/facerig_anim.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/random.h"
#include "portrait/facerig/facerig_draw.h"

namespace {

// While this is null, FaceRigRand draws from GameRand instead.
FaceRandomSource g_random = nullptr;

// One row per blink kind, indexed by milliseconds since the blink began; a value of 0 is an open
// lid. FaceBlinkCurve hands out no row until the flag below is set.
float g_blinkCurves[3][kFaceBlinkCurveLength];
bool g_blinkCurvesBuilt = false;

float SinDeg(float degrees) { return degrees == 0.0f ? 0.0f : std::sin(degrees * kFacePi / 180.0f); }

float Clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

float Ease(int kind, float x) { return kind == 1 ? SineEase(x) : SineEase2(x); }

// Milliseconds from a to b; negative when b lies before a.
std::int32_t Since(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(b - a); }

// The shared transition step: the clock starts on its first update, values run
// from `from` to `target` while the duration lasts and hold the target after.
// Returns true while the transition runs.
bool StepClock(FaceTransitionClock& c, std::uint32_t now, float* fraction) {
  // A start of 0 marks a clock that has not begun. FaceRigUpdate turns away time 0, so a real
  // start cannot be mistaken for it.
  if (c.start == 0) c.start = now;
  c.elapsed = now - c.start;
  // Both sides are compared as signed 64-bit values, so a zero or negative duration counts as
  // finished at once and the division below cannot be by zero. With a duration of 200, an elapsed
  // time of 50 gives the fraction 0.25.
  if (static_cast<std::int64_t>(c.elapsed) < c.duration) {
    *fraction = static_cast<float>(c.elapsed) / static_cast<float>(c.duration);
    return true;
  }
  *fraction = 1.0f;
  return false;
}

// Once the clock has run out the value is set to the target itself, so no rounding is left over.
// To start a new transition without a jump, copy current into from and reset the clock, as
// PresetPose does.
void StepTween(FaceTween& t, bool running, float f) {
  t.current = running ? t.from + (t.target - t.from) * f : t.target;
}

// Moves one channel through a chain of random segments. Each new segment begins at the old
// segment's end value, which keeps the movement continuous.
void UpdateSway(FaceSwayChannel& c, std::uint32_t now) {
  if (c.start == 0) c.start = now;
  c.elapsed = now - c.start;
  if (static_cast<std::int64_t>(c.elapsed) >= c.duration && c.enabled == 1) {
    c.start = now;
    c.elapsed = 0;
    c.from = c.to;
    // The base length is 600 to 2070 ms in steps of 30, before scaling.
    c.duration = static_cast<std::int32_t>(c.scale * static_cast<float>((FaceRigRand() % 50) * 30 + 600));
    // The random factor runs from -1 to 0.98, so an amplitude of 6 gives targets from -6 to 5.88.
    c.to = (static_cast<float>(FaceRigRand() % 100) * 0.01f - 0.5f) * 2.0f * c.amplitude;
  }
  // Before a first segment has been chosen the duration may be 0; the value is then left alone
  // instead of dividing by it.
  if (c.duration > 0)
    c.value = c.from + (c.to - c.from) * Ease(c.ease, static_cast<float>(c.elapsed) / static_cast<float>(c.duration));
}

// Blink time to curve index: the slow half blink holds its closed level until
// 1000 ms and then opens along the rest of its curve, 800 ms late.
int BlinkTimeRemap(int kind, std::int32_t t) {
  // The mapping has no jump: 1000 ms gives index 200 and 1001 ms gives 201. As the curve stays
  // level up to index 400, the lids begin to open at 1200 ms and are open at 1300 ms.
  if (kind == 1) {
    if (t > 1000)
      t -= 800;
    else if (t > 200)
      t = 200;
  }
  return std::clamp(t, 0, kFaceBlinkCurveLength - 1);
}

// What a blink passes on to UpdateGazeJitter: whether it began in this update, whether the gaze
// should jump with it, and how far a half blink has closed the lids.
struct BlinkResult {
  int started = 0;
  int move = 0;
  float half = 0.0f;
};

// Starts a random blink whenever the interval has run out and samples the current one. It keeps
// running during a forced blink; Compose then simply shows the other sample.
BlinkResult UpdateBlink(FaceAnimState& s, std::uint32_t now, float lookDown) {
  auto& b = s.blink;
  BlinkResult r;
  if (b.start == 0) b.start = now;
  b.elapsed = now - b.start;
  if (static_cast<std::int64_t>(b.elapsed) >= b.interval && b.enabled) {
    const float random = static_cast<float>(FaceRigRand()) / 32767.0f;
    // Depth scales blinks of kind 0 only. With half blinks ruled out by a zero weight it lies
    // between 0.8 and 1, otherwise between 0.5 and 1: a random value of 0.25 gives 1.0 or 0.7.
    b.sample.depth = std::min(random * 0.8f + (b.weights[1] == 0 ? 0.8f : 0.5f), 1.0f);
    b.start = now;
    b.elapsed = 0;
    // The next blink follows after 1200 to 2670 ms, before scaling.
    b.interval = static_cast<std::int32_t>(b.scale * static_cast<float>((FaceRigRand() % 50) * 30 + 1200));
    // One draw decides both the kind and the gaze jump. With weights 5, 1, 1 a draw of 12 gives 12
    // % 7 = 5, which is kind 1, and 12 % 5 = 2, which asks for a jump.
    const int q = FaceRigRand();
    // The weights' sum is never 0: the setters refuse such weights.
    const int sum = b.weights[0] + b.weights[1] + b.weights[2];
    const int pick = sum > 0 ? q % sum : 0;
    b.sample.kind = pick < b.weights[0] ? 0 : pick < b.weights[0] + b.weights[1] ? 1 : 2;
    r.move = q % 5 < 3;
    r.started = 1;
  }
  SampleBlink(now, b.start, s.last, &b.sample, lookDown);
  r.half = b.enabled == 1 && b.sample.kind == 1 ? b.sample.closure[3] : 0.0f;
  return r;
}

// Runs on every update, also when no forced blink is enabled. The blink switches itself off after
// one curve length, and since callers test the flag afterwards, the ordinary blink takes over in
// that same update.
BlinkResult UpdateForcedBlink(FaceAnimState& s, std::uint32_t now, float lookDown) {
  auto& f = s.forced;
  BlinkResult r;
  if (f.start == 0) f.start = now;
  f.elapsed = now - f.start;
  if (f.elapsed == 0) {
    r.started = 1;
    r.move = FaceRigRand() % 5 < 3;
  }
  if (f.elapsed >= static_cast<std::uint32_t>(kFaceBlinkCurveLength)) f.enabled = 0;
  SampleBlink(now, f.start, s.last, &f.sample, lookDown);
  r.half = f.enabled == 1 && f.sample.kind == 1 ? f.sample.closure[3] : 0.0f;
  return r;
}

// Wanders the gaze in small random steps and lets a blink hide a larger jump. A negative override,
// coming from a half blink, pulls y down; the random steps later continue from that value.
void UpdateGazeJitter(FaceAnimState& s, std::uint32_t now, int event, int jump, int slow, float override) {
  auto& j = s.jitter;
  auto limit = [&j] {
    j.x = std::clamp(j.x, -j.xLimit, j.xLimit);
    j.y = std::clamp(j.y, -j.yLimit, j.yLimit);
  };
  if (event == 1) {
    // A blink restarts the waiting time even if it brings no jump, so a random step does not
    // follow right behind it.
    j.start = now;
    if (jump == 1 && j.enabled) {
      // A jump replaces the offset, with up to 0.05 in x and 0.01 in y, whereas the timed step
      // below adds at most 0.02 and 0.006 to it.
      j.x = static_cast<float>(FaceRigRand() % 21 - 10) * 0.005f;
      j.y = static_cast<float>(FaceRigRand() % 21 - 10) * 0.001f;
      limit();
    }
  }
  if (j.start == 0) j.start = now;
  j.elapsed = now - j.start;
  if (static_cast<std::int64_t>(j.elapsed) >= j.interval && j.enabled) {
    j.x += static_cast<float>(FaceRigRand() % 21 - 10) * 0.002f;
    j.start = now;
    j.y += static_cast<float>(FaceRigRand() % 21 - 10) * 0.0006f;
    j.interval = static_cast<std::int32_t>(j.scale * 30.0f * 21.0f);
    limit();
  }
  if (override < 0.0f) j.y = override;
  // The limit on x is per update, not per millisecond, so a jump of 0.05 is spread over several
  // updates, and over more of them while the look angles are not zero.
  const float step = slow == 1 ? 0.01f : 0.02f;
  j.x = std::clamp(j.x, j.previousX - step, j.previousX + step);
  j.x = std::clamp(j.x, -0.1f, 0.1f);
  j.previousX = j.x;
}

float WrapPhase(float p) { return p >= 360.0f ? p - 360.0f : p; }

// Derives the first five expression outputs from seven sine phases. All seven entries must exist
// even for a model with fewer expressions, which is why FaceRigInitAnimState never allocates less
// than seven.
void UpdateOscillator(FaceAnimState& s, int count, std::uint32_t now) {
  FaceExpressionAnim* e = s.expr;
  // Time is counted in units of 30 ms, so the rates below are degrees per 30 ms.
  const float d = static_cast<float>(now - s.last) / 30.0f;
  float p[7];
  for (int i = 0; i < 7; ++i) p[i] = e[i].phase;
  const float out[5] = {
      (0.3f * SinDeg(p[2]) + 0.3f) * e[0].factor,
      (0.3f * SinDeg(p[3]) + 0.3f) * e[1].factor,
      SineEase(0.3f * (SinDeg(p[6]) + SinDeg(p[5])) + 0.1f) * e[2].factor,
      (0.25f * (SinDeg(p[4]) + SinDeg(p[1])) + 0.1f) * e[3].factor,
      (0.5f * SinDeg(p[0]) + 0.5f) * e[4].factor,
  };
  // Outputs go only to expressions the model has; the phases live on.
  for (int i = 0; i < 5 && i < count; ++i) e[i].output = out[i];
  if (s.oscillator.enabled == 1) {
    // At a scale of 1 the rate 3.5 takes about 3086 ms for a full turn. The unequal rates keep the
    // phases from moving in step.
    static constexpr float kRates[6] = {3.5f, 2.7f, 2.3f, 1.9f, 3.0f, 4.7f};
    for (int i = 1; i < 7; ++i) e[i].phase += d * kRates[i - 1] / s.oscillator.periodScale;
    for (int i = 0; i < 7; ++i) e[i].phase = WrapPhase(e[i].phase);
  }
  // Phase 0 has its own switch and scale, so it can run while the other six stand still.
  if (s.oscillator.phase0Enabled == 1) e[0].phase = WrapPhase(e[0].phase + d * 3.5f / s.oscillator.phase0Scale);
}

// Drives the expressions from index 5 up with a triangle wave: the output rises to the amplitude
// at phase 180 and falls back to 0 at 360, so phases 90 and 270 both give half the amplitude.
void UpdateAutoExpressions(FaceAnimState& s, int count, std::uint32_t now) {
  auto& a = s.autoExpr;
  if (!a.running) return;
  if (a.stopRequested && !a.stopStarted) {
    a.stopStarted = 1;
    a.stopStart = now;
  }
  const bool stopping = a.stopRequested != 0;
  float g = 1.0f;
  if (stopping) {
    // Whole fade times only: 1 until the fade time has passed, then 0; a fade
    // time of 0 stops at once.
    const std::uint32_t passed = now - a.stopStart;
    g = a.fadeTime > 0 && passed / static_cast<std::uint32_t>(a.fadeTime) == 0 ? 1.0f : 0.0f;
  }
  const float d = static_cast<float>(now - s.last) / 30.0f;
  for (int i = 5; i < count; ++i) {
    FaceExpressionAnim& e = s.expr[i];
    if (!e.autoEnabled) continue;
    bool wrapped = false;
    if (static_cast<std::int64_t>(now - e.autoStart) > e.delay) {
      // When stopping, a rising expression turns back the way it came while a falling one carries
      // on, so both head for 0.
      if (stopping && e.phase < 180.0f)
        e.phase -= e.speed * d;
      else
        e.phase += e.speed * d;
      if (e.phase >= 360.0f) {
        e.phase = 0.0f;
        e.output = 0.0f;
        wrapped = true;
      }
    }
    if (!wrapped)
      e.output = e.phase < 180.0f ? g * e.amplitude * e.phase / 180.0f : g * e.amplitude * (360.0f - e.phase) / 180.0f;
  }
  // The loop above has already written 0 to the enabled outputs in this pass, so they stay at rest
  // once running is cleared.
  if (stopping && g == 0.0f) {
    a.running = a.stopRequested = a.stopStarted = 0;
    for (int i = 5; i < count; ++i)
      if (s.expr[i].autoEnabled) s.expr[i].phase = 0.0f;
  }
}

// Blends to `weights` (32-bit float bits) at the preset's index list, zero
// elsewhere, over `time` with idle amount `idle`.
void PresetPose(FaceRigModel* m, const FaceExpressionPreset& p, const std::uint32_t* weights, std::int32_t time,
                float idle) {
  FaceAnimState& s = *m->animState;
  // The model's expression count can differ from the one the state was allocated for, so the
  // smaller of the two bounds each access.
  const int count = std::min(m->expressionCount, s.capacity);
  for (int i = 0; i < count; ++i) s.expr[i].weight.target = 0.0f;
  for (int j = 0; j < p.count1 && p.arrays1[0] && weights; ++j) {
    const std::int32_t index = static_cast<std::int32_t>(p.arrays1[0][j]);
    if (index < 0 || index >= count) continue;
    float w;
    std::memcpy(&w, &weights[j], 4);
    s.expr[index].weight.target = Clamp01(w);
  }
  // Starting from the values now shown lets a new pose interrupt a running one without a jump.
  for (int i = 0; i < count; ++i) s.expr[i].weight.from = s.expr[i].weight.current;
  s.idle.from = s.idle.current;
  s.idle.target = Clamp01(idle);
  // The start of 0 makes the clock begin at its next StepClock. FaceRigUpdate calls that later in
  // the same update, so the blend begins without delay.
  s.exprClock = {0, 0, std::max(time, 0)};
}

// Fires the preset's two mouth poses once each, at times measured around the lip sync's lead-in
// and duration. The armed flags keep a pose from being started again on later updates.
void UpdatePresetLipSync(FaceRigModel* m, std::uint32_t now) {
  FaceAnimState& s = *m->animState;
  if (!s.presetActive || s.presetRow < 0 || s.presetRow >= m->presetCount) return;
  const auto& lip = s.lip;
  // Resuming dates the start back to match the progress: a duration of 2000, progress 0.25 and
  // lead-in 300 put it 800 ms before now.
  if (lip.resume)
    s.presetStart = now - static_cast<std::uint32_t>(static_cast<float>(lip.duration) * lip.progress) -
                    static_cast<std::uint32_t>(lip.leadIn);
  if (lip.start == 0) s.presetStart = now;
  if (lip.mode != kLipPaused) s.presetElapsed = now - s.presetStart;
  const FaceExpressionPreset& p = m->presets[s.presetRow];
  auto word = [&p](int k) { return static_cast<std::int32_t>(p.params[k]); };
  auto real = [&p](int k) {
    float v;
    std::memcpy(&v, &p.params[k], 4);
    return v;
  };
  const std::int64_t elapsed = s.presetElapsed;
  // The speaking pose begins word 1 milliseconds before the lead-in ends. A lead-in of 300 and a
  // word of 200 give 100; a word of 500 would give -200, which becomes 10.
  std::int64_t a = static_cast<std::int64_t>(lip.leadIn) - word(1);
  if (a < 0) a = 10;
  if (a < elapsed && s.speakingArmed) {
    PresetPose(m, p, p.arrays1[2], word(6), real(5));
    s.speakingArmed = 0;
    // Leaving here puts the closing pose off to a later update, as it would otherwise overwrite
    // the targets just set.
    return;
  }
  std::int64_t b = static_cast<std::int64_t>(lip.leadIn) + lip.duration - word(2);
  if (b < 0) b = 10;
  if (b < elapsed && s.closingArmed) {
    PresetPose(m, p, p.arrays1[1], word(8), real(7));
    s.closingArmed = 0;
  }
}

// Combines the separate animation parts into the model's output. It must run after they have all
// been stepped, and it changes none of their state.
void Compose(FaceRigModel* m, int count) {
  FaceAnimState& s = *m->animState;
  FaceAnimOutput& out = m->anim;
  const FaceBlinkSample& lids = s.forced.enabled == 1 ? s.forced.sample : s.blink.sample;
  for (int eye = 0; eye < 2; ++eye)
    for (int i = 0; i < 4; ++i) {
      out.lidClosure[eye][i] = lids.closure[i];
      out.lidOpacity[eye][i] = lids.weight[i];
    }
  // The gain scales sway and turn together, the amount scales the sway alone, and the look angles
  // are added unscaled.
  const float gain = s.gain.current, amount = s.turn[3].current;
  out.headAngles[0] = gain * (amount * s.sway[0].value + s.turn[0].current) + s.look[2].current;
  out.headAngles[1] = gain * (amount * s.sway[1].value + s.turn[1].current) + s.look[3].current;
  out.headAngles[2] = gain * (amount * s.sway[2].value + s.turn[2].current) + s.rollBias;
  float x, y;
  if (s.hold) {
    // While holding, the gaze also follows the head angles: 5 degrees in angle 1 add 0.02 to x,
    // and 5 degrees in angle 0 take 0.005 from y.
    const float k = s.coupling.current;
    x = s.look[0].current + out.headAngles[1] * 0.004f + k * s.jitter.x;
    y = s.look[1].current - out.headAngles[0] * 0.001f + k * s.jitter.y;
  } else {
    x = s.jitter.x + s.look[0].current;
    y = s.jitter.y + s.look[1].current;
  }
  for (auto& gaze : out.gaze) {
    gaze[0] = x;
    gaze[1] = y;
  }
  float* final = m->expressionArrays[0];
  if (final) {
    for (int i = 0; i < count; ++i) final[i] = s.idle.current * s.expr[i].output + s.expr[i].weight.current;
    // This replaces the sum formed above, so neither the idle amount nor the blended weight
    // affects expression 4 while phase 0 runs.
    if (s.oscillator.phase0Enabled == 1 && count > 4) final[4] = s.expr[4].output;
    if (count > 2) final[2] = gain * final[2] + s.browBias;
    // The mouth weights come last so that the own factor scales the finished value of each mouth
    // expression; an index of -1 means none.
    for (int k = 0; k < 3; ++k) {
      const int e = s.lip.mouth[k];
      if (e >= 0 && e < count) final[e] = s.lip.ownFactor * final[e] + s.lip.mouthWeight[k];
    }
  }
  out.lidOffset[0] = out.lidOffset[1] = s.lid.current;
  for (int i = 0; i < 3; ++i) out.headOffset[i] = s.move[i].current;
}

}  // namespace

void FaceRigSetRandomSource(FaceRandomSource source) { g_random = source; }
int FaceRigRand() { return g_random ? g_random() : GameRand(); }

float SineEase2(float x) { return SineEase(SineEase(x)); }

void BuildFaceBlinkCurves() {
  float(&c)[3][kFaceBlinkCurveLength] = g_blinkCurves;
  // The bell-shaped fall is down to about 0.37 after 120 ms and nearly 0 after 400 ms, so cutting
  // it off there shows no step.
  auto fall = [](int j) {
    const float t = static_cast<float>(j) / 400.0f / 0.3f;
    return std::exp(-(t * t));
  };
  for (int i = 0; i < kFaceBlinkCurveLength; ++i) {
    const float fi = static_cast<float>(i);
    // Kind 0 closes in 80 ms, stays shut for 10 ms and opens over 400 ms.
    c[0][i] = i < 80 ? SineEase(fi / 80.0f) : i < 90 ? 1.0f : i < 490 ? fall(i - 90) : 0.0f;
    const float half = i < 100   ? SineEase(fi / 100.0f)
                       : i < 400 ? 1.0f
                       : i < 500 ? 1.0f - SineEase((fi - 400.0f) / 100.0f)
                                 : 0.0f;
    c[1][i] = half * 0.4f;
    // Kind 2 is a double blink: it closes to 0.7, opens again by 160 ms, then closes to 0.8 and
    // opens slowly.
    c[2][i] = i < 80    ? 0.7f * SineEase(fi / 80.0f)
              : i < 160 ? 0.7f * (1.0f - SineEase((fi - 80.0f) / 80.0f))
              : i < 240 ? 0.8f * SineEase((fi - 160.0f) / 80.0f)
              : i < 250 ? 0.8f
              : i < 650 ? 0.8f * fall(i - 250)
                        : 0.0f;
  }
  g_blinkCurvesBuilt = true;
}

void FreeFaceBlinkCurves() { g_blinkCurvesBuilt = false; }

const float* FaceBlinkCurve(int kind) {
  return g_blinkCurvesBuilt && kind >= 0 && kind < 3 ? g_blinkCurves[kind] : nullptr;
}

// Takes four lid samples spread evenly over the time since the previous update, the last one at
// now. For kind 0 with start 1000, last 1040 and now 1080 they fall on curve indices 50, 60, 70
// and 80.
void SampleBlink(std::uint32_t now, std::uint32_t start, std::uint32_t last, FaceBlinkSample* sample, float lookDown) {
  const int kind = std::clamp(sample->kind, 0, 2);
  const float* curve = FaceBlinkCurve(kind);
  // Times before the blink's start (the previous update of a blink that just
  // began) count as its start.
  const int e = BlinkTimeRemap(kind, Since(start, last));
  const int a = BlinkTimeRemap(kind, Since(start, now)) - e;
  static constexpr float kWeights[4] = {1.0f, 0.7f, 0.49f, 0.343f};
  for (int i = 0; i < 4; ++i) {
    const int index = std::clamp(e + a * (i + 1) / 4, 0, kFaceBlinkCurveLength - 1);
    float c = curve ? curve[index] : 0.0f;
    if (kind == 0) c *= sample->depth;
    // Looking down sets a least closure, so a blink cannot open the lids beyond it.
    sample->closure[i] = std::max(c, lookDown);
    sample->weight[i] = kWeights[i];
  }
}

// Replaces any earlier state with a fresh one holding the defaults. The model receives it only
// when complete; if memory runs out it is left without a state and FaceRigUpdate returns 0.
int FaceRigInitAnimState(FaceRigModel* m) {
  if (!m) {
    FaceRigSetError(kFaceRigBadArgument);
    return 0;
  }
  FaceRigFreeAnimState(m);
  auto* s = static_cast<FaceAnimState*>(FaceRigAllocZeroed(1, sizeof(FaceAnimState)));
  const int capacity = std::max({m->expressionCount, m->sizedExpressionCount, 7});
  auto* expr = static_cast<FaceExpressionAnim*>(FaceRigAllocZeroed(capacity, sizeof(FaceExpressionAnim)));
  if (!s || !expr) {
    FaceRigFree(s);
    FaceRigFree(expr);
    FaceRigSetError(kFaceRigNoMemory);
    return 0;
  }
  s->capacity = capacity;
  s->expr = expr;
  for (int i = 0; i < 3; ++i) s->sway[i] = FaceSwayChannel{1, 0, 0, 0, 0, 0, 0, 6.0f, 1.0f, 2 - i};
  s->blink.enabled = 1;
  s->blink.scale = 1.0f;
  s->blink.weights[0] = 5;
  s->blink.weights[1] = s->blink.weights[2] = 1;
  s->blink.sample.depth = 1.0f;
  s->forced.sample.depth = 1.0f;
  s->jitter.enabled = 1;
  s->jitter.xLimit = 0.1f;
  s->jitter.yLimit = 0.05f;
  s->jitter.scale = 1.0f;
  s->oscillator = {1, 1, 1.0f, 1.0f};
  for (int i = 0; i < capacity; ++i) {
    FaceExpressionAnim& e = expr[i];
    e.speed = e.amplitude = 1.0f;
    // At -90 degrees the sine is -1, so oscillator outputs 0, 1 and 4 start from 0.
    e.phase = -90.0f;
    e.factor = 1.0f;
  }
  // The target must be 1 as well, because a clock with duration 0 makes the first StepTween copy
  // the target into current.
  s->turn[3] = {1.0f, 1.0f, 1.0f};
  s->gain = {1.0f, 1.0f, 1.0f};
  s->eyeXMax = 0.07f;
  s->eyeXMin = -0.07f;
  s->eyeYMax = 0.05f;
  s->eyeYMin = -0.05f;
  s->angleMax = 8.0f;
  s->angleMin = -8.0f;
  // The factor is negative because looking down is a negative angle: -8 degrees give a lid closure
  // of 0.3.
  s->lookDownLid = -0.0375f;
  s->coupling = {1.0f, 1.0f, 1.0f};
  s->idle = {1.0f, 1.0f, 1.0f};
  s->presetRow = -1;
  s->lip.ownFactor = s->lip.ownFrom = 1.0f;
  // Motion cross-fades: every layer fades in and out over the whole fade.
  for (auto& table : m->fadeTimings)
    for (auto& layer : table) {
      layer[0] = 1.0f;
      layer[1] = 0.0f;
    }
  // The zeroed state would name expression 0 as a mouth expression, so the entries are set to
  // none.
  for (int& e : s->lip.mouth) e = -1;
  m->animState = s;
  return 1;
}

void FaceRigFreeAnimState(FaceRigModel* m) {
  if (!m || !m->animState) return;
  FaceRigFree(m->animState->expr);
  FaceRigFree(m->animState);
  m->animState = nullptr;
}

// Advances every part to the given time and then writes the output. It returns 0 and changes
// nothing unless the time is later than the previous update's.
int FaceRigUpdate(FaceRigModel* m, std::uint32_t now) {
  if (!m || !m->animState) return 0;
  FaceAnimState& s = *m->animState;
  if (now <= s.last) return 0;
  // On the first update this makes all time steps 0, so the phases do not leap ahead by the whole
  // clock value.
  if (s.last == 0) s.last = now;
  const int count = std::min(m->expressionCount, s.capacity);

  // This comes before the expression clock is stepped, so a pose it starts is blended from this
  // update on.
  UpdatePresetLipSync(m, now);
  for (FaceSwayChannel& c : s.sway) UpdateSway(c, now);

  // Look: offsets and angles linear, the gain eased.
  float f;
  bool running = StepClock(s.lookClock, now, &f);
  for (FaceTween& t : s.look) StepTween(t, running, f);
  StepTween(s.gain, running, SineEase(f));
  const int lookingAway = s.look[2].current != 0.0f || s.look[3].current != 0.0f;
  float lookDown;
  if (s.look[2].current > 0.0f) {
    s.browBias = 0.1f * s.look[2].current;
    lookDown = 0.0f;
  } else {
    lookDown = s.look[2].current * s.lookDownLid;
  }

  // Eye target: while it runs (or holds) it decides the look's eye offsets.
  running = StepClock(s.eyeClock, now, &f);
  for (FaceTween& t : s.eyeTarget) StepTween(t, running, f);
  StepTween(s.coupling, running, SineEase(f));
  // This has to follow the look tweens, since it overwrites the eye offsets they have just
  // written.
  if (running || s.hold) {
    s.look[0].current = s.eyeTarget[0].current;
    s.look[1].current = s.eyeTarget[1].current;
  }

  // Both blinks are updated before the gaze jitter, which needs their start and half-blink values;
  // a half blink closed to 0.4 pulls the gaze to -0.028.
  const BlinkResult blink = UpdateBlink(s, now, lookDown);
  const BlinkResult forced = UpdateForcedBlink(s, now, lookDown);
  if (s.forced.enabled == 1)
    UpdateGazeJitter(s, now, forced.started, forced.move, lookingAway, -0.07f * forced.half);
  else
    UpdateGazeJitter(s, now, blink.started, blink.move, lookingAway, -0.07f * blink.half);

  UpdateOscillator(s, count, now);
  UpdateAutoExpressions(s, count, now);

  running = StepClock(s.turnClock, now, &f);
  for (FaceTween& t : s.turn) StepTween(t, running, SineEase(f));
  running = StepClock(s.exprClock, now, &f);
  StepTween(s.idle, running, SineEase(f));
  for (int i = 0; i < count; ++i) StepTween(s.expr[i].weight, running, SineEase(f));
  FaceRigLipSyncStep(m, now);
  running = StepClock(s.lidClock, now, &f);
  StepTween(s.lid, running, SineEase(f));
  running = StepClock(s.moveClock, now, &f);
  for (FaceTween& t : s.move) StepTween(t, running, SineEase(f));

  Compose(m, count);
  // Set last, because the blink samples, oscillators and automatic expressions above measure their
  // step from the previous value.
  s.last = now;
  return 1;
}
