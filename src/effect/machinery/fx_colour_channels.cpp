/*
 * Moves an element's alpha and colour through its stream, the bytes found at the context head's
 * cursor. Birth handlers store a first value, update handlers load it or evaluate a curve again at
 * the element's age and publish the result on the element context, and apply handlers copy it into
 * the apply context, where the parent's share is mixed in. A handler that uses the stream must
 * advance the cursor by exactly the bytes its mode owns, since whatever follows starts from there.
 */
#include "effect/machinery/fx_colour_channels.h"

#include <cmath>

float FxClamp01(float v) {
  // The negated test sends a NaN, which fails every comparison, to 0 instead of letting it
  // through.
  if (!(v > 0.0f)) return 0.0f;
  if (!(v < 1.0f)) return 1.0f;
  return v;
}

namespace {

FxVec3 Clamp01(const FxVec3& v) { return {FxClamp01(v.x), FxClamp01(v.y), FxClamp01(v.z)}; }
float* StreamF(FxContextHead& h) { return reinterpret_cast<float*>(FxStreamAt(h)); }

void StoreAlpha(FxContextHead& h, float a) { FxStoreF(FxStreamAt(h), FxClamp01(a)); }

// The random start offset of modes 5 and 6, in units of the element's life.
float RandomTimeOffset(FxRandom* random, std::uint32_t time_range, std::int32_t life) {
  // The draw is made even when the range is 0, so one number leaves the generator either way. With
  // a draw of 23, a range of 7 and a life of 4, k is 2 and the offset 0.5.
  const std::uint32_t r = random->Next();
  const std::uint32_t k = time_range ? r % time_range : 0;
  // A life of 0 or less counts as 1, as the element life itself does.
  const std::int32_t l = life > 0 ? life : 1;
  return static_cast<float>(static_cast<std::int32_t>(k)) / static_cast<float>(l);
}

// Writes the clamped value back to the stream too, because the apply handlers read it from there.
// `bytes` is 8 where a time offset sits at s[1], which is stepped over unchanged.
void PublishAlpha(FxElementContext* c, float* s, float a, std::uint32_t bytes) {
  s[0] = FxClamp01(a);
  c->alpha = s[0];
  c->head.cursor += bytes;
}

void StoreColour(FxContextHead& h, const FxVec3& v) {
  FxStoreV(FxStreamAt(h), Clamp01(v));
  h.cursor += 12;
}
void PublishColour(FxElementContext* c, const FxVec3& v) {
  const FxVec3 clamped = Clamp01(v);
  FxStoreV(FxStreamAt(c->head), clamped);
  FxPut(c->colour, clamped);
  c->head.cursor += 12;
}

}  // namespace

void FxInitAlphaRand(FxBirthContext* c, float base, float range) {
  StoreAlpha(c->head, c->random->Range(base, range));
  c->head.cursor += 4;
}

void FxInitAlphaCurve(FxBirthContext* c, const FxCurveView& curve) {
  StoreAlpha(c->head, FxCurveEval(curve, 0.0f));
  c->head.cursor += 4;
}

void FxInitAlphaCurveRand(FxBirthContext* c, const FxCurveView& curve, float variance) {
  StoreAlpha(c->head, FxCurveEvalRand(curve, 0.0f, c->head.variance_seed, variance));
  c->head.cursor += 4;
}

void FxInitAlphaCurveRandomTime(FxBirthContext* c, const FxCurveView& curve, std::uint32_t time_range,
                                std::int32_t life) {
  float* s = StreamF(c->head);
  const float offset = RandomTimeOffset(c->random, time_range, life);
  // Kept behind the alpha because the update handlers add this same offset to the age each time.
  s[1] = offset;
  s[0] = FxClamp01(FxCurveEval(curve, offset));
  c->head.cursor += 8;
}

void FxInitAlphaCurveRandRandomTime(FxBirthContext* c, const FxCurveView& curve, std::uint32_t time_range,
                                    std::int32_t life, float variance) {
  float* s = StreamF(c->head);
  const float offset = RandomTimeOffset(c->random, time_range, life);
  s[1] = offset;
  s[0] = FxClamp01(FxCurveEvalRand(curve, offset, c->head.variance_seed, variance));
  c->head.cursor += 8;
}

void FxUpdateAlphaZero(FxElementContext* c) { c->alpha = 0.0f; }

void FxUpdateAlphaStored(FxElementContext* c) {
  c->alpha = FxLoadF(FxStreamAt(c->head));
  c->head.cursor += 4;
}

void FxUpdateAlphaCurve(FxElementContext* c, const FxCurveView& curve) {
  PublishAlpha(c, StreamF(c->head), FxCurveEval(curve, c->normalised_age), 4);
}

void FxUpdateAlphaCurveRand(FxElementContext* c, const FxCurveView& curve, float variance) {
  PublishAlpha(c, StreamF(c->head), FxCurveEvalRand(curve, c->normalised_age, c->head.variance_seed, variance), 4);
}

void FxUpdateAlphaCurveRandomTime(FxElementContext* c, const FxCurveView& curve) {
  float* s = StreamF(c->head);
  PublishAlpha(c, s, FxCurveEval(curve, c->normalised_age + s[1]), 8);
}

void FxUpdateAlphaCurveRandRandomTime(FxElementContext* c, const FxCurveView& curve, float variance) {
  float* s = StreamF(c->head);
  PublishAlpha(c, s, FxCurveEvalRand(curve, c->normalised_age + s[1], c->head.variance_seed, variance), 8);
}

void FxApplyAlphaZero(FxApplyContext* c) { c->alpha = 0.0f; }
void FxApplyAlpha(FxApplyContext* c) {
  c->alpha = FxLoadF(FxStreamAt(c->head));
  c->head.cursor += 4;
}
// The second 4 bytes hold the time offset, which drawing does not need but the cursor has to pass.
void FxApplyAlphaSkip4(FxApplyContext* c) {
  c->alpha = FxLoadF(FxStreamAt(c->head));
  c->head.cursor += 8;
}
// Runs after the alpha has been loaded. With a parent alpha of 0.8 and a ratio of 0.25 outside the
// multiplying mode, the multiplier is 0.75 and the addend 0.2, so an alpha of 0.4 becomes 0.5.
void FxApplyAlphaBlend(FxApplyContext* c) { c->alpha = c->alpha * c->alpha_multiplier + c->alpha_addend; }
void FxApplyAlphaModulate(FxApplyContext* c) { c->alpha = c->alpha * c->alpha_multiplier; }

void FxInitColorRand(FxBirthContext* c, const FxVec3& base, const FxVec3& range) {
  const float r = c->random->Range(base.x, range.x);
  const float g = c->random->Range(base.y, range.y);
  const float b = c->random->Range(base.z, range.z);
  StoreColour(c->head, {r, g, b});
}

void FxInitColorRandUniform(FxBirthContext* c, const FxVec3& base, const FxVec3& range) {
  // Red, green and blue shift together: a draw of 0.75 gives f = 0.5, and a base of 0.4 with a
  // range of 0.2 becomes 0.5.
  const float f = c->random->Float() * 2.0f - 1.0f;
  StoreColour(c->head, base + range * f);
}

void FxInitColorCurveRand(FxBirthContext* c, const FxCurveView& curve, const FxVec3& variance) {
  StoreColour(c->head, FxCurveEvalVec3Rand(curve, 0.0f, c->head.variance_seed, variance));
}

void FxInitColorCurveRandUniform(FxBirthContext* c, const FxCurveView& curve, const FxVec3& variance) {
  StoreColour(c->head, FxCurveEvalVec3RandUniform(curve, 0.0f, c->head.variance_seed, variance));
}

void FxUpdateColorStored(FxElementContext* c) {
  FxPut(c->colour, FxLoadV(FxStreamAt(c->head)));
  c->head.cursor += 12;
}

void FxUpdateColorCurveRand(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance) {
  PublishColour(c, FxCurveEvalVec3Rand(curve, c->normalised_age, c->head.variance_seed, variance));
}

void FxUpdateColorCurveRandUniform(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance) {
  PublishColour(c, FxCurveEvalVec3RandUniform(curve, c->normalised_age, c->head.variance_seed, variance));
}

void FxApplyColor(FxApplyContext* c) {
  // Only corner 0 receives the colour; the other corners keep what they held.
  std::memcpy(c->colour[0], FxStreamAt(c->head), 12);
  c->head.cursor += 12;
}

void FxApplyParentColourBlend(FxApplyContext* c) {
  for (auto& corner : c->colour)
    for (int i = 0; i < 3; ++i) corner[i] = corner[i] * c->blend_k + c->blend_offset[i];
}

// Uses the alpha as it stands at this moment, so the alpha handlers must have run before it.
void FxApplyParentColourPremultiply(FxApplyContext* c) {
  for (auto& corner : c->colour)
    for (int i = 0; i < 3; ++i) corner[i] *= c->alpha;
}

void FxApplyParentColourPremultiplyBlend(FxApplyContext* c) {
  // This order keeps the parent's offset out of the alpha scaling: 0.8 with alpha 0.5, k 0.75 and
  // offset 0.1 gives 0.4 x 0.75 + 0.1 = 0.4, while the reverse would give 0.35.
  FxApplyParentColourPremultiply(c);
  FxApplyParentColourBlend(c);
}

// Indexed by the result of FxParentColourMode, where bit 0 stands for the blend and bit 1 for the
// premultiply, so the rows must stay in this order.
const FxChannelMode kFxParentColourModes[kFxParentColourModeCount] = {
    {0, nullptr, nullptr, nullptr},
    {0, nullptr, nullptr, &FxApplyParentColourBlend},
    {0, nullptr, nullptr, &FxApplyParentColourPremultiply},
    {0, nullptr, nullptr, &FxApplyParentColourPremultiplyBlend},
};

// A ratio within 1e-6 of zero on either side counts as no inheritance. A ratio of 0.5 with blend
// mode 4 gives 1 + 2 = 3.
std::uint32_t FxParentColourMode(float ratio, std::uint32_t blend_mode) {
  return (std::fabs(ratio) >= 1e-6f ? 1u : 0u) + (blend_mode == 4 || blend_mode == 5 ? 2u : 0u);
}
