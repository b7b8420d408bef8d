/*
 * Turns raw effect records into running emission. A record type selects a table of byte offsets,
 * and the emission code reads its settings through that table, so one set of functions serves
 * records with different layouts. Data has to pass FxEmissionFieldsFit first, then
 * FxEmissionUsable, and FxEmissionKeysUsable in key mode, because sizing and firing divide and
 * convert without checking again. After that FxCountPerCopy gives an element count, FxStartCopy
 * loads the counters of an FxEmitterCopy, and one of the two fire functions advances them each
 * frame until FxCopyDone reports the end. The closing helpers answer questions about an emitter's
 * owner and look up models by name.
 */
#include "effect/fx_tree_kinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effect/fx_data.h"
#include "effect/nodes/fx_draw_node.h"
#include "effect/nodes/fx_kind_a.h"
#include "effect/nodes/fx_kind_b.h"
#include "effect/nodes/fx_kind_c.h"
#include "effect/nodes/fx_kind_d.h"
#include "effect/nodes/fx_kind_e.h"
#include "effect/nodes/fx_kind_f.h"
#include "effect/nodes/fx_kind_g.h"

//                                     enable loop  ie   ke  delay life count burst bc  gap keyl intv kmode kcnt ktab
//                                     link model seedflag seed
const FxEmissionFields kFxGroupFields{0,   105, 106, 107, 120, 128, 144, 148, 152, 156,
                                      164, 220, 256, 264, 272, 200, 296, 260, 140};

namespace {

// The values are positional, in the column order given above the group table. Two swapped offsets
// still compile and simply read the wrong bytes of the record.
constexpr FxEmissionFields kFieldsB{216, 217, 219, 220, 240, 248, 264, 268, 272, 276,
                                    284, 420, 520, 528, 536, 504, 592, 524, 260};
constexpr FxEmissionFields kFieldsC{312, 313, 315, 316, 340, 348, 364, 368, 372, 376,
                                    384, 520, 616, 624, 632, 600, 688, 620, 360};
constexpr FxEmissionFields kFieldsD{120, 121, 123, 124, 140, 148, 164, 168, 172, 176,
                                    184, 228, 320, 328, 336, 304, 392, 324, 160};
constexpr FxEmissionFields kFieldsE{248, 249, 250, 251, 272, 280, 296, 300, 304, 308,
                                    316, 452, 584, 592, 600, 568, 688, 588, 292};
constexpr FxEmissionFields kFieldsG{264, 265, 267, 268, 292, 300, 316, 320, 324, 328,
                                    336, 472, 584, 592, 600, 568, 656, 588, 312};

// There is no row for the group type, so FxFindDrawKind returns null for it although
// FxFindEmissionFields knows it. Only the E row fills the two function slots before the final
// flag, so a caller has to test them for null. E also puts FxKindECreateSubKindF in the slot where
// the other rows bind resources.
const FxDrawKind kKinds[] = {
    {kFxTypeKindB, kFieldsB, 408, kFxResultKindB, &kFxKindBChannels, &FxKindBReserve, &FxKindBCreate,
     &FxKindBBindResources, &FxKindBPickDrawRecord, &FxSelectSpawnElementLoopB, &FxSelectBuildElementLoopB,
     &FxVertexWorkSize, nullptr, nullptr, false},
    {kFxTypeKindC, kFieldsC, 508, kFxResultKindC, &kFxKindCChannels, &FxKindCReserve, &FxKindCCreate,
     &FxKindCBindResources, &FxKindCPickDrawRecord, &FxSelectSpawnElementLoopC, &FxSelectBuildElementLoopC,
     &FxVertexWorkSize, nullptr, nullptr, false},
    {kFxTypeKindD, kFieldsD, 216, kFxResultKindD, &kFxKindDChannels, &FxKindDReserve, &FxKindDCreate,
     &FxKindDBindResources, &FxKindDPickDrawRecord, &FxSelectSpawnElementLoopD, &FxSelectBuildElementLoopD,
     &FxVertexWorkSize, nullptr, nullptr, false},
    {kFxTypeKindE, kFieldsE, 440, kFxResultKindE, &kFxKindEChannels, &FxKindEReserve, &FxKindECreate,
     &FxKindECreateSubKindF, &FxKindEPickDrawRecord, &FxSelectSpawnElementLoopE, &FxSelectBuildElementLoopE,
     &FxKindEWorkSize, &FxKindEStartStrip, &FxKindEAdvanceTime, true},
    {kFxTypeKindG, kFieldsG, 460, kFxResultKindG, &kFxKindGChannels, &FxKindGReserve, &FxKindGCreate,
     &FxKindGBindResources, &FxKindGPickDrawRecord, &FxSelectSpawnElementLoopG, &FxSelectBuildElementLoopG,
     &FxKindGWorkSize, nullptr, nullptr, false},
};

}  // namespace

// Unit scale, no rotation and no offset. FxOwnerPlacement hands out its address when there is no
// owner, so callers can apply a placement without a null test.
const FxParentTransformBlock kFxIdentityPlacement = {{1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};

// The result points into a static table: it stays valid for the whole run and must not be freed.
// An unknown type gives null.
const FxDrawKind* FxFindDrawKind(std::uint32_t type) {
  for (const FxDrawKind& k : kKinds)
    if (k.type == type) return &k;
  return nullptr;
}

// Has to be kept in step with kKinds by hand: a new drawable type needs both a row there and a
// case here.
const FxEmissionFields* FxFindEmissionFields(std::uint32_t type) {
  switch (type) {
    case kFxTypeGroup: return &kFxGroupFields;
    case kFxTypeKindC: return &kFieldsC;
    case kFxTypeKindB: return &kFieldsB;
    case kFxTypeKindD: return &kFieldsD;
    case kFxTypeKindG: return &kFieldsG;
    case kFxTypeKindE: return &kFieldsE;
    default: return nullptr;
  }
}

// Gives a view into the blob, not a copy, so the blob must outlive it. The record must itself lie
// inside the blob, since its offset is found by subtracting the two pointers. An absent or
// unusable table comes back as zero keys, which callers treat as nothing to emit.
FxEmissionKeyView FxEmissionKeys(const std::uint8_t* blob, std::uint32_t size, const std::uint8_t* record,
                                 const FxEmissionFields& f) {
  FxEmissionKeyView v{nullptr, 0};
  const std::uint32_t count = FxRecU32(record, f.key_count);
  if (count == 0) return v;
  const auto at = static_cast<std::uint32_t>(record - blob);
  const std::uint32_t keys = FxRelocatedSlot(blob, size, at, f.key_table);
  // The table must lie inside the blob whole; a short one reads as no keys.
  if (keys == 0 || keys > size || (size - keys) / 20 < count) return v;
  v.keys = blob + keys;
  v.count = count;
  return v;
}

// Compares the size stored at byte 4 of the record with the furthest offset in use plus 12 bytes,
// which also covers fields read as a value with its spread 4 bytes later. For the group table the
// largest offset is 296, so the record must claim at least 308 bytes. Run this before any other
// read through the table.
bool FxEmissionFieldsFit(const std::uint8_t* record, const FxEmissionFields& f) {
  const std::uint16_t fields[] = {f.enable,     f.element_loop, f.interval_endless, f.key_endless, f.delay,
                                  f.life,       f.count,        f.burst_length,     f.burst_count, f.gap,
                                  f.key_loops,  f.interval,     f.key_mode,         f.key_count,   f.key_table,
                                  f.link_modes, f.model_mode,   f.fixed_seed_flag,  f.fixed_seed};
  std::uint32_t need = 0;
  for (std::uint16_t at : fields) need = std::max<std::uint32_t>(need, at + 12u);
  return FxRecU32(record, 4) >= need;
}

namespace {

// Time fields in whole units stay within this so that every sum of a value,
// its spread and another value stays inside 32 bits once counted in ticks.
constexpr std::int32_t kMaxUnits = 50000;

bool WithinUnits(std::int32_t v) { return v >= -kMaxUnits && v <= kMaxUnits; }
// A spread may not be negative because twice its value serves as an unsigned modulus when delays
// and lives are drawn.
bool Spread(std::int32_t v) { return v >= 0 && v <= kMaxUnits; }

// Element counts are products of data fields: they saturate instead of
// wrapping to a small count, and the build refuses what does not fit.
std::uint64_t SaturatingProduct(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}
std::uint32_t Fit(std::uint64_t v) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 0xFFFFFFFFu)); }

}  // namespace

// Reads the fields without a size check, so FxEmissionFieldsFit must have passed. Life and delay
// may be negative here; their spreads may not.
bool FxEmissionUsable(const std::uint8_t* record, const FxEmissionFields& f) {
  if (!WithinUnits(FxRecI32(record, f.life)) || !Spread(FxRecI32(record, f.life + 4))) return false;
  if (!WithinUnits(FxRecI32(record, f.delay)) || !Spread(FxRecI32(record, f.delay + 4))) return false;
  // Key mode takes its period from the life, so a zero life would leave nothing to advance
  // through. The burst, gap and interval fields are not used in this mode and are not judged.
  if (FxKeyMode(record, f)) return FxRecI32(record, f.life) != 0;
  const std::int32_t burst = FxRecI32(record, f.burst_length), gap = FxRecI32(record, f.gap);
  if (burst < 0 || burst > kMaxUnits || gap < 0 || gap > kMaxUnits || !Spread(FxRecI32(record, f.gap + 4)))
    return false;
  const double interval_ticks = double(FxRecF32(record, f.interval)) * 10000.0;
  // With burst and gap both zero, the loop in FxFireEmissionInterval could start burst after burst
  // without using up any frame time. The interval must come to at least one tick, and at most
  // 500,000,000, which fits a signed 32-bit timer. A NaN interval fails these comparisons too.
  return burst + gap != 0 && interval_ticks >= 1.0 && interval_ticks <= double(kMaxUnits) * 10000.0;
}

// The bounds keep later conversions in range: the largest life of 50000 times a key time of 1000
// is 50,000,000, which FxEmissionDuration can cast to 32 bits. Counts stop at 2 to the power 24,
// up to which a float holds every whole number exactly.
bool FxEmissionKeysUsable(const FxEmissionKeyView& keys) {
  for (std::uint32_t i = 0; i < keys.count; ++i) {
    const float t = keys.Time(i), n = keys.Count(i);
    // Negated comparisons also refuse NaN.
    if (!(t >= -1000.0f && t <= 1000.0f) || !(n >= 0.0f && n <= 16777216.0f)) return false;
  }
  return true;
}

// Estimates how many elements one copy emits within span, where a limit of zero means no limit.
// Timing and keys must already have been accepted, since the interval is a divisor and key counts
// are cast to unsigned.
std::uint32_t FxCountPerCopy(const std::uint8_t* blob, std::uint32_t size, const std::uint8_t* record,
                             const FxEmissionFields& f, std::uint32_t span, std::uint32_t limit) {
  if (FxKeyMode(record, f)) {
    const FxEmissionKeyView keys = FxEmissionKeys(blob, size, record, f);
    if (keys.count == 0) return 0;
    if (record[f.key_endless]) return 1;
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < keys.count; ++i) sum += static_cast<std::uint64_t>(keys.Count(i));
    return Fit(SaturatingProduct(sum, FxRecU32(record, f.key_loops)));
  }
  std::uint32_t available = span;
  if (limit != 0 && limit < available) available = limit;
  const std::uint32_t count = FxRecU32(record, f.count);
  const float interval = FxRecF32(record, f.interval);
  // The first emission falls at the start of the burst, so a partial interval still counts. A
  // burst of 10 with an interval of 4 emits at 0, 4 and 8: 2.5 rounds up to 3. A burst of length
  // zero still emits once.
  std::uint64_t n = static_cast<std::uint64_t>(std::ceil(float(FxRecI32(record, f.burst_length)) / interval));
  if (n < 1) n = 1;
  const std::uint64_t per_burst = SaturatingProduct(n, count);
  const std::uint32_t period = FxRecU32(record, f.burst_length) + FxRecU32(record, f.gap);
  if (period == 0) return Fit(per_burst);
  // A cycle that has only begun counts whole. With 15 elements per burst, a period of 20 and 50
  // units available, there are 3 cycles, so an endless emitter gets 45. With a burst count of 2
  // the bursts run out first and the result is 30.
  const std::uint64_t cycles = available / period + (available % period ? 1 : 0);
  const std::uint64_t bursts = FxRecU32(record, f.burst_count);
  if (record[f.interval_endless]) return Fit(std::max<std::uint64_t>(count, SaturatingProduct(cycles, per_burst)));
  if (available < period) return Fit(per_burst);
  if (cycles < bursts) return Fit(std::max<std::uint64_t>(count, SaturatingProduct(cycles, per_burst)));
  return Fit(std::max<std::uint64_t>(count, SaturatingProduct(bursts, per_burst)));
}

// Upper bound on a drawn life, since FxDrawLife stays below life plus spread for a nonzero spread.
// The sum is made in 64 bits, and a negative one gives 0.
std::uint32_t FxLifeSpan(const std::uint8_t* record, const FxEmissionFields& f) {
  const std::int64_t span = std::int64_t{FxRecI32(record, f.life)} + FxRecI32(record, f.life + 4);
  return span <= 0 ? 0u : Fit(static_cast<std::uint64_t>(span));
}

// Returns the longest time the emission can last, taking every spread at its full value. Zero
// stands for no fixed duration, which covers endless emitters as well as refused data.
std::uint32_t FxEmissionDuration(const std::uint8_t* blob, std::uint32_t size, const std::uint8_t* record,
                                 const FxEmissionFields& f) {
  // Durations are asked of records before they are sized, so timing the
  // build will refuse is read as no duration rather than computed on.
  if (!FxEmissionFieldsFit(record, f) || !FxEmissionUsable(record, f)) return 0;
  // Usable values are bounded, so 64-bit sums cannot overflow; a duration
  // past 32 bits saturates instead of wrapping to a short one, and one at or
  // below zero (a negative life) is no duration rather than a huge one.
  const std::int64_t life = FxRecI32(record, f.life), life_spread = FxRecI32(record, f.life + 4);
  const std::int64_t delay = FxRecI32(record, f.delay), delay_spread = FxRecI32(record, f.delay + 4);
  const auto fit = [](std::int64_t v) { return v <= 0 ? 0u : Fit(static_cast<std::uint64_t>(v)); };
  if (FxKeyMode(record, f)) {
    const FxEmissionKeyView keys = FxEmissionKeys(blob, size, record, f);
    if (keys.count == 0 || record[f.key_endless] || !FxEmissionKeysUsable(keys)) return 0;
    const auto last = static_cast<std::int32_t>(float(life) * keys.Time(keys.count - 1));
    return fit(last + FxRecU32(record, f.key_loops) * life + life_spread + delay + delay_spread);
  }
  if (record[f.interval_endless]) return 0;
  const std::int64_t gap = FxRecI32(record, f.gap), gap_spread = FxRecI32(record, f.gap + 4);
  // The last burst has no gap after it, so one gap with its spread is taken off again. Three
  // bursts of 10 with gap 5 and spread 2 give 3 * 17 - 7 = 44; a life of 20 with no spread or
  // delay makes it 63 after the final minus one.
  return fit(FxRecU32(record, f.burst_count) * (FxRecI32(record, f.burst_length) + gap + gap_spread) - gap -
             gap_spread + life + life_spread + delay + delay_spread - 1);
}

// Only the counters of the active mode are set; those of the other mode keep their old contents.
// k->first must be filled in beforehand, because k->next restarts from it.
void FxStartCopy(FxEmitterCopy* k, const std::uint8_t* record, const FxEmissionFields& f, FxRandom* random,
                 void* owner) {
  if (FxKeyMode(record, f)) {
    k->loops_left = FxRecI32(record, f.key_loops);
    k->period = FxRecI32(record, f.life) * kFxTicksPerUnit;
    k->elapsed = 0;
  } else {
    const float interval = FxRecF32(record, f.interval);
    const auto quotient = float(FxRecI32(record, f.burst_length)) / interval;
    std::uint32_t n = static_cast<std::uint32_t>(std::ceil(double(quotient)));
    if (n < 1) n = 1;
    const std::uint32_t limit = Fit(
        SaturatingProduct(SaturatingProduct(n, FxRecU32(record, f.burst_count)), FxRecU32(record, f.count)));
    // A limit of zero would make FxCopyDone true before anything was emitted, so at least one is
    // kept.
    k->limit = limit < 1 ? 1 : limit;
    k->burst_left = FxRecI32(record, f.burst_length) * kFxTicksPerUnit;
    // This timer is compared with burst_left and subtracted from the same frame ticks, so the
    // 10000 here and kFxTicksPerUnit must describe the same scale.
    k->interval_left = static_cast<std::int32_t>(double(interval) * 10000.0);
    k->gap_left = 0;
    k->burst_emitted = 0;
    k->emitted = 0;
  }
  k->stop = 0;
  k->owner = owner;
  k->live = 0;
  k->next = k->first;
  k->spawned = 0;
  // The number is drawn even when the spread is zero, so the random sequence advances by the same
  // amount for every copy started.
  const std::uint32_t r = random->Next();
  const std::int32_t spread = FxRecI32(record, f.delay + 4);
  // Delay 5 with spread 3 takes r % 6, from 0 to 5, and gives 2 to 7. Delay 1 with the same spread
  // could reach -2, which is raised to zero. The result is stored as a negative tick count.
  std::int32_t s = (spread ? static_cast<std::int32_t>(r % (2u * static_cast<std::uint32_t>(spread))) : 0) +
                   FxRecI32(record, f.delay) - spread;
  if (s < 0) s = 0;
  k->start_delay = -s * kFxTicksPerUnit;
}

// Says only that emission is over; elements already spawned may still be alive, and k.live is not
// consulted.
bool FxCopyDone(const FxEmitterCopy& k, const std::uint8_t* record, const FxEmissionFields& f) {
  if (k.stop) return true;
  if (FxKeyMode(record, f)) return FxRecU32(record, f.key_count) == 0 || (!record[f.key_endless] && k.loops_left == 0);
  return !record[f.interval_endless] && k.emitted >= k.limit;
}

// Advances the copy by one frame and spawns the keys passed on the way. Key times are fractions of
// the period, so the old and new positions are scaled to the same range before comparing.
void FxFireEmissionKeys(FxEmitterCopy* k, FxUpdateContext* c, const std::uint8_t* blob, std::uint32_t size,
                        const std::uint8_t* record, const FxEmissionFields& f, void* node, FxSpawnCallback spawn) {
  k->stop = c->stop;
  if (k->stop) return;
  const FxEmissionKeyView keys = FxEmissionKeys(blob, size, record, f);
  if (keys.count == 0 || k->period <= 0) return;
  if (!record[f.key_endless] && k->loops_left == 0) return;
  const std::int32_t old = k->elapsed;
  const std::int64_t now = std::int64_t(old) + FxTicks(c->time_step);
  const float inverse = 1.0f / float(k->period);
  const float p0 = float(old) * inverse;
  float p1;
  bool wrap = false;
  if (now <= k->period) {
    k->elapsed = static_cast<std::int32_t>(now);
    p1 = float(k->elapsed) * inverse;
  } else {
    // With period 1000, elapsed 900 and a step of 200, two loops left become one and elapsed
    // becomes 100: keys from 0.9 up fire, then those below 0.1. If this was the last loop, elapsed
    // stays at 1000 and only keys from 0.9 to below 1 fire.
    k->loops_left = std::max(0, k->loops_left - 1);
    if (k->loops_left == 0) {
      k->elapsed = k->period;
      p1 = 1.0f;
    } else {
      k->elapsed = static_cast<std::int32_t>(now % k->period);
      p1 = float(k->elapsed) * inverse;
      wrap = true;
    }
  }
  const auto fire = [&](std::uint32_t i) {
    const float keep = c->time_step;
    // The callback sees a zero time step while it spawns. The frame's own step is put back
    // afterwards because the caller and later keys share this context.
    c->time_step = 0.0f;
    const auto n = static_cast<std::int32_t>(keys.Count(i));
    if (n >= 1) spawn(node, k, c, static_cast<std::uint32_t>(n));
    c->time_step = keep;
  };
  if (!wrap) {
    // The start is included and the end is not, so a key lying exactly on the border between two
    // frames fires in the second one only.
    for (std::uint32_t i = 0; i < keys.count; ++i)
      if (keys.Time(i) >= p0 && keys.Time(i) < p1) fire(i);
    return;
  }
  // Keys from the end of the old loop go first, so spawning follows time order across the wrap.
  for (std::uint32_t i = 0; i < keys.count; ++i)
    if (keys.Time(i) >= p0) fire(i);
  for (std::uint32_t i = 0; i < keys.count; ++i)
    if (keys.Time(i) < p1) fire(i);
}

// Splits the frame at each timer that runs out. Here e is the part of the frame still to be used
// and o the offset from its start, so what one takes off the other must add. A call can return in
// the middle of a burst or gap, and the counters in k carry the rest to the next frame.
void FxFireEmissionInterval(FxEmitterCopy* k, FxUpdateContext* c, const std::uint8_t* record, const FxEmissionFields& f,
                            FxRandom* random, void* node, FxSpawnCallback spawn) {
  k->stop = c->stop;
  if (k->stop) return;
  const bool endless = record[f.interval_endless] != 0;
  if (!endless && k->emitted >= k->limit) return;
  const std::uint32_t count = FxRecU32(record, f.count);
  const float interval = FxRecF32(record, f.interval);
  const auto interval_ticks = static_cast<std::int32_t>(double(interval) * 10000.0);
  // Such data is refused before any node is built; a guard keeps the loop finite.
  if (count == 0 || interval_ticks < 1) return;
  std::int32_t e = FxTicks(c->time_step);
  std::int32_t o = 0;
  const auto emit = [&](std::int32_t at) {
    const float keep = c->time_step;
    // Passes the moment of the emission, measured from the start of the frame, through time_step.
    // Several emissions in a long frame therefore reach the callback with different offsets.
    c->time_step = float(at) * 0.0001f;
    spawn(node, k, c, count);
    c->time_step = keep;
    k->emitted += count;
    k->burst_emitted += static_cast<std::int32_t>(count);
  };
  while (e > 0) {
    if (k->gap_left > 0) {
      if (k->gap_left >= e) {
        k->gap_left -= e;
        return;
      }
      // The gap ends inside this frame: the new burst opens where it ends and
      // its timers run on the rest of the frame.
      o += k->gap_left;
      e -= k->gap_left;
      k->gap_left = 0;
      // burst_emitted is zero at this point, and emitting makes it nonzero. That keeps the next
      // branch from opening the same burst twice.
      emit(o);
    } else if (k->burst_emitted == 0) {
      emit(o);
    } else if (k->burst_left != 0 && k->interval_left <= k->burst_left) {
      if (k->interval_left >= e) {
        k->interval_left -= e;
        k->burst_left -= e;
        return;
      }
      o += k->interval_left;
      k->burst_left -= k->interval_left;
      e -= k->interval_left;
      // An interval that ends exactly with the burst emits nothing. Burst 10 with interval 5 fires
      // at 0 and 5 but not at 10, which matches the two emissions per burst that FxStartCopy
      // counts into the limit.
      if (k->burst_left == 0) continue;
      emit(o);
      k->interval_left = interval_ticks;
    } else {
      if (k->burst_left >= e) {
        k->interval_left -= e;
        k->burst_left -= e;
        return;
      }
      o += k->burst_left;
      e -= k->burst_left;
      // The timers are reloaded before the gap starts because the gap branch leaves them alone.
      // The next burst then finds them full.
      k->burst_left = FxRecI32(record, f.burst_length) * kFxTicksPerUnit;
      k->interval_left = interval_ticks;
      const std::uint32_t r = random->Next();
      const std::uint32_t spread = FxRecU32(record, f.gap + 4);
      // Unlike delay and life, the gap spread only lengthens: gap 5 with spread 3 gives 5, 6 or 7
      // units. If the result is zero, the cleared burst_emitted opens the next burst at once.
      k->gap_left = static_cast<std::int32_t>((FxRecU32(record, f.gap) + (spread ? r % spread : 0)) * 10000u);
      k->burst_emitted = 0;
      if (!endless && k->emitted >= k->limit) return;
    }
  }
}

// Life 10 with spread 2 gives 8 to 11 units, returned in ticks. A draw of exactly zero becomes one
// unit, while a negative life passes through unchanged.
std::int32_t FxDrawLife(const std::uint8_t* record, const FxEmissionFields& f, FxRandom* random) {
  const std::uint32_t r = random->Next();
  const std::int32_t spread = FxRecI32(record, f.life + 4);
  std::int32_t l = FxRecI32(record, f.life) +
                   (spread ? static_cast<std::int32_t>(r % (2u * static_cast<std::uint32_t>(spread))) : 0) - spread;
  if (l == 0) l = 1;
  return l * kFxTicksPerUnit;
}

// The nested flag alone decides how the untyped pointer is read: a group element when set, a tree
// root otherwise. It must match what was stored as owner. The returned address lies inside the
// owner and lasts no longer than it does.
const FxParentTransformBlock* FxOwnerPlacement(void* owner, bool nested) {
  if (!owner) return &kFxIdentityPlacement;
  if (nested) return &static_cast<FxGroupElement*>(owner)->block.transform;
  return &static_cast<FxTreeRoot*>(owner)->placement;
}

// A root of length zero has no end, and one whose elapsed time equals its length still counts as
// active. A group element must have an age above zero, and past its life it stays active only
// through hold or loop.
bool FxOwnerActive(void* owner, bool nested) {
  if (!owner) return false;
  if (!nested) {
    const auto* root = static_cast<const FxTreeRoot*>(owner);
    return root->length == 0 || root->elapsed <= root->length;
  }
  const auto* e = static_cast<const FxGroupElement*>(owner);
  return !e->dead && e->alive && e->age > 0 && (e->age <= e->life || e->hold || e->loop);
}

float FxOwnerOffset(void* owner, bool nested) {
  return nested && owner ? static_cast<const FxGroupElement*>(owner)->time_offset : 0.0f;
}

// Uses the build's own reference level if it has one and otherwise the top level of the parse. A
// missing level, an empty model list, an absent name or an unmatched key all give null.
const void* FxResolveModel(const FxBuildContext* build, const std::uint8_t* record, std::uint32_t slot) {
  const FxReferenceLevel* level = build->level ? build->level : (build->parse ? &build->parse->top : nullptr);
  if (!level || !level->models || level->models->count == 0) return nullptr;
  const std::uint8_t* name = FxRecordName(build, record, slot);
  if (!name || !FxRecordHasName(build, record, slot)) return nullptr;
  // Names are compared by hash alone and the first equal key wins. The character width has to come
  // from the blob, since the hash is computed over one-byte or two-byte characters accordingly.
  const std::uint32_t key = FxHashName(name, FxEffectNameWidth(build->blob, build->blob_size) == 2 ? 2 : 1);
  for (std::uint32_t i = 0; i < level->models->count; ++i)
    if (level->models->items[i].key == key) return static_cast<FxDataPayload*>(level->models->items[i].payload)->data;
  return nullptr;
}
