// The demo figure group: a skinned figure of sixty bones built from boxes, its
// idle, walk and attack motions, a material animation and a camera motion.
#include <cmath>
#include <map>
#include <stdexcept>

#include "lib/demo_manifest.h"
#include "lib/kmd_writer.h"

namespace tools {

namespace {

constexpr float kPi = 3.14159265f;

// One joint and the box drawn around it. The model and the motions both build from the same list,
// so node and track names agree.
struct Bone {
  std::string name;
  // Index into the same list, lower than the bone's own; -1 marks the root and ends the walk in
  // WorldOf.
  int parent;
  // Offset from the parent joint, not from the origin.
  Vec4 rest;
  // Half-width: the box reaches this far past the joints on each side, so a leaf's cube has edges
  // of twice this.
  float thickness;
};

// Joints of the figure, parents first; about 170 units tall, facing +z.
std::vector<Bone> Skeleton() {
  std::vector<Bone> b;
  // Returns the new bone's index, to be passed on as the parent of later joints. Parents come
  // first, so DemoFigureModel can look for children at higher indices only.
  auto add = [&](const std::string& name, int parent, float x, float y, float z, float t) {
    b.push_back({name, parent, Vec4(x, y, z, 1), t});
    return static_cast<int>(b.size()) - 1;
  };
  const int root = add("j_root", -1, 0, 0, 0, 2);
  const int hips = add("j_hips", root, 0, 92, 0, 10);
  int spine = hips;
  for (int i = 1; i <= 3; ++i) spine = add("j_spine" + std::to_string(i), spine, 0, 12, 0, 11);
  const int neck = add("j_neck", spine, 0, 10, 0, 4);
  const int head = add("j_head", neck, 0, 8, 0, 9);
  add("j_head_top", head, 0, 20, 0, 3);
  for (int side = 0; side < 2; ++side) {
    const float s = side == 0 ? 1.0f : -1.0f;
    const std::string lr = side == 0 ? "_l" : "_r";
    const int clav = add("j_clavicle" + lr, spine, 6 * s, 6, 0, 4);
    const int upper = add("j_upperarm" + lr, clav, 12 * s, 0, 0, 4);
    const int fore = add("j_forearm" + lr, upper, 25 * s, 0, 0, 3.5f);
    const int hand = add("j_hand" + lr, fore, 22 * s, 0, 0, 3);
    for (int f = 0; f < 5; ++f) {
      int joint = hand;
      // Spreads the fingers over z = -4, -2, 0, 2 and 4. Only a finger's first joint takes the
      // offset; the other two run on straight along x.
      const float z = -4.0f + 2.0f * f;
      for (int k = 0; k < 3; ++k)
        joint = add("j_finger" + std::to_string(f) + std::to_string(k) + lr, joint, (k == 0 ? 7 : 2.5f) * s, 0,
                    k == 0 ? z : 0, 0.8f);
    }
    const int thigh = add("j_thigh" + lr, hips, 9 * s, -5, 0, 6);
    const int shin = add("j_shin" + lr, thigh, 0, -40, 0, 5);
    const int foot = add("j_foot" + lr, shin, 0, -40, 0, 4);
    add("j_toe" + lr, foot, 0, -5, 10, 3);
  }
  int tail = hips;
  for (int i = 0; i < 4; ++i) tail = add("j_tail" + std::to_string(i), tail, 0, -2, -8, 2.5f - 0.4f * i);
  add("j_hair0", head, 0, 14, -8, 3);
  // The parent is whatever bone was added last, here j_hair0, so no bone may be added between
  // these two lines.
  add("j_hair1", static_cast<int>(b.size()) - 1, 0, -10, -4, 2.5f);
  return b;
}

// Sums the offsets up the parent chain, which is enough because the rest pose holds no rotation.
// For j_head that gives y = 8 + 10 + 3 * 12 + 92 = 146.
Vec4 WorldOf(const std::vector<Bone>& b, int i) {
  Vec4 w(0, 0, 0, 1);
  for (int j = i; j >= 0; j = b[static_cast<std::size_t>(j)].parent) {
    w.x += b[static_cast<std::size_t>(j)].rest.x;
    w.y += b[static_cast<std::size_t>(j)].rest.y;
    w.z += b[static_cast<std::size_t>(j)].rest.z;
  }
  return w;
}

// One sine cycle in period frames. With period 60 and phase 0, frame 15 gives 1 and frame 45 gives
// -1; frame 60 is back at the value of frame 0, so a cycle's end keys match.
float Wave(int frame, int period, float phase) {
  return std::sin(2 * kPi * (frame / static_cast<float>(period)) + phase);
}

}  // namespace

// Builds the mesh in the rest pose: 60 boxes of 24 vertices and 12 triangles each. Indices are
// gathered per palette and joined at the end, because a range has to be one unbroken run of
// triangles.
KmdSource DemoFigureModel() {
  const std::vector<Bone> bones = Skeleton();
  KmdSource s;
  s.flags = kKmdPosition | kKmdNormal | kKmdPackedNormal | kKmdTexCoord0 | kKmdSkinned | kKmdInterleaved;
  s.paletteWidth = kKmdPaletteSlots;
  for (const Bone& bone : bones) s.nodes.push_back({bone.name, bone.rest, bone.parent});

  // One box per bone, from its joint to its first child (a cube at a leaf),
  // bound whole to the bone; bones 0-31 use palette 0, the rest palette 1.
  const int n = static_cast<int>(bones.size());
  std::vector<std::uint32_t> firstTriangle(2, 0), triangles(2, 0);
  std::vector<std::uint32_t> indices[2];
  s.palettes.resize(2);
  for (int i = 0; i < n; ++i) {
    const int palette = i < kKmdPaletteSlots ? 0 : 1;
    // Vertices store the bone's place in its palette, not the bone number: bone 32 is slot 0 of
    // palette 1. The size has to be read before the push to be that place.
    const int slot = static_cast<int>(s.palettes[static_cast<std::size_t>(palette)].size());
    s.palettes[static_cast<std::size_t>(palette)].push_back(i);
    const Vec4 a = WorldOf(bones, i);
    Vec4 c = a;
    // Only the first child shapes the box, so the order of the add calls in Skeleton matters:
    // j_spine3 reaches to the neck, not to a clavicle.
    for (int j = i + 1; j < n; ++j)
      if (bones[static_cast<std::size_t>(j)].parent == i) {
        c = WorldOf(bones, j);
        break;
      }
    const float t = bones[static_cast<std::size_t>(i)].thickness;
    // A child can lie on the negative side, as the shin does below the thigh, so each axis is
    // sorted before widening.
    const Vec4 lo(std::fmin(a.x, c.x) - t, std::fmin(a.y, c.y) - t, std::fmin(a.z, c.z) - t, 1);
    const Vec4 hi(std::fmax(a.x, c.x) + t, std::fmax(a.y, c.y) + t, std::fmax(a.z, c.z) + t, 1);
    // Six faces of four corners each, with flat normals.
    static const int kFaces[6][4][3] = {
        {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, {{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}},
        {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, {{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}},
        {{1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}};
    // In the order of kFaces. Each face's corners run so that the cross product of its first two
    // edges points along this normal; a changed face must keep that winding.
    static const float kNormals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
      const auto base = static_cast<std::uint32_t>(s.positions.size());
      for (int k = 0; k < 4; ++k) {
        const int* p = kFaces[f][k];
        s.positions.push_back({p[0] ? hi.x : lo.x, p[1] ? hi.y : lo.y, p[2] ? hi.z : lo.z});
        s.normals.push_back({kNormals[f][0], kNormals[f][1], kNormals[f][2]});
        // Each bone takes a band of the texture so its boxes show where it is.
        const std::int16_t u = static_cast<std::int16_t>((k == 1 || k == 2) ? 1024 : 0);
        // Eight bands of 128 that repeat every eight bones: bone 9 runs from -896 to -768, as bone
        // 1 does.
        const std::int16_t v = static_cast<std::int16_t>(-1024 + (i % 8) * 128 + ((k >= 2) ? 128 : 0));
        s.texCoords[0].push_back({u, v});
        s.blendWeights.push_back({255, 0, 0, 0});
        s.blendIndices.push_back({static_cast<std::uint8_t>(slot), 0, 0, 0});
      }
      for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices[palette].push_back(base + k);
      triangles[static_cast<std::size_t>(palette)] += 2;
    }
  }
  s.indices = indices[0];
  s.indices.insert(s.indices.end(), indices[1].begin(), indices[1].end());
  // A triangle count, then the first triangle rather than the first index: 32 bones give {384, 0}
  // and the other 28 give {336, 384}.
  s.ranges = {{triangles[0], 0}, {triangles[1], static_cast<std::int32_t>(triangles[0])}};

  KmdMaterialSource body;
  body.name = "mt_body";
  body.shader = "TOON";
  body.layers = {KmdLayerSource{0, 0, 1.0f, 1.0f, 0, 0}};
  body.param = 0.3f;
  s.materials = {body};
  s.textureRefs = {0};
  KmdMeshSource mesh;
  // Each palette stands before the triangles whose slots were numbered in it, so range 0 goes with
  // palette 0 and range 1 with palette 1.
  mesh.words = {KmdDrawWord(kKmdDrawMaterial, 0), KmdDrawWord(kKmdDrawPalette, 0), KmdDrawWord(kKmdDrawTriangles, 0),
                KmdDrawWord(kKmdDrawPalette, 1), KmdDrawWord(kKmdDrawTriangles, 1)};
  Vec3 lo = s.positions[0], hi = s.positions[0];
  for (const Vec3& p : s.positions) {
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  mesh.boxMin = Vec4(lo.x, lo.y, lo.z, 1);
  mesh.boxMax = Vec4(hi.x, hi.y, hi.z, 1);
  mesh.cullClockwise = false;
  s.meshes = {mesh};
  return s;
}

// Makes a track for each bone in skeleton order, then keys only the channels the chosen motion
// moves; the other channels stay empty.
KmoSource DemoFigureMotion(const std::string& which) {
  const std::vector<Bone> bones = Skeleton();
  KmoSource m;
  std::map<std::string, int> index;
  for (const Bone& b : bones) {
    index[b.name] = static_cast<int>(m.tracks.size());
    m.tracks.push_back(KmoTrackSource{b.name, b.rest, {}});
  }
  // A bone name that is not in the skeleton throws from at() instead of quietly adding a track, so
  // renaming a joint means changing the motions too.
  auto channel = [&](const std::string& bone, int c) -> std::vector<KmoKey>& {
    return m.tracks[static_cast<std::size_t>(index.at(bone))].channels[c];
  };
  if (which == "idle") {
    // Float keys every ten frames (step sampling): the body breathes.
    m.floatKeys = true;
    m.frameCount = 61;
    for (int f = 0; f <= 60; f += 10) {
      channel("j_spine1", 3).push_back({static_cast<std::uint16_t>(f), 0.04f * Wave(f, 60, 0)});
      channel("j_head", 4).push_back({static_cast<std::uint16_t>(f), 0.15f * Wave(f, 60, 1)});
      channel("j_upperarm_l", 5).push_back({static_cast<std::uint16_t>(f), -1.2f + 0.05f * Wave(f, 60, 0)});
      channel("j_upperarm_r", 5).push_back({static_cast<std::uint16_t>(f), 1.2f - 0.05f * Wave(f, 60, 0)});
    }
  } else if (which == "walk") {
    // 16-bit keys on every frame (direct sampling): legs and arms swing.
    m.floatKeys = false;
    m.frameCount = 60;
    for (int f = 0; f <= 60; ++f) {
      const auto k = static_cast<std::uint16_t>(f);
      channel("j_thigh_l", 3).push_back({k, 0.5f * Wave(f, 60, 0)});
      channel("j_thigh_r", 3).push_back({k, -0.5f * Wave(f, 60, 0)});
      // A quarter cycle ahead of the thigh. The 0.4 offset keeps the shin between 0 and 0.8, so
      // the knee bends one way only; one shin is at 0 when the other is at 0.8.
      channel("j_shin_l", 3).push_back({k, 0.4f + 0.4f * Wave(f, 60, kPi / 2)});
      channel("j_shin_r", 3).push_back({k, 0.4f - 0.4f * Wave(f, 60, kPi / 2)});
      channel("j_upperarm_l", 3).push_back({k, -0.4f * Wave(f, 60, 0)});
      channel("j_upperarm_r", 3).push_back({k, 0.4f * Wave(f, 60, 0)});
      channel("j_upperarm_l", 5).push_back({k, -1.2f});
      channel("j_upperarm_r", 5).push_back({k, 1.2f});
      // The absolute value makes two rises in a cycle, one for each step: 2 units at frame 15 and
      // again at frame 45.
      channel("j_hips", 1).push_back({k, 2.0f * std::fabs(Wave(f, 60, 0))});
    }
  } else if (which == "attack") {
    // Float keys every five frames: the right arm swings down and across.
    m.floatKeys = true;
    m.frameCount = 40;
    for (int f = 0; f <= 40; f += 5) {
      const float t = f / 40.0f;
      const auto k = static_cast<std::uint16_t>(f);
      // The sine is zero at both ends, so the arm starts and finishes at 1.2 and passes 1.2 - 2.6
      // = -1.4 at frame 20.
      channel("j_upperarm_r", 5).push_back({k, 1.2f - 2.6f * std::sin(kPi * t)});
      channel("j_upperarm_r", 4).push_back({k, -0.8f * std::sin(kPi * t)});
      channel("j_forearm_r", 4).push_back({k, -0.6f * t});
      channel("j_spine2", 4).push_back({k, 0.3f * std::sin(kPi * t)});
    }
  } else if (which == "dash") {
    // Float keys every two frames: the root bone carries the figure 8 units
    // forward a frame over 24 frames (the character follows its root), the
    // body leaning into the run.
    m.floatKeys = true;
    m.frameCount = 25;
    for (int f = 0; f <= 24; f += 2) {
      const auto k = static_cast<std::uint16_t>(f);
      channel("j_root", 2).push_back({k, 8.0f * static_cast<float>(f)});
      channel("j_spine1", 3).push_back({k, 0.3f});
      channel("j_thigh_l", 3).push_back({k, 0.8f * Wave(f, 24, 0)});
      channel("j_thigh_r", 3).push_back({k, -0.8f * Wave(f, 24, 0)});
    }
  } else {
    throw std::runtime_error("figure motions are idle, walk, attack and dash, not \"" + which + "\"");
  }
  return m;
}

Bytes DemoFigureMatAnim() {
  // Material 0's first layer scrolls along u over 30 frames and loops.
  std::vector<MatAnimFrameEntry> e;
  // Stops at 29/30, since a key at 1 would repeat the picture of frame 0 when the scroll loops.
  for (int f = 0; f < 30; ++f) e.push_back({0, f / 30.0f, 0.0f, 1.0f});
  return WriteMatAnim(30.0f, 1, true, e);
}

Bytes DemoFigureCameraMotion() {
  // The camera circles the figure once in 120 frames, looking at its chest.
  KmoSource m;
  m.floatKeys = true;
  m.frameCount = 120;
  m.tracks.resize(3);
  m.tracks[0].bone = "camera";
  m.tracks[1].bone = "target";
  m.tracks[2].bone = "lens";
  // The key at 120 closes the circle. The camera starts in front of the figure at z = 300 and at
  // frame 30 stands at x = 300.
  for (int f = 0; f <= 120; f += 4) {
    const auto k = static_cast<std::uint16_t>(f);
    const float a = 2 * kPi * f / 120.0f;
    m.tracks[0].channels[0].push_back({k, 300.0f * std::sin(a)});
    m.tracks[0].channels[1].push_back({k, 130.0f});
    m.tracks[0].channels[2].push_back({k, 300.0f * std::cos(a)});
  }
  m.tracks[1].channels[1].push_back({0, 100.0f});
  m.tracks[2].channels[2].push_back({0, 35.0f});
  return WriteKcm(m, KcmLensSource{});
}

// Has to run before a manifest using these names is built, because BuildManifest throws on an
// unknown generator. Each generator returns a single file, so it also suits a plain "file" line.
void RegisterModelDemoGenerators() {
  using Files = std::vector<std::pair<std::string, Bytes>>;
  RegisterDemoGenerator("figure-model", [](const std::string& name, const GeneratorCall&) {
    return Files{{name, WriteKmd(DemoFigureModel())}};
  });
  RegisterDemoGenerator("figure-motion", [](const std::string& name, const GeneratorCall& call) {
    if (call.args.size() != 1) throw std::runtime_error("figure-motion needs idle, walk or attack");
    return Files{{name, WriteKmo(DemoFigureMotion(call.args[0]))}};
  });
  RegisterDemoGenerator("figure-matanim", [](const std::string& name, const GeneratorCall&) {
    return Files{{name, DemoFigureMatAnim()}};
  });
  RegisterDemoGenerator("figure-camera", [](const std::string& name, const GeneratorCall&) {
    return Files{{name, DemoFigureCameraMotion()}};
  });
}

}  // namespace tools
