/*
 * Checks effect blobs, rewrites their stored offsets as blob-relative ones, and reads header and
 * record values back out. One walker does both the check and the rewrite: it bounds the header and
 * sections, visits the records in file order, and bounds the slots, names and reference tables
 * each record leads to. Preparing a blob fixes the order: check the stored form, relocate, check
 * the written result, then check the channels. The accessors keep no state and test the blob again
 * on each call; slots and child entries can be read through them only after relocation.
 */
#include "effect/fx_data.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/log.h"
#include "core/byte_reader.h"
#include "core/offset_ptr.h"
#include "effect/machinery/fx_fields.h"

namespace {

constexpr const char* kTag = "effect";

// Slot tables by record type.
constexpr std::uint16_t kA3[] = {0x20, 0x28, 0x30};
constexpr std::uint16_t kA5[] = {0x20, 0x28, 0x30, 0x38, 0x40};
constexpr std::uint16_t kA7[] = {0x20, 0x28, 0x30, 0x38, 0x40, 0x48, 0x50};
constexpr std::uint16_t kA9[] = {0x20, 0x28, 0x30, 0x38, 0x40, 0x48, 0x50, 0x58, 0x60};
constexpr std::uint16_t kA1[] = {0x20};

// The lists above hold slots that lead into section A, and these hold slots that lead into section
// B. A slot in the wrong group would be relocated against the wrong section start.
constexpr std::uint16_t kB0[] = {0x110, 0x120, 0x238, 0x248, 0x258, 0x268, 0x278, 0x288, 0x2A8};
constexpr std::uint16_t kB2[] = {0x278, 0x288, 0x298, 0x2A8, 0x598, 0x5A8, 0x5B8, 0x5C8, 0x5D8, 0x5E8, 0x5F8,
                                 0x608, 0x618, 0x628, 0x638, 0x648, 0x658, 0x668, 0x678, 0x688, 0x698, 0x6A8,
                                 0x6C8, 0x6D8, 0x6E8, 0x6F8, 0x708, 0x718, 0x778, 0x788, 0x840};
constexpr std::uint16_t kB3[] = {0x218, 0x228, 0x238, 0x248, 0x538, 0x548, 0x558, 0x568, 0x578,
                                 0x588, 0x598, 0x5A8, 0x5B8, 0x5C8, 0x5D8, 0x5E8, 0x5F8, 0x608,
                                 0x618, 0x628, 0x638, 0x648, 0x668, 0x678, 0x688, 0x6E8, 0x6F8};
constexpr std::uint16_t kB4[] = {0x150, 0x160, 0x170, 0x180, 0x208, 0x218, 0x230};
constexpr std::uint16_t kB5[] = {0x1D0, 0x1F8};
constexpr std::uint16_t kB6[] = {0x258, 0x268, 0x278, 0x288, 0x578, 0x588, 0x598, 0x5A8, 0x5B8,
                                 0x5C8, 0x5D8, 0x5E8, 0x5F8, 0x608, 0x618, 0x628, 0x638, 0x648,
                                 0x658, 0x668, 0x678, 0x688, 0x6A8, 0x6B8, 0x6C8, 0x728, 0x738};
constexpr std::uint16_t kB7[] = {0x258, 0x268, 0x278, 0x288, 0x298, 0x2A8, 0x550, 0x560, 0x570, 0x580,
                                 0x590, 0x5A0, 0x5B0, 0x5C0, 0x5D0, 0x5E0, 0x5F0, 0x600, 0x610, 0x620,
                                 0x630, 0x640, 0x660, 0x670, 0x680, 0x690, 0x6F0, 0x700};
constexpr std::uint16_t kB9[] = {0x60, 0x80};
constexpr std::uint16_t kB10[] = {0x90, 0xA0, 0xB0, 0xD0};
constexpr std::uint16_t kB11[] = {0x80, 0x90, 0xB8, 0xC8};
constexpr std::uint16_t kB12[] = {0x68, 0x78, 0xA0};
constexpr std::uint16_t kB13[] = {0x60};
constexpr std::uint16_t kB14[] = {0xA0, 0xB0, 0xC0};
constexpr std::uint16_t kB15[] = {0xC0};

// Builds one row of the layout table at compile time. The counts come from the array types, so
// they follow the lists when a slot is added; the row keeps pointers to the lists and does not
// copy them.
template <std::size_t NA, std::size_t NB>
constexpr FxRecordLayout Layout(std::uint32_t type, const std::uint16_t (&a)[NA], const std::uint16_t (&b)[NB],
                                std::uint32_t table) {
  // Only the last entry of `a` is looked at, so the A lists must stay ascending, while `b` is
  // scanned whole. For type 0, `a` ends at 0x30 and the largest entry of `b` is 0x2A8, which gives
  // a minimum size of 0x2A8 + 8 = 0x2B0.
  std::uint32_t last = a[NA - 1];
  for (std::size_t i = 0; i < NB; ++i)
    if (b[i] > last) last = b[i];
  // The reference table does not take part in the minimum size, so its 16 bytes have to lie below
  // the last slot. That holds for the rows here: for type 2 it ends at 0x258, well under 0x848.
  return {type, a, static_cast<int>(NA), b, static_cast<int>(NB), table, last + 8};
}
template <std::size_t NA>
constexpr FxRecordLayout LayoutA(std::uint32_t type, const std::uint16_t (&a)[NA]) {
  return {type, a, static_cast<int>(NA), nullptr, 0, 0, std::uint32_t(a[NA - 1]) + 8};
}

constexpr FxRecordLayout kLayouts[] = {
    Layout(0, kA3, kB0, 0),     Layout(2, kA7, kB2, 0x248), Layout(3, kA7, kB3, 0x1E8), Layout(4, kA5, kB4, 0x120),
    Layout(5, kA7, kB5, 0x120), Layout(6, kA9, kB6, 0x228), Layout(7, kA7, kB7, 0x228), Layout(9, kA1, kB9, 0),
    Layout(10, kA1, kB10, 0),   Layout(11, kA1, kB11, 0),   Layout(12, kA1, kB12, 0),   Layout(13, kA1, kB13, 0),
    Layout(14, kA1, kB14, 0),   Layout(15, kA3, kB15, 0),   LayoutA(17, kA3),
};
// The rows are named by position, not by type, so inserting one earlier in the table means
// adjusting these indices. Row 14 is type 17, whose last slot 0x30 gives 0x38.
static_assert(kLayouts[0].min_size == 0x2B0 && kLayouts[1].min_size == 0x848 && kLayouts[14].min_size == 0x38);

// Copying the bytes avoids any demand on the alignment of `at`, which comes from offsets in the
// file. Bounds are the caller's duty.
std::uint32_t Get32(const std::uint8_t* p, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, p + at, 4);
  return v;
}
void Put32(std::uint8_t* p, std::size_t at, std::uint32_t v) { std::memcpy(p + at, &v, 4); }

// Proves only the size of the header, the magic and the version. Section offsets and counts read
// through the result are still unchecked values.
const FxEffectHeader* Header(const void* blob, std::size_t size) {
  if (!FxIsEffectData(blob, size)) return nullptr;
  return static_cast<const FxEffectHeader*>(blob);
}

// One walk over the whole blob, checking it (Check) or relocating it in place
// (Relocate). Relocation goes through the same bounds as the check, so whatever
// the blob's shape it writes only inside the blob.
class Walker {
 public:
  enum Mode { Check, Relocate };

  // The const is cast away so that one class can serve both modes; writes happen only in Relocate
  // mode, which is started from functions that take a mutable blob.
  Walker(const void* blob, std::size_t size, const char* name, Mode mode)
      : p_(static_cast<std::uint8_t*>(const_cast<void*>(blob))), size_(size), name_(name ? name : "?"), mode_(mode) {}

  bool Run() {
    if (!p_ || size_ < sizeof(FxEffectHeader)) return Fail("%zu bytes are shorter than the header", size_);
    FxEffectHeader h;
    std::memcpy(&h, p_, sizeof h);
    if (h.magic != kFxMagic) return Fail("magic 0x%08X", h.magic);
    if (h.version != kFxVersion) return Fail("version 0x%08X", h.version);
    // Decides how slots are read. It stays false in Relocate mode, because there the slots are
    // still in their stored form and become blob-relative as the walk passes them.
    relocated_ = mode_ == Check && (h.flags & kFxFlagRelocated);
    // The field is signed, so 0x40 to 0x7F means 8-bit names, while bytes from 0x80 up read as
    // negative and mean 16-bit names.
    width_ = h.name_width >= 0x40 ? 1 : 2;
    // Establishes header <= A <= B <= size, on which the later range tests and subtractions rest.
    // A section may be empty, since equal offsets pass.
    if (h.section_a < kFxRootOffset || h.section_a > h.section_b || h.section_b > size_)
      return Fail("sections A 0x%X and B 0x%X do not follow the header in order inside %zu bytes", h.section_a,
                  h.section_b, size_);
    a_begin_ = h.section_a;
    a_end_ = h.section_b;
    b_begin_ = h.section_b;
    b_end_ = size_;
    if (!Tree()) return false;
    if (mode_ == Check) {
      // The name tables are checked but not relocated: their entries stay relative to section A in
      // both forms, and FxEffectName adds the section start on each lookup.
      for (int t : {kFxTextureNames, kFxModelNames, kFxNestedNames})
        if (!NameTable(t, h.name_count[t], h.name_index[t])) return false;
    }
    // The sum is made in 64 bits, so a large 32-bit offset cannot wrap round to a small one and
    // pass the test below.
    const std::uint64_t table = std::uint64_t(b_begin_) + h.reference_table;
    if (table + sizeof(FxReferenceTable) > b_end_)
      return Fail("reference table 0x%X is outside section B", h.reference_table);
    if (!ReferenceTable(static_cast<std::size_t>(table), "effect")) return false;
    // The flag is set last, after the tree and the effect's own reference table are rewritten, so
    // it stands for a completed walk.
    if (mode_ == Relocate) p_[offsetof(FxEffectHeader, flags)] |= kFxFlagRelocated;
    return true;
  }

 private:
  // Returns false so that a caller can log and leave in one statement. The format attribute counts
  // `this` as argument 1, hence 2 and 3; a message longer than the buffer is cut off.
  bool Fail(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    char what[200];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(what, sizeof what, fmt, args);
    va_end(args);
    LOG_ERROR(kTag, "effect data \"%s\" refused: %s", name_, what);
    return false;
  }

  // Length in bytes, terminator included, of a name at `at` that must end inside section A.
  bool Name(std::size_t at, const char* what) { return Name(at, what, width_); }
  // Answers whether a zero unit of the given width is found before section A ends. The width is a
  // parameter because a record can hold a name whose width differs from the rest of the file.
  bool Name(std::size_t at, const char* what, int width) {
    if (at < a_begin_ || at >= a_end_) return Fail("%s at 0x%zX is outside section A", what, at);
    if (width == 1) {
      if (BoundedStrLen(p_ + at, a_end_ - at) < 0) return Fail("%s at 0x%zX is not terminated in section A", what, at);
      return true;
    }
    // Steps in whole units from the start of the name, so two zero bytes that straddle units do
    // not end it: 41 00 | 00 42 holds no terminator.
    for (std::size_t i = at; i + 2 <= a_end_; i += 2)
      if (p_[i] == 0 && p_[i + 1] == 0) return true;
    return Fail("%s at 0x%zX is not terminated in section A", what, at);
  }

  bool NameTable(int t, std::uint32_t count, std::uint32_t index) {
    // The limit comes before the array is looked at, and it also keeps 8 * i in the loop below far
    // from overflowing. An empty table passes whatever its index says.
    if (count > kFxMaxNamesPerTable)
      return Fail("name table %d holds %u names (at most %u)", t, count, kFxMaxNamesPerTable);
    if (count == 0) return true;
    const std::uint64_t at = std::uint64_t(b_begin_) + index;
    // The start is compared in 64 bits before it is narrowed to size_t; the whole array is then
    // bounded at once, so the loop can read entries without further tests.
    if (at > b_end_ || !ArrayInside(b_end_, static_cast<std::size_t>(at), count, sizeof(FxNameEntry)))
      return Fail("name table %d index array 0x%X is outside section B", t, index);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint64_t name = std::uint64_t(a_begin_) + Get32(p_, static_cast<std::size_t>(at) + 8 * i);
      if (name >= a_end_) return Fail("name %u of table %d is outside section A", i, t);
      if (!Name(static_cast<std::size_t>(name), "a table name")) return false;
    }
    return true;
  }

  // Reads (and in Relocate mode rewrites) the slot at `at`; *target is the
  // blob-relative offset, 0 for null.
  bool Slot(std::size_t at, bool in_a, std::uint32_t* target, const char* what) {
    const std::uint32_t low = Get32(p_, at), high = Get32(p_, at + 4);
    // The caller knows from the field which section the slot belongs to; the file does not record
    // it. All 8 bytes at `at` must already be known to lie inside the blob.
    const std::size_t begin = in_a ? a_begin_ : b_begin_, end = in_a ? a_end_ : b_end_;
    std::uint64_t off;
    if (relocated_) {
      if (low == 0) {
        *target = 0;
        return true;
      }
      off = low;
    } else {
      // The AND equals the null word only when both words are all ones. A low word of 0xFFFFFFFF
      // with a high word of 0 is not null and goes on to the range test.
      if ((low & high) == kFxNullWord) {
        *target = 0;
        if (mode_ == Relocate) Put32(p_, at, 0);
        return true;
      }
      // With section A at 0x400, a stored 0x10 becomes 0x410. Sections start at 0x60 or later, so
      // a relocated offset is never 0 and 0 is free to mean null.
      off = std::uint64_t(begin) + low;
    }
    // Proves only that the first byte of the target lies in the section. Callers that know the
    // length, for names and arrays, bound the rest themselves.
    if (off < begin || off >= end)
      return Fail("%s slot at 0x%zX points outside section %c", what, at, in_a ? 'A' : 'B');
    *target = static_cast<std::uint32_t>(off);
    if (mode_ == Relocate) Put32(p_, at, *target);
    return true;
  }

  bool ReferenceTable(std::size_t at, const char* whose) {
    std::int32_t count;
    std::memcpy(&count, p_ + at, 4);
    std::uint32_t entries = 0;
    // The slot is handled before the count is tested, so an empty table has its array slot
    // relocated too.
    if (!Slot(at + offsetof(FxReferenceTable, entries), false, &entries, "reference array")) return false;
    // The count is signed, and a negative one is treated as an empty table.
    if (count <= 0) return true;
    if (entries == 0) return Fail("%s reference table at 0x%zX counts %d entries but has no array", whose, at, count);
    if (!ArrayInside(b_end_, entries, static_cast<std::size_t>(count), sizeof(FxReferenceEntry)))
      return Fail("%s reference table at 0x%zX: %d entries run past section B", whose, at, count);
    for (std::int32_t i = 0; i < count; ++i) {
      const std::size_t e = entries + sizeof(FxReferenceEntry) * static_cast<std::size_t>(i);
      std::uint32_t name = 0, value = 0;
      if (!Slot(e + offsetof(FxReferenceEntry, name), true, &name, "reference name")) return false;
      // The text is examined in Check mode only; relocation moves no text and expects a blob that
      // has already passed the check.
      if (name && mode_ == Check && !Name(name, "a reference name")) return false;
      const std::uint32_t type = Get32(p_, e + offsetof(FxReferenceEntry, value_type));
      // The value type picks the section: 2 is section A, 3 and 4 are section B. For other types
      // the value field is not an offset and is left as stored.
      if (type == 2 || type == 3 || type == 4) {
        if (!Slot(e + offsetof(FxReferenceEntry, value), type == 2, &value, "reference value")) return false;
      }
    }
    return true;
  }

  // The head and own slots of the record at `at`, which must end by `limit`.
  bool Record(std::size_t at, std::size_t limit, bool root, std::uint32_t* children, std::uint32_t* own,
              std::uint32_t* child_count) {
    // Both the head reads and the subtraction `limit - at` below depend on this test having
    // passed.
    if (at + sizeof(FxRecordHead) > limit) return Fail("record at 0x%zX runs past the record area", at);
    const std::uint32_t type = Get32(p_, at);
    const FxRecordLayout* layout = FxFindRecordLayout(type);
    if (!layout) return Fail("record at 0x%zX has type %u", at, type);
    if (root && type != kFxTypeGroup) return Fail("root record has type %u", type);
    *own = Get32(p_, at + offsetof(FxRecordHead, own_size));
    // The minimum reaches past the last slot of the type, so the slot loops below need no bounds
    // of their own. The smallest is 0x38, so the walk also moves forward with each record.
    if (*own < layout->min_size)
      return Fail("record of type %u at 0x%zX is %u bytes (at least %u)", type, at, *own, layout->min_size);
    if (*own > limit - at) return Fail("record at 0x%zX (%u bytes) runs past the record area", at, *own);
    *child_count = Get32(p_, at + offsetof(FxRecordHead, child_count));
    const std::uint32_t array_count = Get32(p_, at + offsetof(FxRecordHead, array_count));
    if (array_count > *child_count)
      return Fail("record at 0x%zX reads %u child entries of %u children", at, array_count, *child_count);
    std::uint32_t target = 0;
    for (int i = 0; i < layout->count_a; ++i) {
      if (!Slot(at + layout->slots_a[i], true, &target, "name")) return false;
      // The width is asked for per slot, because the effect name in slot 0x30 of a type 17 record
      // is 8-bit even in a 16-bit file.
      if (target && mode_ == Check &&
          !Name(target, "a record name", FxRecordNameWidth(type, layout->slots_a[i], width_)))
        return false;
    }
    for (int i = 0; i < layout->count_b; ++i)
      if (!Slot(at + layout->slots_b[i], false, &target, "data")) return false;
    if (layout->reference_table && !ReferenceTable(at + layout->reference_table, "record")) return false;
    if (!Slot(at + offsetof(FxRecordHead, children), false, children, "child array")) return false;
    if (*child_count > 0) {
      if (*children == 0) return Fail("record at 0x%zX has %u children and no child array", at, *child_count);
      // Each child takes at least the smallest record, so a count the area
      // cannot hold is refused before its array is looked at.
      if (!ArrayInside(b_end_, *children, *child_count, 4))
        return Fail("child array of the record at 0x%zX runs past section B", at);
    }
    return true;
  }

  // Depth-first over the records with an explicit stack.
  bool Tree() {
    // Records are packed: the first child starts right after its parent's own bytes, and a sibling
    // starts where the previous subtree ended. With a root of 0x2B0 bytes at 0x60, the first child
    // is at 0x310; if that is a childless record of 0x38 bytes, the next one is at 0x348.
    struct Frame {
      std::size_t cursor;       // where the next child starts
      std::uint32_t remaining;  // children still to walk
      std::uint32_t index;      // next child's index
      std::uint32_t array;      // child array offset, 0 for none
    };
    // Depths run from 0 to the limit inclusive, which is why there is one more frame than the
    // limit.
    Frame stack[kFxMaxRecordDepth + 1];
    const std::size_t limit = a_begin_;
    std::uint32_t children, own, count;
    if (!Record(kFxRootOffset, limit, true, &children, &own, &count)) return false;
    int depth = 0;
    stack[0] = {kFxRootOffset + own, count, 0, children};
    for (;;) {
      Frame& top = stack[depth];
      if (top.remaining == 0) {
        if (depth == 0) return true;
        // The end of a finished subtree becomes the parent's cursor, which is where its next child
        // is expected.
        const std::size_t end = top.cursor;
        --depth;
        stack[depth].cursor = end;
        continue;
      }
      const std::size_t child = top.cursor;
      if (!Record(child, limit, false, &children, &own, &count)) return false;
      const std::size_t slot = std::size_t(top.array) + 4 * std::size_t(top.index);
      if (mode_ == Relocate) {
        // The stored content of the child array is not read; the offsets written here come from
        // the packing of the records.
        Put32(p_, slot, static_cast<std::uint32_t>(child));
      } else if (relocated_ && Get32(p_, slot) != child) {
        // A relocated array must agree with the packing, because FxRecordChild trusts its entries
        // without walking the records again.
        return Fail("child %u of a relocated record does not point at its record 0x%zX", top.index, child);
      }
      ++top.index;
      --top.remaining;
      // Tested before the push, so the write to `stack` stays within its last frame. Childless
      // records are pushed as well and popped on the next turn.
      if (depth == kFxMaxRecordDepth) return Fail("records nest deeper than %d levels", kFxMaxRecordDepth);
      stack[++depth] = {child + own, count, 0, children};
    }
  }

  std::uint8_t* p_;
  std::size_t size_;
  const char* name_;
  Mode mode_;
  bool relocated_ = false;
  int width_ = 1;
  std::size_t a_begin_ = 0, a_end_ = 0, b_begin_ = 0, b_end_ = 0;
};

}  // namespace

const FxRecordLayout* FxFindRecordLayout(std::uint32_t type) {
  for (const FxRecordLayout& l : kLayouts)
    if (l.type == type) return &l;
  return nullptr;
}

// A 16-bit unit is mixed in as one step rather than as two bytes, so a plain ASCII name has the
// same key in both widths: "a" gives 0xE40C292C from the byte 61 and from the unit 0x0061. A null
// name has the key of an empty one, and any width other than 2 is read as bytes.
std::uint32_t FxHashName(const void* name, int width) {
  std::uint32_t h = 0x811C9DC5u;
  if (!name) return h;
  if (width == 2) {
    const auto* p = static_cast<const std::uint8_t*>(name);
    for (;; p += 2) {
      const std::uint32_t unit = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
      if (unit == 0) break;
      h = (h ^ unit) * 16777619u;
    }
    return h;
  }
  for (const auto* p = static_cast<const std::uint8_t*>(name); *p; ++p) h = (h ^ *p) * 16777619u;
  return h;
}

bool FxCheckEffectData(const void* blob, std::size_t size, const char* name) {
  return Walker(blob, size, name, Walker::Check).Run();
}

void FxRelocateEffectData(void* blob, std::size_t size) {
  // A second relocation would add the section starts to offsets that already contain them, so a
  // blob with the flag set is left alone.
  if (!FxIsEffectData(blob, size) || FxIsEffectDataRelocated(blob, size)) return;
  Walker(blob, size, nullptr, Walker::Relocate).Run();
}

bool FxPrepareEffectData(void* blob, std::size_t size, const char* name) {
  if (!FxCheckEffectData(blob, size, name)) return false;
  // The check above has already tested the relocated form here, so only the channels remain. This
  // is the path taken when a blob is opened again.
  if (FxIsEffectDataRelocated(blob, size)) return FxCheckChannelFields(blob, size, name);
  if (!Walker(blob, size, name, Walker::Relocate).Run()) return false;
  // Parts of a blob may overlap in ways only the written result shows; the
  // relocated form is checked once more before anything reads it. The node
  // channels (mode words, curves) are checked on the relocated form, on every
  // open.
  return FxCheckEffectData(blob, size, name) && FxCheckChannelFields(blob, size, name);
}

bool FxIsEffectData(const void* blob, std::size_t size) {
  if (!blob || size < sizeof(FxEffectHeader)) return false;
  const auto* p = static_cast<const std::uint8_t*>(blob);
  return Get32(p, 0) == kFxMagic && Get32(p, 4) == kFxVersion;
}

bool FxIsEffectDataRelocated(const void* blob, std::size_t size) {
  return FxIsEffectData(blob, size) && (static_cast<const std::uint8_t*>(blob)[9] & kFxFlagRelocated);
}

int FxEffectNameWidth(const void* blob, std::size_t size) {
  const FxEffectHeader* h = Header(blob, size);
  return h ? (h->name_width >= 0x40 ? 1 : 2) : 0;
}

std::uint32_t FxEffectNameCount(const void* blob, std::size_t size, int table) {
  const FxEffectHeader* h = Header(blob, size);
  return h && table >= 0 && table < 4 ? h->name_count[table] : 0;
}

const void* FxEffectName(const void* blob, std::size_t size, int table, int index) {
  const FxEffectHeader* h = Header(blob, size);
  if (!h || table < 0 || table > 3 || index < 0 || std::uint32_t(index) >= h->name_count[table]) return nullptr;
  // For section B at 0x1000, a table index of 0x20 and name 2, the entry is at 0x1000 + 0x20 + 16
  // = 0x1030. Its first word is then added to the start of section A.
  const std::uint64_t entry = std::uint64_t(h->section_b) + h->name_index[table] + 8ull * std::uint32_t(index);
  if (entry + 8 > size) return nullptr;
  const std::uint64_t name = std::uint64_t(h->section_a) + Get32(static_cast<const std::uint8_t*>(blob), entry);
  // Bounds the start of the name only; that it ends inside the section is established by the full
  // check.
  if (name >= size) return nullptr;
  return static_cast<const std::uint8_t*>(blob) + name;
}

std::uint32_t FxEffectRootOffset(const void* blob, std::size_t size) {
  return FxIsEffectDataRelocated(blob, size) ? kFxRootOffset : 0;
}

std::uint32_t FxEffectReferenceTableOffset(const void* blob, std::size_t size) {
  const FxEffectHeader* h = Header(blob, size);
  if (!h) return 0;
  const std::uint64_t at = std::uint64_t(h->section_b) + h->reference_table;
  return at + sizeof(FxReferenceTable) <= size ? static_cast<std::uint32_t>(at) : 0;
}

std::int32_t FxEffectPrewarmCount(const void* blob, std::size_t size) {
  const FxEffectHeader* h = Header(blob, size);
  return h ? h->prewarm_count : 0;
}
bool FxEffectElementSort(const void* blob, std::size_t size) {
  const FxEffectHeader* h = Header(blob, size);
  return h && h->element_sort == 1;
}
bool FxEffectDrawSort(const void* blob, std::size_t size) {
  const FxEffectHeader* h = Header(blob, size);
  return h && h->draw_sort == 1;
}
bool FxEffectPrewarmStepped(const void* blob, std::size_t size) {
  const FxEffectHeader* h = Header(blob, size);
  return h && (h->prewarm_stepped[0] == 1 || h->prewarm_stepped[1] == 1);
}
std::uint32_t FxEffectLength(const void* blob, std::size_t size) {
  const FxEffectHeader* h = Header(blob, size);
  return h ? h->length : 0;
}
float FxEffectBaseScale(const void* blob, std::size_t size) {
  const FxEffectHeader* h = Header(blob, size);
  return h ? h->base_scale : 0.0f;
}

// The field must be one of the slots of the record's type; that is not tested here. A null slot, a
// slot outside the blob and an offset past its end all give 0.
std::uint32_t FxRelocatedSlot(const void* blob, std::size_t size, std::uint32_t record, std::uint32_t field) {
  if (!FxIsEffectDataRelocated(blob, size)) return 0;
  const std::uint64_t at = std::uint64_t(record) + field;
  // The resolver takes a 32-bit offset, so a larger sum is refused here instead of being cut to a
  // smaller, wrong one.
  if (at > 0xFFFFFFFFull) return 0;
  const auto* slot = ResolveOffset<FxOffsetSlot>(blob, size, static_cast<std::uint32_t>(at));
  if (!slot) return 0;
  std::uint32_t low;
  std::memcpy(&low, slot, 4);
  return low < size ? low : 0;
}

std::uint32_t FxRecordChild(const void* blob, std::size_t size, std::uint32_t record, std::uint32_t index) {
  if (!FxIsEffectDataRelocated(blob, size) || !RangeInside(size, record, sizeof(FxRecordHead))) return 0;
  const auto* p = static_cast<const std::uint8_t*>(blob);
  if (index >= Get32(p, record + offsetof(FxRecordHead, child_count))) return 0;
  const std::uint32_t array = FxRelocatedSlot(blob, size, record, offsetof(FxRecordHead, children));
  // Bounds the array just as far as the wanted entry: for index 2, three entries of 4 bytes must
  // fit.
  if (!array || !ArrayInside(size, array, std::size_t(index) + 1, 4)) return 0;
  return Get32(p, array + 4 * std::size_t(index));
}
