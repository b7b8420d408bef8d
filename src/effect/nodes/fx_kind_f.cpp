/*
 * Sizes, creates and runs the strip-level programs. FxKindFStateBytes predicts what
 * FxKindECreateSubKindF takes from the first work area, so both build the same cursor and use the
 * same element size and handler counts. Creation cuts one stream block into per-slot parts and
 * installs the programs. FxKindEStartStrip must then give a slot its period and run the birth
 * program before FxKindEAdvanceTime has a timer to step.
 */
#include "effect/nodes/fx_kind_f.h"

#include <algorithm>
#include <cstdint>

#include "effect/fx_build_context.h"
#include "effect/machinery/fx_element_loops.h"
#include "effect/machinery/fx_record.h"
#include "effect/machinery/fx_tex_layers.h"
#include "effect/nodes/fx_kind_e.h"

using namespace fx_kind_e;

namespace {

// One order serves the three programs: the composers have only apply handlers.
constexpr auto kChannels = FxTexLayerChannelRows<kLayers, false>();

FxInstallCursor Cursor(const FxBuildContext* b, const std::uint8_t* record) {
  return FxMakeInstallCursor(b->blob, record, b->euler_order, b->second_flag);
}

}  // namespace

const FxKindChannels kFxKindFChannels = FxKindChannelsOf(kChannels);

void FxKindFCountHandlers(std::uint32_t counts[3], const FxInstallCursor& cursor) {
  FxChannelsCountHandlers(counts, kFxKindFChannels, cursor);
}
std::uint32_t FxKindFElementBytes(const FxInstallCursor& cursor) {
  return FxChannelsElementBytes(kFxKindFChannels, cursor);
}
void FxKindFInstallHandlers(FxHandlerProgram* programs[3], const FxInstallCursor& cursor) {
  FxChannelsInstallHandlers(programs, kFxKindFChannels, cursor);
}

std::uint32_t FxKindFStateBytes(const FxBuildContext* build, const std::uint8_t* record, std::uint32_t slots) {
  const FxInstallCursor cursor = Cursor(build, record);
  const std::uint32_t bytes = FxKindFElementBytes(cursor);
  // Widened to size_t before the multiplication, so a large slot count is not cut to 32 bits. A
  // record without stream data adds nothing, just as creation then takes no stream block.
  std::size_t n = bytes ? FxWorkBytes(std::size_t(bytes) * slots) : 0;
  std::uint32_t counts[3];
  FxKindFCountHandlers(counts, cursor);
  for (std::uint32_t c : counts) n += FxProgramBytes(c);
  return static_cast<std::uint32_t>(n);
}

bool FxKindECreateSubKindF(FxBuildContext* build, const std::uint8_t* record, FxDrawNode* node, std::uint32_t) {
  FxStripState* state = node->strips;
  if (!state) return false;
  const FxInstallCursor cursor = Cursor(build, record);
  const std::uint32_t bytes = FxKindFElementBytes(cursor);
  if (bytes) {
    const std::size_t all = std::size_t(bytes) * state->slot_count;
    if (all == 0) return false;
    auto* streams = static_cast<std::uint8_t*>(FxWorkTake(&build->first, all));
    if (!streams) return false;
    // With 12 stream bytes and 3 slots, 36 bytes are taken and the streams start at 0, 12 and 24.
    for (std::uint32_t s = 0; s < state->slot_count; ++s) state->slots[s].stream = streams + std::size_t(s) * bytes;
  }
  std::uint32_t counts[3];
  FxKindFCountHandlers(counts, cursor);
  // Cleared before the early return, so a record that needs no handlers leaves null programs and
  // still counts as created.
  for (auto*& p : state->programs) p = nullptr;
  if (counts[0] + counts[1] + counts[2] == 0) return true;
  if (!FxInstanceWorkAlloc(state->programs, build, counts)) return false;
  FxKindFInstallHandlers(state->programs, cursor);
  return true;
}

namespace {
FxStripSlot* SlotOf(FxDrawNode* node, std::uint32_t slot) {
  FxStripState* state = node ? node->strips : nullptr;
  return state && slot < state->slot_count ? &state->slots[slot] : nullptr;
}
}  // namespace

void FxKindEStartStrip(FxDrawNode* node, std::uint32_t slot, FxRandom* random) {
  FxStripSlot* s = SlotOf(node, slot);
  if (!s || !node->record) return;
  const std::uint8_t* record = node->record;
  s->hold = 0;
  const std::uint32_t r = random->Next();
  const std::int32_t range = FxRecI32(record, kLifeRange);
  // The doubled range wraps in 32 bits as stored; the one range it wraps to 0
  // (the lowest word) spreads nothing rather than dividing by zero.
  const std::uint32_t span = 2u * static_cast<std::uint32_t>(range);
  const std::int64_t spread = span ? std::int64_t(r % span) : 0;
  // With life 30, range 10 and r 47, the span is 20, the spread 7 and the life 27; the draw covers
  // 20 to 39.
  std::int64_t life = std::int64_t(FxRecI32(record, kLife)) - range + spread;
  // A period at or below zero would never let the timer wrap: it counts as one unit.
  if (life <= 0) life = 1;
  // The timer counts 10000 ticks per life unit. The product is formed in 64 bits, and a life above
  // 214748 is held at INT32_MAX.
  s->period = static_cast<std::int32_t>(std::min<std::int64_t>(life * 10000, INT32_MAX));
  s->age = 0;
  s->loop = 1;
  FxBirthContext b{};
  b.head.stream = s->stream;
  b.head.blob = node->blob;
  b.head.record = record;
  b.head.modifiers = FxModifierCursorAt(node->blob, record);
  // FxKindEAdvanceTime passes the same slot index, so birth and update handlers work from one
  // seed.
  b.head.variance_seed = slot;
  b.random = random;
  b.parent_translate = kFxZeroVec3;
  b.parent_rotation = kFxZeroRotation;
  b.parent_scale = kFxZeroVec3;
  b.emission_direction[0] = b.emission_direction[1] = b.emission_direction[2] = 1.0f;
  FxRunBirthProgram(node->strips->programs[kFxBirthProgram], &b);
}

void FxKindEAdvanceTime(FxDrawNode* node, std::uint32_t slot, FxElementContext* c, float frame_time) {
  FxStripSlot* s = SlotOf(node, slot);
  // FxKindEStartStrip leaves at least 10000 ticks, so a period at or below zero marks a slot
  // without a running timer; returning here also guards the remainder and the division below.
  if (!s || s->period <= 0) return;
  if (s->hold || s->loop || s->period >= s->age) {
    std::int64_t age = s->age;
    // A host step that is NaN or past 32 bits of ticks must not reach the cast.
    const double ticks = double(frame_time) * 10000.0;
    if (s->period >= s->age && ticks == ticks) age += static_cast<std::int64_t>(std::clamp(ticks, -4.0e9, 4.0e9));
    // The age stays in 1 to period: with a period of 270000, an age of 270000 is kept, 270001
    // becomes 1 and 540000 becomes 270000.
    if (s->loop && age > s->period) age = (age - 1) % s->period + 1;
    s->age = static_cast<std::int32_t>(std::clamp<std::int64_t>(age, INT32_MIN, INT32_MAX));
  }
  std::int32_t time[2] = {s->period, s->age};
  c->frame_time = frame_time;
  c->normalised_age = float(s->age) / float(s->period);
  c->element_time = time;
  c->head.stream = s->stream;
  c->head.cursor = 0;
  c->head.blob = node->blob;
  c->head.record = node->record;
  c->head.modifiers = FxModifierCursorAt(node->blob, node->record);
  c->head.variance_seed = slot;
  FxRunUpdateProgram(node->strips->programs[kFxUpdateProgram], c);
  c->head.modifiers = FxModifierCursorAt(node->blob, node->record);
  // The time pair is a local array, so the context must not keep its address after the return.
  c->element_time = nullptr;
}
