// Effect data: writer-to-reader round trips of every record type and table,
// relocation, the header accessors, and the table of malformed blobs the
// check refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "effect/fx_data.h"
#include "effect/fx_model.h"
#include "lib/fx_writer.h"
#include "support/log_capture.h"

namespace {

using fx_tools::Effect;
using fx_tools::Record;
using fx_tools::Reference;

// The record types EveryType builds. 1, 8 and 16 are left out because the check refuses them, as
// the malformed cases show.
constexpr std::uint32_t kTypes[] = {0, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 17};

// Copies the word out, so `at` need not be aligned. There is no bounds test: at + 4 must not
// exceed the blob's size. Expected values such as 0x04030201 for the bytes 1, 2, 3, 4 assume a
// little-endian host.
std::uint32_t U32(const Bytes& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void SetU32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Makes a value that names its own slot: type 3, slot 0x40 gives 0xD0030040. A slot relocated to
// another slot's data then shows up as a wrong tag. The slot must stay below 0x10000 to keep clear
// of the type bits.
Bytes Tagged(std::uint32_t type, std::uint32_t slot) {
  Bytes b;
  PutU32(b, 0xD0000000u | type << 16 | slot);
  return b;
}

// A record of `type` whose every slot is filled: names "n<type>_<offset>",
// data tagged with type and offset, and (types 2-7) a reference table of one
// entry of each value kind.
Record FullRecord(std::uint32_t type) {
  // `type` must have a layout, because l is used below without a null test. The layout drives the
  // filling, so a slot added to it is covered here and in ExpectRecord without further edits.
  Record r;
  r.type = type;
  const FxRecordLayout* l = FxFindRecordLayout(type);
  for (int i = 0; i < l->count_a; ++i)
    r.names[l->slots_a[i]] = "n" + std::to_string(type) + "_" + std::to_string(l->slots_a[i]);
  for (int i = 0; i < l->count_b; ++i) r.data[l->slots_b[i]] = Tagged(type, l->slots_b[i]);
  // ExpectRecord relies on the order and the values of these four entries, so change both places
  // together.
  if (l->reference_table)
    r.references = {{"in_a", 2, {'v', 'a', 0}}, {"in_b", 3, {1, 2, 3, 4}}, {"in_b4", 4, {9}}, {"none", 0, {}}};
  return r;
}

// Every record type under the root, each holding a modifier child.
Effect EveryType(bool wide) {
  Effect e;
  e.wide_names = wide;
  e.names = {std::vector<std::string>{"tex_a", "@backbuffer0"}, {"model_a"}, {"spare"}, {"nested_a", "nested_b"}};
  e.references = {{"top", 4, {5, 6, 7, 8}}};
  e.prewarm = 12;
  e.element_sort = 1;
  e.draw_sort = 1;
  // Only element 1 is set here, and the round trip still expects FxEffectPrewarmStepped to be
  // true.
  e.prewarm_stepped[1] = 1;
  e.length = 90;
  e.base_scale = 2.5f;
  e.root = FullRecord(0);
  for (std::uint32_t t : kTypes) {
    if (t == 0) continue;
    Record r = FullRecord(t);
    // The child gives every type a non-empty child array and puts a second level under the root,
    // so the walk must step over whole subtrees to reach the next sibling.
    r.children.push_back(FullRecord(13));
    e.root.children.push_back(r);
  }
  return e;
}

// Reads up to the zero unit, with no other bound, so p must be non-null and terminated. Two-byte
// units are joined low byte first and then cut to a char, which keeps ASCII names intact but not
// others.
std::string ReadName(const void* p, int width) {
  std::string s;
  const auto* b = static_cast<const std::uint8_t*>(p);
  for (std::size_t i = 0;; i += width) {
    const std::uint32_t c = width == 2 ? (b[i] | b[i + 1] << 8) : b[i];
    if (!c) return s;
    s.push_back(static_cast<char>(c));
  }
}

// Follows every relocated slot of the record at `at` and compares it with
// what FullRecord wrote; answers the subtree's end.
std::size_t ExpectRecord(const Bytes& blob, std::size_t at, int width) {
  // A record opens with its type at 0, its own size at 4 and its child count at 8.
  const std::uint32_t type = U32(blob, at);
  const FxRecordLayout* l = FxFindRecordLayout(type);
  EXPECT_NE(l, nullptr) << "type " << type;
  // EXPECT_NE records the failure but does not stop the function, so this return keeps a null l
  // from being dereferenced.
  if (!l) return blob.size();
  for (int i = 0; i < l->count_a; ++i) {
    const std::uint32_t off = FxRelocatedSlot(blob.data(), blob.size(), at, l->slots_a[i]);
    EXPECT_NE(off, 0u);
    // The width is asked for per type and slot, with the blob's width as an input, instead of
    // using the blob's width directly.
    EXPECT_EQ(ReadName(blob.data() + off, FxRecordNameWidth(type, l->slots_a[i], width)),
              "n" + std::to_string(type) + "_" + std::to_string(l->slots_a[i]));
  }
  for (int i = 0; i < l->count_b; ++i) {
    const std::uint32_t off = FxRelocatedSlot(blob.data(), blob.size(), at, l->slots_b[i]);
    EXPECT_EQ(U32(blob, off), U32(Tagged(type, l->slots_b[i]), 0)) << "type " << type << " slot " << l->slots_b[i];
  }
  if (l->reference_table) {
    // The table holds its count at 0 and its array slot at 8. Entries are 24 bytes, with the name
    // at 0 and the value at 16, so the third value sits at entries + 48 + 16. After relocation
    // these words are offsets from the blob's start and can be used as indexes directly.
    const std::size_t t = at + l->reference_table;
    EXPECT_EQ(U32(blob, t), 4u);
    const std::uint32_t entries = FxRelocatedSlot(blob.data(), blob.size(), static_cast<std::uint32_t>(t), 8);
    EXPECT_EQ(ReadName(blob.data() + U32(blob, entries), width), "in_a");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob.data() + U32(blob, entries + 16))), "va");
    EXPECT_EQ(U32(blob, U32(blob, entries + 24 + 16)), 0x04030201u);
    EXPECT_EQ(blob[U32(blob, entries + 48 + 16)], 9);
    EXPECT_EQ(U32(blob, entries + 72 + 16), 0xFFFFFFFFu) << "a value of another type is left as stored";
  }
  // The size covers the record without its children, so the first child is expected right here.
  std::size_t end = at + U32(blob, at + 4);
  const std::uint32_t children = U32(blob, at + 8);
  for (std::uint32_t i = 0; i < children; ++i) {
    // Records lie depth first without gaps: each child entry must equal the end of the subtree
    // before it. The recursive call then moves `end` past this child's whole subtree, to where the
    // next sibling has to start.
    EXPECT_EQ(FxRecordChild(blob.data(), blob.size(), static_cast<std::uint32_t>(at), i), end);
    end = ExpectRecord(blob, end, width);
  }
  return end;
}

TEST(FxData, EveryRecordTypeAndTableRoundTrips) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "16-bit names" : "8-bit names");
    Bytes blob = fx_tools::WriteEffectData(EveryType(wide));
    const int width = wide ? 2 : 1;
    ASSERT_TRUE(FxCheckEffectData(blob.data(), blob.size(), "every_type"));
    // The check alone must leave the blob in its stored form; only the preparation sets the flag.
    EXPECT_FALSE(FxIsEffectDataRelocated(blob.data(), blob.size()));
    ASSERT_TRUE(FxPrepareEffectData(blob.data(), blob.size(), "every_type"));
    ASSERT_TRUE(FxIsEffectDataRelocated(blob.data(), blob.size()));

    EXPECT_EQ(FxEffectNameWidth(blob.data(), blob.size()), width);
    EXPECT_EQ(FxEffectNameCount(blob.data(), blob.size(), kFxTextureNames), 2u);
    EXPECT_EQ(ReadName(FxEffectName(blob.data(), blob.size(), kFxTextureNames, 1), width), "@backbuffer0");
    EXPECT_EQ(ReadName(FxEffectName(blob.data(), blob.size(), kFxModelNames, 0), width), "model_a");
    EXPECT_EQ(ReadName(FxEffectName(blob.data(), blob.size(), kFxSpareNames, 0), width), "spare");
    EXPECT_EQ(ReadName(FxEffectName(blob.data(), blob.size(), kFxNestedNames, 1), width), "nested_b");
    EXPECT_EQ(FxEffectPrewarmCount(blob.data(), blob.size()), 12);
    EXPECT_TRUE(FxEffectElementSort(blob.data(), blob.size()));
    EXPECT_TRUE(FxEffectDrawSort(blob.data(), blob.size()));
    EXPECT_TRUE(FxEffectPrewarmStepped(blob.data(), blob.size()));
    EXPECT_EQ(FxEffectLength(blob.data(), blob.size()), 90u);
    EXPECT_FLOAT_EQ(FxEffectBaseScale(blob.data(), blob.size()), 2.5f);
    EXPECT_EQ(FxEffectRootOffset(blob.data(), blob.size()), kFxRootOffset);

    const std::uint32_t table = FxEffectReferenceTableOffset(blob.data(), blob.size());
    EXPECT_EQ(U32(blob, table), 1u);
    const std::uint32_t entries = FxRelocatedSlot(blob.data(), blob.size(), table, 8);
    EXPECT_EQ(ReadName(blob.data() + U32(blob, entries), width), "top");
    // The value bytes 5, 6, 7, 8 read back as one little-endian word.
    EXPECT_EQ(U32(blob, U32(blob, entries + 16)), 0x08070605u);

    const std::size_t end = ExpectRecord(blob, kFxRootOffset, width);
    EXPECT_LE(end, U32(blob, 0x58)) << "the records end before section A";

    // A second preparation finds the flag and changes nothing.
    const Bytes once = blob;
    // Relocation adds section starts to the slots, so running it twice would push them past their
    // targets.
    ASSERT_TRUE(FxPrepareEffectData(blob.data(), blob.size(), "every_type"));
    EXPECT_EQ(blob, once);
  }
}

TEST(FxData, CurvesEmissionKeysAndUvPatternsRoundTrip) {
  Effect e;
  Record b;
  b.type = kFxTypeKindB;
  // The count goes to 0x210 and the array slot to 0x218. Each key takes 20 bytes, so the second
  // key's last two fields are read below at emit + 20 + 12 and emit + 20 + 16.
  fx_tools::SetEmissionKeys(b, 0x210, 0x218, {{0, 0, 0, 8, 0.0f}, {0, 0, 0, 4, 0.5f}});
  Bytes keys;
  // Ten floats make two keys of five, 20 bytes each. The ninth float, 0.75, is the one found at
  // curve + 20 + 12.
  for (float f : {1.0f, 0.0f, 0.0f, 0.25f, 0.0f, 1.0f, 0.0f, 0.0f, 0.75f, 1.0f}) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    PutU32(keys, u);
  }
  fx_tools::SetCurve(b, 0x530, 2, keys);
  fx_tools::SetUvPattern(b, 0x6E0, true, {{2, 0, 0, 0.5f, 0.5f}, {3, 0.5f, 0, 0.5f, 0.5f}});
  fx_tools::SetUvPattern(b, 0x6F0, false, {});
  e.root.children.push_back(b);
  Bytes blob = fx_tools::WriteEffectData(e);
  ASSERT_TRUE(FxPrepareEffectData(blob.data(), blob.size(), "keys"));
  const std::uint32_t node = FxRecordChild(blob.data(), blob.size(), kFxRootOffset, 0);
  ASSERT_NE(node, 0u);

  EXPECT_EQ(U32(blob, node + 0x210), 2u);
  const std::uint32_t emit = FxRelocatedSlot(blob.data(), blob.size(), node, 0x218);
  float f;
  std::memcpy(&f, blob.data() + emit + 20 + 12, 4);
  EXPECT_EQ(f, 4.0f);
  std::memcpy(&f, blob.data() + emit + 20 + 16, 4);
  EXPECT_EQ(f, 0.5f);

  // A curve keeps its key count in the first word and its array slot 8 bytes on, here at 0x538.
  EXPECT_EQ(U32(blob, node + 0x530), 2u);
  const std::uint32_t curve = FxRelocatedSlot(blob.data(), blob.size(), node, 0x538);
  std::memcpy(&f, blob.data() + curve + 20 + 12, 4);
  EXPECT_EQ(f, 0.75f);

  // The low half holds the loop flag and the high half the count: 1 | 2 << 16 is 0x00020001. The
  // next word is the sum of the entry lengths, 2 + 3 = 5, and the array slot follows at +8.
  EXPECT_EQ(U32(blob, node + 0x6E0), 1u | 2u << 16) << "loop flag and entry count";
  EXPECT_EQ(U32(blob, node + 0x6E4), 5u) << "total length";
  const std::uint32_t uv = FxRelocatedSlot(blob.data(), blob.size(), node, 0x6E8);
  EXPECT_EQ(U32(blob, uv + 20), 3u);
  EXPECT_EQ(FxRelocatedSlot(blob.data(), blob.size(), node, 0x6F8), 0u) << "an empty pattern has a null array";
}

TEST(FxData, NullSlotsNameWidthsAndNameIndexes) {
  Effect e;
  e.names[0] = {"a", "b"};
  Record c;
  c.type = 13;
  e.root.children.push_back(c);
  Bytes blob = fx_tools::WriteEffectData(e);
  // The root's only child starts where the root's own size ends.
  const std::uint32_t child = kFxRootOffset + U32(blob, kFxRootOffset + 4);
  const std::uint32_t b = U32(blob, 0x5C);
  // Only one word all ones: an ordinary offset (the high word is not part of it).
  SetU32(blob, child + 0x64, 0xFFFFFFFFu);
  // A slot is null only when both words are all ones. Low word 0 is therefore a real offset, and
  // relocation turns it into b + 0 = b.
  SetU32(blob, child + 0x60, 0);
  // A reference table with count 0: only its array slot is relocated.
  const std::uint32_t table = b + U32(blob, 0x40);
  SetU32(blob, table, 0);
  ASSERT_TRUE(FxPrepareEffectData(blob.data(), blob.size(), "slots"));
  EXPECT_EQ(FxRelocatedSlot(blob.data(), blob.size(), child, 0x60), b) << "offset 0 of section B";
  EXPECT_EQ(U32(blob, child + 0x64), 0xFFFFFFFFu) << "the high word stays";
  // 0 can stand for null after relocation because the blob's start is the header, where no slot's
  // target lies. The root's 0x28 was never filled, so the writer stored it as null.
  EXPECT_EQ(FxRelocatedSlot(blob.data(), blob.size(), kFxRootOffset, 0x28), 0u) << "a null slot becomes 0";
  EXPECT_EQ(U32(blob, kFxRootOffset + 0x2C), 0xFFFFFFFFu);
  EXPECT_NE(U32(blob, table + 8), 0u);

  EXPECT_EQ(FxEffectName(blob.data(), blob.size(), 0, 2), nullptr) << "index equal to the count";
  EXPECT_EQ(FxEffectName(blob.data(), blob.size(), 0, -1), nullptr);
  EXPECT_NE(FxEffectName(blob.data(), blob.size(), 0, 1), nullptr);

  struct {
    std::uint8_t selector;
    int width;
  } const widths[] = {{0x3F, 2}, {0x40, 1}, {0x7F, 1}, {0x80, 2}, {0x00, 2}};
  for (const auto& w : widths) {
    blob[8] = w.selector;
    EXPECT_EQ(FxEffectNameWidth(blob.data(), blob.size()), w.width) << int(w.selector);
  }
  Bytes bad = blob;
  // Flipping a bit of the version word at offset 4 makes the header invalid, and the accessors
  // must then answer 0 or null without reading further tables.
  bad[4] ^= 1;
  EXPECT_EQ(FxEffectNameWidth(bad.data(), bad.size()), 0);
  EXPECT_EQ(FxEffectName(bad.data(), bad.size(), 0, 0), nullptr);
  EXPECT_EQ(FxEffectLength(bad.data(), bad.size()), 0u);
}

TEST(FxData, HashIsFnv1aOverBytesOrCodeUnits) {
  EXPECT_EQ(FxHashName8(""), 0x811C9DC5u);
  EXPECT_EQ(FxHashName8("a"), 0xE40C292Cu);
  EXPECT_EQ(FxHashName8("foobar"), 0xBF9CF968u);
  // Each 16-bit unit is hashed in one step, so 'a' matches its 8-bit form. Hashing byte by byte
  // would add a step for the zero high byte and change the key.
  const std::uint8_t wide_a[] = {'a', 0, 0, 0};
  EXPECT_EQ(FxHashName(wide_a, 2), FxHashName8("a")) << "an ASCII name keys alike in both widths";
  const std::uint8_t wide[] = {0x42, 0x30, 'x', 0, 0, 0};  // U+3042 then 'x'
  std::uint32_t h = 0x811C9DC5u;
  // FNV-1a xors first and multiplies second. The whole unit 0x3042 goes into a single xor,
  // although the hash is only 32 bits wide.
  h = (h ^ 0x3042u) * 16777619u;
  h = (h ^ 'x') * 16777619u;
  EXPECT_EQ(FxHashName(wide, 2), h);
}

// A small valid blob whose parts the malformed fixtures point at.
struct Fixture {
  // The offsets below count from the blob's start and are taken before relocation. They go stale
  // if a case shifts the contents, so the cases overwrite words in place or cut the end.
  Bytes blob;
  std::uint32_t root = kFxRootOffset, node = 0, modifier = 0, a = 0, b = 0;
};
Fixture MakeFixture() {
  Effect e;
  e.names = {std::vector<std::string>{"tex"}, {"model"}, {}, {"nested"}};
  e.references = {{"ref", 3, {1, 2, 3, 4}}};
  Record node;
  node.type = kFxTypeKindB;
  node.names[0x40] = "tex";
  node.data[0x218] = {1, 2, 3, 4};
  node.references = {{"own", 2, {'x', 0}}};
  Record modifier;
  modifier.type = 13;
  node.children.push_back(modifier);
  e.root.children.push_back(node);
  Fixture f;
  f.blob = fx_tools::WriteEffectData(e);
  // Each record here is its parent's first child, so adding the parent's own size to its offset
  // finds it.
  f.node = kFxRootOffset + U32(f.blob, kFxRootOffset + 4);
  f.modifier = f.node + U32(f.blob, f.node + 4);
  f.a = U32(f.blob, 0x58);
  f.b = U32(f.blob, 0x5C);
  return f;
}

TEST(FxData, MalformedBlobsAreRefusedWithALogLineAndLeftUntouched) {
  struct Case {
    // `what` labels the case in failure output, and `logged` is a piece of text the error line
    // must contain, so rewording a message in the check means updating it here.
    const char* what;
    const char* logged;
    std::function<void(Fixture&)> spoil;
  };
  // Slots in a stored blob are relative to their section. A section A slot set to f.b - f.a thus
  // points at the first byte after A, and a section B slot set to blob.size() - f.b at the first
  // byte after B. These are the smallest offsets that have to be refused.
  const Case cases[] = {
      {"shorter than the header", "shorter", [](Fixture& f) { f.blob.resize(0x5F); }},
      {"wrong magic", "magic", [](Fixture& f) { f.blob[0] = 'X'; }},
      {"wrong version", "version", [](Fixture& f) { SetU32(f.blob, 4, 0x01030102); }},
      {"section A inside the header", "sections", [](Fixture& f) { SetU32(f.blob, 0x58, 0x40); }},
      {"section A after section B", "sections", [](Fixture& f) { SetU32(f.blob, 0x58, f.b + 8); }},
      {"section B past the end", "sections",
       [](Fixture& f) { SetU32(f.blob, 0x5C, static_cast<std::uint32_t>(f.blob.size() + 1)); }},
      {"records run into section A", "record area", [](Fixture& f) { SetU32(f.blob, 0x58, f.modifier + 0x20); }},
      {"root not a group", "root record", [](Fixture& f) { SetU32(f.blob, f.root, 3); }},
      {"type 1", "type 1", [](Fixture& f) { SetU32(f.blob, f.node, 1); }},
      {"type 8", "type 8", [](Fixture& f) { SetU32(f.blob, f.modifier, 8); }},
      {"type 16", "type 16", [](Fixture& f) { SetU32(f.blob, f.modifier, 16); }},
      {"type 18", "type 18", [](Fixture& f) { SetU32(f.blob, f.modifier, 18); }},
      {"record below its type's size", "at least", [](Fixture& f) { SetU32(f.blob, f.node + 4, 0x6F8); }},
      {"record size past the area", "runs past", [](Fixture& f) { SetU32(f.blob, f.node + 4, 0x7FFFFFF0); }},
      {"more children than the area holds", "runs past", [](Fixture& f) { SetU32(f.blob, f.node + 8, 1000); }},
      {"array count above the child count", "child entries", [](Fixture& f) { SetU32(f.blob, f.node + 0x10, 2); }},
      {"children without an array", "no child array",
       [](Fixture& f) { SetU32(f.blob, f.node + 0x18, 0xFFFFFFFF), SetU32(f.blob, f.node + 0x1C, 0xFFFFFFFF); }},
      {"child array past section B", "child array",
       [](Fixture& f) { SetU32(f.blob, f.node + 8, 2), SetU32(f.blob, f.node + 0x18, 0xFFFFFFFC - f.b); }},
      {"name slot outside section A", "section A", [](Fixture& f) { SetU32(f.blob, f.node + 0x40, f.b - f.a); }},
      {"data slot outside section B", "section B",
       [](Fixture& f) { SetU32(f.blob, f.node + 0x218, static_cast<std::uint32_t>(f.blob.size() - f.b)); }},
      {"name not terminated in section A", "not terminated",
       [](Fixture& f) {
         // The whole section is overwritten, since one zero left before section B would still end
         // the name.
         for (std::uint32_t i = f.a; i < f.b; ++i) f.blob[i] = 'x';
       }},
      {"65 names in a table", "65 names", [](Fixture& f) { SetU32(f.blob, 0x10, 65); }},
      {"name index array outside section B", "index array", [](Fixture& f) { SetU32(f.blob, 0x24, 0x7FFFFFF0); }},
      {"name outside section A", "outside section A",
       [](Fixture& f) { SetU32(f.blob, f.b + U32(f.blob, 0x20), f.b - f.a + 4); }},
      {"reference table outside section B", "reference table",
       [](Fixture& f) { SetU32(f.blob, 0x40, static_cast<std::uint32_t>(f.blob.size() - f.b)); }},
      {"reference count past section B", "entries run past",
       [](Fixture& f) { SetU32(f.blob, f.b + U32(f.blob, 0x40), 0x10000); }},
      {"reference entries without an array", "no array",
       [](Fixture& f) {
         // Both words are needed to make the slot null; the count stays 1, which is the
         // contradiction under test.
         SetU32(f.blob, f.node + 0x1E8 + 8, 0xFFFFFFFF), SetU32(f.blob, f.node + 0x1E8 + 12, 0xFFFFFFFF);
       }},
      {"reference value outside its section", "reference value",
       [](Fixture& f) {
         // Follows the stored path by hand: header slot 0x40 to the table, then the table's slot
         // at +8 to its entries, adding f.b at each step.
         const std::uint32_t e = f.b + U32(f.blob, f.b + U32(f.blob, 0x40) + 8);
         SetU32(f.blob, e + 16, 0x7FFFFFF0);
       }},
      {"relocated flag on stored slots", "points outside", [](Fixture& f) { f.blob[9] |= 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f = MakeFixture();
    // Proves the fixture is accepted before spoiling, so the refusal below comes from this case's
    // change alone.
    ASSERT_TRUE(FxCheckEffectData(f.blob.data(), f.blob.size(), "fixture"));
    c.spoil(f);
    // Copied after the change and before the preparation, so the comparison at the end shows any
    // partial relocation.
    const Bytes spoiled = f.blob;
    LogCapture log;
    EXPECT_FALSE(FxPrepareEffectData(f.blob.data(), f.blob.size(), "spoiled.ibm"));
    EXPECT_TRUE(log.Has(LogLevel::Error, {"spoiled.ibm", c.logged})) << log.All();
    EXPECT_EQ(f.blob, spoiled) << "a refused blob is never relocated";
  }
}

TEST(FxData, RelocatedBlobsAreCheckedInTheirRelocatedForm) {
  Fixture f = MakeFixture();
  ASSERT_TRUE(FxPrepareEffectData(f.blob.data(), f.blob.size(), "fixture"));
  ASSERT_TRUE(FxCheckEffectData(f.blob.data(), f.blob.size(), "fixture"));
  Bytes moved = f.blob;
  const std::uint32_t array = FxRelocatedSlot(moved.data(), moved.size(), f.node, 0x18);
  // The entry now points 8 bytes into the child's record. That is still inside the blob, so a
  // plain range test would accept it; the check must compare with the record's exact start.
  SetU32(moved, array, f.modifier + 8);
  LogCapture log;
  EXPECT_FALSE(FxCheckEffectData(moved.data(), moved.size(), "moved"));
  EXPECT_TRUE(log.Has(LogLevel::Error, {"moved", "does not point at its record"})) << log.All();
  Bytes outside = f.blob;
  // Relocated slots count from the blob's start, so f.a is a valid position in the blob but lies
  // in the wrong section.
  SetU32(outside, f.node + 0x218, f.a);  // a section-B slot pointing into section A
  EXPECT_FALSE(FxCheckEffectData(outside.data(), outside.size(), "outside"));
}

TEST(FxData, NestingDepthIsBoundedAndTheWalkIsIterative) {
  // Puts `depth` records in one line below the root, the innermost of type 13 and the others of
  // type 0. A depth of 3 gives root, 0, 0, 13.
  auto chain = [](int depth) {
    Effect e;
    Record* r = &e.root;
    for (int i = 0; i < depth; ++i) {
      r->children.push_back(Record{});
      // The pointer stays valid because each children vector receives just this one element and is
      // not grown again.
      r = &r->children.back();
      r->type = 13;
      if (i + 1 < depth) r->type = 0;
    }
    return fx_tools::WriteEffectData(e);
  };
  // The limit counts records below the root: exactly kFxMaxRecordDepth is accepted and one more is
  // refused.
  Bytes deep = chain(kFxMaxRecordDepth);
  EXPECT_TRUE(FxPrepareEffectData(deep.data(), deep.size(), "deep"));
  Bytes deeper = chain(kFxMaxRecordDepth + 1);
  LogCapture log;
  EXPECT_FALSE(FxPrepareEffectData(deeper.data(), deeper.size(), "deeper"));
  EXPECT_TRUE(log.Has(LogLevel::Error, {"deeper", "nest deeper"}));
}

TEST(FxData, WriterRefusesSlotsNotOfTheType) {
  Effect e;
  // Three separate refusals follow: a name at an offset that is no name slot of the root's type, a
  // root that is not type 0, and a child of type 16, which has no layout.
  e.root.names[0x24] = "misplaced";
  EXPECT_THROW(fx_tools::WriteEffectData(e), std::runtime_error);
  Effect f;
  f.root.type = 3;
  EXPECT_THROW(fx_tools::WriteEffectData(f), std::runtime_error);
  Effect g;
  g.root.children.push_back(Record{});
  g.root.children.back().type = 16;
  EXPECT_THROW(fx_tools::WriteEffectData(g), std::runtime_error);
}

TEST(FxData, TextSourcesBuildCheckedEffects) {
  const char* text = R"(# two keys of sparks
names 16
length 30
texture EFF_SPARK
model EFF_RING
nested other
reference tint 2 41424300
record 0
  name 0x20 root
  curve 0x260 1 0 0 1.0 0.0 ; 1 0 0 0.0 1.0
  record 3
    name 0x40 EFF_SPARK
    word 0xD8 1
    float 0xF8 1.5
    emit 0x210 0x218 0.0 8 ; 0.5 8
    uv 0x6E0 1 2 0 0 0.5 0.5
    ref colour 3 0000803f
    record 13
    end
  end
  record 17
    name 0x28 other
  end
end
)";
  const Effect e = fx_tools::ParseEffectText(text);
  EXPECT_TRUE(e.wide_names);
  ASSERT_EQ(e.root.children.size(), 2u);
  EXPECT_EQ(e.root.children[0].children.size(), 1u);
  Bytes blob = fx_tools::WriteEffectData(e);
  ASSERT_TRUE(FxPrepareEffectData(blob.data(), blob.size(), "text"));
  EXPECT_EQ(FxEffectLength(blob.data(), blob.size()), 30u);
  EXPECT_EQ(ReadName(FxEffectName(blob.data(), blob.size(), kFxNestedNames, 0), 2), "other");
  const std::uint32_t node = FxRecordChild(blob.data(), blob.size(), kFxRootOffset, 0);
  float f;
  // Plain words and floats are stored in the record itself, so this is read at node + 0xF8 without
  // following a slot.
  std::memcpy(&f, blob.data() + node + 0xF8, 4);
  EXPECT_EQ(f, 1.5f);

  // In order: a record left open, an end without a record, an unknown word inside a record, a
  // value that is no number, a second root, and an unknown word at top level.
  for (const char* bad : {"record 0\n", "end\n", "record 0\n  bogus 1\nend\n", "record 0\n  word 0x20 zz\nend\n",
                          "record 0\nend\nrecord 0\nend\n", "colour 3\nrecord 0\nend\n"}) {
    EXPECT_THROW(fx_tools::ParseEffectText(bad), std::runtime_error) << bad;
  }
}

}  // namespace

namespace {

TEST(FxData, EveryDemoSourceBuildsAnAcceptedEffectOrModel) {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  // Stops the test here, because a path cannot be built from a null pointer.
  ASSERT_NE(root, nullptr);
  int effects = 0, models = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(root) / "data_src" / "effects")) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    // The extension picks the parser, and files with other extensions are passed over. Effects are
    // also relocated, while models are only checked.
    if (entry.path().extension() == ".fxt") {
      Bytes blob = fx_tools::WriteEffectData(fx_tools::ParseEffectText(text));
      EXPECT_TRUE(FxPrepareEffectData(blob.data(), blob.size(), "demo"));
      ++effects;
    } else if (entry.path().extension() == ".fxm") {
      const Bytes model = fx_tools::WriteModelData(fx_tools::ParseModelText(text));
      EXPECT_TRUE(FxCheckModelData(model.data(), model.size(), "demo"));
      ++models;
    }
  }
  // These lower bounds keep the test from passing when the folder holds too few sources or none.
  EXPECT_GE(effects, 5);
  EXPECT_GE(models, 2);
}

}  // namespace
