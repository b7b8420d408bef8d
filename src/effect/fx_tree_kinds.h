#pragma once
// What the instance tree knows of each node kind: the record offsets of the
// emission block, the draw kinds' creation steps, and the timing every
// emitting node shares (attaching a copy, key and interval emission, the
// count per copy and the duration of a record).
#include <cstdint>

#include "effect/fx_tree.h"
#include "effect/machinery/fx_record.h"

struct FxEmissionFields {
  std::uint16_t enable;  // 0: none (kind A)
  std::uint16_t element_loop;
  std::uint16_t interval_endless;
  std::uint16_t key_endless;
  std::uint16_t delay;  // the spread follows at +4
  std::uint16_t life;   // the spread follows at +4
  std::uint16_t count;
  std::uint16_t burst_length;
  std::uint16_t burst_count;
  std::uint16_t gap;  // the spread follows at +4
  std::uint16_t key_loops;
  std::uint16_t interval;
  std::uint16_t key_mode;
  std::uint16_t key_count;
  std::uint16_t key_table;
  std::uint16_t link_modes;  // position, rotation and scale modes follow each other
  std::uint16_t model_mode;
  std::uint16_t fixed_seed_flag;
  std::uint16_t fixed_seed;
};

extern const FxEmissionFields kFxGroupFields;
// A group record's word that makes its duration its children's (1).
inline constexpr std::uint32_t kFxChildrenDurationMode = 196;
// No scale, rotation or offset: the placement of an owner without a parent.
extern const FxParentTransformBlock kFxIdentityPlacement;

// A node's seed: its fixed seed when the record sets one, else the next value
// of the counter of its kind and family (the one that restarts use too).
std::uint32_t FxNextSeed(const std::uint8_t* record, const FxEmissionFields& f, std::uint32_t type, bool nested);

struct FxDrawKind {
  std::uint32_t type;
  FxEmissionFields fields;
  std::uint16_t sort_layer;
  int result_word;
  const FxKindChannels* channels;
  std::uint32_t (*reserve)(FxBuildContext*, const std::uint8_t*, std::uint32_t, std::uint32_t);
  bool (*create)(FxBuildContext*, const std::uint8_t*, FxDrawNode*, std::uint32_t);
  bool (*bind)(FxBuildContext*, const std::uint8_t*, FxDrawNode*, std::uint32_t);
  FxDrawBuilder (*pick)(const FxBuildContext*, const std::uint8_t*);
  FxElementLoop (*spawn_loop)(const FxDrawNode*, std::uint8_t);
  FxElementLoop (*build_loop)(const FxDrawNode*, std::uint8_t);
  std::uint32_t (*work_size)(const FxDrawNode*, std::uint32_t, std::uint32_t);
  // Kinds with per-slot state beside the elements (strips): a slot handed to
  // a new owner, and each frame a slot runs before its elements.
  void (*start_slot)(FxDrawNode*, std::uint32_t slot, FxRandom* random);
  void (*advance_slot)(FxDrawNode*, std::uint32_t slot, FxElementContext* context, float frame_time);
  // Drawn whole: one global draw entry per node instead of one per element.
  bool whole_node_entry;
};
// The draw kind of a record type; null for a type the runtime cannot build
// (its reserve declines the node).
const FxDrawKind* FxFindDrawKind(std::uint32_t type);
// The emission block of any emitting record type (0, 2, 3, 4, 6, 7); null otherwise.
const FxEmissionFields* FxFindEmissionFields(std::uint32_t type);

// An emission key as the data stores it (20 bytes).
struct FxEmissionKeyView {
  const std::uint8_t* keys;  // null: none
  std::uint32_t count;
  float Count(std::uint32_t i) const { return FxRecF32(keys + 20 * i, 12); }
  float Time(std::uint32_t i) const { return FxRecF32(keys + 20 * i, 16); }
};
FxEmissionKeyView FxEmissionKeys(const std::uint8_t* blob, std::uint32_t size, const std::uint8_t* record,
                                 const FxEmissionFields& f);

// The record is long enough for every field of its emission block.
bool FxEmissionFieldsFit(const std::uint8_t* record, const FxEmissionFields& f);

// Elements one copy of a record holds (`span`: the node's own time span in
// whole units, bounded by the context's duration limit when that is smaller).
std::uint32_t FxCountPerCopy(const std::uint8_t* blob, std::uint32_t size, const std::uint8_t* record,
                             const FxEmissionFields& f, std::uint32_t span, std::uint32_t limit);
// The emission block of a record is one the timing can run: key mode needs a
// period, interval mode a burst plus gap and an interval of at least one tick.
// Every time field stays within 50,000 units (spreads, burst length and gap not
// negative), so tick arithmetic cannot overflow.
bool FxEmissionUsable(const std::uint8_t* record, const FxEmissionFields& f);
// Key times lie within -1000 to 1000 and counts from 0 to 2^24 (NaN refused).
bool FxEmissionKeysUsable(const FxEmissionKeyView& keys);
// Duration by the emission block (the draw kinds and kind A without the
// children-duration mode).
// A node's life plus its spread in whole units; a negative life spans nothing.
std::uint32_t FxLifeSpan(const std::uint8_t* record, const FxEmissionFields& f);
std::uint32_t FxEmissionDuration(const std::uint8_t* blob, std::uint32_t size, const std::uint8_t* record,
                                 const FxEmissionFields& f);

// Copies: starting one for an owner, whether it will never emit again, the
// two timing routines.
void FxStartCopy(FxEmitterCopy* copy, const std::uint8_t* record, const FxEmissionFields& f, FxRandom* random,
                 void* owner);
bool FxCopyDone(const FxEmitterCopy& copy, const std::uint8_t* record, const FxEmissionFields& f);
using FxSpawnCallback = void (*)(void* node, FxEmitterCopy* copy, FxUpdateContext* context, std::uint32_t count);
void FxFireEmissionKeys(FxEmitterCopy* copy, FxUpdateContext* context, const std::uint8_t* blob, std::uint32_t size,
                        const std::uint8_t* record, const FxEmissionFields& f, void* node, FxSpawnCallback spawn);
void FxFireEmissionInterval(FxEmitterCopy* copy, FxUpdateContext* context, const std::uint8_t* record,
                            const FxEmissionFields& f, FxRandom* random, void* node, FxSpawnCallback spawn);
inline bool FxKeyMode(const std::uint8_t* record, const FxEmissionFields& f) {
  return FxRecU32(record, f.key_mode) != 0;
}

// The life of a new element in ticks: life + (r mod 2 spread) - spread units,
// 0 made 1.
std::int32_t FxDrawLife(const std::uint8_t* record, const FxEmissionFields& f, FxRandom* random);

// The placement of an owner: the root's stored placement or a group element's
// block; identity for none.
const FxParentTransformBlock* FxOwnerPlacement(void* owner, bool nested);
// Whether an owner lets its copies run this frame.
bool FxOwnerActive(void* owner, bool nested);
// The part of this frame that passed before the owner became active.
float FxOwnerOffset(void* owner, bool nested);
// Re-evaluates a group element's placement at this frame's time without
// touching it (the group's scratch stream is overwritten).
void FxEvalParentPlacement(FxParentTransformBlock* out, const FxGroupElement* element, FxUpdateContext* context);

// The model a name slot resolves to in the build's current level, by key.
const void* FxResolveModel(const FxBuildContext* build, const std::uint8_t* record, std::uint32_t slot);
