/*
 * Validates the records of an effect blob against per-type field tables. A walk from the root
 * checks each record's size, modes and curve key ranges, and the first failure ends it with a
 * logged reason. The size test comes first because the later reads depend on it. The remaining
 * functions answer size and name queries from the same tables.
 */
#include "effect/machinery/fx_fields.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "effect/fx_data.h"
#include "effect/machinery/fx_record.h"

namespace {

constexpr const char* kTag = "effect";

// Borrows the blob and the name, so both must outlive the check.
class ChannelCheck {
 public:
  ChannelCheck(const std::uint8_t* blob, std::size_t size, const char* name)
      : blob_(blob), size_(size), name_(name ? name : "?") {}

  // Records nest at most kFxMaxRecordDepth deep in a blob that passed its check.
  bool Walk(std::uint32_t record, int depth) {
    // The root is depth 0, so a record at exactly the maximum depth is still checked.
    if (depth > kFxMaxRecordDepth) return true;
    if (!Record(record)) return false;
    // Every child the structure check admitted, whether the tree reaches it
    // through the child array or it only follows its parent.
    const std::uint32_t count = std::max(FxRecU32(blob_ + record, offsetof(FxRecordHead, array_count)),
                                         FxRecU32(blob_ + record, offsetof(FxRecordHead, child_count)));
    for (std::uint32_t i = 0; i < count; ++i) {
      // Offset 0 means no child at this index, and the walk goes on to the next.
      const std::uint32_t child = FxRecordChild(blob_, size_, record, i);
      if (child && !Walk(child, depth + 1)) return false;
    }
    return true;
  }

 private:
  // The result is false in every case, so callers can return it directly. The two numbers are
  // widened to 64 bits to share one format.
  bool Refuse(std::uint32_t record, std::uint32_t type, const char* field, const char* what, std::uint64_t a,
              std::uint64_t b) {
    LOG_ERROR(kTag, "effect data \"%s\" refused: record of type %u at 0x%X, %s: %s (%llu, %llu)", name_, type, record,
              field, what, static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
    return false;
  }

  bool Record(std::uint32_t at) {
    const std::uint8_t* r = blob_ + at;
    const std::uint32_t type = FxRecU32(r, 0);
    const FxRecordFields* table = FxFindRecordFields(type);
    // A type without a table passes here, but Walk still visits its children.
    if (!table) return true;
    const std::uint32_t own = FxRecU32(r, offsetof(FxRecordHead, own_size));
    const std::uint32_t extent = FxRecordFieldExtent(type);
    if (own < extent) return Refuse(at, type, "size", "shorter than its fields", own, extent);
    FxRecordFault fault{nullptr, 0, 0};
    if (table->channels && !FxCheckChannelModes(*table->channels, r, &fault))
      return Refuse(at, type, fault.field, "mode beyond its channel", static_cast<std::uint64_t>(fault.a),
                    static_cast<std::uint64_t>(fault.b));
    // Runs after the mode test, so a type's own check can count on mode words being within range.
    if (table->check && !table->check(blob_, size_, r, &fault))
      return Refuse(at, type, fault.field, "unusable for its mode", static_cast<std::uint64_t>(fault.a),
                    static_cast<std::uint64_t>(fault.b));
    for (int i = 0; i < table->count; ++i) {
      const FxRecordField& f = table->fields[i];
      if (f.kind != FxFieldKind::kCurve && f.kind != FxFieldKind::kCurve3) continue;
      // The curve slot holds its key count at byte 0 and the blob offset of its keys at byte 8.
      const std::uint32_t count = FxRecU32(r, f.offset);
      const std::uint32_t keys = FxRecU32(r, f.offset + 8);
      // An empty curve may hold any key offset, since FxCurveAt ignores it when the count is 0.
      if (count == 0) continue;
      if (keys == 0) return Refuse(at, type, f.name, "keys counted without a key array", count, 0);
      // These sizes must match FxCurveKey and FxCurveKey3. The 64-bit type keeps the product from
      // wrapping. In 1000 bytes of data, 5 scalar keys at 900 end at exactly 1000 and pass; 6 end
      // at 1020 and are refused.
      const std::uint64_t key_size = f.kind == FxFieldKind::kCurve ? 20 : 52;
      if (keys + key_size * count > size_) return Refuse(at, type, f.name, "keys run past the data", count, keys);
    }
    return true;
  }

  const std::uint8_t* blob_;
  std::size_t size_;
  const char* name_;
};

}  // namespace

std::uint32_t FxFieldBytes(FxFieldKind kind) {
  switch (kind) {
    case FxFieldKind::kByte: return 1;
    case FxFieldKind::kWord:
    case FxFieldKind::kInt:
    case FxFieldKind::kFloat: return 4;
    case FxFieldKind::kVec3: return 12;
    case FxFieldKind::kCurve:
    case FxFieldKind::kCurve3: return 16;
  }
  return 0;
}

// Takes the furthest end, so table order does not matter: a curve at 24 ends at 40 and a float at
// 40 ends at 44, giving 44. Mode words count as 4 bytes each.
std::uint32_t FxRecordFieldExtent(std::uint32_t type) {
  const FxRecordFields* t = FxFindRecordFields(type);
  if (!t) return 0;
  std::uint32_t end = 0;
  for (int i = 0; i < t->count; ++i) {
    const std::uint32_t e = t->fields[i].offset + FxFieldBytes(t->fields[i].kind);
    if (e > end) end = e;
  }
  if (t->channels)
    for (int i = 0; i < t->channels->count; ++i) {
      const FxChannel& ch = t->channels->channels[i];
      if (ch.source != FxChannelSource::kModifiers && std::uint32_t(ch.mode_offset) + 4 > end) end = ch.mode_offset + 4;
    }
  return end;
}

// Fields are searched before channels, so a field wins if both share a name. The outputs are
// written only on success.
bool FxFindRecordField(std::uint32_t type, const char* name, std::uint16_t* offset, FxFieldKind* kind) {
  const FxRecordFields* t = FxFindRecordFields(type);
  if (!t || !name) return false;
  for (int i = 0; i < t->count; ++i)
    if (std::strcmp(t->fields[i].name, name) == 0) {
      *offset = t->fields[i].offset;
      *kind = t->fields[i].kind;
      return true;
    }
  if (t->channels)
    for (int i = 0; i < t->channels->count; ++i) {
      const FxChannel& ch = t->channels->channels[i];
      if (ch.source != FxChannelSource::kModifiers && std::strcmp(ch.name, name) == 0) {
        *offset = ch.mode_offset;
        *kind = FxFieldKind::kWord;
        return true;
      }
    }
  return false;
}

// A blob that is not relocated is refused before any record is read, without a message from here.
bool FxCheckChannelFields(const void* blob, std::size_t size, const char* name) {
  if (!FxIsEffectDataRelocated(blob, size)) return false;
  return ChannelCheck(static_cast<const std::uint8_t*>(blob), size, name).Walk(FxEffectRootOffset(blob, size), 0);
}

// Reads mode words without a size test, so the record must already be known to cover its field
// extent.
bool FxCheckChannelModes(const FxKindChannels& channels, const std::uint8_t* record, FxRecordFault* fault) {
  for (int i = 0; i < channels.count; ++i) {
    const FxChannel& ch = channels.channels[i];
    if (ch.source != FxChannelSource::kModeWord) continue;
    const std::uint32_t mode = FxRecU32(record, ch.mode_offset);
    // A mode beyond the table would index past its handlers.
    if (mode >= ch.mode_count) {
      *fault = {ch.name, mode, ch.mode_count - 1};
      return false;
    }
  }
  return true;
}
