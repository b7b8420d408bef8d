// The engine's lip-sync channel: eases the mouth expressions' own weights out
// over the lead-in, drives the three mouth shapes from the envelope while the
// voice plays and eases the own weights back over the tail.
#include <algorithm>
#include <cstdint>

#include "portrait/facerig/facerig_anim.h"
#include "portrait/facerig/facerig_draw.h"

namespace {

// Blends a spoken line's mouth shapes with the face's own mouth weights, one clock step at a time.
// FaceRigBindLipSync resets the channel; FaceRigLipSyncStep then turns the caller's clock into
// time since the start and picks the lead-in, speech, tail or finished branch, and only the speech
// branch runs MouthStep to crossfade two shapes. Pause, resume, seek and stop just change fields
// in the model's FaceAnimState for the next step to act on.
FaceAnimState* State(FaceRigModel* m) { return m ? m->animState : nullptr; }
const FaceAnimState* State(const FaceRigModel* m) { return m ? m->animState : nullptr; }

// Only the low two bits choose the shape and 3 folds into 2, so the result stays an index into the
// three mouth weights: byte 7 gives 7 & 3 = 3, then 2.
int ShapeOf(std::uint8_t byte) { return std::min(byte & 3, 2); }

// Whether the envelope still has a byte for `ms` into the line: the shape scan
// stops at the last one instead of reading past the data.
bool HasByte(const LipSyncBinding& b, std::int64_t ms) { return ms >= 0 && ms * b.byteRate / 1000 < b.dataSize; }

void MouthStep(FaceAnimState& s, std::int32_t a) {
  auto& lip = s.lip;
  auto& shape = lip.shape;
  const LipSyncBinding& b = lip.binding;
  // Loudness: a first-order filter over the last 1.8 s, one sample per 30 ms.
  float loudness = 0.0f;
  // Rebuilt from the envelope at each step, so a seek has no filter state to repair. A steady byte
  // of 255 settles near 0.5 / (1 - 0.7) = 1.67, so loudness is not limited to 1.
  for (std::int32_t t = a - 1800; t <= a; t += 30)
    if (t > 0) loudness = static_cast<float>(LipSyncEnvelopeByte(b, t)) / 255.0f * 0.5f + loudness * 0.7f;
  if (shape.start == 0) shape.start = static_cast<std::uint32_t>(a);
  shape.elapsed = static_cast<std::uint32_t>(a) - shape.start;
  const std::int64_t elapsed = static_cast<std::int32_t>(shape.elapsed);
  if (elapsed < shape.span) {
    const float x = SineEase(static_cast<float>(elapsed) / static_cast<float>(shape.span));
    shape.fadingIn = b.gain * loudness * x;
    shape.fadingOut = b.gain * loudness * (1.0f - x);
    lip.mouthWeight[shape.current] = shape.fadingIn;
    // Written second: with one shape on both sides the fading-out weight holds.
    lip.mouthWeight[shape.previous] = shape.fadingOut;
    return;
  }
  shape.start = static_cast<std::uint32_t>(a);
  shape.previous = shape.current;
  // Looks ahead for the first byte of another shape and makes its distance the length of the next
  // crossfade: a change 120 ms ahead gives span 120. With none found, current stays equal to
  // previous for 2000 ms.
  std::int32_t span = 2000;
  for (std::int32_t i = 1; i < 2000 && HasByte(b, static_cast<std::int64_t>(a) + i); ++i) {
    const int next = ShapeOf(LipSyncEnvelopeByte(b, a + i));
    if (next != shape.previous) {
      shape.current = next;
      span = i;
      break;
    }
  }
  shape.span = span;
  // No value of the new crossfade exists yet, so the last step's weights are reused under the
  // swapped roles: previous, which was current until now, keeps fadingIn.
  lip.mouthWeight[shape.current] = shape.fadingOut;
  lip.mouthWeight[shape.previous] = shape.fadingIn;
}

}  // namespace

void FaceRigBindLipSync(FaceRigModel* m, const LipSyncBinding* binding, int leadIn, int tail) {
  FaceAnimState* s = State(m);
  if (!s || !binding || leadIn <= 0 || tail <= 0 || binding->dataSize <= 0 || binding->byteRate <= 0 ||
      !binding->data) {
    FaceRigSetError(kFaceRigBadArgument);
    return;
  }
  auto& lip = s->lip;
  lip.binding = *binding;
  lip.binding.gain = std::clamp(binding->gain, 0.0f, 1.0f);
  lip.elapsed = lip.start = 0;
  lip.shape = {};
  for (float& w : lip.mouthWeight) w = 0.0f;
  const std::int64_t duration = static_cast<std::int64_t>(binding->dataSize) * 1000 / binding->byteRate;
  lip.duration = static_cast<std::int32_t>(std::min<std::int64_t>(duration, INT32_MAX / 4));
  // The ease starts from the factor in force now, so binding during an earlier line's tail causes
  // no jump.
  lip.ownFrom = lip.ownFactor;
  lip.ownTarget = 0.0f;
  lip.leadIn = leadIn;
  lip.tail = tail;
  lip.progress = static_cast<float>(binding->startProgress);
  lip.mode = kLipIdle;
  lip.resume = 0;
  if (s->presetActive) s->speakingArmed = s->closingArmed = 1;
}

void FaceRigStopLipSync(FaceRigModel* m) {
  FaceAnimState* s = State(m);
  if (!s) return;
  // With all three lengths zero the next step falls through to its last branch, which sets the own
  // factor to 1 at once, without a tail ease.
  s->lip.duration = s->lip.leadIn = s->lip.tail = 0;
  s->lip.mode = kLipStopped;
}

void FaceRigPauseLipSync(FaceRigModel* m) {
  if (FaceAnimState* s = State(m)) s->lip.mode = kLipPaused;
}

void FaceRigResumeLipSync(FaceRigModel* m) {
  if (FaceAnimState* s = State(m)) {
    s->lip.mode = kLipSpeaking;
    s->lip.resume = 1;
  }
}

void FaceRigSeekLipSync(FaceRigModel* m, float progress) {
  if (FaceAnimState* s = State(m)) {
    s->lip.progress = std::clamp(progress, 0.0f, 1.0f);
    s->lip.resume = 1;
  }
}

float FaceRigGetLipSyncProgress(const FaceRigModel* m) {
  const FaceAnimState* s = State(m);
  return s ? s->lip.progress : 0.0f;
}

int FaceRigGetLipSyncMode(const FaceRigModel* m) {
  const FaceAnimState* s = State(m);
  return s ? s->lip.mode : kLipIdle;
}

void FaceRigLipSyncStep(FaceRigModel* m, std::uint32_t now) {
  FaceAnimState* s = State(m);
  if (!s) return;
  auto& lip = s->lip;
  if (lip.resume) {
    const auto t = static_cast<std::int32_t>(static_cast<float>(lip.duration) * lip.progress);
    // Moves the start back so that the clock lands on progress: at now 10000 with duration 4000,
    // progress 0.25 and lead-in 300, t is 1000 and start 8700.
    lip.start = now - static_cast<std::uint32_t>(t) - static_cast<std::uint32_t>(lip.leadIn);
    lip.shape.start = 0;
    lip.resume = 0;
    // Set here as well, because a seek while paused skips the clock update below and would
    // otherwise keep the old position.
    lip.elapsed = static_cast<std::uint32_t>(t + lip.leadIn);
  }
  if (lip.start == 0) lip.start = now;
  if (lip.mode != kLipPaused) lip.elapsed = now - lip.start;
  for (float& w : lip.mouthWeight) w = 0.0f;

  const std::int64_t e = lip.elapsed, lead = lip.leadIn, duration = lip.duration, tail = lip.tail;
  if (e < lead) {
    lip.ownTarget = 0.0f;
    lip.ownFactor = lip.ownFrom + (0.0f - lip.ownFrom) * SineEase(static_cast<float>(e) / static_cast<float>(lead));
    lip.mode = kLipLeadIn;
  } else if (e < lead + duration) {
    lip.ownFrom = lip.ownFactor = 0.0f;
    MouthStep(*s, static_cast<std::int32_t>(e - lead));
    lip.progress = static_cast<float>(e - lead) / static_cast<float>(duration);
    if (lip.mode != kLipPaused) lip.mode = kLipSpeaking;
  } else if (e < lead + duration + tail) {
    lip.ownTarget = 1.0f;
    const float x = static_cast<float>(e - lead - duration) / static_cast<float>(tail);
    lip.ownFactor = lip.ownFrom + (1.0f - lip.ownFrom) * SineEase(x);
    lip.mode = kLipTail;
    lip.progress = 1.0f;
  } else {
    lip.ownFrom = lip.ownFactor = 1.0f;
    if (lip.mode != kLipStopped) lip.mode = kLipIdle;
  }
}
