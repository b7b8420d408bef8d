/*
 * Runs the per-element state of two texture layers through birth, update and apply handlers. State
 * lies in a byte stream read at the context's cursor, and a handler moves that cursor by its
 * channel's whole size even when nothing changes, because the next channel starts there. Apply
 * handlers copy state into the context's layers: a rectangle is chosen first, may then be
 * mirrored, and the composer joins it last with the offset, rotation and scale copied before it.
 * The open check refuses periods, cell sizes and durations that the time walks and grid divisions
 * could not work with.
 */
#include "effect/machinery/fx_tex_layers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "effect/machinery/fx_colour_channels.h"

namespace {

constexpr FxUvPatternEntry kDefaultEntry = {1, {0.0f, 0.0f, 1.0f, 1.0f}};

// The 8 stream bytes of a UV pattern channel: a table entry or grid cell, and the frame time left
// on it. The size must agree with the 8 in the mode tables and with the apply handlers' cursor
// steps.
struct PatternState {
  std::int32_t index;
  float remaining;
};

// Leaves the cursor in place, so an update can load, change and Store over the same bytes; only
// Store moves on.
PatternState Load(const FxContextHead& h) {
  PatternState s;
  std::memcpy(&s, h.stream + h.cursor, sizeof s);
  return s;
}
void Store(FxContextHead& h, const PatternState& s) {
  std::memcpy(h.stream + h.cursor, &s, sizeof s);
  h.cursor += sizeof s;
}

// period x frames; the open check keeps it in [1, 2^31 - 1] for the grid modes.
std::int64_t CellSize(const FxTexLayerParams& p) { return std::int64_t(p.period) * std::int64_t(p.frames_per_cell); }

float* StreamF(FxContextHead& h) { return reinterpret_cast<float*>(FxStreamAt(h)); }

// Separate statements fix the order x, y, z. Another order would hand the generator's values to
// different components.
FxVec3 RandVec(FxRandom* r, const FxVec3& base, const FxVec3& range) {
  const float x = r->Range(base.x, range.x);
  const float y = r->Range(base.y, range.y);
  const float z = r->Range(base.z, range.z);
  return {x, y, z};
}

// Appends one vector; several calls in a row lay out value, velocity and acceleration 12 bytes
// apart.
void StoreVec(FxContextHead& h, const FxVec3& v) {
  FxStoreV(FxStreamAt(h), v);
  h.cursor += 12;
}

}  // namespace

FxUvPatternEntry FxUvPatternEntryAt(const std::uint8_t* blob, const FxUvPattern& pattern, std::int32_t i) {
  // Also catches index -1, which the sequence update produces for an empty table that does not
  // loop.
  if (i < 0 || i >= pattern.entry_count || !pattern.entries_low) return kDefaultEntry;
  FxUvPatternEntry e;
  std::memcpy(&e, blob + pattern.entries_low + sizeof(FxUvPatternEntry) * std::size_t(i), sizeof e);
  return e;
}

// Picks a random point in time within the sequence and finds the entry playing there. With
// durations 3, 2, 4, a limit of 9 and a draw of 4, entry 0 takes 3 off, leaving 1 inside entry 1.
// One duration unit then remains, which at period 2 is stored as 1 x 2 + 1 = 3.
void FxInitUvPatternRandomOffset(FxBirthContext* c, const FxTexLayerParams& p, const FxUvPattern& pattern) {
  const std::int32_t limit = std::min(p.start_limit, pattern.total_length);
  // Drawn before the limit is looked at, so the generator advances equally whether or not there is
  // a spread.
  const std::uint32_t r = c->random->Next();
  // A limit of 0 or less spreads nothing.
  std::int64_t off = limit > 0 ? std::int64_t(r % std::uint32_t(limit)) : 0;
  PatternState s{0, 0.0f};
  bool matched = false;
  for (std::int32_t i = 0; i < pattern.entry_count; ++i) {
    const std::int32_t d = FxUvPatternEntryAt(c->head.blob, pattern, i).duration;
    if (off < d) {
      s = {i, static_cast<float>(d - off)};
      matched = true;
      break;
    }
    off -= d;
  }
  // A walk that matches no entry (an empty table, or a total length above the
  // sum of the durations) starts at the first entry for its whole duration.
  if (!matched) s = {0, static_cast<float>(FxUvPatternEntryAt(c->head.blob, pattern, 0).duration)};
  // The walk counts in duration units, so the period is applied only here. The first entry gets
  // one time unit extra, which the sequence update does not add to later ones.
  s.remaining = s.remaining * static_cast<float>(p.period) + 1.0f;
  Store(c->head, s);
}

void FxInitUvPatternRandomEntry(FxBirthContext* c, const FxTexLayerParams& p, const FxUvPattern& pattern) {
  const std::uint32_t r = c->random->Next();
  PatternState s;
  // The count test prevents a modulo by zero; index 0 of an empty table reads the default entry.
  s.index = pattern.entry_count > 0 ? std::int32_t(r % std::uint32_t(pattern.entry_count)) : 0;
  s.remaining = static_cast<float>(FxUvPatternEntryAt(c->head.blob, pattern, s.index).duration) *
                    static_cast<float>(p.period) +
                1.0f;
  Store(c->head, s);
}

// Unlike the table start, this draws its offset directly in frame time. With period 2, 3 frames
// per cell, 4 cells and a start limit of 100, a cell lasts 6 and the span is min(200, 24) = 24. A
// draw leaving 15 gives cell 2 with 6 - 3 + 1 = 4 remaining.
void FxInitUvGridStart(FxBirthContext* c, const FxTexLayerParams& p, std::uint32_t cells) {
  const std::int64_t cell = std::max<std::int64_t>(CellSize(p), 1);
  // Capping the span at one full pass keeps the starting index below the cell count.
  const std::int64_t span = std::min(std::int64_t(p.period) * std::int64_t(p.start_limit), std::int64_t(cells) * cell);
  const std::uint32_t r = c->random->Next();
  const std::int64_t off = span > 0 ? std::int64_t(std::uint64_t(r) % std::uint64_t(span)) : 0;
  PatternState s;
  s.index = static_cast<std::int32_t>(off / cell);
  s.remaining = static_cast<float>(cell - off % cell) + 1.0f;
  Store(c->head, s);
}

// The mask is the cell count less one, and the counts are powers of two, so the AND yields just
// the valid cells.
void FxInitUvGridRandomCell(FxBirthContext* c, const FxTexLayerParams& p, std::uint32_t mask) {
  const std::uint32_t r = c->random->Next();
  Store(c->head, {std::int32_t(r & mask), static_cast<float>(CellSize(p))});
}

namespace {
// After a long stall more time can be owed than one entry's step still changes
// in float, and walking it entry by entry would never end. Whole rounds (or,
// without the loop, whole steps of the held last entry) are settled first, so
// the walk from `index` ends where the full walk would and takes at most two
// rounds.
void SettleWholeRounds(const std::uint8_t* blob, const FxUvPattern& pattern, float period, std::int32_t index,
                       float* remaining) {
  // An empty table has no last entry to measure.
  const std::int32_t n = pattern.entry_count;
  if (n <= 0) return;
  auto length = [&](std::int32_t i) { return double(FxUvPatternEntryAt(blob, pattern, i).duration) * period; };
  double before = 0, round = 0;
  if (pattern.loop) {
    for (std::int32_t i = 0; i < n; ++i) round += length(i);
  } else {
    // Without the loop, the entries between the current one and the last are passed once and only
    // the last repeats, so `before` is kept apart from the repeating part.
    for (std::int32_t i = std::max(index + 1, 0); i < n - 1; ++i) before += length(i);
    round = length(n - 1);
  }
  const double owed = -double(*remaining);
  // Short debts are left to the ordinary walk. For a looping round of 6 and 20 owed, 20 is above
  // 12, so the debt becomes 20 mod 6 + 6 = 8: two whole rounds are dropped and the final index is
  // unchanged.
  if (!(round > 0) || !std::isfinite(owed) || !(owed > before + 2 * round)) return;
  *remaining = static_cast<float>(-(std::fmod(owed - before, round) + round) - before);
}
}  // namespace

// Advances through the table and carries any overshoot into the next entry, so the sequence keeps
// pace at uneven frame rates. With durations 3 and 2, period 2, entry 0 and 1 left, a frame of 8
// gives -7; entry 1 adds 4 for -3, then the wrap to entry 0 adds 6 and stops at 3.
void FxUpdateUvPatternSequence(FxElementContext* c, const FxTexLayerParams& p, const FxUvPattern& pattern) {
  PatternState s = Load(c->head);
  s.remaining -= c->frame_time;
  // The negated test also takes a NaN into the branch, where the finite test ends the loop after
  // one step.
  if (!(s.remaining > 0.0f)) {
    // Durations and period are at least 1 (the open check), so every step
    // brings the remaining time up.
    const float period = static_cast<float>(p.period);
    SettleWholeRounds(c->head.blob, pattern, period, s.index, &s.remaining);
    do {
      ++s.index;
      // Without the loop the last entry is chosen again and again, each time refilling its
      // duration, which holds its rectangle on screen.
      if (s.index >= pattern.entry_count) s.index = pattern.loop ? 0 : pattern.entry_count - 1;
      s.remaining += static_cast<float>(FxUvPatternEntryAt(c->head.blob, pattern, s.index).duration) * period;
    } while (!(s.remaining >= kFxNearZero) && std::isfinite(s.remaining));
  }
  Store(c->head, s);
}

// Draws once per expiry and replaces the remaining time instead of adding to it, so overshoot is
// dropped and a long frame still causes one change. The same entry may come up again.
void FxUpdateUvPatternRandom(FxElementContext* c, const FxTexLayerParams& p, const FxUvPattern& pattern) {
  PatternState s = Load(c->head);
  s.remaining -= c->frame_time;
  if (!(s.remaining > 0.0f)) {
    const std::uint32_t r = c->random->Next();
    s.index = pattern.entry_count > 0 ? std::int32_t(r % std::uint32_t(pattern.entry_count)) : 0;
    s.remaining = static_cast<float>(FxUvPatternEntryAt(c->head.blob, pattern, s.index).duration) *
                      static_cast<float>(p.period) +
                  1.0f;
  }
  Store(c->head, s);
}

// Cells have equal length, so the number of steps is computed at once instead of walked. With a
// cell size of 10 and -25 remaining, floor(2.5) + 1 = 3 steps leave 5.
void FxUpdateUvGridSequence(FxElementContext* c, const FxTexLayerParams& p) {
  PatternState s = Load(c->head);
  s.remaining -= c->frame_time;
  if (!(s.remaining > 0.0f)) {
    const float cell = static_cast<float>(std::max<std::int64_t>(CellSize(p), 1));
    const float steps = std::floor(-s.remaining / cell) + 1.0f;
    // A non-finite count cannot be converted to an integer. The state is still stored, since that
    // also moves the cursor for the next channel.
    if (!std::isfinite(steps)) {
      Store(c->head, s);
      return;
    }
    // The index only grows; the apply wraps it with the grid mask, so only its
    // low bits matter.
    const double k = std::fmod(static_cast<double>(steps), 4294967296.0);
    // Unsigned addition wraps where a signed one would overflow; the 64-bit step holds values up
    // to 2^32 - 1.
    s.index = static_cast<std::int32_t>(std::uint32_t(s.index) + std::uint32_t(std::int64_t(k)));
    s.remaining += steps * cell;
  }
  Store(c->head, s);
}

// Overshoot is dropped here too, and each new cell lasts exactly one cell size.
void FxUpdateUvGridRandomCell(FxElementContext* c, const FxTexLayerParams& p, std::uint32_t mask) {
  PatternState s = Load(c->head);
  s.remaining -= c->frame_time;
  if (!(s.remaining > 0.0f)) {
    const std::uint32_t r = c->random->Next();
    s = {std::int32_t(r & mask), static_cast<float>(CellSize(p))};
  }
  Store(c->head, s);
}

// Overwrites the whole rectangle, so mirroring has to come after it.
void FxApplyUvPatternRect(FxApplyContext* c, const std::uint8_t* blob, const FxUvPattern& pattern, int layer) {
  const PatternState s = Load(c->head);
  const FxUvPatternEntry e = FxUvPatternEntryAt(blob, pattern, s.index);
  std::memcpy(c->layers[layer].rect, e.rect, sizeof e.rect);
  c->head.cursor += 8;
}

// Splits the index into column and row bits, which needs power-of-two dimensions. In a 4 x 4 grid,
// index 13 is column 1, row 3, giving {0.25, 0.75, 0.25, 0.25}; index 29 wraps to the same cell.
void FxApplyUvGrid(FxApplyContext* c, int layer, std::uint32_t columns, std::uint32_t rows) {
  const std::uint32_t i = std::uint32_t(Load(c->head).index);
  const float w = 1.0f / static_cast<float>(columns), h = 1.0f / static_cast<float>(rows);
  float* rect = c->layers[layer].rect;
  // The base-2 logarithm of the column count for 2, 4 and 8 columns; a new grid width needs its
  // own case.
  const std::uint32_t column_bits = columns == 8 ? 3 : columns == 4 ? 2 : 1;
  rect[0] = static_cast<float>(i & (columns - 1)) * w;
  rect[1] = static_cast<float>((i >> column_bits) & (rows - 1)) * h;
  rect[2] = w;
  rect[3] = h;
  c->head.cursor += 8;
}

// Decided once at birth; updates merely step over the word, so the element keeps its orientation.
void FxInitUvRandomFlip(FxBirthContext* c) {
  const std::uint32_t v = c->random->Next() & 1;
  std::memcpy(FxStreamAt(c->head), &v, 4);
  c->head.cursor += 4;
}

void FxInitUvRandomFlipEither(FxBirthContext* c) {
  const std::uint32_t a = c->random->Next();
  const std::uint32_t b = c->random->Next();
  // Yields 0, 1, 16 or 17. The apply mirrors U unless the value is 16 and V unless it is 1, so 0
  // and 17 mirror both axes and no value leaves the rectangle unmirrored.
  const std::uint32_t v = ((b & 1) << 4) | (a & 1);
  std::memcpy(FxStreamAt(c->head), &v, 4);
  c->head.cursor += 4;
}

void FxSkipUvFlip(FxElementContext* c) { c->head.cursor += 4; }

// Starts from the far edge and runs backwards: u 0.25 with width 0.5 becomes 0.75 with width -0.5.
// The covered area stays the same, and a second call restores the direction.
void FxMirrorU(float rect[4]) {
  rect[0] += rect[2];
  rect[2] = -rect[2];
}
void FxMirrorV(float rect[4]) {
  rect[1] += rect[3];
  rect[3] = -rect[3];
}

// Called once per stored vector, so the velocity and acceleration modes call it two or three times
// in stream order.
void FxInitUvVectorRand(FxBirthContext* c, const FxVec3& base, const FxVec3& range, float unit) {
  StoreVec(c->head, RandVec(c->random, base, range) * unit);
}
void FxInitUvVectorCurve(FxBirthContext* c, const FxCurveView& curve, float unit) {
  StoreVec(c->head, FxCurveEvalVec3(curve, 0.0f) * unit);
}
// The variation comes from the context's variance seed, as in the matching update, and not from
// the birth generator.
void FxInitUvVectorCurveRand(FxBirthContext* c, const FxCurveView& curve, const FxVec3& variance, float unit) {
  StoreVec(c->head, FxCurveEvalVec3Rand(curve, 0.0f, c->head.variance_seed, variance) * unit);
}

void FxUpdateUvVectorStored(FxElementContext* c) { c->head.cursor += 12; }

// The stream holds the value followed by its velocity; only the value changes.
void FxUpdateUvVectorVelocity(FxElementContext* c) {
  float* v = StreamF(c->head);
  for (int i = 0; i < 3; ++i) v[i] += v[3 + i] * c->frame_time;
  c->head.cursor += 24;
}

// Half the acceleration is applied before the move and half after, which is exact for constant
// acceleration. From rest with acceleration 2 and a frame of 1, velocity goes to 1, the value to
// 1, then velocity to 2.
void FxUpdateUvVectorAccel(FxElementContext* c) {
  float* v = StreamF(c->head);
  const float half = c->frame_time * 0.5f;
  for (int i = 0; i < 3; ++i) {
    v[3 + i] += v[6 + i] * half;
    v[i] += v[3 + i] * c->frame_time;
    v[3 + i] += v[6 + i] * half;
  }
  c->head.cursor += 36;
}

// Recomputed from the age without reading the old value, so no error builds up over frames.
void FxUpdateUvVectorCurve(FxElementContext* c, const FxCurveView& curve, float unit) {
  StoreVec(c->head, FxCurveEvalVec3(curve, c->normalised_age) * unit);
}

void FxUpdateUvVectorCurveRand(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance, float unit) {
  StoreVec(c->head, FxCurveEvalVec3Rand(curve, c->normalised_age, c->head.variance_seed, variance) * unit);
}

// Here the curve is a velocity added to the stored value, so the starting value written at birth
// matters. It must be loaded before StoreVec overwrites it and moves the cursor.
void FxUpdateUvVectorVelocityCurve(FxElementContext* c, const FxCurveView& curve, float unit) {
  const FxVec3 v = FxLoadV(FxStreamAt(c->head));
  StoreVec(c->head, v + FxCurveEvalVec3(curve, c->normalised_age) * (unit * c->frame_time));
}

void FxUpdateUvVectorVelocityCurveRand(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance,
                                       float unit) {
  const FxVec3 v = FxLoadV(FxStreamAt(c->head));
  const FxVec3 d = FxCurveEvalVec3Rand(curve, c->normalised_age, c->head.variance_seed, variance);
  StoreVec(c->head, v + d * (unit * c->frame_time));
}

// Only the leading vector is the value to show; `bytes` covers the whole channel, so any velocity
// and acceleration behind it are skipped.
void FxApplyUvVector(FxApplyContext* c, float* out, std::uint32_t bytes) {
  std::memcpy(out, FxStreamAt(c->head), 12);
  c->head.cursor += bytes;
}

// The result runs from 1, all three present, to 8, none present. It is never 0, so even a layer
// without transforms gets its rectangle turned into a matrix.
std::uint32_t FxUvComposerMode(std::uint32_t offset_mode, std::uint32_t rotation_mode, std::uint32_t scale_mode) {
  return 1 + (rotation_mode ? 0 : 1) + (offset_mode ? 0 : 2) + (scale_mode ? 0 : 4);
}

// Builds the map from a surface coordinate (x, y) to the layer: u = tx + m00 x + m10 y and v = ty
// + m01 x + m11 y. Offset, rotation and scale are applied inversely because they act on the lookup
// coordinate, not on the picture.
void FxComposeUvTransform(FxApplyContext* c, int layer, int mode, const FxVec3& p, bool mesh) {
  FxTexLayerState& s = c->layers[layer];
  const float ru = s.rect[0], rv = s.rect[1], w = s.rect[2], h = s.rect[3];
  const int absent = mode - 1;
  // Absent channels must not be read: FxResetTexLayers does not reset their fields.
  const bool has_rotation = !(absent & 1), has_offset = !(absent & 2), has_scale = !(absent & 4);
  float tx, ty, m00, m01, m10, m11;
  // The general path measures an offset in rectangle widths. For a width of 0.25, an offset of 0.5
  // moves u by 0.5 here but by 0.125 there.
  if (mode == 6) {
    // Offset alone: whole-texture units, no pivot.
    tx = ru - s.offset[0];
    ty = rv - s.offset[1];
    m00 = w;
    m11 = h;
    m01 = m10 = 0.0f;
  } else {
    const FxVec3 o = has_offset ? FxV(s.offset) : FxVec3{0, 0, 0};
    float r00 = 1, r01 = 0, r02 = 0, r10 = 0, r11 = 1, r12 = 0;
    if (has_rotation) {
      // The angles are in radians; negating them gives the inverse turn.
      const float cx = std::cos(-s.rotation[0]), sx = std::sin(-s.rotation[0]);
      const float cy = std::cos(-s.rotation[1]), sy = std::sin(-s.rotation[1]);
      const float cz = std::cos(-s.rotation[2]), sz = std::sin(-s.rotation[2]);
      r00 = cz * cy - sz * sy * sx;
      r01 = -sz * cx;
      r02 = sz * cy * sx + cz * sy;
      r10 = cz * sy * sx + sz * cy;
      r11 = cz * cx;
      r12 = sz * sy - cz * cy * sx;
    }
    float ix = 1.0f, iy = 1.0f;
    if (has_scale) {
      // A near-zero scale is used as it stands: the matrix collapses instead
      // of becoming infinite.
      ix = std::fabs(s.scale[0]) < kFxNearZero ? s.scale[0] : 1.0f / s.scale[0];
      iy = std::fabs(s.scale[1]) < kFxNearZero ? s.scale[1] : 1.0f / s.scale[1];
    }
    // Moves the coordinate to the pivot, with the flat surface taken at z 0.5. With all pivot
    // components 0.5 and no offset, d is (-0.5, -0.5, 0). A scale of 2 then maps x 0 to 1 onto
    // 0.25 to 0.75 of the rectangle, enlarging about its centre.
    const FxVec3 d{-o.x - p.x, -o.y - p.y, 0.5f - o.z - p.z};
    m00 = w * r00 * ix;
    m10 = w * r01 * ix;
    // The rectangle's size and origin come in last, so pivot, turn and scale work in its own 0 to
    // 1 space, and a mirrored rectangle's negative width carries through.
    tx = ru + w * (p.x + ix * (r00 * d.x + r01 * d.y + r02 * d.z));
    m01 = h * r10 * iy;
    m11 = h * r11 * iy;
    ty = rv + h * (p.y + iy * (r10 * d.x + r11 * d.y + r12 * d.z));
  }
  if (mesh) {
    // Row-vector layout, with the translation in the fourth row.
    const float m[16] = {m00, m01, 0, 0, m10, m11, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1};
    std::memcpy(s.matrix, m, sizeof m);
  } else {
    // The compact form puts the translation first, so its order differs from the 4x4 matrix.
    const float m[6] = {tx, ty, m00, m01, m10, m11};
    std::memcpy(s.uv, m, sizeof m);
  }
}

void FxInitTexColorRand(FxBirthContext* c, const FxVec3& base, const FxVec3& range) {
  StoreVec(c->head, RandVec(c->random, base, range));
}
void FxInitTexColorCurve(FxBirthContext* c, const FxCurveView& curve) {
  StoreVec(c->head, FxCurveEvalVec3(curve, 0.0f));
}
void FxInitTexColorCurveRand(FxBirthContext* c, const FxCurveView& curve, const FxVec3& variance) {
  StoreVec(c->head, FxCurveEvalVec3Rand(curve, 0.0f, c->head.variance_seed, variance));
}
void FxUpdateTexColorStored(FxElementContext* c) { c->head.cursor += 12; }
void FxUpdateTexColorCurve(FxElementContext* c, const FxCurveView& curve) {
  StoreVec(c->head, FxCurveEvalVec3(curve, c->normalised_age));
}
void FxUpdateTexColorCurveRand(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance) {
  StoreVec(c->head, FxCurveEvalVec3Rand(curve, c->normalised_age, c->head.variance_seed, variance));
}
// Writes three of the four scale components; the fourth belongs to FxApplyTexAlpha, so either
// channel can run without the other.
void FxApplyTexColor(FxApplyContext* c, int layer) {
  std::memcpy(c->layer_colour_scale[layer], FxStreamAt(c->head), 12);
  c->head.cursor += 12;
}

namespace {
void StoreScalar(FxContextHead& h, float v) {
  // Negative values become 0, and so does NaN, as the comparison fails. There is no upper limit,
  // and the RGB scales are not clamped at all.
  FxStoreF(FxStreamAt(h), v > 0.0f ? v : 0.0f);
  h.cursor += 4;
}
}  // namespace

void FxInitTexAlphaRand(FxBirthContext* c, float base, float range) {
  StoreScalar(c->head, c->random->Range(base, range));
}
void FxInitTexAlphaCurve(FxBirthContext* c, const FxCurveView& curve) {
  StoreScalar(c->head, FxCurveEval(curve, 0.0f));
}
void FxInitTexAlphaCurveRand(FxBirthContext* c, const FxCurveView& curve, float variance) {
  StoreScalar(c->head, FxCurveEvalRand(curve, 0.0f, c->head.variance_seed, variance));
}
void FxUpdateTexAlphaStored(FxElementContext* c) { c->head.cursor += 4; }
void FxUpdateTexAlphaCurve(FxElementContext* c, const FxCurveView& curve) {
  StoreScalar(c->head, FxCurveEval(curve, c->normalised_age));
}
void FxUpdateTexAlphaCurveRand(FxElementContext* c, const FxCurveView& curve, float variance) {
  StoreScalar(c->head, FxCurveEvalRand(curve, c->normalised_age, c->head.variance_seed, variance));
}
void FxApplyTexAlpha(FxApplyContext* c, int layer) {
  c->layer_colour_scale[layer][3] = FxLoadF(FxStreamAt(c->head));
  c->head.cursor += 4;
}

// Must run before the apply handlers: a channel in mode 0 has none, so these values are what
// remains in its place.
void FxResetTexLayers(FxApplyContext* c) {
  for (auto& l : c->layers) {
    l.rect[0] = l.rect[1] = 0.0f;
    l.rect[2] = l.rect[3] = 1.0f;
  }
  for (auto& scale : c->layer_colour_scale)
    for (float& v : scale) v = 1.0f;
}

namespace {

// Checks one layer and fills `fault` only on refusal. The record itself must already be known to
// hold both layers' fields, as `size` is used just for the entry array.
bool CheckTexLayer(const std::uint8_t* blob, std::size_t size, const std::uint8_t* record, const FxTexLayerFields& f,
                   int layer, FxRecordFault* fault) {
  FxTexLayerParams p;
  std::memcpy(&p, record + f.params + 44 * layer, sizeof p);
  FxUvPattern pattern;
  std::memcpy(&pattern, record + f.pattern + 16 * layer, sizeof pattern);
  const auto refuse = [&](const char* field, std::int64_t a, std::int64_t b) {
    *fault = {field, a, b};
    return false;
  };
  const std::uint32_t mode = p.uv_pattern_mode;
  if (mode == 0 || mode >= kFxUvPatternModeCount) return true;
  if (p.period < 1) return refuse("uv period", p.period, 1);
  if (mode >= 3) {
    if (p.frames_per_cell < 1) return refuse("uv frames per cell", p.frames_per_cell, 1);
    // The cell size must stay a positive 32-bit count, as the grids divide by it.
    const std::int64_t cell = std::int64_t(p.period) * p.frames_per_cell;
    // Two 32-bit factors cannot overflow the 64-bit product; 70000 x 40000 = 2800000000 is
    // refused.
    if (cell > std::numeric_limits<std::int32_t>::max()) return refuse("uv cell size", cell, 0x7FFFFFFF);
    return true;
  }
  // An empty table is accepted because its readers fall back to the default entry.
  if (pattern.entry_count <= 0) return true;
  if (!pattern.entries_low) return refuse("uv pattern entries", pattern.entry_count, 0);
  // Summed in 64 bits so a high offset cannot wrap to a small end. This test has to precede the
  // loop below, which reads the entries.
  const std::uint64_t end = std::uint64_t(pattern.entries_low) +
                            sizeof(FxUvPatternEntry) * std::uint64_t(pattern.entry_count);
  if (end > size) return refuse("uv pattern entries", pattern.entry_count, pattern.entries_low);
  for (std::int32_t i = 0; i < pattern.entry_count; ++i) {
    const std::int32_t d = FxUvPatternEntryAt(blob, pattern, i).duration;
    // A duration of 0 would add no time, and the sequence update's loop could stop making
    // progress.
    if (d < 1) return refuse("uv pattern duration", i, d);
  }
  return true;
}

}  // namespace

bool FxCheckTexLayers(const std::uint8_t* blob, std::size_t size, const std::uint8_t* record, const FxTexLayerFields& f,
                      FxRecordFault* fault) {
  // Stops at the first refusal, so when both layers are faulty the fault describes layer 0.
  return CheckTexLayer(blob, size, record, f, 0, fault) && CheckTexLayer(blob, size, record, f, 1, fault);
}
