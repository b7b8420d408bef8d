// Model objects: serial numbers, shared buffers and followers, texture swaps,
// the motion channel (cut, cross-fade, loop, remapped tracks, the root track),
// the pose, and material animation.
#include "graphics/model_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "core/geometry.h"
#include "graphics/cshader_bank.h"
#include "graphics/ctexture.h"
#include "kmd_test_util.h"
#include "lib/kmd_writer.h"

namespace {

// A chain of nodes "n0".."n<count-1>", each 10 up from its parent, one material
// "mt" on texture slot 0, one triangle.
tools::KmdSource Chain(int count) {
  tools::KmdSource s;
  s.flags = kKmdPosition | kKmdSkinned | kKmdInterleaved | kKmdTexCoord0;
  s.paletteWidth = 4;
  s.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  s.texCoords[0] = {{{0, 0}}, {{0, 0}}, {{0, 0}}};
  s.blendWeights = {{{255, 0, 0, 0}}, {{255, 0, 0, 0}}, {{255, 0, 0, 0}}};
  s.blendIndices = {{{0, 0, 0, 0}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}};
  s.indices = {0, 1, 2};
  s.ranges = {{1, 0}};
  s.palettes = {{0}};
  tools::KmdMaterialSource m;
  m.name = "mt";
  m.shader = "TOON";
  m.layers = {{0, 0, 1, 1, 0, 0}};
  tools::KmdMaterialSource m2 = m;
  m2.name = "mt2";
  s.materials = {m, m2};
  tools::KmdMeshSource mesh;
  mesh.words = {KmdDrawWord(kKmdDrawMaterial, 0), KmdDrawWord(kKmdDrawPalette, 0), KmdDrawWord(kKmdDrawTriangles, 0)};
  s.meshes = {mesh};
  for (int i = 0; i < count; ++i) s.nodes.push_back({"n" + std::to_string(i), Vec4(0, i ? 10.0f : 0.0f, 0, 1), i - 1});
  return s;
}

struct Model {
  explicit Model(const tools::KmdSource& s) : bytes(tools::WriteKmd(s)) {
    loaded = kmd.LoadInPlace(bytes.data(), bytes.size(), "chain") == 0;
  }
  Bytes bytes;
  CKmd_Toon kmd;
  bool loaded = false;
};

// A motion over tracks named by `bones` whose translation x is keyed
// value(track, frame) on every frame.
struct Motion {
  Motion(const std::vector<std::string>& bones, int frames, float (*value)(int, int)) {
    tools::KmoSource s;
    s.frameCount = static_cast<std::int16_t>(frames);
    for (std::size_t t = 0; t < bones.size(); ++t) {
      tools::KmoTrackSource track;
      track.bone = bones[t];
      for (int f = 0; f <= frames; ++f)
        track.channels[0].push_back({static_cast<std::uint16_t>(f), value(static_cast<int>(t), f)});
      s.tracks.push_back(track);
    }
    bytes = tools::WriteKmo(s);
    loaded = kmo.LoadInPlace(bytes.data(), bytes.size(), "motion") == 0;
  }
  Bytes bytes;
  CKmo kmo;
  bool loaded = false;
};

float Frame(int, int f) { return static_cast<float>(f); }
float Hundred(int, int) { return 100.0f; }

TEST(ModelObject, SerialNumbersCycleThroughThirtyTwo) {
  ModelObject o;
  std::vector<int> seen;
  for (int i = 0; i < 33; ++i) {
    o.Reset();
    seen.push_back(o.SerialNumber());
  }
  EXPECT_EQ(std::set<int>(seen.begin(), seen.begin() + 32).size(), 32u);
  EXPECT_EQ(seen[32], seen[0]);
  for (int s : seen) EXPECT_TRUE(s >= 0 && s < 32);
}

TEST(ModelObject, EmptyObjectsAnswerEmpty) {
  ModelObject o;
  EXPECT_EQ(o.GetNodeCount(), 0);
  EXPECT_EQ(o.FindNode("n0"), -1);
  EXPECT_FALSE(o.Draw({}));
  EXPECT_TRUE(o.IsMotionEnding(0, 0));
  EXPECT_EQ(o.Create(nullptr, nullptr, 4), 0u);
  Model m(Chain(3));
  o.Create(&m.kmd, nullptr, 3);
  o.SetVisible(false);
  EXPECT_FALSE(o.Draw({}));
}

// Sharing needs the same node count; a follower is cut loose when its parent
// goes, and never reads the parent's freed buffers.
TEST(ModelObject, SharedBuffersAndFollowers) {
  Model m(Chain(3));
  ASSERT_TRUE(m.loaded);
  auto parent = std::make_unique<ModelObject>();
  parent->Create(&m.kmd, nullptr, 3);
  ModelObject other, follower;
  other.Create(&m.kmd, nullptr, 5, false, parent.get());
  EXPECT_EQ(other.Parent(), nullptr);  // different capacity: buffers of its own
  follower.Create(&m.kmd, nullptr, 3, false, parent.get());
  ASSERT_EQ(follower.Parent(), parent.get());
  EXPECT_EQ(follower.GetNodeWorldMatrix(0), parent->GetNodeWorldMatrix(0));

  Motion walk({"n0", "n1", "n2"}, 10, Frame);
  follower.SetFollowParent(true);
  follower.PlayMotion(&walk.kmo, false);
  EXPECT_EQ(parent->GetMotion(), &walk.kmo);
  follower.SetMotionFrame(4);
  EXPECT_NEAR(parent->GetNodeAnimMatrix(1)->r[3].x, 4.0f, 1e-4f);  // the parent's pose changed

  parent.reset();
  EXPECT_EQ(follower.Parent(), nullptr);
  EXPECT_EQ(follower.GetNodeWorldMatrix(0), nullptr);
  follower.EvaluateMotion(1);  // no parent, no buffers: nothing to read
  follower.ApplyPose();
  EXPECT_EQ(follower.GetNodeCount(), 3);

  // The caller-block layout: the object carves exactly the documented size.
  std::vector<Mat44> block(ModelObject::NodeBufferSize(3) / sizeof(Mat44) + 1);
  ModelObject carved;
  EXPECT_EQ(carved.Create(&m.kmd, nullptr, 3, false, nullptr, block.data()), ModelObject::NodeBufferSize(3));
}

TEST(ModelObject, TextureSwapsFillSixteenSlots) {
  tools::KmdSource source = Chain(2);
  for (int i = 2; i < 17; ++i) {
    tools::KmdMaterialSource extra = source.materials[0];
    extra.name = "m" + std::to_string(i);
    source.materials.push_back(extra);
  }
  Model m(source);
  ModelObject o;
  o.Create(&m.kmd, nullptr, 2);
  CTexture set;
  ASSERT_EQ(set.Allocate("swap", 2), 1);
  std::vector<DeviceTexture> fakes(2);
  set.SetEntrySource(&fakes[0], 0);
  set.SetEntrySource(&fakes[1], 1);
  EXPECT_FALSE(o.SwapTexture("none", 0, &set, 0));
  EXPECT_FALSE(o.SwapTexture("mt", 1, &set, 0));  // layer 1 has no texture slot
  EXPECT_TRUE(o.SwapTexture("mt", 0, &set, 1));
  o.ApplyTextureSwaps();
  EXPECT_EQ(m.kmd.SlotTexture(0), &fakes[1]);
  EXPECT_TRUE(o.SwapTexture("mt", 0, &set, 0));  // the same key and layer reuse their slot
  o.ApplyTextureSwaps();
  EXPECT_EQ(m.kmd.SlotTexture(0), &fakes[0]);
  EXPECT_TRUE(o.SwapTexture("mt2", 0, &set, 1));
  for (int i = 2; i < 16; ++i) EXPECT_TRUE(o.SwapTexture(("m" + std::to_string(i)).c_str(), 0, &set, 1)) << i;
  EXPECT_FALSE(o.SwapTexture("m16", 0, &set, 1));  // a seventeenth key finds no slot
  EXPECT_TRUE(o.SwapTexture("m5", 0, &set, 0));
}

// The material effect channels: materials whose shader key is the tag report
// their authored values as the writer put them; modes belong to the object
// and a reset clears them; an unloaded object or a missing tag does nothing.
TEST(ModelObject, MaterialEffectChannelsReportTheirValuesAndKeepModes) {
  constexpr std::uint32_t kRim0 = ShaderKey("RIM0"), kRim1 = ShaderKey("RIM1"), kBre0 = ShaderKey("BRE0");
  tools::KmdSource source = Chain(2);
  source.materials[1].shader = "RIM1";
  source.materials[1].effect[0] = 4.0f;
  source.materials[1].effect[1] = 0.6f;
  source.materials[1].effect[2] = 0.1f;
  source.materials[1].effect[3] = 7.5f;
  tools::KmdMaterialSource second = source.materials[1];
  second.name = "mt3";
  second.effect[1] = 9.0f;
  source.materials.push_back(second);
  Model m(source);
  ASSERT_TRUE(m.loaded);
  ModelObject o;
  ModelObject::MaterialEffectValues v;
  EXPECT_FALSE(o.GetMaterialEffect(kRim1, &v)) << "not loaded";
  o.SetMaterialEffectMode(kRim1, 1);
  EXPECT_EQ(o.GetMaterialEffectMode(kRim1), -1);
  o.Create(&m.kmd, nullptr, 2);
  ASSERT_TRUE(o.GetMaterialEffect(kRim1, &v));
  EXPECT_FLOAT_EQ(v.delay, 4.0f);
  EXPECT_FLOAT_EQ(v.target, 0.6f) << "the first material of the tag answers";
  EXPECT_FLOAT_EQ(v.step, 0.1f);
  EXPECT_FLOAT_EQ(v.value, 7.5f);
  EXPECT_FALSE(o.GetMaterialEffect(kRim0, &v));
  EXPECT_FALSE(o.GetMaterialEffect(kBre0, nullptr));
  o.SetMaterialEffectMode(kRim0, 2);
  EXPECT_EQ(o.GetMaterialEffectMode(kRim0), -1) << "no such channel";
  o.SetMaterialEffectMode(kRim1, 3);
  EXPECT_EQ(o.GetMaterialEffectMode(kRim1), -1) << "modes are 0 to 2";
  o.SetMaterialEffectMode(kRim1, 2);
  EXPECT_EQ(o.GetMaterialEffectMode(kRim1), 2);
  o.SetMaterialEffectMode(kRim1, 0);
  EXPECT_EQ(o.GetMaterialEffectMode(kRim1), 0);
  ModelObject other;
  other.Create(&m.kmd, nullptr, 2);
  EXPECT_EQ(other.GetMaterialEffectMode(kRim1), -1) << "each object keeps its own modes";
  o.ResetMaterialEffects();
  EXPECT_EQ(o.GetMaterialEffectMode(kRim1), -1);
}

// Node positions and offsets, the widget record, the motion queries that do
// and do not forward, and the material animation's state word.
TEST(ModelObject, NodeOffsetsPositionsAndTheirNeighbours) {
  Model m(Chain(3));
  ASSERT_TRUE(m.loaded);
  ModelObject empty;
  Vec4 v(7, 7, 7, 7);
  empty.GetNodePosition(0, &v);
  EXPECT_EQ(v.x, 7.0f) << "no world matrices: nothing written";
  EXPECT_FALSE(empty.GetNodeOffset(&v, 0, nullptr));

  auto parent = std::make_unique<ModelObject>();
  parent->Create(&m.kmd, nullptr, 3);
  parent->ApplyPose();
  parent->GetNodePosition(2, &v);
  EXPECT_FLOAT_EQ(v.y, 20.0f) << "two links of 10 up";
  EXPECT_FLOAT_EQ(v.w, 1.0f);

  int parentWord = 0;
  ASSERT_TRUE(parent->GetNodeOffset(&v, 2, &parentWord));
  EXPECT_FLOAT_EQ(v.y, 10.0f);
  EXPECT_EQ(parentWord, 1);
  const Vec4 moved(4, 5, 6, 1);
  EXPECT_TRUE(parent->SetNodeOffset(&moved, 2, true));
  ASSERT_TRUE(parent->GetNodeOffset(&v, 2, &parentWord));
  EXPECT_FLOAT_EQ(v.x, 4.0f);
  EXPECT_FLOAT_EQ(v.z, 6.0f);
  EXPECT_EQ(parentWord, 1001) << "detached";
  EXPECT_TRUE(parent->SetNodeOffset(&moved, 2, false));
  ASSERT_TRUE(parent->GetNodeOffset(&v, 2, &parentWord));
  EXPECT_EQ(parentWord, 1) << "attached again";
  for (int i : {-1, 3}) {
    EXPECT_FALSE(parent->GetNodeOffset(&v, i, nullptr)) << i;
    EXPECT_FALSE(parent->SetNodeOffset(&moved, i, false)) << i;
  }
  EXPECT_FALSE(parent->GetNodeOffset(nullptr, 1, nullptr));
  EXPECT_FALSE(parent->SetNodeOffset(nullptr, 1, false));

  WidgetPlaybackRecord* record = parent->GetWidgetRecord();
  record->indices[1] = 4;
  record->frame = 2.5f;
  record->flag = 1;
  parent->Reset();
  EXPECT_EQ(record->indices[1], -1);
  EXPECT_EQ(record->frame, 0.0f);
  EXPECT_EQ(record->flag, 0);
  parent->Create(&m.kmd, nullptr, 3);

  Motion walk({"n0", "n1", "n2"}, 10, Frame);
  ModelObject follower;
  follower.Create(&m.kmd, nullptr, 3, false, parent.get());
  follower.SetFollowParent(true);
  EXPECT_FALSE(parent->HasMotion());
  follower.PlayMotion(&walk.kmo, false);
  EXPECT_TRUE(parent->HasMotion());
  EXPECT_FALSE(follower.HasMotion()) << "the follower's own channel stays empty";
  EXPECT_EQ(follower.GetEndFrame(), parent->GetEndFrame());
  EXPECT_GT(follower.GetEndFrame(), 0.0f);
  EXPECT_EQ(follower.GetEndFrameDirect(), 0.0f);
  EXPECT_EQ(parent->GetEndFrameDirect(1), 0.0f);

  follower.SetMatAnimState(3);
  EXPECT_EQ(follower.MatAnim().State(0), 3);
  EXPECT_EQ(follower.MatAnim().State(1), 3);
  follower.SetMatAnimState(-1);
  EXPECT_EQ(follower.MatAnim().State(1), -1);
}

// The motion channel by steps of one frame.
TEST(ModelObject, MotionChannelPlaysLoopsAndStops) {
  Model m(Chain(3));
  Motion walk({"n0", "n1", "n2"}, 10, Frame);
  ModelObject o;
  o.Create(&m.kmd, nullptr, 3);
  o.PlayMotion(&walk.kmo, false);
  for (int i = 0; i < 20; ++i) {
    o.EvaluateMotion(1);
    if (o.GetMotionFrame() >= 9) {
      EXPECT_TRUE(o.IsMotionEnding(0, 0));
    }
  }
  EXPECT_EQ(o.GetMotionFrame(), 10.0f);
  EXPECT_TRUE(o.IsMotionFinished());

  MotionPlayParams back;
  back.speed = -1;
  back.initialFrame = 2;
  back.startFrame = -3;
  o.PlayMotionEx(&walk.kmo, back);
  for (int i = 0; i < 5; ++i) o.EvaluateMotion(1);
  EXPECT_EQ(o.GetMotionFrame(), 0.0f);  // a negative start frame stops at 0

  MotionPlayParams loop;
  loop.loop = true;
  loop.initialFrame = 8;
  o.PlayMotionEx(&walk.kmo, loop);
  o.EvaluateMotion(25);  // overshoots more than one period: back to the start
  EXPECT_EQ(o.GetMotionFrame(), 0.0f);
  EXPECT_FALSE(o.IsMotionEnding(0, 100));
  o.EvaluateMotion(3);
  o.EvaluateMotion(9.5f);
  EXPECT_NEAR(o.GetMotionFrame(), 2.5f, 1e-5f);
  EXPECT_TRUE(o.Channel().wrapped);

  o.StopMotion();
  EXPECT_EQ(o.GetMotion(), nullptr);
  EXPECT_EQ(o.GetMotion(1), nullptr);
}

// Cross-fades: weight 1 falling to 0 over the blend frames; tracks matched by
// key when the two motions order them differently; none across track counts.
TEST(ModelObject, CrossFadesWithRemappedTracks) {
  Model m(Chain(3));
  Motion a({"n0", "n1", "n2"}, 10, Frame);
  Motion b({"n2", "n0", "n1"}, 10, Hundred);
  Motion two({"n0", "n1"}, 10, Hundred);
  ModelObject o;
  o.Create(&m.kmd, nullptr, 3);
  o.PlayMotionEx(&b.kmo, MotionPlayParams{});
  o.EvaluateMotion(1);
  MotionPlayParams fade;
  fade.blendFrames = 10;
  o.PlayMotionEx(&a.kmo, fade);
  EXPECT_EQ(o.Channel().blendFrom, &b.kmo);
  o.EvaluateMotion(1);
  EXPECT_TRUE(o.Channel().mapNeeded);
  EXPECT_NEAR(o.Channel().blendWeight, 0.9f, 1e-5f);
  // Node 1 = a's track "n1" (x 0 at frame 0) faded with b's "n1" (x 100) at 0.9.
  EXPECT_NEAR(o.GetNodeAnimMatrix(1)->r[3].x, 90.0f, 1e-3f);
  for (int i = 0; i < 9; ++i) o.EvaluateMotion(1);
  EXPECT_EQ(o.Channel().blendFrom, nullptr);
  EXPECT_EQ(o.Channel().blendWeight, 0.0f);

  o.PlayMotionEx(&two.kmo, fade);  // two tracks after three: a cut
  EXPECT_EQ(o.Channel().blendFrom, nullptr);
  o.PlayMotionEx(&a.kmo, MotionPlayParams{});
  o.PlayMotionEx(&b.kmo, MotionPlayParams{});  // blend frames 0: a cut
  EXPECT_EQ(o.Channel().blendFrom, nullptr);
}

// The root node's own track is never cross-faded: the track with its key,
// wherever the motion keeps it.
TEST(ModelObject, PlayMotionKeepsTheRootTrackOutOfTheBlend) {
  Model m(Chain(3));
  Motion b({"n2", "n1", "n0"}, 10, Hundred);
  ModelObject o;
  o.Create(&m.kmd, nullptr, 3);
  ASSERT_EQ(o.SetRootNode(1), 1);
  o.PlayMotion(&b.kmo, true);
  EXPECT_FALSE(b.kmo.IsTrackBlendEnabled(1));  // "n1", the root's key
  EXPECT_TRUE(b.kmo.IsTrackBlendEnabled(0));
  EXPECT_TRUE(b.kmo.IsTrackBlendEnabled(2));
}

// Posing: tracks go to the nodes with their keys; keys without a node are
// ignored; an override matrix is applied once however often it was set.
TEST(ModelObject, PoseReachesTheSkinPalette) {
  Model m(Chain(3));
  Motion walk({"n1", "ghost", "n2"}, 10, Frame);
  ModelObject o;
  o.Create(&m.kmd, nullptr, 3);
  o.PlayMotion(&walk.kmo, false);
  o.SetMotionFrame(5);
  // n1 moves 5 along x; n2 (parented to n1) moves another 5.
  EXPECT_NEAR(o.GetNodeWorldMatrix(2)->r[3].x, 10.0f, 1e-4f);
  EXPECT_NEAR(o.GetNodeWorldMatrix(2)->r[3].y, 20.0f, 1e-4f);
  Vec4 p;
  Vec3TransformPoint(p, Vec4(0, 20, 0, 1), o.SkinPalette()[2]);
  EXPECT_NEAR(p.x, 10.0f, 1e-4f);
  o.ResetLocalMatrices();
  EXPECT_EQ(std::memcmp(o.GetWorkingMatrices(), o.SkinPalette(), 3 * sizeof(Mat44)), 0);

  Mat44 lift;
  Mat44TranslationFromVec(lift, Vec4(0, 0, 7, 1));
  o.SetNodeOverrideMatrix(0, lift);
  o.SetNodeOverrideMatrix(0, lift);
  o.ApplyPose();
  EXPECT_NEAR(o.GetNodeWorldMatrix(0)->r[3].z, 7.0f, 1e-4f);

  Mat44 copy;
  EXPECT_TRUE(o.CopyNodeWorldMatrix(2, &copy));
  EXPECT_FALSE(o.CopyNodeWorldMatrix(3, &copy));
}

// A pose copied by node name onto a model of another layout: a node finds the
// source motion's track with its key; a node without one keeps its rest offset.
// Without a motion the source's local matrices are copied by position.
TEST(ModelObject, CopyPoseFromMatchesNodesByName) {
  Model source(Chain(3));
  tools::KmdSource layout = Chain(3);
  layout.nodes = {{"n0", Vec4(0, 0, 0, 1), -1}, {"ghost", Vec4(0, 5, 0, 1), 0}, {"n1", Vec4(0, 10, 0, 1), 0}};
  Model other(layout);
  ASSERT_TRUE(source.loaded && other.loaded);
  Motion walk({"n2", "n1", "n0"}, 10, Frame);
  ModelObject a, b;
  a.Create(&source.kmd, nullptr, 3);
  b.Create(&other.kmd, nullptr, 3);
  a.PlayMotion(&walk.kmo, false);
  a.SetMotionFrame(4);
  b.CopyPoseFrom(a, nullptr);
  auto same = [](const Mat44& x, const Mat44& y) {
    for (int i = 0; i < 16; ++i)
      if (std::fabs(x.data()[i] - y.data()[i]) > 1e-4f) return false;
    return true;
  };
  EXPECT_TRUE(same(*b.GetNodeWorldMatrix(0), *a.GetNodeWorldMatrix(0)));
  EXPECT_TRUE(same(*b.GetNodeWorldMatrix(2), *a.GetNodeWorldMatrix(1)));  // "n1" under "n0" in both
  // "ghost" has no track: only its rest offset places it under "n0".
  EXPECT_NEAR(b.GetNodeWorldMatrix(1)->r[3].x, b.GetNodeWorldMatrix(0)->r[3].x, 1e-4f);
  EXPECT_NEAR(b.GetNodeWorldMatrix(1)->r[3].y, b.GetNodeWorldMatrix(0)->r[3].y + 5.0f, 1e-4f);
  Vec4 p;
  Vec3TransformPoint(p, Vec4(0, 10, 0, 1), b.SkinPalette()[2]);  // "n1"'s bind position
  EXPECT_NEAR(p.x, a.GetNodeWorldMatrix(1)->r[3].x, 1e-4f);
  EXPECT_NEAR(p.y, a.GetNodeWorldMatrix(1)->r[3].y, 1e-4f);

  ModelObject still, c;
  still.Create(&source.kmd, nullptr, 3);
  c.Create(&other.kmd, nullptr, 3);
  Mat44 shift;
  Mat44TranslationFromVec(shift, Vec4(3, 0, 0, 1));
  Mat44 id;
  Mat44SetIdentity(id);
  for (int i : {0, 2}) still.SetNodeAnimMatrix(i, id);
  still.SetNodeAnimMatrix(1, shift);
  c.CopyPoseFrom(still, nullptr);
  EXPECT_NEAR(c.GetNodeAnimMatrix(1)->r[3].x, 3.0f, 1e-6f);  // by position: "ghost" takes "n1"'s matrix
  EXPECT_NEAR(c.GetNodeWorldMatrix(1)->r[3].x, 3.0f, 1e-4f);

  ModelObject empty;
  empty.CopyPoseFrom(a, nullptr);  // nothing loaded: nothing done
  EXPECT_EQ(empty.GetNodeWorldMatrix(0), nullptr);
}

// ---- material animation ----

Bytes Block(int frames, bool loop, int materialOfEntry1 = 1) {
  std::vector<tools::MatAnimFrameEntry> e;
  for (int f = 0; f < frames; ++f) {
    e.push_back({0, f / 100.0f, 0.5f, 0.5f});
    e.push_back({static_cast<std::uint32_t>(materialOfEntry1), 1.0f, 1.0f, 0.25f});
  }
  return tools::WriteMatAnim(static_cast<float>(frames), 2, loop, e);
}

TEST(MatAnim, PlaysAdvancesAndLoops) {
  Model m(Chain(2));
  ModelObject o;
  o.Create(&m.kmd, nullptr, 2);
  o.BindMatAnim();
  const Bytes once = Block(30, false);
  ASSERT_TRUE(o.PlayMatAnim(once.data(), once.size(), 1.0f, 0, -1));
  for (int i = 0; i < 28; ++i) o.AdvanceMatAnim(1);
  EXPECT_FALSE(o.IsMatAnimFinished());
  o.AdvanceMatAnim(5);
  EXPECT_EQ(o.MatAnim().Frame(0), 29.0f);
  EXPECT_TRUE(o.IsMatAnimFinished());
  ASSERT_TRUE(o.PlayMatAnim(once.data(), once.size(), 1.0f, 0, 100));
  o.AdvanceMatAnim(40);
  EXPECT_EQ(o.MatAnim().Frame(0), 29.0f);

  const Bytes looping = Block(30, true);
  ASSERT_TRUE(o.PlayMatAnim(looping.data(), looping.size(), 1.0f, 5, -1));
  o.AdvanceMatAnim(25.5f);  // 30.5: 30.5 - 30 + 5
  EXPECT_FLOAT_EQ(o.MatAnim().Frame(0), 5.5f);
  o.AdvanceMatAnim(24);  // 29.5 becomes 4.5, below the loop frame: 5
  EXPECT_FLOAT_EQ(o.MatAnim().Frame(0), 5.0f);
  EXPECT_FALSE(o.IsMatAnimFinished());
  o.MatAnim().SetState(-1);
  EXPECT_TRUE(o.IsMatAnimFinished());
}

TEST(MatAnim, ApplyWritesOffsetsAndOpacity) {
  Model m(Chain(2));
  ModelObject o;
  o.Create(&m.kmd, nullptr, 2);
  o.BindMatAnim();
  const Bytes looping = Block(30, true, 7);  // entry 1 names material 7: beyond the model
  ASSERT_TRUE(o.PlayMatAnim(looping.data(), looping.size(), 1.0f, 29.5f, -1));
  float alpha = 0;
  o.MatAnim().Apply(&alpha);
  const KmdMaterial* mt = m.kmd.GetMaterial(0);
  // Frame 29.5 of a looping block: halfway from 0.29 to frame 0's 0.0.
  EXPECT_EQ(mt->layers[0].u, static_cast<std::int16_t>(0.145f * 32767));
  EXPECT_EQ(mt->layers[0].v, static_cast<std::int16_t>(0.5f * 32767));
  EXPECT_FLOAT_EQ(mt->opacity, 0.5f);
  EXPECT_FLOAT_EQ(alpha, 0.5f);
  EXPECT_EQ(m.kmd.GetMaterial(1)->opacity, 1.0f);  // untouched

  // The opacity value multiplies the channel; set while it plays it is not written.
  EXPECT_TRUE(o.SetMaterialValue(0.5f));
  EXPECT_FLOAT_EQ(mt->opacity, 0.5f);
  o.MatAnim().Apply(&alpha);
  EXPECT_FLOAT_EQ(mt->opacity, 0.25f);

  // The draw frame trails the update frame by one store.
  o.AdvanceMatAnim(-20);
  o.StoreMatAnimFrame();
  EXPECT_FLOAT_EQ(o.MatAnim().DrawFrame(0), 29.5f);
  o.StoreMatAnimFrame();
  EXPECT_FLOAT_EQ(o.MatAnim().DrawFrame(0), 9.5f);
  o.MatAnim().SetState(-1);
  o.SetMaterialValue(0.75f);
  EXPECT_FLOAT_EQ(m.kmd.GetMaterial(0)->opacity, 0.75f);

  // A locked layer (a texture scroll is set on it) keeps its offsets.
  m.kmd.GetMaterial(0)->layers[0].lock = 1;
  m.kmd.GetMaterial(0)->layers[0].u = 3;
  o.MatAnim().SetState(0);
  o.MatAnim().Apply(nullptr);
  EXPECT_EQ(m.kmd.GetMaterial(0)->layers[0].u, 3);
}

// Offsets are outside data: not-a-number scrolls nowhere, infinities clamp.
TEST(MatAnim, OffsetsOutsideTheRangeClamp) {
  Model m(Chain(2));
  ModelObject o;
  o.Create(&m.kmd, nullptr, 2);
  o.BindMatAnim();
  const Bytes one = tools::WriteMatAnim(1, 2, false, {{0, NAN, INFINITY, 1}, {1, 2.0f, -INFINITY, 1}});
  ASSERT_TRUE(o.PlayMatAnim(one.data(), one.size(), 1.0f, 0, -1));
  o.MatAnim().Apply(nullptr);
  EXPECT_EQ(m.kmd.GetMaterial(0)->layers[0].u, 0);
  EXPECT_EQ(m.kmd.GetMaterial(0)->layers[0].v, 32767);
  EXPECT_EQ(m.kmd.GetMaterial(1)->layers[0].u, 32767);
  EXPECT_EQ(m.kmd.GetMaterial(1)->layers[0].v, -32768);

  // Between frames an infinity meets its opposite: not a number either.
  const Bytes two = tools::WriteMatAnim(2, 1, false, {{0, 0.5f, INFINITY, 1}, {0, 0.5f, -INFINITY, 1}});
  ASSERT_TRUE(o.PlayMatAnim(two.data(), two.size(), 1.0f, 0.5f, -1));
  o.MatAnim().Apply(nullptr);
  EXPECT_EQ(m.kmd.GetMaterial(0)->layers[0].u, static_cast<std::int16_t>(0.5f * 32767));
  EXPECT_EQ(m.kmd.GetMaterial(0)->layers[0].v, 0);
}

TEST(MatAnim, MalformedBlocksAreRefused) {
  const Bytes good = Block(4, false);
  struct Case {
    const char* reason;
    Bytes bytes;
  } cases[] = {
      {"shorter than its header", Bytes(good.begin(), good.begin() + 6)},
      {"frame count out of range",
       [&] {
         Bytes b = good;
         WriteAt<float>(b, 0, 0.0f);
         return b;
       }()},
      {"frame count out of range",
       [&] {
         Bytes b = good;
         WriteAt<float>(b, 0, NAN);
         return b;
       }()},
      {"negative entry count",
       [&] {
         Bytes b = good;
         WriteAt<std::int16_t>(b, 4, -1);
         return b;
       }()},
      {"entries outside the block",
       [&] {
         Bytes b = good;
         b.pop_back();
         return b;
       }()},
      {"entries outside the block",
       [&] {
         Bytes b = good;
         WriteAt<float>(b, 0, 5.0f);
         return b;
       }()},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.reason);
    LogLines log;
    CMatAnim anim;
    EXPECT_FALSE(anim.Play(c.bytes.data(), c.bytes.size(), 1, 0, -1, "figure.cat:SCROLL"));
    EXPECT_EQ(anim.State(0), -1);
    EXPECT_TRUE(log.Has("figure.cat:SCROLL", c.reason)) << log.All();
  }
}

}  // namespace
