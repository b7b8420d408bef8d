/*
 * Builds effect records in memory, has FxFakeBlob serialise and check them, and runs the result
 * through FxFakeCore to see how channels and modifiers turn into three handler programs. Birth
 * fills an element's slice of the stream, and Update and Apply then walk the same slice, so the
 * three cursors must end on the same byte. Entries 0, 1 and 2 of counts() and programs() stand for
 * birth, update and apply. The last tests leave the core aside: they take program memory directly
 * and feed in records that have to be refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effect/fx_build_context.h"
#include "effect/fx_data.h"
#include "effect/machinery/fx_fields.h"
#include "effect/machinery/fx_modifiers.h"
#include "effect/machinery/fx_program.h"
#include "effect/nodes/fx_kind_a.h"
#include "effect/fx_fake_core.h"

namespace {

using namespace fx_kind_a;

// Orientation 1 is part of the baseline, so a program set built from this record already counts
// one update handler before a test adds a channel.
fx_tools::Record Group() {
  fx_tools::Record r;
  r.type = 0;
  r.words[kOrientation] = 1;
  return r;
}

// The tests pass types 3 and 4 as children that are not modifiers, which the modifier handlers
// must step over without losing their place.
fx_tools::Record Node(std::uint32_t type) {
  fx_tools::Record r;
  r.type = type;
  return r;
}

fx_tools::Record Modifier(std::uint32_t type, bool enabled = true) {
  fx_tools::Record m;
  m.type = type;
  // The enable flag is one byte whose offset depends on the type, while words is indexed by the
  // byte offset of an aligned word. For type 10 the flag is byte 57, so the value goes to
  // words[56] shifted left by 8; for type 9 it is byte 56 and is not shifted.
  const std::uint32_t enable = type == 9 || type == 13 ? 56 : type == 15 ? 73 : 57;
  m.words[enable & ~3u] = (enabled ? 1u : 0u) << (8 * (enable & 3u));
  return m;
}

// The expected size adds up in stream order: 12 for the parent link, 4 scale, 24 rotate, 24
// translate, 28 damping, 4 alpha and 12 colour make 108. Shape takes no bytes and has a birth
// handler only, which gives 8 births and 7 applies; the orientation builder brings the updates
// back to 8.
TEST(FxProgram, WorkedKindALayout) {
  fx_tools::Record r = Group();
  r.words[kParentLinkMode] = 9;
  r.words[kShapeMode] = 1;
  r.words[kScaleMode] = 16;
  r.words[kRotateMode] = 2;
  r.words[kTranslateMode] = 3;
  r.words[kAlphaMode] = 3;
  r.words[kColourMode] = 1;
  FxSetFloat(r, kScale, 2.0f);        // uniform scale base x
  FxSetVec3(r, kRotate, 90, 0, 0);    // rotate value base
  FxSetVec3(r, kTranslate, 4, 5, 6);  // translate value base
  FxSetVec3(r, kColourBase, 0.1f, 0.2f, 0.3f);
  // A scalar key is 20 bytes with its value at byte 12 and its time at byte 16. With the rest left
  // zero this is a single key at time 0, and a one-key curve reads 0.5 at any time.
  Bytes key(20, 0);
  const float half = 0.5f;
  std::memcpy(key.data() + 12, &half, 4);
  fx_tools::SetCurve(r, kAlphaCurve, 1, key);
  fx_tools::Record damping = Modifier(13);
  FxSetFloat(damping, 80, 0.25f);
  r.children = {Node(3), damping};  // a child node before the modifier
  std::vector<std::uint8_t> blob;
  ASSERT_TRUE(FxFakeBlob(&blob, r));
  FxFakeCore core;
  ASSERT_TRUE(core.Create(blob));
  EXPECT_EQ(core.element_bytes(), 108u);
  EXPECT_EQ(core.counts()[0], 8u);
  EXPECT_EQ(core.counts()[1], 8u);
  EXPECT_EQ(core.counts()[2], 7u);
  // Must be set before Birth, because parent link mode 9 copies the parent's translation into the
  // stream there and the checks below read that copy.
  core.parent_translate[0] = 1, core.parent_translate[1] = 2, core.parent_translate[2] = 3;
  core.Birth(0);
  EXPECT_EQ(core.birth_cursor, 108u);
  EXPECT_EQ(core.StreamFloat(0, 0), 1.0f) << "frozen parent translate, bytes 0-11";
  EXPECT_EQ(core.StreamFloat(0, 8), 3.0f);
  EXPECT_EQ(core.StreamFloat(0, 12), 2.0f) << "uniform scale, bytes 12-15";
  EXPECT_FLOAT_EQ(core.StreamFloat(0, 16), 90 * 0.017453292f) << "rotate, bytes 16-39";
  EXPECT_EQ(core.StreamFloat(0, 40), 4.0f) << "translate, bytes 40-63";
  // The share is the last of the seven floats in the damping block: 64 + 24 = 88, and the block
  // ends at 91.
  EXPECT_EQ(core.StreamFloat(0, 64 + 24), 0.25f) << "damping share, bytes 64-91";
  EXPECT_EQ(core.StreamFloat(0, 92), 0.5f) << "alpha, bytes 92-95";
  EXPECT_FLOAT_EQ(core.StreamFloat(0, 104), 0.3f) << "colour, bytes 96-107";
  core.Update(0, 0.1f);
  EXPECT_EQ(core.update_cursor, 108u);
  core.Apply(0);
  EXPECT_EQ(core.apply_cursor, 108u);
}

TEST(FxProgram, EmptyRecordKeepsOnlyTheOrientationBuilder) {
  std::vector<std::uint8_t> blob;
  ASSERT_TRUE(FxFakeBlob(&blob, Group()));
  FxFakeCore core;
  ASSERT_TRUE(core.Create(blob));
  EXPECT_EQ(core.element_bytes(), 0u);
  EXPECT_EQ(core.counts()[0], 0u);
  EXPECT_EQ(core.counts()[1], 1u);
  EXPECT_EQ(core.counts()[2], 0u);
  // A program without handlers is a null pointer rather than an empty header, so code that walks
  // the programs has to allow for null.
  EXPECT_EQ(core.programs()[0], nullptr);
  EXPECT_EQ(core.programs()[2], nullptr);
}

// Every mode of every channel: the table's stream bytes are the documented
// ones, and the mode's birth, update and apply handlers each consume exactly
// those bytes.
TEST(FxProgram, EveryModeConsumesItsDocumentedBytes) {
  // bytes[i] belongs to mode first + i. Scale is split over two rows: the second starts at 15, so
  // its entry 1 means mode 16 and expects 4 bytes.
  const struct {
    const char* field;
    std::vector<std::uint32_t> bytes;
    std::uint32_t first;
  } channels[] = {
      {"translate_mode", {0, 12, 12, 24, 36, 24, 24, 24, 24, 24, 36, 24, 24, 24, 24}, 0},
      {"rotate_mode", {0, 12, 24, 36, 12, 12, 12, 12, 24, 36, 12, 12, 12, 12}, 0},
      {"scale_mode", {0, 0, 12, 24, 36, 12, 12, 12, 12, 24, 36, 12, 12, 12, 12}, 0},
      {"scale_mode", {0, 4, 8, 12, 4, 4, 4, 4, 8, 12, 4, 4, 4, 4}, 15},
      {"colour_mode", {0, 12, 12, 12, 12}, 0},
      {"alpha_mode", {0, 0, 4, 4, 4, 8, 8}, 0},
      {"parent_link_mode", {0, 52, 0, 48, 64, 48, 0, 52, 0, 12, 64, 12, 60, 76, 60, 12, 64, 12}, 0},
      {"shape_mode", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
  };
  for (const auto& ch : channels) {
    std::uint16_t offset;
    FxFieldKind kind;
    ASSERT_TRUE(FxFindRecordField(0, ch.field, &offset, &kind));
    for (std::uint32_t i = 0; i < ch.bytes.size(); ++i) {
      const std::uint32_t mode = ch.first + i;
      // Mode 0 is passed over; the leading entry of the rows that start at 0 only keeps index and
      // mode aligned.
      if (mode == 0) continue;
      SCOPED_TRACE(std::string(ch.field) + " " + std::to_string(mode));
      fx_tools::Record r = Group();
      r.words[offset] = mode;
      std::vector<std::uint8_t> blob;
      ASSERT_TRUE(FxFakeBlob(&blob, r));
      FxFakeCore core;
      ASSERT_TRUE(core.Create(blob));
      EXPECT_EQ(core.element_bytes(), ch.bytes[i]);
      core.Birth(0);
      core.Update(0, 0.05f);
      core.Apply(0);
      EXPECT_EQ(core.birth_cursor, ch.bytes[i]);
      EXPECT_EQ(core.update_cursor, ch.bytes[i]);
      EXPECT_EQ(core.apply_cursor, ch.bytes[i]);
    }
  }
  const std::uint32_t modifier_bytes[] = {32, 68, 60, 44, 28, 88, 36};
  for (std::uint32_t type = 9; type <= 15; ++type) {
    SCOPED_TRACE("modifier " + std::to_string(type));
    EXPECT_EQ(FxModifierStreamBytes(type), modifier_bytes[type - 9]);
    for (bool enabled : {true, false}) {
      fx_tools::Record r = Group();
      r.children = {Modifier(type, enabled)};
      std::vector<std::uint8_t> blob;
      ASSERT_TRUE(FxFakeBlob(&blob, r));
      FxFakeCore core;
      ASSERT_TRUE(core.Create(blob));
      // Disabling a modifier drops its bytes but not its handlers. Those must then leave the
      // cursors at 0, otherwise a block after them would be read from the wrong offset.
      const std::uint32_t want = enabled ? modifier_bytes[type - 9] : 0;
      EXPECT_EQ(core.element_bytes(), want);
      EXPECT_EQ(core.counts()[0], 1u) << "a disabled modifier still holds its slot";
      EXPECT_EQ(core.counts()[2], 1u);
      core.Birth(0);
      core.Update(0, 0.05f);
      core.Apply(0);
      EXPECT_EQ(core.birth_cursor, want);
      EXPECT_EQ(core.update_cursor, want);
      EXPECT_EQ(core.apply_cursor, want);
    }
  }
}

TEST(FxProgram, HandlerCountsFollowTheModeTables) {
  // Modes without a birth handler: parent links that freeze nothing, the
  // stateless scale modes, alpha mode 1.
  const struct {
    // The update column includes the orientation builder from Group(), so 2 means one handler from
    // the tested channel and 1 means none, as for shape mode 5.
    std::uint32_t field, mode, birth, update, apply;
  } cases[] = {
      {kParentLinkMode, 2, 0, 2, 1}, {kParentLinkMode, 6, 0, 2, 1}, {kParentLinkMode, 8, 0, 2, 1},
      {kParentLinkMode, 9, 1, 2, 1}, {kScaleMode, 1, 0, 2, 1},      {kScaleMode, 15, 0, 2, 1},
      {kAlphaMode, 1, 0, 2, 1},      {kAlphaMode, 2, 1, 2, 1},      {kShapeMode, 5, 1, 1, 0},
  };
  for (const auto& k : cases) {
    fx_tools::Record r = Group();
    r.words[k.field] = k.mode;
    std::vector<std::uint8_t> blob;
    ASSERT_TRUE(FxFakeBlob(&blob, r));
    FxFakeCore core;
    ASSERT_TRUE(core.Create(blob));
    EXPECT_EQ(core.counts()[0], k.birth) << k.field << " " << k.mode;
    EXPECT_EQ(core.counts()[1], k.update) << k.field << " " << k.mode;
    EXPECT_EQ(core.counts()[2], k.apply) << k.field << " " << k.mode;
  }
}

TEST(FxProgram, ModifierCursorSkipsChildNodesAndKeepsChildOrder) {
  fx_tools::Record r = Group();
  fx_tools::Record gravity = Modifier(9);
  FxSetFloat(gravity, 84, 1.0f);
  FxSetVec3(gravity, 108, 0, -1, 0);
  fx_tools::Record damping = Modifier(13);
  FxSetFloat(damping, 80, 0.5f);
  // Type 10 is disabled and adds no bytes, so damping's block starts right after gravity's 32 and
  // not after 32 + 68. It still counts among the three modifier updates; the fourth is the
  // orientation builder.
  r.children = {Node(3), gravity, Node(4), Modifier(10, false), damping};
  std::vector<std::uint8_t> blob;
  ASSERT_TRUE(FxFakeBlob(&blob, r));
  FxFakeCore core;
  ASSERT_TRUE(core.Create(blob));
  EXPECT_EQ(core.element_bytes(), 32u + 28u);
  EXPECT_EQ(core.counts()[1], 3u + 1u);
  core.Birth(0);
  EXPECT_EQ(core.StreamFloat(0, 6 * 4), 1.0f) << "gravity's magnitude in the first block";
  EXPECT_EQ(core.StreamFloat(0, 32 + 6 * 4), 0.5f) << "damping's share in the second";
}

TEST(FxInstanceWorkAlloc, TakesArraysAndHeadersInProgramOrder) {
  alignas(8) std::uint8_t area[512];
  FxBuildContext b;
  // The made-up pointer 1 is there to be overwritten: a zero count has to store null in its entry,
  // not leave it as it was.
  FxHandlerProgram* p[3] = {reinterpret_cast<FxHandlerProgram*>(1), nullptr, nullptr};
  const std::uint32_t none[3] = {0, 0, 0};
  b.first = {area, sizeof area};
  EXPECT_TRUE(FxInstanceWorkAlloc(p, &b, none));
  EXPECT_EQ(b.first.remaining, sizeof area);
  EXPECT_EQ(p[0], nullptr);

  const std::uint32_t counts[3] = {3, 0, 2};
  // The area is cut to the exact sum for both programs and starts on an 8-byte boundary, so
  // nothing may be left over or lost to padding.
  const std::size_t need = FxProgramBytes(3) + FxProgramBytes(2);
  b.first = {area, need};
  ASSERT_TRUE(FxInstanceWorkAlloc(p, &b, counts));
  EXPECT_EQ(b.first.remaining, 0u);
  ASSERT_NE(p[0], nullptr);
  EXPECT_EQ(p[0]->count, 3u);
  EXPECT_EQ(p[1], nullptr);
  EXPECT_EQ(p[2]->count, 2u);
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(p[0]->handlers), area) << "the array comes first, then its header";
  EXPECT_LT(reinterpret_cast<std::uint8_t*>(p[0]->handlers), reinterpret_cast<std::uint8_t*>(p[2]->handlers));

  b.first = {area, need - 1};
  EXPECT_FALSE(FxInstanceWorkAlloc(p, &b, counts)) << "one byte short";
  // p[2] still pointed at the program from the call before, so null here shows that a failed call
  // clears it.
  EXPECT_EQ(p[2], nullptr);
  FxWorkArea empty{area, 16};
  EXPECT_EQ(FxWorkTake(&empty, 0), nullptr);
  EXPECT_EQ(FxWorkTake(&empty, 17), nullptr);
  EXPECT_EQ(empty.remaining, 16u);
}

// The open refuses what would make a handler read outside its tables or the data.
TEST(FxChannelCheck, RefusesModesBeyondTheirTablesAndBrokenCurves) {
  // last is the highest mode a table holds. It has to pass and its neighbour has to fail, while
  // 0xFFFFFFFF would slip through a signed comparison or one that adds 1 first.
  const struct {
    std::uint32_t field, last;
  } modes[] = {{kParentLinkMode, 17}, {kShapeMode, 8},  {kTranslateMode, 14}, {kRotateMode, 13},
               {kScaleMode, 28},      {kColourMode, 4}, {kAlphaMode, 6}};
  for (const auto& m : modes) {
    for (std::uint32_t value : {m.last, m.last + 1, 0xFFFFFFFFu}) {
      fx_tools::Record r = Group();
      r.words[m.field] = value;
      std::vector<std::uint8_t> blob;
      EXPECT_EQ(FxFakeBlob(&blob, r), value == m.last) << m.field << " = " << value;
    }
  }
  // Keys counted without an array, and more keys than the data holds.
  fx_tools::Record no_keys = Group();
  no_keys.words[kTranslateCurve] = 2;
  std::vector<std::uint8_t> blob;
  EXPECT_FALSE(FxFakeBlob(&blob, no_keys));
  fx_tools::Record too_many = Group();
  fx_tools::SetCurve(too_many, kColourCurve, 1, Bytes(52, 0));
  // SetCurve stored one 52-byte key; raising the count afterwards makes the curve claim 5,200,000
  // bytes.
  too_many.words[kColourCurve] = 100000;
  EXPECT_FALSE(FxFakeBlob(&blob, too_many));
  fx_tools::Record modifier_curve = Group();
  fx_tools::Record gravity = Modifier(9);
  gravity.words[88] = 3;  // magnitude curve without keys
  modifier_curve.children = {gravity};
  EXPECT_FALSE(FxFakeBlob(&blob, modifier_curve));
  // The same child reached only through the child count, with no child-array entry.
  fx_tools::Record hidden_child = modifier_curve;
  hidden_child.array_count = 0;
  EXPECT_FALSE(FxFakeBlob(&blob, hidden_child));
  fx_tools::Record fine = Group();
  // Two keys of 52 bytes fill the 104 exactly, so a count that matches its data is accepted.
  fx_tools::SetCurve(fine, kColourCurve, 2, Bytes(104, 0));
  EXPECT_TRUE(FxFakeBlob(&blob, fine));
}

TEST(FxChannelCheck, RefusesRecordsShorterThanTheirFields) {
  // A type-0 root cut to its slot table's size no longer holds its orientation word.
  std::vector<std::uint8_t> blob;
  ASSERT_TRUE(FxFakeBlob(&blob, Group()));
  fx_tools::Effect e;
  e.root = Group();
  Bytes raw = fx_tools::WriteEffectData(e);
  // 0x2B0 is 8 bytes short of the 0x2B8 that the fields of a type-0 record span. Only the size in
  // the root's header changes; the buffer keeps its length, so the refusal has to come from the
  // record's own size.
  const std::uint32_t cut = 0x2B0;
  std::memcpy(raw.data() + kFxRootOffset + 4, &cut, 4);
  EXPECT_FALSE(FxPrepareEffectData(raw.data(), raw.size(), "short"));
  EXPECT_EQ(FxRecordFieldExtent(0), 0x2B8u);
  EXPECT_EQ(FxRecordFieldExtent(10), 224u);
  EXPECT_EQ(FxRecordFieldExtent(1), 0u);
}

}  // namespace
