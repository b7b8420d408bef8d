// KMD models: writer-to-reader round trips of both vertex layouts and both index
// sizes, refused files, node operations, the skinned pose and texture slots.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/geometry.h"
#include "graphics/ctexture.h"
#include "graphics/kmd/ckmd_base.h"
#include "graphics/kmd/ckmo.h"
#include "kmd_test_util.h"
#include "lib/kmd_writer.h"

namespace {

using tools::KmdSource;

// Three vertices with every attribute, two triangles, three meshes and (when
// skinned) a palette of three slots and a chain of three nodes.
KmdSource FullModel(std::uint16_t layout, bool skinned) {
  KmdSource s;
  s.flags = kKmdPosition | kKmdNormal | kKmdColour | kKmdTexCoord0 | kKmdTexCoord1 | kKmdTexCoord2 | layout;
  if (skinned) s.flags |= kKmdSkinned;
  s.paletteWidth = 8;
  s.positions = {{0, 0, 0}, {1, 2, 3}, {-1, 0.5f, 4}};
  s.normals = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  s.colours = {{{0x10, 0x20, 0x30, 0x40}}, {{1, 2, 3, 4}}, {{5, 6, 7, 8}}};
  // In the file 1024 means 1.0. The loaded second coordinate is also raised by one: -1024 becomes
  // 0.0 and 0 becomes 1.0.
  for (auto& t : s.texCoords) t = {{{0, 0}}, {{1024, -1024}}, {{512, 0}}};
  // The weights of each vertex add up to 255, the byte form of 1.0.
  s.blendWeights = {{{255, 0, 0, 0}}, {{128, 127, 0, 0}}, {{255, 0, 0, 0}}};
  s.blendIndices = {{{0, 0, 0, 0}}, {{1, 2, 0, 0}}, {{2, 0, 0, 0}}};
  s.indices = {0, 1, 2, 2, 1, 0};
  // Each range holds a triangle count and a first triangle, not a first index: the second range
  // starts at triangle 1, which is index 3.
  s.ranges = {{1, 0}, {1, 1}};
  s.palettes = {{0, 1, 2}};
  tools::KmdMaterialSource m;
  m.name = "mt_skin";
  m.shader = "TOON";
  m.layers = {{0, 0, 2.0f, 3.0f, 0, 0}, {1, 1, 1.0f, 1.0f, 0, 0}};
  s.materials = {m};
  s.textureRefs = {0, 1};
  // The third mesh gets no draw words, which covers a mesh that loads with zero records.
  tools::KmdMeshSource a, b, c;
  a.words = {KmdDrawWord(kKmdDrawMaterial, 0), KmdDrawWord(kKmdDrawPalette, 0), KmdDrawWord(kKmdDrawTriangles, 0),
             KmdDrawWord(kKmdDrawMark, 7)};
  a.cullClockwise = true;
  b.words = {KmdDrawWord(kKmdDrawMaterial, 0), KmdDrawWord(kKmdDrawTriangles, 1)};
  s.meshes = {a, b, c};
  if (skinned)
    s.nodes = {{"j_root", Vec4(0, 0, 0, 1), -1}, {"j_a", Vec4(0, 10, 0, 1), 0}, {"j_b", Vec4(5, 0, 0, 1), 1}};
  return s;
}

// Copies the header out, so the image needs no particular alignment. The image must hold at least
// sizeof(KmdHeader) bytes.
KmdHeader HeaderOf(const std::uint8_t* image) {
  KmdHeader h;
  std::memcpy(&h, image, sizeof h);
  return h;
}

TEST(KmdFloatToHalf, RoundsToNearestEvenAndSaturates) {
  // 1.00048828 lies halfway between 0x3C00 and 0x3C01 and goes to the even 0x3C00; 1.00146484 lies
  // halfway between 0x3C01 and 0x3C02 and goes up to 0x3C02. 65504 is the largest finite half, and
  // the millions beyond it saturate to 0x7FFF plus the sign. 0x0001 and 0x0400 are the smallest
  // subnormal and the smallest normal value.
  const struct {
    float in;
    std::uint16_t out;
  } cases[] = {{0.0f, 0x0000},        {1.0f, 0x3C00},        {0.5f, 0x3800},           {-2.0f, 0xC000},
               {65504.0f, 0x7BFF},    {1.0e6f, 0x7FFF},      {-1.0e6f, 0xFFFF},        {5.9604645e-8f, 0x0001},
               {1.00048828f, 0x3C00}, {1.00146484f, 0x3C02}, {0.000061035156f, 0x0400}};
  for (const auto& c : cases) EXPECT_EQ(KmdFloatToHalf(c.in), c.out) << c.in;
}

// Every layout loads to the same device vertices and the same draw records.
TEST(KmdModel, LayoutsRoundTripToTheSameDeviceVertices) {
  // The strides add up in device order: 12 for the position, 8 for weights and indices when
  // skinned, 12 for the normal or 4 when packed, 4 for the colour and 12 for three pairs of
  // halves.
  struct Case {
    std::uint16_t layout;
    bool skinned;
    int stride;
  } cases[] = {
      {kKmdInterleaved, false, 12 + 12 + 4 + 12},
      {0, false, 12 + 12 + 4 + 12},
      {kKmdInterleaved | kKmdPackedNormal | kKmdIndex32, true, 12 + 8 + 4 + 4 + 12},
      {kKmdPackedNormal | kKmdIndex32, true, 12 + 8 + 4 + 4 + 12},
      {kKmdIndex32, true, 12 + 8 + 12 + 4 + 12},
  };
  // Collects the device bytes of each case for the comparison after the loop. Cases 0 and 1 differ
  // only in interleaving, as do 2 and 3; the fifth has no partner and gets only the checks inside
  // the loop.
  std::vector<std::vector<std::uint8_t>> vertices;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const Bytes file = tools::WriteKmd(FullModel(c.layout, c.skinned));
    CKmd_Toon model;
    ASSERT_EQ(model.LoadCopy(file.data(), file.size(), "t.cat:FULL"), 0);
    ASSERT_TRUE(model.IsLoaded());
    EXPECT_EQ(model.Stride(), c.stride);
    const KmdHeader h = HeaderOf(model.Image());
    EXPECT_EQ(h.unused4, 0) << "the load keeps no mark in the file";
    const std::uint8_t* v = model.Image() + h.vertexOffset;
    vertices.emplace_back(v, v + 3 * c.stride);

    // Vertex 1: position (1, 2, 3); colour 1 2 3 4 handed over as 3 2 1 4; the
    // texture coordinates (1024, -1024) as halves 1.0 and 0.0; vertex 0's
    // (0, 0) as 0.0 and 1.0.
    const std::uint8_t* v1 = v + c.stride;
    float pos[3];
    std::memcpy(pos, v1, 12);
    EXPECT_EQ(pos[1], 2.0f);
    // Colour and texture coordinates are the last 4 + 12 bytes in every case, so counting back
    // from the stride finds the colour with or without skinning and packed normals.
    const int colour = c.stride - 16;
    EXPECT_EQ(v1[colour], 3);
    EXPECT_EQ(v1[colour + 2], 1);
    std::uint16_t uv[2];
    std::memcpy(uv, v1 + colour + 4, 4);
    EXPECT_EQ(uv[0], 0x3C00);
    EXPECT_EQ(uv[1], 0x0000);
    std::memcpy(uv, v + colour + 4, 4);
    EXPECT_EQ(uv[0], 0x0000);
    EXPECT_EQ(uv[1], 0x3C00);

    ASSERT_EQ(model.GetMeshCount(), 3);
    EXPECT_EQ(model.Mesh(0)->recordCount, c.skinned ? 4 : 3);  // the palette word makes no record unskinned
    EXPECT_EQ(model.Mesh(0)->cullMode, 1);
    EXPECT_EQ(model.Mesh(1)->recordCount, 2);
    EXPECT_EQ(model.Mesh(2)->recordCount, 0);
    // Mesh 1 has a material record and then a triangle record, hence the + 1. The lowest and
    // highest index come from the triangle's own indices 2, 1, 0.
    const KmdDrawRecord& tri = model.Records()[model.Mesh(1)->firstRecord + 1];
    EXPECT_EQ(tri.kind, kKmdDrawTriangles);
    EXPECT_EQ(tri.firstIndex, 3u);
    EXPECT_EQ(tri.triangleCount, 1u);
    EXPECT_EQ(tri.minIndex, 0u);
    EXPECT_EQ(tri.maxIndex, 2u);
    // Mesh 0's records start at 0, so its count minus one is the index of its last record, with or
    // without the palette record.
    const KmdDrawRecord& mark = model.Records()[model.Mesh(0)->recordCount - 1];
    EXPECT_EQ(mark.kind, kKmdDrawMark);
    EXPECT_EQ(mark.value, 7);
    EXPECT_EQ(model.GetNodeCount(), c.skinned ? 3 : 0);
    EXPECT_EQ(model.FindNode("j_b"), c.skinned ? 2 : -1);
    EXPECT_EQ(model.FindMaterialByKey(NameHash("mt_skin")), 0);
    EXPECT_EQ(model.GetMaterialTextureSlot(0, 1), 1);
    // The material has two layers and is the only one, so layer 5 and material 1 do not exist and
    // must give -1 instead of a slot.
    EXPECT_EQ(model.GetMaterialTextureSlot(0, 5), -1);
    EXPECT_EQ(model.GetMaterialTextureSlot(1, 0), -1);
  }
  // Interleaved and separate files of the same attributes give the same device bytes.
  EXPECT_EQ(vertices[0], vertices[1]);
  EXPECT_EQ(vertices[2], vertices[3]);
}

// Whoever owns the image keeps the mark that its vertices were rewritten.
TEST(KmdModel, ASecondLoadOfTheSameImageDoesNotConvertItsVerticesAgain) {
  Bytes file = tools::WriteKmd(FullModel(0, true));
  CKmd_Toon first, second;
  // The flag goes in and out: false says the vertices are still in file form, and the load sets it
  // once it has rewritten them. The caller has to keep it with the image, because LoadInPlace
  // changes the caller's own bytes and leaves no mark in them.
  bool deviceLayout = false;
  ASSERT_EQ(first.LoadInPlace(file.data(), file.size(), "a", &deviceLayout), 0);
  EXPECT_TRUE(deviceLayout);
  const Bytes once = file;
  ASSERT_EQ(second.LoadInPlace(file.data(), file.size(), "a", &deviceLayout), 0);
  EXPECT_EQ(file, once);
  EXPECT_EQ(second.Stride(), first.Stride());
}

// Bytes 4 and 5 of the header are not model data: a file with any value
// there loads to the device bytes of one with 0, in both vertex layouts.
TEST(KmdModel, HeaderBytesFourAndFiveDoNotChangeTheLoad) {
  for (std::uint16_t layout : {std::uint16_t(kKmdInterleaved), std::uint16_t(0)}) {
    SCOPED_TRACE(layout);
    const Bytes plain = tools::WriteKmd(FullModel(layout, true));
    std::vector<std::uint8_t> device[2];
    // The value is also the index into device, so only 0 and 1 can be used here. As a 16-bit write
    // at offset 4 it covers both header bytes.
    for (std::uint16_t word : {std::uint16_t(0), std::uint16_t(1)}) {
      Bytes file = plain;
      WriteAt<std::uint16_t>(file, 4, word);
      CKmd_Toon model;
      ASSERT_EQ(model.LoadCopy(file.data(), file.size(), "mark"), 0);
      const std::uint8_t* v = model.Image() + HeaderOf(model.Image()).vertexOffset;
      device[word].assign(v, v + 3 * static_cast<std::size_t>(model.Stride()));
    }
    EXPECT_EQ(device[1], device[0]);
  }
}

TEST(KmdModel, PaletteSlotsPastTheUsedCountAreCleared) {
  Bytes file = tools::WriteKmd(FullModel(kKmdInterleaved, true));
  const KmdHeader h = HeaderOf(file.data());
  // The first 4 bytes of a palette are its used count and the slots follow at 4 bytes each, so
  // this is slot 5.
  WriteAt<std::int32_t>(file, h.paletteOffset + 4 + 4 * 5, 2);  // a stray slot past the used three
  CKmd_Toon model;
  ASSERT_EQ(model.LoadInPlace(file.data(), file.size(), "p"), 0);
  // Read from file again because LoadInPlace cleans the palette in the caller's buffer. The
  // palette width is 8, so slots 3 to 7 must be cleared while slot 2 keeps its node.
  const KmdPalette pal = ReadAt<KmdPalette>(file, h.paletteOffset);
  for (int s = 3; s < 8; ++s) EXPECT_EQ(pal.nodes[s], -1) << s;
  EXPECT_EQ(pal.nodes[2], 2);
}

// Each damaged file is refused with a log line naming it and the fault; the
// model stays unloaded and draws nothing.
TEST(KmdModel, MalformedFilesAreRefusedWithTheirReason) {
  const Bytes good = tools::WriteKmd(FullModel(kKmdInterleaved, true));
  const KmdHeader h = HeaderOf(good.data());
  const KmdMesh mesh0 = ReadAt<KmdMesh>(good, h.meshOffset);
  // Byte offset of mesh 0's first draw word. Words are two bytes, so the material word is at
  // word0, the palette word at word0 + 2 and the triangle word at word0 + 4, which is where the
  // cases below overwrite them.
  const std::size_t word0 = h.drawWordOffset + 2 * mesh0.firstWord;
  struct Case {
    // Text that must appear in the log line. Each case breaks one thing in an otherwise good file,
    // so the load has to reach that very check to give this reason.
    const char* reason;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"shorter than its header", [](Bytes& b) { b.resize(100); }},
      {"not a kmd0 model", [](Bytes& b) { b[3] = '1'; }},
      {"no vertices", [](Bytes& b) { WriteAt<std::uint32_t>(b, 96, 0); }},
      {"vertex data outside", [](Bytes& b) { WriteAt<std::uint32_t>(b, 96, 0x100000); }},
      {"palette width above 32", [](Bytes& b) { WriteAt<std::uint16_t>(b, 8, 33); }},
      {"mesh table outside", [](Bytes& b) { WriteAt<std::uint32_t>(b, 44, 60000); }},
      {"material table outside", [](Bytes& b) { WriteAt<std::uint32_t>(b, 76, 60000); }},
      {"node table outside", [](Bytes& b) { WriteAt<std::uint32_t>(b, 144, 60000); }},
      {"inverse bind", [](Bytes& b) { WriteAt<std::uint32_t>(b, 136, 2); }},
      {"comes before its parent", [&](Bytes& b) { WriteAt<std::int32_t>(b, h.nodeOffset + 24 + 16, 1); }},
      {"material 9 out of range", [&](Bytes& b) { WriteAt(b, word0, KmdDrawWord(kKmdDrawMaterial, 9)); }},
      {"more than five layers", [&](Bytes& b) { WriteAt<std::int32_t>(b, h.materialOffset, 6); }},
      {"texture slot out of range", [&](Bytes& b) { WriteAt<std::int32_t>(b, h.materialOffset + 4 + 4, 128); }},
      {"texture reference outside", [&](Bytes& b) { WriteAt<std::int32_t>(b, h.materialOffset + 4 + 4, 100); }},
      {"triangle range 4000 outside", [&](Bytes& b) { WriteAt(b, word0 + 4, KmdDrawWord(kKmdDrawTriangles, 4000)); }},
      {"starts before the indices", [&](Bytes& b) { WriteAt<std::int32_t>(b, h.rangeOffset + 4, -1); }},
      {"indices outside the file", [&](Bytes& b) { WriteAt<std::uint32_t>(b, h.rangeOffset, 0xFFFF); }},
      {"index beyond the vertices", [&](Bytes& b) { WriteAt<std::uint32_t>(b, h.indexOffset + 4, 3); }},
      {"palette 3000 outside", [&](Bytes& b) { WriteAt(b, word0 + 2, KmdDrawWord(kKmdDrawPalette, 3000)); }},
      {"more than 32 slots used", [&](Bytes& b) { WriteAt<std::int32_t>(b, h.paletteOffset, 33); }},
      {"more draw records than it declares", [&](Bytes& b) { WriteAt<std::uint16_t>(b, h.meshOffset + 28, 2); }},
      {"draw words run out",
       [&](Bytes& b) {
         // The value is the distance in two-byte words from the first draw word to the end of the
         // file. The load must notice that it has come to the end instead of reading beyond it.
         WriteAt<std::uint32_t>(b, h.meshOffset + 24, static_cast<std::uint32_t>((b.size() - h.drawWordOffset) / 2));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // A fresh copy for each case, and a fresh log, so neither damage nor messages carry over from
    // the case before.
    Bytes bad = good;
    c.damage(bad);
    LogLines log;
    CKmd_Toon model;
    EXPECT_EQ(model.LoadCopy(bad.data(), bad.size(), "figure.cat:BAD"), -1);
    EXPECT_FALSE(model.IsLoaded());
    EXPECT_EQ(model.Image(), nullptr);
    EXPECT_TRUE(log.Has("figure.cat:BAD", c.reason)) << log.All();
    // Calls on a refused model must return -1 without touching its missing image, so code that
    // ignores a failed load does not crash.
    EXPECT_EQ(model.DrawAll(), -1);
    EXPECT_EQ(model.ComputeNodeMatrices(nullptr), -1);
  }
  // An empty entry is refused the same way.
  const std::uint8_t none = 0;
  LogLines log;
  CKmd_Toon model;
  EXPECT_EQ(model.LoadCopy(&none, 0, "figure.cat:EMPTY"), -1);
  EXPECT_TRUE(log.Has("figure.cat:EMPTY", "shorter than its header")) << log.All();
}

TEST(KmdModel, NodesDetachOnceAndReattach) {
  const Bytes file = tools::WriteKmd(FullModel(kKmdInterleaved, true));
  CKmd_Toon model;
  ASSERT_EQ(model.LoadCopy(file.data(), file.size()), 0);
  int parent = 0;
  Vec4 rest;
  ASSERT_TRUE(model.GetNode(2, &parent, &rest));
  EXPECT_EQ(parent, 1);
  EXPECT_EQ(rest.x, 5.0f);
  EXPECT_EQ(rest.w, 1.0f);
  EXPECT_TRUE(model.SetNode(2, true, nullptr));
  // Detaching adds 1000 to the parent index, so node 2 goes from 1 to 1001. A second detach must
  // not add it again, or attaching could no longer get back to 1.
  EXPECT_TRUE(model.SetNode(2, true, nullptr));
  model.GetNode(2, &parent, nullptr);
  EXPECT_EQ(parent, 1001);
  const Vec4 moved(7, 8, 9, 1);
  // Attaching again restores the parent and, as a position is passed this time, replaces the rest
  // offset as well. The null passed above leaves the offset alone.
  EXPECT_TRUE(model.SetNode(2, false, &moved));
  model.GetNode(2, &parent, &rest);
  EXPECT_EQ(parent, 1);
  EXPECT_EQ(rest.y, 8.0f);
  EXPECT_FALSE(model.SetNode(3, true, nullptr));
  EXPECT_FALSE(model.GetNode(-1, nullptr, nullptr));
}

// A three-node chain posed by hand: node 1 turned a quarter about z. Skinning
// carries rest-pose points of node 2 to where the turned chain puts them.
TEST(KmdModel, SkinnedPoseMatchesHandComputedMatrices) {
  const Bytes file = tools::WriteKmd(FullModel(kKmdInterleaved, true));
  CKmd_Toon model;
  ASSERT_EQ(model.LoadCopy(file.data(), file.size()), 0);
  // These arrays belong to the test and the model only gets pointers to them, so they must stay in
  // place while it computes. Each needs one matrix per node.
  Mat44 animated[3], world[3], skin[3];
  for (Mat44& m : animated) Mat44SetIdentity(m);
  Mat44SetRotationZ(animated[1], 1.5707964f);
  model.SetAnimatedMatrices(animated);
  model.SetNodeWorldMatrices(world);
  model.SetSkinMatrices(skin);
  ASSERT_EQ(model.ComputeNodeMatrices(nullptr), 1);
  ASSERT_EQ(model.Update(), 1);
  auto near = [](const Vec4& v, float x, float y, float z) {
    return std::fabs(v.x - x) < 1e-4f && std::fabs(v.y - y) < 1e-4f && std::fabs(v.z - z) < 1e-4f;
  };
  // Node 1 sits at (0, 10, 0). Its quarter turn carries node 2's offset (5, 0, 0) to (0, 5, 0),
  // which puts node 2 at (0, 15, 0).
  EXPECT_TRUE(near(world[2].r[3], 0, 15, 0));
  Vec4 p;
  // Skin matrices take model-space rest points, not node-local ones. (5, 10, 0) is node 2's own
  // rest position and must follow the node; the point one unit further along x must end up one
  // unit further along y.
  Vec3TransformPoint(p, Vec4(5, 10, 0, 1), skin[2]);
  EXPECT_TRUE(near(p, 0, 15, 0)) << p.x << " " << p.y;
  Vec3TransformPoint(p, Vec4(6, 10, 0, 1), skin[2]);
  EXPECT_TRUE(near(p, 0, 16, 0)) << p.x << " " << p.y;
  Mat44 copy;
  ASSERT_TRUE(model.GetSkinMatrix(copy, 2));
  EXPECT_EQ(std::memcmp(&copy, &skin[2], sizeof copy), 0);
  EXPECT_FALSE(model.GetSkinMatrix(copy, 3));

  // A zero mask byte keeps node 1 at its rest offset.
  const std::uint8_t mask[3] = {1, 0, 1};
  model.ComputeNodeMatrices(mask);
  // The turn of node 1 is ignored, so the plain offsets add up: (0, 10, 0) + (5, 0, 0).
  EXPECT_TRUE(near(world[2].r[3], 5, 10, 0));

  // Bound nodes follow the matrices of the motion tracks with their keys; a node
  // whose key the motion lacks takes its rest offset.
  tools::KmoSource m;
  m.frameCount = 1;
  // The tracks are in a different order from the nodes, so binding by index would fail here. j_b
  // has no track, which leaves node 2 unbound.
  m.tracks = {{"j_a", Vec4(0, 0, 0, 1), {}}, {"j_root", Vec4(0, 0, 0, 1), {}}};
  const Bytes motionFile = tools::WriteKmo(m);
  // A writable copy, because LoadInPlace takes the caller's buffer; it is declared before the
  // motion and so outlives it.
  Bytes motionImage = motionFile;
  CKmo motion;
  ASSERT_EQ(motion.LoadInPlace(motionImage.data(), motionImage.size()), 0);
  Mat44 tracks[2];
  Mat44SetRotationZ(tracks[0], 1.5707964f);
  Mat44SetIdentity(tracks[1]);
  model.BindNodes(&motion, tracks);
  EXPECT_EQ(model.NodeBinding(1), &tracks[0]);
  EXPECT_EQ(model.NodeBinding(0), &tracks[1]);
  EXPECT_EQ(model.NodeBinding(2), nullptr);
  model.ComputeNodeMatrices(nullptr);
  EXPECT_TRUE(near(world[2].r[3], 0, 15, 0));
}

TEST(KmdModel, TextureSlotsStopAt128AndOverridesStayInRange) {
  const Bytes file = tools::WriteKmd(FullModel(kKmdInterleaved, false));
  CKmd_Toon model;
  ASSERT_EQ(model.LoadCopy(file.data(), file.size()), 0);
  // Only the addresses of these textures are compared. There are 130 of them, two more than the
  // model has slots.
  std::vector<DeviceTexture> fakes(130);
  CTexture set;
  ASSERT_EQ(set.Allocate("many", 130), 1);
  for (int i = 0; i < 130; ++i) set.SetEntrySource(&fakes[i], i);
  // The result is the size of the set, not the number of slots filled: textures 128 and 129 are
  // counted but have no slot.
  EXPECT_EQ(model.BindTextureSet(&set), 130);
  EXPECT_EQ(model.GetTexture(127), &fakes[127]);
  EXPECT_EQ(model.GetTexture(128), nullptr);
  EXPECT_EQ(model.BindTextureSet(nullptr), 0);
  EXPECT_EQ(model.GetTexture(0), &fakes[0]);  // a null set leaves the slots

  model.SetTextureOverride(0, &set, 130);  // index equal to the count: nothing
  EXPECT_EQ(model.SlotTexture(0), &fakes[0]);
  model.SetTextureOverride(0, &set, 5);
  EXPECT_EQ(model.SlotTexture(0), &fakes[5]);
  // Slot 128 is one past the last, so this must write nothing. Clearing the overrides then brings
  // back the texture bound to slot 0.
  model.SetTextureOverride(128, &set, 5);
  model.ClearTextureOverrides();
  EXPECT_EQ(model.SlotTexture(0), &fakes[0]);
  EXPECT_EQ(model.FindStageTexture(0, 1), &fakes[1]);  // layer 1 of the material sits on stage 1
  EXPECT_EQ(model.FindStageTexture(0, 4), nullptr);
  // Neither a stage without a layer nor a material that does not exist may be looked up beyond its
  // table; both give null.
  EXPECT_EQ(model.FindStageTexture(9, 0), nullptr);
}

TEST(KmdModel, LayerScrollWrapsEveryPeriodOfUpdates) {
  const Bytes file = tools::WriteKmd(FullModel(kKmdInterleaved, false));
  CKmd_Toon model;
  ASSERT_EQ(model.LoadCopy(file.data(), file.size()), 0);
  DeviceTexture fake;
  model.SetTexture(&fake, 0);
  model.SetLayerScroll(1, 0, 255, 0);
  // Held by reference, because the checks below read the same record again after each change.
  const KmdDrawRecord& material = model.Records()[model.Mesh(1)->firstRecord];
  EXPECT_EQ(material.material->layers[0].lock, 1);
  EXPECT_EQ(material.phaseU[0], 1.0f);
  model.Update();
  // One update at rate 255 moves the phase by 1/300. It starts at 1.0, so the first step reaches
  // 1.00333 and wraps to 0.00333.
  EXPECT_NEAR(material.phaseU[0], 0.0033333f, 1e-5f);  // past the period of 255 / 255: wrapped
  for (int i = 1; i < 300; ++i) model.Update();
  // The loop makes 299 more updates, 300 in all, so the phase is back at 300/300 = 1.0. The wider
  // tolerance allows for rounding summed over the steps.
  EXPECT_NEAR(material.phaseU[0], 1.0f, 1e-3f);
  EXPECT_EQ(material.phaseV[0], 1.0f);  // rate 0 never moves
  model.ClearLayerScroll(1, 0);
  EXPECT_EQ(material.material->layers[0].lock, 0);
  EXPECT_EQ(material.material->layers[0].u, 0);
}

}  // namespace
