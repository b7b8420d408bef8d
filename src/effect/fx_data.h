#pragma once
// Effect data ("IBMB" blobs): the file layout shared by the runtime and the
// writer, the check every blob passes before anything reads it, the one-time
// relocation, the name key and the header accessors.
//
// A blob is used in place and shared by every instance of its effect and by
// every effect nesting it. Relocation happens once (flag bit 0) and turns each
// offset slot into a blob-relative 32-bit offset (0 for a null slot) and fills
// each child array with the blob-relative offsets of the child records; code
// reads them through ResolveOffset against the blob and its length, so a slot
// never holds a pointer.
#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t kFxMagic = 0x424D4249;  // "IBMB"
inline constexpr std::uint32_t kFxVersion = 0x01030101;
inline constexpr std::uint8_t kFxFlagRelocated = 0x01;
inline constexpr std::uint32_t kFxNullWord = 0xFFFFFFFF;
// Names the runtime sorts in one table; more is refused.
inline constexpr std::uint32_t kFxMaxNamesPerTable = 64;
// Deepest record nesting the check accepts (the root is depth 0).
inline constexpr int kFxMaxRecordDepth = 64;

// Name tables of the header.
enum FxNameTable : int { kFxTextureNames = 0, kFxModelNames = 1, kFxSpareNames = 2, kFxNestedNames = 3 };

// Record types that occur in effect data.
enum FxRecordType : std::uint32_t {
  kFxTypeGroup = 0,
  kFxTypeKindC = 2,
  kFxTypeKindB = 3,
  kFxTypeKindD = 4,
  kFxTypeGpuElements = 5,
  kFxTypeKindG = 6,
  kFxTypeKindE = 7,
  kFxTypeModifierFirst = 9,
  kFxTypeModifierLast = 15,
  kFxTypeNested = 17,
};

// An 8-byte reference inside the blob. As stored: an offset from section A or B
// (which one is fixed by the field); both words 0xFFFFFFFF is null. Relocated:
// the low word is the blob-relative offset, 0 for null; the high word is left
// as stored and never read again.
struct FxOffsetSlot {
  std::uint32_t low;
  std::uint32_t high;
};
static_assert(sizeof(FxOffsetSlot) == 8);

struct FxEffectHeader {
  std::uint32_t magic;              // 0x00
  std::uint32_t version;            // 0x04
  std::int8_t name_width;           // 0x08: >= 0x40 8-bit names, else 16-bit
  std::uint8_t flags;               // 0x09: bit 0 relocated
  std::uint8_t reserved[6];         // 0x0A
  std::uint32_t name_count[4];      // 0x10
  std::uint32_t name_index[4];      // 0x20: from section B
  std::uint32_t further_table[4];   // 0x30: from section A, not read
  std::uint32_t reference_table;    // 0x40: from section B
  std::int32_t prewarm_count;       // 0x44
  std::uint32_t unused_48;          // 0x48
  std::uint8_t element_sort;        // 0x4C
  std::uint8_t draw_sort;           // 0x4D
  std::uint8_t prewarm_stepped[2];  // 0x4E, 0x4F
  std::uint32_t length;             // 0x50: effect time units, 0 endless
  float base_scale;                 // 0x54
  std::uint32_t section_a;          // 0x58
  std::uint32_t section_b;          // 0x5C
};
static_assert(sizeof(FxEffectHeader) == 0x60);
inline constexpr std::uint32_t kFxRootOffset = 0x60;

// Common head of every record (nodes and modifiers).
struct FxRecordHead {
  std::uint32_t type;         // 0x00
  std::uint32_t own_size;     // 0x04: bytes to the first child
  std::uint32_t child_count;  // 0x08: child records that follow
  std::uint32_t unused_0c;    // 0x0C
  std::uint32_t array_count;  // 0x10: child-array entries the tree reads
  std::uint32_t unused_14;    // 0x14
  FxOffsetSlot children;      // 0x18 (B): one 32-bit offset per child
  FxOffsetSlot name;          // 0x20 (A)
};
static_assert(sizeof(FxRecordHead) == 0x28);

struct FxReferenceTable {
  std::int32_t count;      // 0x00
  std::uint32_t reserved;  // 0x04
  FxOffsetSlot entries;    // 0x08 (B)
};
static_assert(sizeof(FxReferenceTable) == 16);

struct FxReferenceEntry {
  FxOffsetSlot name;         // 0x00 (A)
  std::uint32_t value_type;  // 0x08: 2 in A, 3 or 4 in B, else no value
  std::uint32_t unused_0c;   // 0x0C
  FxOffsetSlot value;        // 0x10
};
static_assert(sizeof(FxReferenceEntry) == 24);

struct FxNameEntry {
  std::uint32_t name;    // from section A
  std::uint32_t unused;  // not read
};
static_assert(sizeof(FxNameEntry) == 8);

// Where the offset slots of one record type are. Offsets from the record start;
// every type also has the child array slot at 0x18 (B).
struct FxRecordLayout {
  std::uint32_t type;
  const std::uint16_t* slots_a;
  int count_a;
  const std::uint16_t* slots_b;
  int count_b;
  std::uint32_t reference_table;  // 0: none
  std::uint32_t min_size;         // 8 past the last slot
};
// Null for a type that does not occur in effect data (1, 8, 16, above 17).
const FxRecordLayout* FxFindRecordLayout(std::uint32_t type);

// The name of the effect a nested-effect record (type 17) plays, in its slot
// at 0x30, is an 8-bit string whatever the width of the file's other names.
inline constexpr std::uint32_t kFxNestedEffectNameSlot = 0x30;
// The width (1 or 2 bytes a character) of the name in section-A slot `slot` of
// a record of `type`, in a file whose names are `file_width` wide.
inline int FxRecordNameWidth(std::uint32_t type, std::uint32_t slot, int file_width) {
  return type == 17 && slot == kFxNestedEffectNameSlot ? 1 : file_width;
}

// The 32-bit FNV-1a key of a name: bytes for 8-bit names, 16-bit code units for
// 16-bit names, up to the terminating zero of that width.
std::uint32_t FxHashName(const void* name, int width);
inline std::uint32_t FxHashName8(const char* name) { return FxHashName(name, 1); }

// The whole check of a blob of `size` bytes, stored or relocated: magic and
// version, header and section offsets, every record (type, size against the
// type's minimum and the file, child counts, subtree sizes, depth), every slot
// inside its section (relocated: the child arrays hold the child offsets), the
// reference tables, the name tables (at most 64 names, each terminated in
// section A). Logs the first fault with `name` and answers false.
bool FxCheckEffectData(const void* blob, std::size_t size, const char* name);

// Checks the blob and relocates it when it is not yet relocated, then checks
// the node channels of the relocated form (FxCheckChannelFields: record sizes,
// mode words, curve key arrays). A blob refused by the first check is logged
// and never touched; one refused by the channel check stays relocated and is
// refused again on every open.
bool FxPrepareEffectData(void* blob, std::size_t size, const char* name);

// The relocation alone (the blob must have passed the check); nothing when it
// is not effect data or already relocated.
void FxRelocateEffectData(void* blob, std::size_t size);

bool FxIsEffectData(const void* blob, std::size_t size);
bool FxIsEffectDataRelocated(const void* blob, std::size_t size);

// Header accessors; 0 or null for a blob that is not effect data.
int FxEffectNameWidth(const void* blob, std::size_t size);  // 1, 2, or 0
std::uint32_t FxEffectNameCount(const void* blob, std::size_t size, int table);
// The name `index` of `table` inside section A, null when the index is negative
// or not below the count.
const void* FxEffectName(const void* blob, std::size_t size, int table, int index);
std::uint32_t FxEffectRootOffset(const void* blob, std::size_t size);  // relocated blobs only
std::uint32_t FxEffectReferenceTableOffset(const void* blob, std::size_t size);
std::int32_t FxEffectPrewarmCount(const void* blob, std::size_t size);
bool FxEffectElementSort(const void* blob, std::size_t size);
bool FxEffectDrawSort(const void* blob, std::size_t size);
bool FxEffectPrewarmStepped(const void* blob, std::size_t size);
std::uint32_t FxEffectLength(const void* blob, std::size_t size);
float FxEffectBaseScale(const void* blob, std::size_t size);

// Reads a relocated slot of the record at `record`: the blob-relative offset, 0 for null.
std::uint32_t FxRelocatedSlot(const void* blob, std::size_t size, std::uint32_t record, std::uint32_t field);
// Blob-relative offset of child `index` of a relocated record, 0 when out of range.
std::uint32_t FxRecordChild(const void* blob, std::size_t size, std::uint32_t record, std::uint32_t index);
