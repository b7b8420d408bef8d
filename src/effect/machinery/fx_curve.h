#pragma once
// Keyframe curves of effect data and their evaluators. A curve slot (16 bytes
// in a node or modifier record) holds a key count and the slot of its key
// array; which key layout it holds is fixed by the channel owning the slot.
// Random variance shifts every key's value by an offset drawn from a generator
// made for that key alone, seeded from the element's variance seed and the
// key's offset inside the effect data, so an element follows its own stable
// variant of the curve without storing it.
#include <cstdint>

// File layouts.
struct FxCurve {
  std::uint32_t key_count;
  std::uint32_t unused;
  std::uint32_t keys_low;  // relocated: blob-relative offset of the keys, 0 for none
  std::uint32_t keys_high;
};
static_assert(sizeof(FxCurve) == 16);

struct FxCurveKey {
  std::uint32_t interpolation;  // segment starting here: 0 step, 1 linear, 2 and 3 Hermite, else 0
  float outgoing;
  float incoming;
  float value;
  float time;
};
static_assert(sizeof(FxCurveKey) == 20);

struct FxCurveKey3 {
  std::uint32_t interpolation[3];
  float outgoing[3];
  float incoming[3];
  float value[3];
  float time;
};
static_assert(sizeof(FxCurveKey3) == 52);

// A curve of a loaded, relocated and checked blob: its keys and where they lie
// in the blob (the key offsets take part in the variance seeds).
struct FxCurveView {
  const std::uint8_t* keys;  // null when count is 0
  std::uint32_t count;
  std::uint32_t key_offset;  // blob offset of key 0
};

// The curve whose 16-byte slot is at `record + field`. A curve without keys,
// or one whose key array is null, reads as having no keys.
FxCurveView FxCurveAt(const std::uint8_t* blob, const std::uint8_t* record, std::uint32_t field);

struct FxVec3 {
  float x, y, z;
};

// Scalar curves (20-byte keys).
float FxCurveEval(const FxCurveView& curve, float t);
float FxCurveEvalRand(const FxCurveView& curve, float t, std::uint32_t seed, float variance);
// The x component of a vector curve (52-byte keys).
float FxCurveEvalWide(const FxCurveView& curve, float t);
float FxCurveEvalRandWide(const FxCurveView& curve, float t, std::uint32_t seed, float variance);
// Vector curves: per component, with one offset per component, or with one
// shared factor in [-1, 1) times the variance vector.
FxVec3 FxCurveEvalVec3(const FxCurveView& curve, float t);
FxVec3 FxCurveEvalVec3Rand(const FxCurveView& curve, float t, std::uint32_t seed, const FxVec3& variance);
FxVec3 FxCurveEvalVec3RandUniform(const FxCurveView& curve, float t, std::uint32_t seed, const FxVec3& variance);

// The generator seed of one key's variance: the element's seed spread over the
// 32 bits, plus the key's offset in the blob. Without keys the seed alone.
std::uint32_t FxVarianceSeed(std::uint32_t element_seed, std::uint32_t key_offset);
