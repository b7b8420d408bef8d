/*
 * Lays out models, motions, camera motions and material animation blocks as binary images. The
 * model and motion writers reserve their headers as zero bytes, append the sections at 16-byte
 * boundaries while noting offsets in a local header struct, and poke the finished header in last.
 * WriteKmo and WriteKcm share WriteContainer; the camera writer then appends a lens block and
 * stores its position in the file header. A source that fails a check throws, so the caller gets
 * no partial result.
 */
#include "lib/kmd_writer.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/geometry.h"
#include "core/name_hash.h"

namespace tools {

namespace {

// Copies the object's bytes as they lie in memory, so T must be trivially copyable and the
// struct's own layout becomes the file layout.
template <class T>
void Put(Bytes& b, const T& v) {
  PutBytes(b, &v, sizeof v);
}
// Overwrites bytes that already exist; the buffer must reach at least `at` plus the size of the
// value, as it does not grow here.
template <class T>
void PokeAt(Bytes& b, std::size_t at, const T& v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

// Packs the first character into the lowest byte, so "TEX0" gives 0x30584554 and its bytes read in
// order in a little-endian file. An empty string gives key 0.
std::uint32_t Key4(const std::string& s) {
  if (s.empty()) return 0;
  if (s.size() != 4) throw std::runtime_error("shader key \"" + s + "\" is not four characters");
  std::uint32_t k = 0;
  for (int i = 0; i < 4; ++i) k |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])) << (8 * i);
  return k;
}

void PutVec3(Bytes& b, const Vec3& v) {
  Put(b, v.x);
  Put(b, v.y);
  Put(b, v.z);
}

// Maps -1..1 to 0..255 with rounding: -1 gives 0, 0 gives 128, and 1 gives 255.5, which the clamp
// brings to 255. Components outside the range are clamped too.
std::uint8_t PackNormal(float f) {
  const float v = (f * 0.5f + 0.5f) * 255.0f + 0.5f;
  return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

template <class T>
void NeedCount(const std::vector<T>& v, std::size_t n, const char* what) {
  if (v.size() != n) throw std::runtime_error(std::string("kmd: ") + what + " count differs from the positions");
}

}  // namespace

Bytes WriteKmd(const KmdSource& s) {
  const std::uint16_t f = s.flags;
  const std::size_t n = s.positions.size();
  // The bounding box below starts from the first position, so there has to be one.
  if (n == 0) throw std::runtime_error("kmd: no vertices");
  // Only the streams named in the flags are checked and written; data in the others is ignored.
  if (f & kKmdNormal) NeedCount(s.normals, n, "normal");
  if (f & kKmdColour) NeedCount(s.colours, n, "colour");
  for (int t = 0; t < 3; ++t)
    if (f & (kKmdTexCoord0 << t)) NeedCount(s.texCoords[t], n, "texture coordinate");
  if (f & kKmdSkinned) {
    NeedCount(s.blendWeights, n, "blend weight");
    NeedCount(s.blendIndices, n, "blend index");
  }
  if (s.paletteWidth > kKmdPaletteSlots) throw std::runtime_error("kmd: palette width above 32");
  if (s.indices.size() % 3) throw std::runtime_error("kmd: indices are not whole triangles");

  Bytes b(sizeof(KmdHeader), 0);
  KmdHeader h{};
  std::memcpy(h.magic, kKmdMagic, 4);
  h.flags = f;
  h.paletteWidth = s.paletteWidth;
  // The box covers all positions, even when the flags leave the positions out of the vertex data.
  Vec3 lo = s.positions[0], hi = s.positions[0];
  for (const Vec3& p : s.positions) {
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  h.boxMin[0] = lo.x, h.boxMin[1] = lo.y, h.boxMin[2] = lo.z;
  h.boxMax[0] = hi.x, h.boxMax[1] = hi.y, h.boxMax[2] = hi.z;
  h.vertexCount = static_cast<std::uint32_t>(n);

  // Vertex data.
  PadTo(b, 16);
  h.vertexOffset = static_cast<std::uint32_t>(b.size());
  // A packed normal takes four bytes, the last a zero filler, where an unpacked one takes three
  // floats.
  auto putNormal = [&](std::size_t i) {
    if (f & kKmdPackedNormal) {
      const Vec3& v = s.normals[i];
      b.push_back(PackNormal(v.x));
      b.push_back(PackNormal(v.y));
      b.push_back(PackNormal(v.z));
      b.push_back(0);
    } else {
      PutVec3(b, s.normals[i]);
    }
  };
  auto put4 = [&](const std::array<std::uint8_t, 4>& a) { PutBytes(b, a.data(), 4); };
  auto putUv = [&](const std::array<std::int16_t, 2>& a) {
    Put(b, a[0]);
    Put(b, a[1]);
  };
  // The two layouts order attributes differently: interleaved vertices put the blend data right
  // after the position, separate arrays put it last. An interleaved vertex with position, skinning
  // and one texture coordinate is 12 + 8 + 4 = 24 bytes.
  if (f & kKmdInterleaved) {
    for (std::size_t i = 0; i < n; ++i) {
      if (f & kKmdPosition) PutVec3(b, s.positions[i]);
      if (f & kKmdSkinned) {
        put4(s.blendWeights[i]);
        put4(s.blendIndices[i]);
      }
      if (f & kKmdNormal) putNormal(i);
      if (f & kKmdColour) put4(s.colours[i]);
      for (int t = 0; t < 3; ++t)
        if (f & (kKmdTexCoord0 << t)) putUv(s.texCoords[t][i]);
    }
  } else {
    // Writes one attribute for all vertices, then pads, so each array starts on a 16-byte
    // boundary.
    auto array = [&](auto&& one) {
      for (std::size_t i = 0; i < n; ++i) one(i);
      PadTo(b, 16);
    };
    if (f & kKmdPosition) array([&](std::size_t i) { PutVec3(b, s.positions[i]); });
    if (f & kKmdNormal) array(putNormal);
    for (int t = 0; t < 3; ++t)
      if (f & (kKmdTexCoord0 << t)) array([&](std::size_t i) { putUv(s.texCoords[t][i]); });
    if (f & kKmdColour) array([&](std::size_t i) { put4(s.colours[i]); });
    if (f & kKmdSkinned) {
      array([&](std::size_t i) { put4(s.blendWeights[i]); });
      array([&](std::size_t i) { put4(s.blendIndices[i]); });
    }
  }

  // Indices, ranges, palettes, materials, meshes, draw words.
  PadTo(b, 16);
  h.indexOffset = static_cast<std::uint32_t>(b.size());
  for (std::uint32_t i : s.indices) {
    if (f & kKmdIndex32)
      Put(b, i);
    else if (i > 0xFFFF)
      throw std::runtime_error("kmd: index above 65535 with 16-bit indices");
    else
      Put(b, static_cast<std::uint16_t>(i));
  }
  PadTo(b, 16);
  h.rangeOffset = static_cast<std::uint32_t>(b.size());
  for (const auto& [count, first] : s.ranges) {
    Put(b, count);
    Put(b, first);
  }
  PadTo(b, 16);
  h.paletteOffset = static_cast<std::uint32_t>(b.size());
  for (const auto& p : s.palettes) {
    if (p.size() > kKmdPaletteSlots) throw std::runtime_error("kmd: palette of more than 32 slots");
    KmdPalette pal{};
    pal.used = static_cast<std::int32_t>(p.size());
    // Every palette is written at full size; slots past the used ones hold -1 rather than a node
    // number.
    for (std::size_t i = 0; i < kKmdPaletteSlots; ++i) pal.nodes[i] = i < p.size() ? p[i] : -1;
    Put(b, pal);
  }
  PadTo(b, 16);
  h.materialOffset = static_cast<std::uint32_t>(b.size());
  h.materialCount = static_cast<std::uint32_t>(s.materials.size());
  for (const auto& m : s.materials) {
    if (m.layers.size() > kKmdLayers) throw std::runtime_error("kmd: material of more than five layers");
    KmdMaterial mat{};
    mat.layerCount = static_cast<std::int32_t>(m.layers.size());
    for (int l = 0; l < kKmdLayers; ++l) {
      KmdTextureLayer& layer = mat.layers[l];
      // Defaults go in before the test for a missing layer, so unused layers are stored with slot
      // -1 and scale 1 instead of zeros.
      layer.slot = -1;
      layer.uScale = layer.vScale = 1.0f;
      if (static_cast<std::size_t>(l) >= m.layers.size()) continue;
      const KmdLayerSource& src = m.layers[static_cast<std::size_t>(l)];
      layer.stage = src.stage;
      layer.slot = src.slot;
      layer.uScale = src.uScale;
      layer.vScale = src.vScale;
      layer.u = src.u;
      layer.v = src.v;
    }
    mat.nameKey = NameHash(m.name.c_str());
    mat.shaderValue = m.shaderValue;
    mat.queryValue = m.queryValue;
    mat.opacity = m.opacity;
    mat.shaderKey = Key4(m.shader);
    mat.param = m.param;
    mat.outlineEnable = m.outlineEnable;
    mat.effectDelay = m.effect[0];
    mat.effectTarget = m.effect[1];
    mat.effectStep = m.effect[2];
    mat.effectValue = m.effect[3];
    Put(b, mat);
  }
  PadTo(b, 16);
  h.meshOffset = static_cast<std::uint32_t>(b.size());
  h.meshCount = static_cast<std::uint32_t>(s.meshes.size());
  // Position of the next mesh's first draw word, counted over all meshes. It includes the end word
  // written after each mesh: meshes of 3 words each start at 0, 4 and 8.
  std::uint32_t word = 0;
  for (const auto& m : s.meshes) {
    KmdMesh mesh{};
    mesh.boxMin[0] = m.boxMin.x, mesh.boxMin[1] = m.boxMin.y, mesh.boxMin[2] = m.boxMin.z;
    mesh.boxMax[0] = m.boxMax.x, mesh.boxMax[1] = m.boxMax.y, mesh.boxMax[2] = m.boxMax.z;
    mesh.firstWord = word;
    // The top four bits of a draw word are its kind. Palette words count as records only in a
    // skinned model, yet they are written either way, so recordCount can be smaller than the
    // number of words.
    int records = 0;
    for (std::uint16_t w : m.words)
      if ((w >> 12) != kKmdDrawEnd && ((w >> 12) != kKmdDrawPalette || (f & kKmdSkinned))) ++records;
    mesh.recordCount = static_cast<std::uint16_t>(records);
    mesh.flags = m.cullClockwise ? 1 : 0;
    Put(b, mesh);
    word += static_cast<std::uint32_t>(m.words.size()) + 1;
  }
  PadTo(b, 16);
  h.drawWordOffset = static_cast<std::uint32_t>(b.size());
  // Has to follow the mesh order above and add exactly one end word per mesh, or the firstWord
  // values no longer match.
  for (const auto& m : s.meshes) {
    for (std::uint16_t w : m.words) Put(b, w);
    Put(b, KmdDrawWord(kKmdDrawEnd, 0));
  }

  // Nodes, inverse bind matrices, texture references.
  if (!s.nodes.empty()) {
    PadTo(b, 16);
    h.nodeOffset = static_cast<std::uint32_t>(b.size());
    h.nodeCount = static_cast<std::uint32_t>(s.nodes.size());
    // Rest positions summed down from the root. One pass is enough because a parent has to come
    // before its children; the check below also refuses a node that is its own parent.
    std::vector<Vec4> world(s.nodes.size());
    for (std::size_t i = 0; i < s.nodes.size(); ++i) {
      const KmdNodeSource& src = s.nodes[i];
      if (src.parent >= static_cast<std::int32_t>(i)) throw std::runtime_error("kmd: node before its parent");
      KmdNode node{};
      node.nameKey = NameHash(src.name.c_str());
      node.rest[0] = src.rest.x, node.rest[1] = src.rest.y, node.rest[2] = src.rest.z;
      node.parent = src.parent;
      Put(b, node);
      const Vec4 base = src.parent >= 0 ? world[static_cast<std::size_t>(src.parent)] : Vec4(0, 0, 0, 1);
      world[i] = Vec4(base.x + src.rest.x, base.y + src.rest.y, base.z + src.rest.z, 1);
    }
    PadTo(b, 16);
    h.bindOffset = static_cast<std::uint32_t>(b.size());
    h.bindCount = static_cast<std::uint32_t>(s.nodes.size());
    // Nodes beyond the supplied matrices get a translation by the negated world position. With a
    // root at y 1 and a child offset by y 2, the child's matrix moves by y -3.
    for (std::size_t i = 0; i < s.nodes.size(); ++i) {
      Mat44 m;
      if (i < s.inverseBind.size())
        m = s.inverseBind[i];
      else
        Mat44TranslationFromVec(m, Vec4(-world[i].x, -world[i].y, -world[i].z, 1));
      Put(b, m);
    }
  }
  if (!s.textureRefs.empty()) {
    PadTo(b, 16);
    h.textureRefOffset = static_cast<std::uint32_t>(b.size());
    for (std::int32_t r : s.textureRefs) {
      KmdTextureRef ref{};
      ref.slot = r;
      Put(b, ref);
    }
  }
  PadTo(b, 16);
  PokeAt(b, 0, h);
  return b;
}

namespace {

// Channels run translation 0 to 2, rotation 3 to 5, scale 6 to 8, and each group has its own unit
// for 16-bit keys.
float ShortUnit(int c) { return c < 3 ? kKmoShortTranslation : c < 6 ? kKmoShortRotation : kKmoShortScale; }

// The motion container; `word10` is the value of the word at offset 10.
Bytes WriteContainer(const KmoSource& s, std::uint16_t word10, std::size_t* end) {
  Bytes b(sizeof(KmoFileHeader), 0);
  KmoFileHeader fh{};
  std::memcpy(fh.magic, kKmoMagic, 4);
  fh.keyFormat = s.floatKeys ? 1 : 0;
  fh.word10 = word10;
  PadTo(b, 16);
  fh.headerOffset = static_cast<std::uint32_t>(b.size());
  const std::size_t headerAt = b.size();
  // Reserves the motion header, whose section offsets are known only after the sections are
  // written.
  b.resize(b.size() + sizeof(KmoHeader), 0);
  KmoHeader h{};
  PadTo(b, 16);
  h.entryCount = 1;
  h.entryOffset = static_cast<std::uint32_t>(b.size());
  KmoEntry e{};
  e.frameCount = s.frameCount;
  e.trackCount = static_cast<std::int16_t>(s.tracks.size());
  e.firstChannel = 0;
  Put(b, e);
  PadTo(b, 16);
  h.channelOffset = static_cast<std::uint32_t>(b.size());
  h.channelCount = static_cast<std::uint32_t>(s.tracks.size() * kKmoChannelsPerTrack);
  // Running index into the single key array shared by all channels: channels with 3, 0 and 2 keys
  // start at 0, 3 and 3. The key loop further down walks tracks and channels in the same order,
  // which keeps these indices right.
  std::uint32_t key = 0;
  for (const auto& t : s.tracks)
    for (const auto& ch : t.channels) {
      KmoChannel c{};
      c.firstKey = key;
      c.keyCount = static_cast<std::uint16_t>(ch.size());
      c.lastFrame = ch.empty() ? 0 : ch.back().frame;
      // Two keys on the same frame are accepted; only a step backwards throws.
      for (std::size_t k = 1; k < ch.size(); ++k)
        if (ch[k].frame < ch[k - 1].frame) throw std::runtime_error("kmo: keys out of frame order");
      Put(b, c);
      key += static_cast<std::uint32_t>(ch.size());
    }
  PadTo(b, 16);
  h.boneKeyOffset = static_cast<std::uint32_t>(b.size());
  // One name key per track, in track order, so a track's number also finds its bone.
  for (const auto& t : s.tracks) Put(b, NameHash(t.bone.c_str()));
  if (s.restTable) {
    PadTo(b, 16);
    h.restOffset = static_cast<std::uint32_t>(b.size());
    for (const auto& t : s.tracks) {
      KmoRest r{};
      r.offset[0] = t.rest.x, r.offset[1] = t.rest.y, r.offset[2] = t.rest.z;
      Put(b, r);
    }
  }
  PadTo(b, 16);
  h.keyOffset = static_cast<std::uint32_t>(b.size());
  for (const auto& t : s.tracks)
    for (int c = 0; c < kKmoChannelsPerTrack; ++c)
      for (const KmoKey& k : t.channels[c]) {
        if (s.floatKeys) {
          Put(b, KmoFloatKey{k.frame, 0, k.value});
        } else {
          // Rounds to the nearest whole unit, so a value of 2.6 units is stored as 3. The range
          // test comes before the cast, which would otherwise cut a large value down to a wrong
          // one.
          const float raw = std::round(k.value / ShortUnit(c));
          if (raw < -32768 || raw > 32767) throw std::runtime_error("kmo: 16-bit key value out of range");
          Put(b, KmoShortKey{k.frame, static_cast<std::int16_t>(raw)});
        }
      }
  PadTo(b, 16);
  PokeAt(b, 0, fh);
  PokeAt(b, headerAt, h);
  // Taken after the last padding, so a block appended next starts exactly here, on a 16-byte
  // boundary.
  if (end) *end = b.size();
  return b;
}

}  // namespace

Bytes WriteKmo(const KmoSource& s) { return WriteContainer(s, 0, nullptr); }

Bytes WriteKcm(const KmoSource& s, const KcmLensSource& lens) {
  if (s.tracks.size() < 2 || s.tracks.size() > 3) throw std::runtime_error("kcm: two or three tracks");
  std::size_t end = 0;
  Bytes b = WriteContainer(s, 0, &end);
  // The block's position is stored in a 16-bit header word, which limits how long the motion
  // before it can be.
  if (end > 0xFFFF) throw std::runtime_error("kcm: the lens block must start below 64 KB");
  KcmLensBlock block{};
  block.aspect = lens.aspect;
  block.nearZ = lens.nearZ;
  block.farZ = lens.farZ;
  block.filmInches = lens.filmInches;
  block.focalLength = lens.focalLength;
  Put(b, block);
  PadTo(b, 16);
  const std::uint16_t at = static_cast<std::uint16_t>(end);
  // The container was written with 0 in this word because its length, and so the lens position,
  // was not yet known.
  PokeAt(b, offsetof(KmoFileHeader, word10), at);
  return b;
}

// Entries must fill the frames exactly: 3 frames of 2 entries need 6. A fraction in the frame
// count is dropped for this check but kept in the header.
Bytes WriteMatAnim(float frameCount, std::int16_t entriesPerFrame, bool loop,
                   const std::vector<MatAnimFrameEntry>& entries) {
  if (frameCount < 1 || entriesPerFrame < 0 ||
      entries.size() != static_cast<std::size_t>(frameCount) * static_cast<std::size_t>(entriesPerFrame))
    throw std::runtime_error("material animation: entries differ from frames x entries per frame");
  Bytes b;
  Put(b, MatAnimHeader{frameCount, entriesPerFrame, static_cast<std::int16_t>(loop ? 1 : 0)});
  for (const auto& e : entries) Put(b, MatAnimEntry{e.material, e.u, e.v, e.opacity});
  return b;
}

}  // namespace tools
