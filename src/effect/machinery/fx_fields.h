#pragma once
// Named fields of the record types whose channels the node machinery reads:
// what the open check checks (mode words against their channel tables, curves
// against the blob, the record long enough for every field) and what the
// effect-data writer lets its sources set by name. The mode words come from
// the kind's channel table; the parameter fields are listed beside it.
#include <cstddef>
#include <cstdint>

#include "effect/machinery/fx_program.h"

enum class FxFieldKind : std::uint8_t {
  kByte,
  kWord,  // uint32
  kInt,   // int32
  kFloat,
  kVec3,    // three floats
  kCurve,   // 16-byte curve slot with 20-byte keys
  kCurve3,  // 16-byte curve slot with 52-byte keys
};

struct FxRecordField {
  const char* name;
  std::uint16_t offset;
  FxFieldKind kind;
};

// A kind's own check of what its channel modes need beyond the mode words
// (for example a parameter that must not be 0 where a mode divides by it):
// false with the field name and two values of the fault.
struct FxRecordFault {
  const char* field;
  long long a, b;
};
using FxRecordCheck = bool (*)(const std::uint8_t* blob, std::size_t size, const std::uint8_t* record,
                               FxRecordFault* fault);

struct FxRecordFields {
  std::uint32_t type;
  const FxRecordField* fields;
  int count;
  const FxKindChannels* channels;  // null for modifier records
  FxRecordCheck check;             // null: the mode words and curves are all there is to check
};

std::uint32_t FxFieldBytes(FxFieldKind kind);

// The channel mode words of a record against their channels: false with the
// first mode word past its channel's last mode (the channel's field name,
// the mode and the last mode).
bool FxCheckChannelModes(const FxKindChannels& channels, const std::uint8_t* record, FxRecordFault* fault);

// The fields of a record type, or null for a type the machinery has no table for.
const FxRecordFields* FxFindRecordFields(std::uint32_t type);
// Bytes a record of the type must hold for every named field and mode word (0: no table).
std::uint32_t FxRecordFieldExtent(std::uint32_t type);
// The offset and kind of a named field or channel mode word of a type; false when unknown.
bool FxFindRecordField(std::uint32_t type, const char* name, std::uint16_t* offset, FxFieldKind* kind);

// The check of every record of a relocated blob whose type has a table: the
// record holds all its fields, every channel mode word lies inside its
// channel table, and every curve with keys has a key array that lies inside
// the blob. Logs the first fault with the record offset and field name.
bool FxCheckChannelFields(const void* blob, std::size_t size, const char* name);
