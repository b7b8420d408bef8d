// Face-rig model data through the writer and the engine's reader: every
// version and both byte orders, the defaults older versions get, and data the
// reader must refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "support/../portrait/facerig_test_support.h"

namespace {

using namespace facerig_test;
using facerig_tools::WriteFaceModel;

// Compares two arrays element for element as raw bytes, with count given in elements and not in
// bytes. Floats therefore have to agree in every bit, which is the right test for one model read
// from two byte orders.
template <typename T>
bool SameBytes(const T* a, const T* b, std::size_t count) {
  // An empty array matches whatever the pointers are, so null arrays with a count of zero pass.
  // With a nonzero count, a null pointer on either side is a mismatch and never reaches memcmp.
  if (count == 0) return true;
  return a && b && std::memcmp(a, b, count * sizeof(T)) == 0;
}

// Two loaded models hold the same data, section by section.
void ExpectSameModel(const FaceRigModel& a, const FaceRigModel& b) {
  // Plain fields use EXPECT so that one difference doesn't hide the next. Counts use ASSERT,
  // because the array comparisons after them take their length from model a and would run past the
  // end of b if b were shorter. A failed ASSERT leaves this function only, and the calling test
  // goes on.
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_EQ(a.eyeStyle, b.eyeStyle);
  EXPECT_EQ(std::memcmp(&a.rig, &b.rig, sizeof a.rig), 0);
  EXPECT_EQ(std::memcmp(&a.referenceFrame, &b.referenceFrame, sizeof a.referenceFrame), 0);
  ASSERT_EQ(a.expressionCount, b.expressionCount);
  EXPECT_TRUE(SameBytes(a.expressions, b.expressions, a.expressionCount));
  EXPECT_TRUE(SameBytes(a.poses, b.poses, a.expressionCount));
  ASSERT_EQ(a.partCount, b.partCount);
  EXPECT_TRUE(SameBytes(a.parts, b.parts, a.partCount));
  ASSERT_EQ(a.layerTableCount, b.layerTableCount);
  EXPECT_TRUE(SameBytes(a.layers, b.layers, a.layerTableCount));
  ASSERT_EQ(a.extraLayerCount, b.extraLayerCount);
  EXPECT_TRUE(SameBytes(a.extraLayers, b.extraLayers, a.extraLayerCount));
  EXPECT_EQ(a.layerCount, b.layerCount);
  EXPECT_EQ(a.workCount, b.workCount);
  EXPECT_EQ(std::memcmp(a.animParams, b.animParams, sizeof a.animParams), 0);
  EXPECT_EQ(std::memcmp(a.autoTable, b.autoTable, sizeof a.autoTable), 0);
  EXPECT_EQ(a.depthRange, b.depthRange);
  EXPECT_EQ(a.depthMidpoint, b.depthMidpoint);
  EXPECT_EQ(a.depthShift, b.depthShift);
  EXPECT_EQ(a.pivot[2], b.pivot[2]);
  EXPECT_EQ(a.hasMovementLimits, b.hasMovementLimits);
  EXPECT_EQ(std::memcmp(a.movementLimits, b.movementLimits, sizeof a.movementLimits), 0);
  ASSERT_EQ(a.presetCount, b.presetCount);
  // A preset can't be compared as one block, because it holds array pointers that differ between
  // two loads. The fixed parts go through memcmp and the arrays are followed one by one.
  for (int i = 0; i < a.presetCount; ++i) {
    const FaceExpressionPreset &p = a.presets[i], &q = b.presets[i];
    EXPECT_EQ(std::memcmp(p.params, q.params, sizeof p.params), 0);
    ASSERT_EQ(p.count1, q.count1);
    ASSERT_EQ(p.count2, q.count2);
    // Each group consists of three parallel arrays that share one count, count1 for the first
    // group and count2 for the second.
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(SameBytes(p.arrays1[k], q.arrays1[k], p.count1));
      EXPECT_TRUE(SameBytes(p.arrays2[k], q.arrays2[k], p.count2));
    }
    EXPECT_EQ(std::memcmp(p.tail, q.tail, sizeof p.tail), 0);
  }
  EXPECT_EQ(a.textureSize[0], b.textureSize[0]);
  EXPECT_EQ(a.textureSize[1], b.textureSize[1]);
  ASSERT_EQ(a.meshRecordCount, b.meshRecordCount);
  for (int r = 0; r < a.meshRecordCount; ++r) {
    const FaceMeshRecord &p = a.meshRecords[r], &q = b.meshRecords[r];
    // Covers the members laid out before the vertices pointer in one go. From that pointer on, the
    // record holds addresses that belong to each model, so the rest is compared by content.
    EXPECT_EQ(std::memcmp(&p, &q, offsetof(FaceMeshRecord, vertices)), 0);
    ASSERT_EQ(p.vertexMapCount, q.vertexMapCount);
    ASSERT_EQ(p.indexCount, q.indexCount);
    EXPECT_TRUE(SameBytes(p.vertices, q.vertices, p.vertexCount));
    EXPECT_TRUE(SameBytes(p.vertexMap, q.vertexMap, p.vertexMapCount));
    EXPECT_TRUE(SameBytes(p.indices, q.indices, p.indexCount));
    EXPECT_EQ(p.words[0], q.words[0]);
    EXPECT_EQ(p.words[1], q.words[1]);
    for (int k = 0; k < kFaceMeshControlArrays; ++k) EXPECT_TRUE(SameBytes(p.control[k], q.control[k], p.controlCount));
    // The lookups have the fixed length kFaceLookupSize whatever the size of the record's grid, so
    // no count needs checking first.
    EXPECT_TRUE(SameBytes(p.columnLookup, q.columnLookup, kFaceLookupSize));
    EXPECT_TRUE(SameBytes(p.rowLookup, q.rowLookup, kFaceLookupSize));
  }
  for (int k = 0; k < kFaceAuxMeshCount; ++k) {
    const FaceAuxMesh &p = a.auxMeshes[k], &q = b.auxMeshes[k];
    EXPECT_EQ(p.word0, q.word0);
    ASSERT_EQ(p.countA, q.countA);
    ASSERT_EQ(p.countB, q.countB);
    ASSERT_EQ(p.countD, q.countD);
    EXPECT_TRUE(SameBytes(p.arrayA, q.arrayA, p.countA));
    EXPECT_TRUE(SameBytes(p.arrayB, q.arrayB, p.countB));
    EXPECT_EQ(std::memcmp(p.words, q.words, sizeof p.words), 0);
    for (int d = 0; d < kFaceAuxArraysD; ++d) EXPECT_TRUE(SameBytes(p.arraysD[d], q.arraysD[d], p.countD));
  }
  ASSERT_EQ(a.byteBlockCount, b.byteBlockCount);
  // A byte block holds one element for each expression, which is why its length is the expression
  // count already found equal above.
  for (int i = 0; i < a.byteBlockCount; ++i)
    EXPECT_TRUE(SameBytes(a.byteBlocks[i], b.byteBlocks[i], a.expressionCount));
  EXPECT_EQ(a.budget, b.budget);
  EXPECT_EQ(a.scratchSizeA, b.scratchSizeA);
  EXPECT_EQ(a.scratchSizeB, b.scratchSizeB);
}

// Reinterprets a stored word as a float. Some animation parameters are integers and some are
// floats in the same word array; copying the bits avoids both a numeric conversion and an aliasing
// violation.
float Float(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// A section of the data: from which version the model carries the source's
// values, and what it holds before that version.
struct Section {
  const char* name;
  // First version that stores the section. The test calls carried for this version and later ones
  // and older for those before, so a wrong number here shows up as a failure right at the
  // boundary.
  int since;
  std::function<bool(const FaceRigModel&, const FaceModelSource&)> carried;
  // Receives the source too, because a default can depend on other stored data: the depth shift
  // falls back to the source's depth range in some versions.
  std::function<bool(const FaceRigModel&, const FaceModelSource&)> older;
};

// Takes the expected values from SetFacePoseDefaults instead of repeating them here, then requires
// the whole struct to match byte for byte.
bool IsDefaultPose(const FaceExpressionPose& pose) {
  FaceExpressionPose expected;
  SetFacePoseDefaults(expected);
  return std::memcmp(&pose, &expected, sizeof pose) == 0;
}

const std::vector<Section>& Sections() {
  // Built on the first call and shared by all later ones. The checks mostly sample a few values
  // per section, and the literal numbers among them belong to what LargeSource writes, so a change
  // to that fixture has to be followed here.
  static const std::vector<Section> sections = {
      {"point lists 16, 17", 32,
       [](const FaceRigModel& m, const FaceModelSource& s) {
         // The two lists are neighbours in the array, so one comparison of twice the list size
         // covers both.
         return std::memcmp(&m.rig.lists[16], &s.rig.lists[16], 2 * sizeof(FacePointList)) == 0;
       },
       [](const FaceRigModel& m, const FaceModelSource&) {
         // The default centre 0.5 is expected even in points beyond the list's count: list 16 has
         // a count of 1, yet its point 31 is checked.
         return m.rig.lists[16].count == 1 && m.rig.lists[17].count == 0 && m.rig.lists[16].points[31].x == 0.5f &&
                m.rig.lists[17].points[0].y == 0.5f;
       }},
      {"eye values e, f, colour 2 and the teeth scale", 20,
       [](const FaceRigModel& m, const FaceModelSource& s) {
         return m.rig.eyes[1].valueE == s.rig.eyes[1].valueE && m.rig.eyes[0].colour2[2] == s.rig.eyes[0].colour2[2] &&
                m.rig.tail[14] == s.rig.tail[14] && m.rig.tail[15] == s.rig.tail[15];
       },
       [](const FaceRigModel& m, const FaceModelSource&) {
         return m.rig.eyes[1].valueE == 40.0f / 255.0f && m.rig.eyes[0].colour2[0] == 80.0f / 255.0f &&
                m.rig.eyes[0].valueF == 0.43f && m.rig.tail[14] == 1.0f && m.rig.tail[15] == 1.0f;
       }},
      {"eye shadow widths and colour 1", 2,
       [](const FaceRigModel& m, const FaceModelSource& s) {
         return m.rig.eyes[0].shadowWidthA == s.rig.eyes[0].shadowWidthA &&
                m.rig.eyes[1].colour1[1] == s.rig.eyes[1].colour1[1];
       },
       [](const FaceRigModel& m, const FaceModelSource&) {
         return m.rig.eyes[0].shadowWidthA == 0.2f && m.rig.eyes[1].shadowWidthB == 0.4f &&
                m.rig.eyes[1].colour1[2] == 10.0f / 255.0f;
       }},
      {"group masks", 2,
       [](const FaceRigModel& m, const FaceModelSource& s) {
         return m.expressions[3].entries[3].groupMask == s.expressions[3].entries[3].groupMask;
       },
       [](const FaceRigModel& m, const FaceModelSource&) {
         // Written 0, 1, 2, 3 in entries 0 to 3; the old numbering reads 0, 3, 1, 2.
         const FaceExpressionEntry* e = m.expressions[0].entries;
         return e[0].groupMask == 0 && e[1].groupMask == 3 && e[2].groupMask == 1 && e[3].groupMask == 2;
       }},
      {"poses", 16,
       [](const FaceRigModel& m, const FaceModelSource& s) {
         return std::memcmp(m.poses, s.poses.data(), s.poses.size() * sizeof(FaceExpressionPose)) == 0;
       },
       [](const FaceRigModel& m, const FaceModelSource&) { return IsDefaultPose(m.poses[8]); }},
      {"parts", 2,
       [](const FaceRigModel& m, const FaceModelSource& s) {
         // highestLayer is one above the largest layer used by a part: layer 5 gives 6 here, just
         // as layer 130 gives 131 in the layer test further down.
         return m.partCount == 4 && m.highestLayer == 6 && m.parts[2].layer == 5 && m.parts[2].meshRecord == 1 &&
                m.parts[3].group == 3 && m.parts[1].shown == s.parts[1].shown && m.parts[2].width == s.parts[2].width &&
                m.parts[3].values[1] == s.parts[3].values[1];
       },
       [](const FaceRigModel& m, const FaceModelSource&) { return m.partCount == 0 && m.highestLayer == 0; }},
      {"layers", 3,
       [](const FaceRigModel& m, const FaceModelSource& s) {
         // The main table is indexed by layer id and not by position in the data, so the source's
         // third layer, with id 33, is found in slot 33. The table has highestLayer + 31 entries,
         // here 6 + 31 = 37, and the three layers with large ids go to the extra list.
         const FaceLayerRect& l = m.layers[33];
         return m.layerCount == 6 && m.extraLayerCount == 3 && m.layerTableCount == 37 && l.id == 33 &&
                l.rect[2] == s.layers[2].rect[2] && l.texA[1] == s.layers[2].texA[1] &&
                m.extraLayers[1].id == s.layers[4].id && m.extraLayerFlags[2] == 1;
       },
       [](const FaceRigModel& m, const FaceModelSource&) {
         // The size is computed from highestLayer because two cases arise before version 3.
         // Versions 0 and 1 have no parts, so the table has 0 + 31 = 31 entries; version 2 already
         // has parts and gets 6 + 31 = 37. The last slot shows that the defaults reach the end of
         // the table.
         const FaceLayerRect& l = m.layers[m.layerTableCount - 1];
         return m.layerCount == 0 && m.extraLayerCount == 0 && m.layerTableCount == m.highestLayer + 31 && l.id == 0 &&
                l.rect[2] == 1.0f && l.texA[0] == -1.0f && l.texA[3] == -1.0f && l.texB[3] == 1.0f;
       }},
      {"work count", 5, [](const FaceRigModel& m, const FaceModelSource&) { return m.workCount == 3; },
       [](const FaceRigModel& m, const FaceModelSource&) { return m.workCount == 4; }},
      {"animation parameters", 6,
       [](const FaceRigModel& m, const FaceModelSource& s) {
         // The first 19 words, 0 to 18, are carried unchanged from version 6 on. Word 19 has a
         // value of its own from version 36; in versions 6 to 35 it repeats word 18. Words 20 and
         // 21 are therefore checked separately.
         return std::memcmp(m.animParams, s.animParams.data(), 19 * 4) == 0 && m.animParams[20] == s.animParams[20] &&
                m.animParams[21] == s.animParams[21] &&
                m.animParams[19] == (m.version >= 36 ? s.animParams[19] : s.animParams[18]);
       },
       [](const FaceRigModel& m, const FaceModelSource&) {
         // Integer and float defaults lie side by side in the word array, so each one is read in
         // its own form: word 0 as the integer 1, word 6 as the bits of 6.0.
         return m.animParams[0] == 1 && Float(m.animParams[6]) == 6.0f && m.animParams[11] == 5 &&
                Float(m.animParams[17]) == 0.05f && Float(m.animParams[21]) == 1.0f;
       }},
      {"automatic expressions", 8,
       [](const FaceRigModel& m, const FaceModelSource& s) {
         return std::memcmp(m.autoTable, s.autoTable.data(), sizeof m.autoTable) == 0;
       },
       [](const FaceRigModel& m, const FaceModelSource&) { return m.autoTable[5].expression == 0; }},
      {"depth range and pivot", 22,
       [](const FaceRigModel& m, const FaceModelSource& s) {
         return m.hasDepthSection && m.depthRange == s.depthRange && m.pivot[2] == s.pivotDepth;
       },
       [](const FaceRigModel& m, const FaceModelSource&) {
         // Works out to about 0.737, with the pivot at the negative of it. The comparison is
         // exact, so the expression has to round the same way as the loader's; rearranging the
         // factors could change the last bit.
         const float x = (0.6f - 0.4f) / 0.19f * 0.7f;
         return !m.hasDepthSection && m.depthRange == x && m.pivot[2] == -x && m.depthShift == 0.0f;
       }},
      {"depth shift", 38, [](const FaceRigModel& m, const FaceModelSource& s) { return m.depthShift == s.depthShift; },
       [](const FaceRigModel& m, const FaceModelSource& s) {
         // There are two defaults here. Versions 22 to 37 reuse the stored depth range as the
         // shift, while versions before 22 have a shift of 0 although their depth range has a
         // nonzero default.
         return m.depthShift == (m.version >= 22 ? s.depthRange : 0.0f);
       }},
      {"depth midpoint", 39,
       [](const FaceRigModel& m, const FaceModelSource& s) { return m.depthMidpoint == s.depthMidpoint; },
       [](const FaceRigModel& m, const FaceModelSource&) { return m.depthMidpoint == m.depthRange * 0.5f; }},
      {"movement limits", 19,
       [](const FaceRigModel& m, const FaceModelSource& s) {
         return m.hasMovementLimits && m.movementLimits[2] == s.movementLimits[2];
       },
       [](const FaceRigModel& m, const FaceModelSource&) { return !m.hasMovementLimits; }},
      {"presets", 21,
       [](const FaceRigModel& m, const FaceModelSource& s) {
         // The two presets are opposites: the first has only the second group of arrays, with two
         // elements each, and the second only the first group, with three. This checks that a
         // count of zero gives a null pointer and that the reader still finds the data that
         // follows.
         const FaceExpressionPreset &a = m.presets[0], &b = m.presets[1];
         return m.presetCount == 2 && a.count1 == 0 && !a.arrays1[0] && a.count2 == 2 &&
                a.arrays2[2][1] == s.presets[0].arrays2[2][1] && b.count1 == 3 && b.count2 == 0 &&
                b.arrays1[0][2] == s.presets[1].arrays1[0][2] && a.params[8] == s.presets[0].params[8] &&
                std::memcmp(b.tail, s.presets[1].tail.data(), kFacePresetTailBytes) == 0;
       },
       [](const FaceRigModel& m, const FaceModelSource&) { return m.presetCount == 0 && !m.presets; }},
      {"texture size", 23,
       [](const FaceRigModel& m, const FaceModelSource&) { return m.textureSize[0] == 512 && m.textureSize[1] == 256; },
       [](const FaceRigModel& m, const FaceModelSource&) { return m.textureSize[0] == 0 && m.textureSize[1] == 0; }},
      {"mesh records and auxiliary meshes", 9,
       [](const FaceRigModel& m, const FaceModelSource& s) {
         // Samples a value from the arrays of the record and from the auxiliary meshes. A reader
         // that skipped or misjudged one array would shift the ones behind it, so values late in
         // the data, such as an element of the fifth D array, count for the earlier ones too.
         const FaceMeshRecord& r = m.meshRecords[0];
         return m.meshRecordCount == 2 && r.vertexCount == 12 && r.controlCount == 2 && r.control[3][1] == 0.8f &&
                r.vertices[5].x == s.meshRecords[0].vertices[5].x && r.indices[17] == s.meshRecords[0].indices[17] &&
                r.words[1] == 9 && m.meshRecords[1].kind == 2 && m.auxMeshes[2].countA == 3 &&
                m.auxMeshes[1].arraysD[4][1] == s.auxMeshes[1].arraysD[4][1];
       },
       [](const FaceRigModel& m, const FaceModelSource&) {
         // The loader's default record on the 10 x 10 grid of the fixture.
         return m.meshRecordCount == 1 && m.meshRecords[0].vertexCount == 121 && m.auxMeshes[0].countA == 0;
       }},
      {"expression byte blocks", 17,
       [](const FaceRigModel& m, const FaceModelSource&) {
         return m.byteBlockCount == 2 && m.byteBlocks[0][8] == 1 && m.byteBlocks[1][3] == 1 && m.byteBlocks[1][2] == 0;
       },
       [](const FaceRigModel& m, const FaceModelSource&) { return m.byteBlockCount == 0; }},
      {"eye style", 24, [](const FaceRigModel& m, const FaceModelSource&) { return m.eyeStyle == 2; },
       [](const FaceRigModel& m, const FaceModelSource&) { return m.eyeStyle == 0; }},
      {"budget and scratch", 25,
       [](const FaceRigModel& m, const FaceModelSource&) {
         // The pointers are tested as well as the sizes, since the scratch memory has to exist
         // after loading and not merely be announced in the data.
         return m.sharedScratch == 1 && m.budget == 200000 && m.scratchSizeA == 64 && m.scratchA2 && m.scratchB;
       },
       [](const FaceRigModel& m, const FaceModelSource&) { return m.sharedScratch == 0 && m.budget == 0; }},
  };
  return sections;
}

using FaceModelDataTest = FaceRigFixture;

// Writes one source in both byte orders for each version, loads both and compares the models with
// each other. After that only the first is checked against the source, because the second has been
// found equal to it.
TEST_F(FaceModelDataTest, EveryVersionReadsTheSameInBothByteOrdersAndCarriesItsSections) {
  // The upper bound is included, so the newest version is tested as well. A new version is picked
  // up here without a change, but a section it adds needs an entry in Sections.
  for (int version = 0; version <= kFaceModelNewestVersion; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    FaceModelSource source = LargeSource(version);
    const Bytes little = WriteFaceModel(source);
    source.bigEndian = true;
    const Bytes big = WriteFaceModel(source);
    // Guards the comparison below: if the writer ignored the byte-order flag, both loads would
    // read the same bytes and agree without proving anything.
    ASSERT_NE(little, big);
    FaceRigModel* a = Load(little);
    FaceRigModel* b = Load(big);
    ASSERT_NE(a, nullptr) << FaceRigGetError();
    ASSERT_NE(b, nullptr) << FaceRigGetError();
    ExpectSameModel(*a, *b);
    // What every version carries.
    EXPECT_EQ(std::memcmp(a->rig.lists, source.rig.lists, 16 * sizeof(FacePointList)), 0);
    EXPECT_EQ(std::memcmp(a->rig.eyes[1].points, source.rig.eyes[1].points, sizeof source.rig.eyes[1].points), 0);
    // Compares the first 20 bytes of the field, which are stored in every version although the
    // field is called unused.
    EXPECT_EQ(std::memcmp(a->rig.eyes[0].unused, source.rig.eyes[0].unused, 20), 0);
    EXPECT_EQ(a->expressionCount, 9);
    EXPECT_EQ(a->expressions[8].contribution, source.expressions[8].contribution);
    EXPECT_EQ(a->expressions[4].entries[15].angle, source.expressions[4].entries[15].angle);
    EXPECT_EQ(std::memcmp(&a->referenceFrame, &source.reference, sizeof source.reference), 0);
    EXPECT_EQ(a->flags, 1);
    for (const Section& section : Sections()) {
      // Exactly one of the two checks runs for each section. The message repeats the choice, so a
      // failure tells whether a stored value was lost or a default is wrong.
      const bool ok = version >= section.since ? section.carried(*a, source) : section.older(*a, source);
      EXPECT_TRUE(ok) << section.name << (version >= section.since ? " carried" : " defaults");
    }
    FreeFaceRigModel(a);
    FreeFaceRigModel(b);
  }
}

// Older part records are shorter or ordered differently, and the loader moves them into the
// current struct. Fields that exist in each version, such as centreY and blendKind, must survive
// the move, while the others take a default where the version lacks them.
TEST_F(FaceModelDataTest, PartLayoutsOfOlderVersionsMoveIntoTheCurrentOne) {
  struct Case {
    int version;
    bool followForced;  // layer 0 gets part value 13 = 1.0
    bool oldDefaults;   // opacity 1.0, no softness, marks on layer 2
    bool keepsTorsoKey;
  };
  // The versions are pairs around the two changes of layout: 6 and 7 for opacity, softness and
  // marks, 36 and 37 for the torso key. The forced follow value applies in 6 and 37 but not in 7
  // and 36, so it isn't a simple cut-off.
  for (const Case& c : std::vector<Case>{
           {6, true, true, false}, {7, false, false, false}, {36, false, false, false}, {37, true, false, true}}) {
    SCOPED_TRACE("version " + std::to_string(c.version));
    const FaceModelSource source = LargeSource(c.version);
    FaceRigModel* m = Load(WriteFaceModel(source));
    ASSERT_NE(m, nullptr);
    const FaceRigPart &face = m->parts[0], &eyelash = m->parts[1], &other = m->parts[2];
    EXPECT_EQ(face.follow, c.followForced ? 1.0f : source.parts[0].follow);
    // The forced value is limited to the first part; this one keeps its stored follow value in all
    // four versions.
    EXPECT_EQ(other.follow, source.parts[2].follow);
    EXPECT_EQ(other.centreY, source.parts[2].centreY);
    EXPECT_EQ(other.blendKind, source.parts[2].blendKind);
    EXPECT_EQ(other.opacity, c.oldDefaults ? 1.0f : source.parts[2].opacity);
    EXPECT_EQ(other.softness, c.oldDefaults ? 0.0f : source.parts[2].softness);
    EXPECT_EQ(eyelash.mark1, 1);  // layer 2 in both the source and the old rule
    EXPECT_EQ(other.mark2, c.oldDefaults ? 0 : 1);
    // Before version 37 the torso key reads as 0 even though the source sets one.
    EXPECT_EQ(m->parts[3].torsoKey, c.keepsTorsoKey ? source.parts[3].torsoKey : 0);
    FreeFaceRigModel(m);
  }
}

TEST_F(FaceModelDataTest, LayersLandByIdInTheOrderOfTheData) {
  FaceModelSource source = LargeSource(kFaceModelNewestVersion);
  source.parts[2].layer = 130;  // highest layer 131: a main table of 162 entries
  FaceLayerRect main160 = source.layers[1];
  main160.id = 160;
  // Appended after the layers with large ids, so the data is not sorted by id. The layer still has
  // to land in slot 160, since the id and not the position decides.
  source.layers.push_back(main160);
  FaceRigModel* m = Load(WriteFaceModel(source));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->layerTableCount, 162);
  EXPECT_EQ(m->layers[160].id, 160);
  ASSERT_EQ(m->extraLayerCount, 3);
  // Id 161 goes to the extra list although the main table, with 162 entries, has a slot of that
  // number. Extra layers keep the order of the data and are not indexed by id.
  EXPECT_EQ(m->extraLayers[0].id, 161);
  EXPECT_EQ(m->extraLayers[1].id, 300);
  EXPECT_EQ(m->extraLayers[2].id, 322);
  // A rectangle A of "none" is kept as it was stored.
  EXPECT_EQ(m->layers[5].texA[0], -1.0f);
  EXPECT_EQ(m->layers[5].texA[1], 0.25f);
  EXPECT_EQ(m->layers[5].texA[3], 0.75f);
  FreeFaceRigModel(m);
}

// Offsets of the demo model's items (no parts, no mesh records), from the layout.
struct DemoLayout {
  std::size_t expressionCount, partCount, layerCount, workCount, presetCount, meshCount, byteBlockCount, end;
  // Each offset is built on the one before, so the assignments have to stay in the order of the
  // data. A single value takes a full 16-byte item, which is the 16 added after each count. The
  // numbers hold for version 39 and for a source without parts or mesh records.
  explicit DemoLayout(const FaceModelSource& s) {
    const std::size_t n = s.expressions.size();
    expressionCount = FaceModelRigOffset(39) + FaceItemSize(sizeof(FaceRigBlock));
    // Between the expression count and the part count lie the reference frame and then one
    // expression and one pose for each of the n expressions.
    partCount = expressionCount + 16 + FaceItemSize(sizeof(FaceFrame)) +
                n * (FaceItemSize(sizeof(FaceExpression)) + FaceItemSize(sizeof(FaceExpressionPose)));
    layerCount = partCount + 16;
    workCount = layerCount + 16 + s.layers.size() * kFaceLayerItem;
    // work count, animation parameters, automatic expressions, four depth values, four limits
    presetCount = workCount + 16 + 96 + 112 + 4 * 16 + 4 * 16;
    std::size_t presets = 0;  // nine words, two counts with their arrays, the tail
    for (const facerig_tools::PresetSource& p : s.presets) {
      presets += 9 * 16 + 16 + 16 + FaceItemSize(kFacePresetTailBytes);
      // The two counts are stored even when they are zero, but an empty group adds no array items.
      // The size of the first array stands for all three, as they share a count.
      for (const auto* arrays : {&p.arrays1, &p.arrays2})
        if (!(*arrays)[0].empty()) presets += 3 * FaceItemSize(4 * (*arrays)[0].size());
    }
    meshCount = presetCount + 16 + presets + 2 * 16 + 16;  // presets, texture size, reserved
    byteBlockCount = meshCount + 16;
    end = byteBlockCount + 16 + 16;  // byte blocks, baked-tail flag
  }
};

// Overwrites four bytes in the machine's own byte order, so it suits data written in that same
// order. The offset isn't checked; callers pass offsets from the layout. The copy also works where
// the word isn't aligned.
void PutWord(Bytes& data, std::size_t offset, std::uint32_t v) { std::memcpy(data.data() + offset, &v, 4); }
void PutFloat(Bytes& data, std::size_t offset, float f) { std::memcpy(data.data() + offset, &f, 4); }

TEST_F(FaceModelDataTest, RectangleAIsStoredWithYDownward) {
  const FaceModelSource source = DemoSource();
  Bytes data = WriteFaceModel(source);
  const DemoLayout layout(source);
  // Checks the hand-computed layout against the writer before an offset from it is used. If the
  // format grows, the test stops here instead of patching unrelated bytes.
  ASSERT_EQ(layout.end, data.size());
  // Skips the layer count item to reach the first layer record, then goes to the rectangle inside
  // it.
  const std::size_t texA = layout.layerCount + 16 + offsetof(FaceLayerRect, texA);
  const float stored[4] = {0.1f, 0.2f, 0.3f, 0.6f};
  for (int i = 0; i < 4; ++i) PutFloat(data, texA + 4 * i, stored[i]);
  FaceRigModel* m = Load(data);
  ASSERT_NE(m, nullptr);
  // Only y changes: both y values are taken from 1 and exchanged, so the smaller one stays first.
  // The stored pair 0.2 and 0.6 becomes 1 - 0.6 = 0.4 and 1 - 0.2 = 0.8, while x keeps 0.1 and
  // 0.3. Subtraction rounds, hence the float comparison with a tolerance.
  EXPECT_FLOAT_EQ(m->layers[0].texA[0], 0.1f);
  EXPECT_FLOAT_EQ(m->layers[0].texA[1], 0.4f);
  EXPECT_FLOAT_EQ(m->layers[0].texA[2], 0.3f);
  EXPECT_FLOAT_EQ(m->layers[0].texA[3], 0.8f);
  FreeFaceRigModel(m);
}

TEST_F(FaceModelDataTest, DemoModelCutAnywhereIsRefused) {
  const Bytes data = WriteFaceModel(DemoSource());
  // Cuts at each 16-byte item boundary, starting with no data at all. The full size is left out
  // because that model would load.
  for (std::size_t cut = 0; cut < data.size(); cut += 16) {
    // The result is dropped; the call reads out an error left from before, so that the code
    // checked below belongs to this cut.
    FaceRigGetError();
    EXPECT_EQ(LoadFaceRigModel(data.data(), cut), nullptr) << "cut at " << cut;
    EXPECT_EQ(FaceRigGetError(), kFaceRigBadData) << "cut at " << cut;
  }
  // A few bytes short of the end lands inside the last item.
  EXPECT_EQ(LoadFaceRigModel(data.data(), data.size() - 4), nullptr);
  EXPECT_EQ(FaceRigGetError(), kFaceRigBadData);
  // The total is 20 * 4 + 816 = 896 bytes, the same as before the loads. A refused load has to
  // give back everything it had reported by the time it stopped, wherever the cut was.
  EXPECT_EQ(Hooks().accounted, (10 + 10) * 4 + 816) << "only the grid stays reported";
}

TEST_F(FaceModelDataTest, CountsBeyondTheDataAreRefused) {
  const FaceModelSource source = DemoSource();
  const Bytes good = WriteFaceModel(source);
  const DemoLayout layout(source);
  // The rig block starts with its point lists, and a list starts with its count. Writing at the
  // block's start hits the count of list 0, and three list sizes further on that of list 3.
  const std::size_t rig = FaceModelRigOffset(39);
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint32_t value;
  };
  // Counts that more items than the whole data would need.
  const auto past = static_cast<std::uint32_t>(good.size() / 16);
  // Each count is tried slightly too large for the data, and some also negative or huge. The huge
  // ones check that a size computation doesn't wrap: 0x40000000 items of 16 bytes come to 0 in 32
  // bits and would seem to fit. A list has 32 points, so 33 is the first count refused.
  const std::vector<Case> cases = {
      {"magic", 0, 0x12345678u},
      {"version", kFaceModelVersionOffset, 40},
      {"negative version", kFaceModelVersionOffset, 0xFFFFFFFFu},
      {"negative budget", kFaceModelBudgetOffset, 0x80000000u},
      {"point list of 33", rig + 3 * sizeof(FacePointList), 33},
      {"negative point list", rig, 0xFFFFFFFFu},
      {"eye record of 25", rig + offsetof(FaceRigBlock, eyes), 25},
      {"expressions", layout.expressionCount, past},
      {"huge expressions", layout.expressionCount, 0x7FFFFFFFu},
      {"negative expressions", layout.expressionCount, 0xFFFFFFFFu},
      {"parts", layout.partCount, past},
      {"huge parts", layout.partCount, 0x40000000u},
      {"layers", layout.layerCount, past},
      {"work count", layout.workCount, 256},
      {"negative work count", layout.workCount, 0xFFFFFFFFu},
      {"presets", layout.presetCount, past},
      {"huge presets", layout.presetCount, 0x7FFFFFFFu},
      {"mesh records", layout.meshCount, past},
      {"byte blocks", layout.byteBlockCount, past},
      {"huge byte blocks", layout.byteBlockCount, 0x7FFFFFFFu},
      {"baked tail that is not there", layout.byteBlockCount + 16, 1},
  };

  for (const Case& c : cases) {
    // Starts from the intact bytes each time, so exactly one word is wrong and an earlier case
    // can't cause the refusal.
    Bytes data = good;
    PutWord(data, c.offset, c.value);
    FaceRigGetError();
    EXPECT_EQ(Load(data), nullptr) << c.what;
    EXPECT_EQ(FaceRigGetError(), kFaceRigBadData) << c.what;
  }
  EXPECT_EQ(Hooks().accounted, (10 + 10) * 4 + 816);
}

// Values that would index outside the model's tables are refused at load.
TEST_F(FaceModelDataTest, IndexesOutsideTheTablesAreRefused) {
  struct Case {
    const char* what;
    // Edits the source before it is written, so the counts and sizes in the data stay consistent
    // and the changed index is the sole reason to refuse it.
    std::function<void(FaceModelSource&)> change;
  };
  // Several values lie just past the limit. Layer 130 loads in the layer test, so 131 is the first
  // one refused; the main table has 37 entries, so id 37 has no slot; the first mesh record has 12
  // vertices, so 11 is its highest index.
  const std::vector<Case> cases = {
      {"part layer 131", [](FaceModelSource& s) { s.parts[1].layer = 131; }},
      {"negative part layer", [](FaceModelSource& s) { s.parts[1].layer = -1; }},
      {"negative mesh record", [](FaceModelSource& s) { s.parts[0].meshRecord = -1; }},
      {"deformation group 32", [](FaceModelSource& s) { s.parts[0].group = 32; }},
      {"negative deformation group", [](FaceModelSource& s) { s.parts[0].group = -1; }},
      {"negative layer id", [](FaceModelSource& s) { s.layers[1].id = -5; }},
      {"layer id without a table entry", [](FaceModelSource& s) { s.layers[1].id = 37; }},
      {"vertex map past the vertices", [](FaceModelSource& s) { s.meshRecords[0].vertexMap[4] = 12; }},
      {"index past the vertices", [](FaceModelSource& s) { s.meshRecords[1].indices[5] = 4; }},
      {"column lookup past the grid", [](FaceModelSource& s) { s.meshRecords[0].columnLookup[50] = 4; }},
      {"row lookup past the grid", [](FaceModelSource& s) { s.meshRecords[1].rowLookup[100] = 2; }},
      {"grid larger than its vertices", [](FaceModelSource& s) { s.meshRecords[1].columns = 2; }},
  };
  for (const Case& c : cases) {
    FaceModelSource source = LargeSource(kFaceModelNewestVersion);
    c.change(source);
    FaceRigGetError();
    EXPECT_EQ(Load(WriteFaceModel(source)), nullptr) << c.what;
    EXPECT_EQ(FaceRigGetError(), kFaceRigBadData) << c.what;
  }
  // These models are refused after more of the data has been read than with a bad count early on,
  // and the memory reported must still return to the grid's share.
  EXPECT_EQ(Hooks().accounted, (10 + 10) * 4 + 816);
}

TEST_F(FaceModelDataTest, ExpressionCountZeroGivesNoExpressions) {
  FaceModelSource source = DemoSource();
  source.expressions.clear();
  // Poses are stored in pairs with expressions and have no count of their own, so both lists are
  // emptied together.
  source.poses.clear();
  FaceRigModel* m = Load(WriteFaceModel(source));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->expressionCount, 0);
  // Zero expressions is valid input and not an error. The array is then null, so code using the
  // model has to go by the count before it touches the pointer.
  EXPECT_EQ(m->expressions, nullptr);
  FreeFaceRigModel(m);
}

}  // namespace
