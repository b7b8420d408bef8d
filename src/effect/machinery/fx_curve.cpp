#include "effect/machinery/fx_curve.h"

#include <cmath>
#include <cstring>

#include "effect/machinery/fx_random.h"

namespace {

constexpr float kNear = 0.000001f;
// Stands for "no key" where an offset is asked for a curve without keys.
constexpr std::uint32_t kNoKey = 0xFFFFFFFFu;

// One key's fields for one component, read without assuming alignment.
struct KeyPart {
  std::uint32_t interpolation;
  float outgoing, incoming, value, time;
};

template <class T>
T Load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Scalar keys are 20 bytes; wide keys 52, component c of each vector field.
struct ScalarKeys {
  static constexpr std::uint32_t kSize = sizeof(FxCurveKey);
  static float Time(const std::uint8_t* k) { return Load<float>(k + 16); }
  static KeyPart Part(const std::uint8_t* k, int) {
    return {Load<std::uint32_t>(k), Load<float>(k + 4), Load<float>(k + 8), Load<float>(k + 12), Load<float>(k + 16)};
  }
};
struct WideKeys {
  static constexpr std::uint32_t kSize = sizeof(FxCurveKey3);
  static float Time(const std::uint8_t* k) { return Load<float>(k + 48); }
  static KeyPart Part(const std::uint8_t* k, int c) {
    return {Load<std::uint32_t>(k + 4 * c), Load<float>(k + 12 + 4 * c), Load<float>(k + 24 + 4 * c),
            Load<float>(k + 36 + 4 * c), Load<float>(k + 48)};
  }
};

// Where t falls: a clamped key (segment -1) or the segment ending at key k.
struct Where {
  std::uint32_t clamped;  // key index when `inside` is false
  std::uint32_t k;        // segment end when `inside`
  float f;
  bool inside;
};

template <class Keys>
Where Locate(const FxCurveView& c, float t) {
  const std::uint8_t* keys = c.keys;
  const std::uint32_t n = c.count;
  if (t <= Keys::Time(keys)) return {0, 0, 0.0f, false};
  if (t >= Keys::Time(keys + (n - 1) * Keys::kSize)) return {n - 1, 0, 0.0f, false};
  // Lower bound: the first key whose time is not below t.
  std::uint32_t first = 0, count = n;
  while (count > 0) {
    const std::uint32_t half = count >> 1;
    if (t > Keys::Time(keys + (first + half) * Keys::kSize)) {
      first += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  const std::uint32_t k = first;
  // Key times out of order or not numbers (outside data) can leave the search
  // at key 0; the curve then holds its first key instead of reading before it.
  if (k == 0) return {0, 0, 0.0f, false};
  const float tp = Keys::Time(keys + (k - 1) * Keys::kSize);
  const float d = Keys::Time(keys + k * Keys::kSize) - tp;
  const float f = std::fabs(d) < kNear ? 0.0f : (t - tp) * (1.0f / d);
  return {0, k, f, true};
}

float Interpolate(const KeyPart& p, float vp, const KeyPart& k, float vk, float f) {
  switch (p.interpolation) {
    case 0: return std::fabs(f - 1.0f) < kNear ? vk : vp;
    case 1: return vp + (vk - vp) * f;
    case 2:
    case 3: {
      const float f2 = f * f, f3 = f2 * f;
      const float h00 = 2 * f3 - 3 * f2 + 1, h01 = 3 * f2 - 2 * f3, h10 = f3 - 2 * f2 + f, h11 = f3 - f2;
      return h00 * vp + h01 * vk + h10 * p.outgoing + h11 * k.incoming;
    }
    default: return 0.0f;
  }
}

// Per-key offsets for up to three components; `Offsets` draws them from a
// generator seeded for the key.
struct NoOffsets {
  void operator()(std::uint32_t, float out[3]) const { out[0] = out[1] = out[2] = 0.0f; }
};

template <class Keys, class Offsets>
void Evaluate(const FxCurveView& c, float t, int components, const Offsets& offsets, float out[3]) {
  if (c.count == 0 || !c.keys) {
    offsets(kNoKey, out);  // the pure offsets of the element's seed
    return;
  }
  const Where w = Locate<Keys>(c, t);
  if (!w.inside) {
    const std::uint8_t* key = c.keys + w.clamped * Keys::kSize;
    float off[3];
    offsets(c.key_offset + w.clamped * Keys::kSize, off);
    for (int i = 0; i < components; ++i) out[i] = Keys::Part(key, i).value + off[i];
    return;
  }
  const std::uint8_t* kp = c.keys + (w.k - 1) * Keys::kSize;
  const std::uint8_t* kk = c.keys + w.k * Keys::kSize;
  float op[3], ok[3];
  offsets(c.key_offset + (w.k - 1) * Keys::kSize, op);
  offsets(c.key_offset + w.k * Keys::kSize, ok);
  for (int i = 0; i < components; ++i) {
    const KeyPart p = Keys::Part(kp, i), k = Keys::Part(kk, i);
    out[i] = Interpolate(p, p.value + op[i], k, k.value + ok[i], w.f);
  }
}

// Offsets of one element: a scalar draw, three draws, or one shared factor.
struct ScalarOffset {
  std::uint32_t seed;
  float variance;
  void operator()(std::uint32_t key, float out[3]) const {
    FxRandom r;
    r.Seed(key == kNoKey ? FxVarianceSeed(seed, 0) : FxVarianceSeed(seed, key));
    out[0] = r.Float() * (2.0f * variance) - variance;
    out[1] = out[2] = 0.0f;
  }
};
struct VectorOffset {
  std::uint32_t seed;
  FxVec3 variance;
  void operator()(std::uint32_t key, float out[3]) const {
    FxRandom r;
    r.Seed(key == kNoKey ? FxVarianceSeed(seed, 0) : FxVarianceSeed(seed, key));
    out[0] = r.Float() * (2.0f * variance.x) - variance.x;
    out[1] = r.Float() * (2.0f * variance.y) - variance.y;
    out[2] = r.Float() * (2.0f * variance.z) - variance.z;
  }
};
struct UniformOffset {
  std::uint32_t seed;
  FxVec3 variance;
  void operator()(std::uint32_t key, float out[3]) const {
    FxRandom r;
    r.Seed(key == kNoKey ? FxVarianceSeed(seed, 0) : FxVarianceSeed(seed, key));
    const float k = 2.0f * r.Float() - 1.0f;
    out[0] = k * variance.x;
    out[1] = k * variance.y;
    out[2] = k * variance.z;
  }
};

}  // namespace

std::uint32_t FxVarianceSeed(std::uint32_t element_seed, std::uint32_t key_offset) {
  // Neighbouring slots and neighbouring keys must not land on the same seed
  // (slot i + 20 with key k against slot i with key k + 20), so the slot index
  // is spread over the word before the key offset is added.
  return element_seed * 0x9E3779B1u + key_offset;
}

FxCurveView FxCurveAt(const std::uint8_t* blob, const std::uint8_t* record, std::uint32_t field) {
  FxCurve c;
  std::memcpy(&c, record + field, sizeof c);
  if (c.key_count == 0 || c.keys_low == 0) return {nullptr, 0, 0};
  return {blob + c.keys_low, c.key_count, c.keys_low};
}

float FxCurveEval(const FxCurveView& curve, float t) {
  float out[3] = {0, 0, 0};
  if (curve.count == 0 || !curve.keys) return 0.0f;
  Evaluate<ScalarKeys>(curve, t, 1, NoOffsets{}, out);
  return out[0];
}

float FxCurveEvalRand(const FxCurveView& curve, float t, std::uint32_t seed, float variance) {
  float out[3];
  Evaluate<ScalarKeys>(curve, t, 1, ScalarOffset{seed, variance}, out);
  return out[0];
}

float FxCurveEvalWide(const FxCurveView& curve, float t) {
  float out[3] = {0, 0, 0};
  if (curve.count == 0 || !curve.keys) return 0.0f;
  Evaluate<WideKeys>(curve, t, 1, NoOffsets{}, out);
  return out[0];
}

float FxCurveEvalRandWide(const FxCurveView& curve, float t, std::uint32_t seed, float variance) {
  float out[3];
  Evaluate<WideKeys>(curve, t, 1, ScalarOffset{seed, variance}, out);
  return out[0];
}

FxVec3 FxCurveEvalVec3(const FxCurveView& curve, float t) {
  float out[3] = {0, 0, 0};
  if (curve.count == 0 || !curve.keys) return {0, 0, 0};
  Evaluate<WideKeys>(curve, t, 3, NoOffsets{}, out);
  return {out[0], out[1], out[2]};
}

FxVec3 FxCurveEvalVec3Rand(const FxCurveView& curve, float t, std::uint32_t seed, const FxVec3& variance) {
  float out[3];
  Evaluate<WideKeys>(curve, t, 3, VectorOffset{seed, variance}, out);
  return {out[0], out[1], out[2]};
}

FxVec3 FxCurveEvalVec3RandUniform(const FxCurveView& curve, float t, std::uint32_t seed, const FxVec3& variance) {
  float out[3];
  Evaluate<WideKeys>(curve, t, 3, UniformOffset{seed, variance}, out);
  return {out[0], out[1], out[2]};
}
