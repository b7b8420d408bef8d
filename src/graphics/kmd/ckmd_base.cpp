/*
 * Turns a model image into something drawable, working inside the image's own bytes. CheckKmdImage
 * tests the offsets and counts, Load then rewrites the vertices to the device layout, builds a
 * flat list of draw records from the meshes' draw words and fills the device buffers. Nodes,
 * materials and palettes stay pointers into the image, so it must outlive the model and some
 * setters write to it. CKmdIns adds the matrices, textures, scrolling and shader replacements of
 * one instance; ComputeNodeMatrices has to run before Update, which builds the skin matrices from
 * its result.
 */
#include "graphics/kmd/ckmd_base.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "core/geometry.h"
#include "graphics/ctexture.h"
#include "graphics/kmd/ckmo.h"
#include "platform/gfx/device.h"
#include "system/csystem.h"

namespace {

constexpr const char* kTag = "kmd";

// One vertex attribute: its flag, its sizes in the file and on the device, and
// how the device reads it.
struct Attribute {
  std::uint16_t flag;
  // fileSize steps through separate arrays and deviceSize through interleaved vertices. The two
  // are equal in each row of Attributes, so the interleaved data fits back over the arrays it came
  // from.
  int fileSize;
  int deviceSize;
  std::uint32_t type, count, usage, usageIndex;
};

// The attributes present, in the interleaved order.
int Attributes(std::uint16_t flags, Attribute out[kKmdMaxElements]) {
  // Returns the number of entries, at most eight. Position, packed normal and one texture
  // coordinate make three entries and a stride of 12 + 4 + 4 = 20.
  int n = 0;
  const bool packed = flags & kKmdPackedNormal;
  if (flags & kKmdPosition) out[n++] = {kKmdPosition, 12, 12, kTypeFloat, 3, kUsagePosition, 0};
  // Skinning gives two entries under one flag, which is why SeparateOrder has to match on the
  // usage as well.
  if (flags & kKmdSkinned) {
    out[n++] = {kKmdSkinned, 4, 4, kTypeUByte4N, 4, kUsageBlendWeight, 0};
    out[n++] = {kKmdSkinned, 4, 4, kTypeUByte4, 4, kUsageBlendIndices, 0};
  }
  if (flags & kKmdNormal)
    out[n++] = packed ? Attribute{kKmdNormal, 4, 4, kTypeUByte4N, 4, kUsageNormal, 0}
                      : Attribute{kKmdNormal, 12, 12, kTypeFloat, 3, kUsageNormal, 0};
  if (flags & kKmdColour) out[n++] = {kKmdColour, 4, 4, kTypeUByte4N, 4, kUsageColor, 0};
  if (flags & kKmdTexCoord0) out[n++] = {kKmdTexCoord0, 4, 4, kTypeHalf, 2, kUsageTexCoord, 0};
  if (flags & kKmdTexCoord1) out[n++] = {kKmdTexCoord1, 4, 4, kTypeHalf, 2, kUsageTexCoord, 1};
  if (flags & kKmdTexCoord2) out[n++] = {kKmdTexCoord2, 4, 4, kTypeHalf, 2, kUsageTexCoord, 2};
  return n;
}

// The order of the separate arrays: positions, normals, texture coordinates
// 0-2, colours, blend weights, blend indices (as indexes into Attributes()).
int SeparateOrder(const Attribute* attrs, int n, int order[kKmdMaxElements]) {
  // With position, weights, indices and normal at 0 to 3 in the interleaved order, the result is
  // 0, 3, 1, 2. An absent attribute adds nothing.
  int k = 0;
  auto add = [&](std::uint16_t flag, std::uint32_t usage) {
    for (int i = 0; i < n; ++i)
      if (attrs[i].flag == flag && attrs[i].usage == usage) order[k++] = i;
  };
  add(kKmdPosition, kUsagePosition);
  add(kKmdNormal, kUsageNormal);
  add(kKmdTexCoord0, kUsageTexCoord);
  add(kKmdTexCoord1, kUsageTexCoord);
  add(kKmdTexCoord2, kUsageTexCoord);
  add(kKmdColour, kUsageColor);
  add(kKmdSkinned, kUsageBlendWeight);
  add(kKmdSkinned, kUsageBlendIndices);
  return k;
}

// Rounds up to a multiple of 16: 60 becomes 64, and 64 stays.
std::uint64_t Pad16(std::uint64_t v) { return (v + 15) & ~std::uint64_t(15); }

// Subtracting instead of adding keeps a huge offset from wrapping past the test. With size 100 and
// offset 90, 10 bytes fit and 11 do not; an empty block may start right at the end.
bool Fits(std::size_t size, std::uint64_t offset, std::uint64_t bytes) {
  return offset <= size && bytes <= size - offset;
}

// Copies the bytes out, so p needs no particular alignment.
template <class T>
T Read(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// The effective parent of a node's parent word (a detached node's word carries +1000).
int EffectiveParent(std::int32_t word) { return word >= kKmdDetached - 1 ? word - kKmdDetached : word; }

// Fixed point in 1/1024 steps to half floats, with v moved up by one: the pair 512, -512 becomes
// 0.5, 0.5. It overwrites its own four bytes, so a second pass over the same vertex would read
// half floats as fixed point.
void ConvertTexCoord(std::uint8_t* p) {
  const auto su = Read<std::int16_t>(p), sv = Read<std::int16_t>(p + 2);
  const std::uint16_t u = KmdFloatToHalf(su / 1024.0f), v = KmdFloatToHalf((sv + 1024) / 1024.0f);
  std::memcpy(p, &u, 2);
  std::memcpy(p + 2, &v, 2);
}
// Exchanges the first and third bytes. A second pass would undo it, so it too must run once per
// image.
void SwapColour(std::uint8_t* p) { std::swap(p[0], p[2]); }

}  // namespace

// Rounds to the nearest half float, ties to even. 1.0 is 0x3F800000, which becomes 0x07800000
// after the exponent change and 0x3C00 after the shift by 13.
std::uint16_t KmdFloatToHalf(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  const std::uint32_t sign = (bits >> 16) & 0x8000;
  std::uint32_t m = bits & 0x7FFFFFFF;
  std::uint32_t r;
  // Magnitudes from 65520 up, infinities and NaN all end as 0x7FFF plus the sign.
  if (m > 0x47FFEFFF) {
    r = 0x7FFF;
  } else {
    // Below 2^-14 a half has no normal exponent, so the mantissa with its hidden bit is shifted
    // down instead. For 2^-15 the shift is 1 and the result 0x0200.
    if (m < 0x38800000) {
      const std::uint32_t e = m >> 23;
      const std::uint32_t shift = 113 - e;
      // A shift of 32 or more is undefined on a 32-bit value, and those inputs are too small to
      // leave a bit anyway.
      m = shift > 31 ? 0 : ((m & 0x7FFFFF) | 0x800000) >> shift;
    } else {
      // Unsigned wraparound makes this a subtraction of 0x38000000, which moves the exponent bias
      // from 127 to 15.
      m += 0xC8000000;
    }
    // Adding 0x0FFF plus the lowest kept bit carries an exact half upwards only when the kept
    // value is odd.
    r = ((m + 0x0FFF + ((m >> 13) & 1)) >> 13) & 0x7FFF;
  }
  return static_cast<std::uint16_t>(r | sign);
}

// Load follows offsets without testing them again, so whatever it reads or points at has to be
// covered here. `out` is written only on success. deviceLayout says the vertices were already
// rewritten, which the header's flags do not show.
bool CheckKmdImage(const std::uint8_t* image, std::size_t size, KmdLayout* out, std::string* why, bool deviceLayout) {
  if (!image || size < sizeof(KmdHeader)) return Fail(why, "shorter than its header");
  if (std::memcmp(image, kKmdMagic, 4) != 0) return Fail(why, "not a kmd0 model");
  const auto h = Read<KmdHeader>(image);
  if (h.vertexCount == 0) return Fail(why, "no vertices");
  // Load clears palette slots up to this width, so it may not exceed the slots a palette has.
  if (h.paletteWidth > kKmdPaletteSlots) return Fail(why, "palette width above 32");

  Attribute attrs[kKmdMaxElements];
  const int n = Attributes(h.flags, attrs);
  if (n == 0) return Fail(why, "vertices without attributes");
  KmdLayout layout;
  layout.flags = h.flags;
  layout.vertexCount = h.vertexCount;
  // Running byte offset of the next element; after the loop it is the stride.
  int offset = 0;
  for (int i = 0; i < n; ++i) {
    layout.elements[i] = VertexElementDesc{0,
                                           static_cast<std::uint16_t>(offset),
                                           attrs[i].type,
                                           static_cast<std::uint16_t>(attrs[i].count),
                                           attrs[i].usage,
                                           static_cast<std::uint16_t>(attrs[i].usageIndex)};
    offset += attrs[i].deviceSize;
  }
  layout.elementCount = n;
  layout.stride = offset;

  // Vertex data: interleaved (or already rewritten), or one array per attribute.
  const std::uint64_t interleavedBytes = std::uint64_t(layout.stride) * h.vertexCount;
  // Keeps the byte count within 31 bits, so the 32-bit product in CreateVertexBuffer cannot
  // overflow.
  if (interleavedBytes > 0x7FFFFFFF) return Fail(why, "vertex data too large");
  if ((h.flags & kKmdInterleaved) || deviceLayout) {
    if (!Fits(size, h.vertexOffset, interleavedBytes)) return Fail(why, "vertex data outside the file");
  } else {
    std::uint64_t at = h.vertexOffset;
    int order[kKmdMaxElements];
    const int k = SeparateOrder(attrs, n, order);
    for (int i = 0; i < k; ++i) {
      const std::uint64_t bytes = std::uint64_t(attrs[order[i]].fileSize) * h.vertexCount;
      if (!Fits(size, at, bytes)) return Fail(why, "vertex array outside the file");
      // The next array starts on the next multiple of 16 from the first one: five positions take
      // 60 bytes and the normals begin at 64. The padding after the last array need not be in the
      // file.
      at += Pad16(bytes);
    }
  }

  // Tables whose counts the header gives.
  if (h.meshCount > 0xFFFF || !Fits(size, h.meshOffset, std::uint64_t(h.meshCount) * sizeof(KmdMesh)))
    return Fail(why, "mesh table outside the file");
  // Load points straight into this table, hence the alignment test; the mesh table is copied out
  // entry by entry and needs none.
  if (h.materialCount > 0xFFFF || !Fits(size, h.materialOffset, std::uint64_t(h.materialCount) * sizeof(KmdMaterial)) ||
      (h.materialCount > 0 && h.materialOffset % 4 != 0))
    return Fail(why, "material table outside the file");
  const bool skinned = h.flags & kKmdSkinned;
  std::uint32_t nodeCount = 0;
  if (skinned && h.nodeOffset != 0) {
    nodeCount = h.nodeCount;
    if (nodeCount > 0xFFFF || h.nodeOffset % 4 != 0 ||
        !Fits(size, h.nodeOffset, std::uint64_t(nodeCount) * sizeof(KmdNode)))
      return Fail(why, "node table outside the file");
    for (std::uint32_t i = 0; i < nodeCount; ++i) {
      const auto node = Read<KmdNode>(image + h.nodeOffset + i * sizeof(KmdNode));
      const int parent = EffectiveParent(node.parent);
      // ComputeNodeMatrices places the nodes in one pass and needs a parent's matrix ready before
      // its children. Node 3 may have parent 2 or -1, but not 3 or 5.
      if (parent >= static_cast<int>(i)) return Fail(why, "node " + std::to_string(i) + " comes before its parent");
    }
  }
  if (skinned && h.bindOffset != 0) {
    // Update takes the inverse bind matrix by node index, so there must be at least one for each
    // node.
    if (h.bindCount < nodeCount || h.bindOffset % 4 != 0 ||
        !Fits(size, h.bindOffset, std::uint64_t(h.bindCount) * sizeof(Mat44)))
      return Fail(why, "inverse bind matrices outside the file or fewer than the nodes");
  }

  // Meshes and their draw words.
  const bool index32 = h.flags & kKmdIndex32;
  const std::uint32_t indexBytes = index32 ? 4 : 2;
  int records = 0;
  for (std::uint32_t m = 0; m < h.meshCount; ++m) {
    const auto mesh = Read<KmdMesh>(image + h.meshOffset + m * sizeof(KmdMesh));
    int meshRecords = 0;
    // The words run until an end word, with no count to stop at. Testing each word against the
    // file size ends the loop even when no end word is present, and the 64-bit counter cannot
    // wrap.
    for (std::uint64_t w = mesh.firstWord;; ++w) {
      const std::uint64_t at = h.drawWordOffset + 2 * w;
      if (!Fits(size, at, 2)) return Fail(why, "mesh " + std::to_string(m) + ": draw words run out of the file");
      const auto word = Read<std::uint16_t>(image + at);
      // The top four bits are the kind and the low twelve its argument: 0x2005 is kind 2 with
      // argument 5.
      const int kind = word >> 12, arg = word & 0xFFF;
      if (kind == kKmdDrawEnd) break;
      // Skipped without being counted. Load skips the same words, so its records match the count
      // made here.
      if (kind == kKmdDrawPalette && !skinned) continue;
      if (kind == kKmdDrawMaterial) {
        if (static_cast<std::uint32_t>(arg) >= h.materialCount)
          return Fail(why, "mesh " + std::to_string(m) + ": material " + std::to_string(arg) + " out of range");
        const auto mat = Read<KmdMaterial>(image + h.materialOffset + arg * sizeof(KmdMaterial));
        // Later loops run over layers up to layerCount without testing it again.
        if (mat.layerCount < 0 || mat.layerCount > kKmdLayers)
          return Fail(why, "material " + std::to_string(arg) + ": more than five layers");
        for (int l = 0; l < mat.layerCount; ++l) {
          // -1 marks a layer without a texture.
          const int slot = mat.layers[l].slot;
          if (slot < -1 || slot >= kKmdTextureSlots)
            return Fail(why, "material " + std::to_string(arg) + ": texture slot out of range");
          if (slot >= 0 && h.textureRefOffset != 0 &&
              !Fits(size, h.textureRefOffset, std::uint64_t(slot + 1) * sizeof(KmdTextureRef)))
            return Fail(why, "material " + std::to_string(arg) + ": texture reference outside the file");
        }
      } else if (kind == kKmdDrawTriangles) {
        // The table is checked as far as the entry used: argument 4 needs five entries.
        if (h.rangeOffset % 4 != 0 || !Fits(size, h.rangeOffset, std::uint64_t(arg + 1) * sizeof(KmdTriangleRange)))
          return Fail(why, "triangle range " + std::to_string(arg) + " outside the file");
        const auto range = Read<KmdTriangleRange>(image + h.rangeOffset + arg * sizeof(KmdTriangleRange));
        // With 16-bit indices only the low half of the count is meaningful; Load applies the same
        // mask.
        const std::uint64_t count = index32 ? range.count : (range.count & 0xFFFF);
        if (range.first < 0) return Fail(why, "triangle range " + std::to_string(arg) + " starts before the indices");
        const std::uint64_t first = 3 * std::uint64_t(range.first);
        if (!Fits(size, h.indexOffset + first * indexBytes, 3 * count * indexBytes) || count > 0x3FFFFFFF)
          return Fail(why, "triangle range " + std::to_string(arg) + ": indices outside the file");
        // Reading each index here keeps a draw from reaching beyond the vertex buffer.
        for (std::uint64_t i = 0; i < 3 * count; ++i) {
          const std::uint8_t* p = image + h.indexOffset + (first + i) * indexBytes;
          const std::uint32_t index = index32 ? Read<std::uint32_t>(p) : Read<std::uint16_t>(p);
          if (index >= h.vertexCount)
            return Fail(why, "triangle range " + std::to_string(arg) + ": index beyond the vertices");
        }
      } else if (kind == kKmdDrawPalette) {
        if (h.paletteOffset % 4 != 0 || !Fits(size, h.paletteOffset, std::uint64_t(arg + 1) * sizeof(KmdPalette)))
          return Fail(why, "palette " + std::to_string(arg) + " outside the file");
        const auto pal = Read<KmdPalette>(image + h.paletteOffset + arg * sizeof(KmdPalette));
        // Load starts clearing at `used`, so it must be a valid slot number or the palette's full
        // size.
        if (pal.used < 0 || pal.used > kKmdPaletteSlots)
          return Fail(why, "palette " + std::to_string(arg) + ": more than 32 slots used");
      }
      // The declared count is an upper limit; fewer records are accepted. The end word does not
      // count.
      if (++meshRecords > mesh.recordCount)
        return Fail(why, "mesh " + std::to_string(m) + ": more draw records than it declares");
    }
    records += meshRecords;
  }
  // Load sizes its record list with this total.
  layout.recordCount = records;
  if (out) *out = layout;
  return true;
}

// ---- CKmdData ----

CKmdData::CKmdData() = default;

// After a CKmdIns has released everything these calls find nothing left and do no harm.
CKmdData::~CKmdData() {
  Release();
  ReleaseVertexBuffer();
  FreeCopy();
}

// An image refused by the first check leaves the earlier model as it was; one refused by the
// second leaves the object empty, since the old model is gone by then.
bool CKmdData::Load(std::uint8_t* image, std::size_t size) {
  KmdLayout layout;
  std::string why;
  const bool inDeviceLayout = loadInDeviceLayout_;
  loadRewroteVertices_ = false;
  if (!CheckKmdImage(image, size, &layout, &why, inDeviceLayout)) {
    LOG_ERROR(kTag, "%s: model refused: %s", name_.empty() ? "(unnamed)" : name_.c_str(), why.c_str());
    return false;
  }
  auto h = Read<KmdHeader>(image);
  // The old records and buffer go only after the new image has passed. CreateVertexBuffer
  // overwrites its pointer, so the old buffer has to be released by now.
  Release();
  ReleaseVertexBuffer();
  image_ = image;
  imageSize_ = size;
  flags_ = h.flags;
  paletteWidth_ = h.paletteWidth;
  boxMin_ = Vec4(h.boxMin[0], h.boxMin[1], h.boxMin[2], 1);
  boxMax_ = Vec4(h.boxMax[0], h.boxMax[1], h.boxMax[2], 1);
  boxCentre_ = Vec4((boxMin_.x + boxMax_.x) * 0.5f, (boxMin_.y + boxMax_.y) * 0.5f, (boxMin_.z + boxMax_.z) * 0.5f, 1);
  const bool skinned = flags_ & kKmdSkinned;
  // These are views into the image, not copies: changes through SetNode or SetLayerScroll land in
  // the image, and another model over the same bytes sees them.
  nodes_ = skinned && h.nodeOffset ? reinterpret_cast<KmdNode*>(image + h.nodeOffset) : nullptr;
  nodeCount_ = nodes_ ? static_cast<int>(h.nodeCount) : 0;
  bind_ = skinned && h.bindOffset ? reinterpret_cast<const Mat44*>(image + h.bindOffset) : nullptr;
  nodeBindings_.assign(static_cast<std::size_t>(nodeCount_), nullptr);
  nodesBound_ = false;
  materials_ = h.materialCount ? reinterpret_cast<KmdMaterial*>(image + h.materialOffset) : nullptr;
  materialCount_ = static_cast<int>(h.materialCount);
  vertexCount_ = h.vertexCount;
  elementCount_ = layout.elementCount;
  std::memcpy(elements_, layout.elements, sizeof elements_);
  stride_ = layout.stride;
  declaration_ = FindVertexDeclaration(elements_, elementCount_);
  if (declaration_ < 0 && IsShaderBankCreated())
    LOG_WARN(kTag, "%s: no vertex declaration for its vertex layout; it draws nothing", name_.c_str());

  // The vertex data in the device layout, once per image.
  if (!inDeviceLayout) {
    Attribute attrs[kKmdMaxElements];
    const int n = Attributes(flags_, attrs);
    std::uint8_t* data = image + h.vertexOffset;
    if (flags_ & kKmdInterleaved) {
      for (std::uint32_t v = 0; v < vertexCount_; ++v) {
        std::uint8_t* p = data + std::size_t(v) * stride_;
        for (int a = 0; a < n; ++a) {
          // Conversions keep an attribute's size, so p still moves on by deviceSize.
          if (attrs[a].usage == kUsageColor) SwapColour(p);
          if (attrs[a].usage == kUsageTexCoord) ConvertTexCoord(p);
          p += attrs[a].deviceSize;
        }
      }
    } else {
      int order[kKmdMaxElements];
      const int k = SeparateOrder(attrs, n, order);
      // Indexed by attribute number rather than by array order, so the gathering loop below can
      // walk the attributes in interleaved order.
      std::uint8_t* arrays[kKmdMaxElements] = {};
      std::uint8_t* at = data;
      for (int i = 0; i < k; ++i) {
        arrays[order[i]] = at;
        const std::size_t bytes = std::size_t(attrs[order[i]].fileSize) * vertexCount_;
        for (std::uint32_t v = 0; v < vertexCount_; ++v) {
          std::uint8_t* p = at + std::size_t(v) * attrs[order[i]].fileSize;
          if (attrs[order[i]].usage == kUsageColor) SwapColour(p);
          if (attrs[order[i]].usage == kUsageTexCoord) ConvertTexCoord(p);
        }
        at += Pad16(bytes);
      }
      // Needs a buffer of its own: interleaving in place would overwrite arrays that are still to
      // be read.
      std::vector<std::uint8_t> interleaved(std::size_t(stride_) * vertexCount_);
      for (std::uint32_t v = 0; v < vertexCount_; ++v) {
        std::uint8_t* p = interleaved.data() + std::size_t(v) * stride_;
        for (int a = 0; a < n; ++a) {
          std::memcpy(p, arrays[a] + std::size_t(v) * attrs[a].fileSize, attrs[a].deviceSize);
          p += attrs[a].deviceSize;
        }
      }
      std::memcpy(data, interleaved.data(), interleaved.size());
    }
    // Set before the second check, so LoadInPlace can report the rewrite even if the image is then
    // refused.
    loadRewroteVertices_ = true;
  }
  // The sections of a damaged file may overlap, so the rewrite above may have
  // changed what was checked: the draw records are built only from a file
  // that still passes the check with the same count.
  KmdLayout rewritten;
  if (!CheckKmdImage(image, size, &rewritten, &why, true) || rewritten.recordCount != layout.recordCount) {
    LOG_ERROR(kTag, "%s: model refused: its sections overlap", name_.empty() ? "(unnamed)" : name_.c_str());
    Release();
    ForgetImage();
    return false;
  }
  // The result is not tested: without a device the model still loads, and RestoreGpuBuffers can
  // create the buffers later.
  CreateVertexBuffer();

  // Draw records. Palette slots past the used ones are cleared only once all
  // records are read, as those writes could land on the draw words of an
  // overlapping section.
  std::vector<KmdPalette*> palettes;
  records_.assign(static_cast<std::size_t>(layout.recordCount), KmdDrawRecord{});
  meshes_.assign(h.meshCount, KmdMeshRecord{});
  const bool index32 = flags_ & kKmdIndex32;
  int next = 0;
  for (std::uint32_t m = 0; m < h.meshCount; ++m) {
    const auto mesh = Read<KmdMesh>(image + h.meshOffset + m * sizeof(KmdMesh));
    KmdMeshRecord& mr = meshes_[m];
    mr.cullMode = (mesh.flags & 1) ? 1 : 0;
    // Records of the meshes lie one after another in a single list: meshes with 3 and 2 records
    // start at 0 and 3.
    mr.firstRecord = next;
    mr.boxMin = Vec4(mesh.boxMin[0], mesh.boxMin[1], mesh.boxMin[2], 1);
    mr.boxMax = Vec4(mesh.boxMax[0], mesh.boxMax[1], mesh.boxMax[2], 1);
    for (std::uint64_t w = mesh.firstWord;; ++w) {
      const auto word = Read<std::uint16_t>(image + h.drawWordOffset + 2 * w);
      const int kind = word >> 12, arg = word & 0xFFF;
      if (kind == kKmdDrawEnd) break;
      if (kind == kKmdDrawPalette && !skinned) continue;
      if (static_cast<std::size_t>(next) >= records_.size()) break;
      KmdDrawRecord& r = records_[static_cast<std::size_t>(next++)];
      r.kind = kind;
      if (kind == kKmdDrawMaterial) {
        r.material = &materials_[arg];
        // The material and program number must be set before SelectShaders, which reads both.
        r.programId = FindProgramByKey(r.material->shaderKey);
        SelectShaders(r);
      } else if (kind == kKmdDrawTriangles) {
        r.range = reinterpret_cast<const KmdTriangleRange*>(image + h.rangeOffset + arg * sizeof(KmdTriangleRange));
        r.triangleCount = index32 ? r.range->count : (r.range->count & 0xFFFF);
        // Ranges count in triangles, so a range starting at triangle 10 starts at index 30.
        r.firstIndex = 3 * static_cast<std::uint32_t>(r.range->first);
        CreateIndexBuffer(r);
      } else if (kind == kKmdDrawPalette) {
        auto* pal = reinterpret_cast<KmdPalette*>(image + h.paletteOffset + arg * sizeof(KmdPalette));
        palettes.push_back(pal);
        r.palette = pal;
      } else if (kind == kKmdDrawMark) {
        r.value = arg;
      }
    }
    mr.recordCount = next - mr.firstRecord;
  }
  // -1 marks a slot without a node. With 20 slots used and a width of 32, slots 20 to 31 are
  // marked.
  for (KmdPalette* pal : palettes)
    for (int slot = std::max(pal->used, 0); slot < paletteWidth_; ++slot) pal->nodes[slot] = -1;
  (void)h.indexOffset;
  return true;
}

// Narrows the model's vertex layout to what this material takes and looks its programs up by that
// narrower list. The list has an order of its own, with colour after the texture coordinates,
// unlike the vertex.
void CKmdData::SelectShaders(KmdDrawRecord& r) {
  // The elements the material's shader reads, and the input flags.
  r.elementCount = 0;
  r.inputFlags = 0;
  // An element the vertices lack is left out together with its input flag.
  auto add = [&](std::uint32_t usage, std::uint32_t index, std::uint32_t flag) {
    for (int i = 0; i < elementCount_; ++i)
      if (elements_[i].usage == usage && elements_[i].usage_index == index) {
        r.elements[r.elementCount++] = elements_[i];
        r.inputFlags |= flag;
        return;
      }
  };
  add(kUsagePosition, 0, 0x1);
  if (flags_ & kKmdNormal) add(kUsageNormal, 0, 0x2);
  const KmdMaterial& m = *r.material;
  // Layer l reads texture coordinate l, and there are at most three sets. Their flags are 0x4, 0x8
  // and 0x10.
  for (int l = 0; l < 3; ++l)
    if (m.layers[l].slot != -1) add(kUsageTexCoord, static_cast<std::uint32_t>(l), 0x4u << l);
  if (flags_ & kKmdColour) add(kUsageColor, 0, 0x20);
  if (flags_ & kKmdSkinned) {
    add(kUsageBlendWeight, 0, 0x800);
    add(kUsageBlendIndices, 0, 0x800);
  }
  r.main = r.programId >= 0 ? FindShaderProgram(r.programId, r.elements, r.elementCount) : nullptr;
  // Looked up for each material, whatever its own program is.
  r.second = FindShaderProgram(49, r.elements, r.elementCount);
}

// Copies the vertices as they stand in the image, so it must run after Load has rewritten them.
// The image stays the source for later rebuilds.
bool CKmdData::CreateVertexBuffer() {
  gfx::Device* dev = GetRenderDevice();
  if (!dev || !image_) return false;
  const auto h = Read<KmdHeader>(image_);
  const std::uint32_t bytes = static_cast<std::uint32_t>(stride_) * vertexCount_;
  gfx::VertexBuffer* vb = nullptr;
  if (gfx::Failed(dev->CreateVertexBuffer(bytes, gfx::kUsageWriteOnly, gfx::Pool::Managed, &vb)) || !vb) {
    LOG_ERROR(kTag, "%s: vertex buffer of %u bytes not created", name_.c_str(), bytes);
    return false;
  }
  void* p = nullptr;
  if (gfx::Failed(vb->Lock(0, 0, &p, 0)) || !p) {
    LOG_ERROR(kTag, "%s: vertex buffer not locked", name_.c_str());
    vb->Release();
    return false;
  }
  std::memcpy(p, image_ + h.vertexOffset, bytes);
  vb->Unlock();
  // Kept only once it is filled. An earlier buffer is not released here, so callers make sure
  // there is none.
  vertexBuffer_ = vb;
  return true;
}

// Needs firstIndex and triangleCount set in the record.
bool CKmdData::CreateIndexBuffer(KmdDrawRecord& r) {
  const auto h = Read<KmdHeader>(image_);
  const bool index32 = flags_ & kKmdIndex32;
  const std::uint32_t indexBytes = index32 ? 4 : 2;
  const std::uint32_t count = 3 * r.triangleCount;
  // Found before the device is asked for, so the lowest and highest vertex are known even if no
  // buffer is made. Indices 7, 4, 9 give 4 and 9.
  r.minIndex = r.maxIndex = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* p = image_ + h.indexOffset + std::size_t(r.firstIndex + i) * indexBytes;
    const std::uint32_t v = index32 ? Read<std::uint32_t>(p) : Read<std::uint16_t>(p);
    if (i == 0 || v < r.minIndex) r.minIndex = v;
    if (i == 0 || v > r.maxIndex) r.maxIndex = v;
  }
  gfx::Device* dev = GetRenderDevice();
  if (!dev || count == 0) return false;
  gfx::IndexBuffer* ib = nullptr;
  if (gfx::Failed(dev->CreateIndexBuffer(count * indexBytes, gfx::kUsageWriteOnly,
                                         index32 ? gfx::Format::Index32 : gfx::Format::Index16, gfx::Pool::Managed,
                                         &ib)) ||
      !ib) {
    LOG_ERROR(kTag, "%s: index buffer of %u indices not created", name_.c_str(), count);
    return false;
  }
  void* p = nullptr;
  if (gfx::Failed(ib->Lock(0, 0, &p, 0)) || !p) {
    LOG_ERROR(kTag, "%s: index buffer not locked", name_.c_str());
    ib->Release();
    return false;
  }
  // The buffer holds just this range, so its index 0 is the image's firstIndex; a draw from it
  // starts at 0.
  std::memcpy(p, image_ + h.indexOffset + std::size_t(r.firstIndex) * indexBytes, std::size_t(count) * indexBytes);
  ib->Unlock();
  r.indexBuffer = ib;
  return true;
}

// Index buffers are released, while the shader programs are merely let go. The vertex buffer and
// the pointers into the image are left to ReleaseVertexBuffer and ForgetImage.
void CKmdData::Release() {
  for (KmdDrawRecord& r : records_) {
    r.main = r.second = r.outline = r.extraOutline = nullptr;
    if (r.indexBuffer) r.indexBuffer->Release();
    r.indexBuffer = nullptr;
  }
  records_.clear();
  meshes_.clear();
}

void CKmdData::ReleaseVertexBuffer() {
  if (vertexBuffer_) vertexBuffer_->Release();
  vertexBuffer_ = nullptr;
}

// Frees nothing, it just drops the pointers and counts. The device buffers have to be released
// separately.
void CKmdData::ForgetImage() {
  image_ = nullptr;
  imageSize_ = 0;
  nodes_ = nullptr;
  nodeCount_ = 0;
  bind_ = nullptr;
  materials_ = nullptr;
  materialCount_ = 0;
  nodeBindings_.clear();
  elementCount_ = 0;
  stride_ = 0;
  vertexCount_ = 0;
  currentProgram_ = nullptr;
  declaration_ = -1;
  shaderReady_ = false;
  nodesBound_ = false;
  for (auto& t : textures_) t = nullptr;
}

// Anything still pointing into the copy dangles after this, so a model living in it must be
// forgotten first.
void CKmdData::FreeCopy() {
  copy_.clear();
  copy_.shrink_to_fit();
  ownsCopy_ = false;
}

// Returns 0, or -1 for a refused image. deviceLayout goes both ways: the caller keeps one flag per
// image and passes it at each load, so the vertices are converted a single time.
int CKmdData::LoadInPlace(void* image, std::size_t size, const char* name, bool* deviceLayout) {
  name_ = name ? name : "";
  loadInDeviceLayout_ = deviceLayout && *deviceLayout;
  const bool loaded = Load(static_cast<std::uint8_t*>(image), size);
  // Reported for a refused image too, as its bytes may already be changed.
  if (deviceLayout && loadRewroteVertices_) *deviceLayout = true;
  loadInDeviceLayout_ = loadRewroteVertices_ = false;
  if (!loaded) return -1;
  ownsCopy_ = false;
  return 0;
}

int CKmdData::LoadCopy(const void* source, std::size_t size, const char* name) {
  name_ = name ? name : "";
  // The current model lives in the copy about to be freed, so its pointers go first. A model
  // loaded in place does not depend on the copy and stays until Load replaces it.
  if (image_ && ownsCopy_) {
    Release();
    ReleaseVertexBuffer();
    ForgetImage();
  }
  FreeCopy();
  if (!source) return -1;
  // Whole 8-byte words, rounded up, which gives the image the alignment its tables need: 13 bytes
  // take two words.
  copy_.assign((size + 7) / 8, 0);
  // An empty file has no copy to fill; the load below refuses it by name.
  if (size != 0) std::memcpy(copy_.data(), source, size);
  if (!Load(reinterpret_cast<std::uint8_t*>(copy_.data()), size)) {
    FreeCopy();
    return -1;
  }
  ownsCopy_ = true;
  return 0;
}

KmdMaterial* CKmdData::GetMaterial(int i) { return i >= 0 && i < materialCount_ ? &materials_[i] : nullptr; }

int CKmdData::FindNodeByKey(NameKey key) const {
  for (int i = 0; i < nodeCount_; ++i)
    if (nodes_[i].nameKey == key) return i;
  return -1;
}

// Gives the parent word as stored, so a detached node shows its parent plus 1000. Either output
// may be null.
bool CKmdData::GetNode(int i, int* parentOut, Vec4* restOut) const {
  if (i < 0 || i >= nodeCount_) return false;
  if (parentOut) *parentOut = nodes_[i].parent;
  if (restOut) *restOut = Vec4(nodes_[i].rest[0], nodes_[i].rest[1], nodes_[i].rest[2], 1);
  return true;
}

// Changes the image itself. Detaching a node from parent 3 stores 1003, and attaching it again
// brings back 3. A null rest keeps the old position.
bool CKmdData::SetNode(int i, bool detach, const Vec4* rest) {
  if (i < 0 || i >= nodeCount_) return false;
  KmdNode& n = nodes_[i];
  if (detach && n.parent < kKmdDetached)
    n.parent += kKmdDetached;
  else if (!detach && n.parent > kKmdDetached)
    n.parent -= kKmdDetached;
  if (rest) {
    n.rest[0] = rest->x;
    n.rest[1] = rest->y;
    n.rest[2] = rest->z;
  }
  return true;
}

// Pairs nodes with motion tracks by name key; the first track with a matching key wins. The
// bindings are pointers into `matrices`, which must stay alive while they are in use.
void CKmdData::BindNodes(const CKmo* motion, const Mat44* matrices) {
  // Once bound, a further call with matrices keeps the bindings of nodes the new motion has no
  // track for. Null matrices clear them all.
  if (!nodesBound_ || !matrices)
    for (auto& b : nodeBindings_) b = nullptr;
  if (!motion || !matrices) return;
  const int tracks = motion->GetTrackCount();
  for (int i = 0; i < nodeCount_; ++i)
    for (int j = 0; j < tracks; ++j)
      if (motion->BoneKey(j) == nodes_[i].nameKey) {
        nodeBindings_[static_cast<std::size_t>(i)] = &matrices[j];
        break;
      }
  nodesBound_ = true;
}

// ComputeNodeMatrices looks at the binding only while nodesBound_ is set, and this call does not
// set it.
void CKmdData::BindNode(int i, const Mat44* matrix) {
  if (i >= 0 && i < nodeCount_) nodeBindings_[static_cast<std::size_t>(i)] = matrix;
}
const Mat44* CKmdData::NodeBinding(int i) const {
  return i >= 0 && i < nodeCount_ ? nodeBindings_[static_cast<std::size_t>(i)] : nullptr;
}
const Mat44* CKmdData::GetInverseBind(int i) const { return bind_ && i >= 0 && i < nodeCount_ ? &bind_[i] : nullptr; }

int CKmdData::FindMaterialByKey(NameKey key) const {
  for (int i = 0; i < materialCount_; ++i)
    if (materials_[i].nameKey == key) return i;
  return -1;
}

// -1 stands both for an index out of range and for a layer without a texture.
int CKmdData::GetMaterialTextureSlot(int m, int l) const {
  if (l < 0 || l >= kKmdLayers || m < 0 || m >= materialCount_) return -1;
  return materials_[m].layers[l].slot;
}

const KmdMeshRecord* CKmdData::Mesh(int i) const {
  return i >= 0 && i < GetMeshCount() ? &meshes_[static_cast<std::size_t>(i)] : nullptr;
}

// Stores the bare pointer without taking a reference; a slot out of range is ignored.
void CKmdData::SetTexture(DeviceTexture* texture, int slot) {
  if (slot >= 0 && slot < kKmdTextureSlots) textures_[slot] = texture;
}
DeviceTexture* CKmdData::GetTexture(int slot) const {
  return slot >= 0 && slot < kKmdTextureSlots ? textures_[slot] : nullptr;
}

const Mat44* CKmdData::SkinMatrixOf(int) const { return nullptr; }

// ---- CKmdIns ----

CKmdIns::CKmdIns() { CKmdIns::Reset(0); }

CKmdIns::~CKmdIns() { CKmdIns::ReleaseAll(); }

// Drops the buffer and record pointers without releasing them, so on a loaded model ReleaseAll is
// the one to call: it releases first and resets afterwards.
void CKmdIns::Reset(int shadeKind) {
  shadeKind_ = shadeKind;
  ForgetImage();
  ownsCopy_ = false;
  vertexBuffer_ = nullptr;
  records_.clear();
  meshes_.clear();
  animated_ = skin_ = nullptr;
  nodeWorld_ = nullptr;
  camera_ = nullptr;
  for (auto& t : overrides_) t = nullptr;
  programFlag_ = 0;
  cullOverride_ = -1;
  scrollPaused_ = false;
  rootNode_ = -1;
  Mat44SetIdentity(rootMatrix_);
  Mat44SetIdentity(world_);
  Mat44SetIdentity(view_);
  Mat44SetIdentity(projection_);
  Mat44SetIdentity(viewProjection_);
  for (int i = 0; i < kShaderReplacements; ++i) {
    replacementKeys_[i] = 0xFFFFFFFFu;
    replacementNumbers_[i] = -1;
  }
  replacementCount_ = 0;
  alternate_ = 0;
}

void CKmdIns::ReleaseAll() {
  for (int i = 0; i < 3; ++i) replacementMain_[i] = replacementOutline_[i] = nullptr;
  Release();
  ReleaseVertexBuffer();
  FreeCopy();
  CKmdIns::Reset(0);
}

// The pointers to the node, skin and motion matrices are kept, so those arrays must have room for
// the new model's nodes.
bool CKmdIns::Load(std::uint8_t* image, std::size_t size) {
  if (!CKmdData::Load(image, size)) return false;
  Mat44SetIdentity(world_);
  Mat44SetIdentity(view_);
  Mat44SetIdentity(projection_);
  BindNodes(nullptr, nullptr);
  return true;
}

// Keeps the image and the records, from which RestoreGpuBuffers can rebuild the buffers. -1 when
// nothing is loaded.
int CKmdIns::ReleaseGpuBuffers() {
  if (!IsLoaded()) return -1;
  ReleaseVertexBuffer();
  for (KmdDrawRecord& r : records_) {
    if (r.indexBuffer) r.indexBuffer->Release();
    r.indexBuffer = nullptr;
  }
  return 0;
}

// Creates just what is missing, so calling it twice does no harm.
int CKmdIns::RestoreGpuBuffers() {
  if (!IsLoaded()) return -1;
  if (!vertexBuffer_) CreateVertexBuffer();
  for (KmdDrawRecord& r : records_)
    if (r.kind == kKmdDrawTriangles && !r.indexBuffer) CreateIndexBuffer(r);
  return 0;
}

// Slots beyond the set's textures become null. The result is the set's full count, even when it
// has more textures than there are slots; a null set changes nothing and gives 0.
int CKmdIns::BindTextureSet(const CTexture* set) {
  if (!set) return 0;
  for (auto& t : textures_) t = nullptr;
  const int n = set->GetCount() < kKmdTextureSlots ? set->GetCount() : kKmdTextureSlots;
  for (int i = 0; i < n; ++i) textures_[i] = set->GetTexture(i);
  return set->GetCount();
}

// Overrides are kept apart from the bound set, so they survive BindTextureSet until cleared.
void CKmdIns::SetTextureOverride(int slot, const CTexture* set, int index) {
  if (!set || slot < 0 || slot >= kKmdTextureSlots || index < 0 || index >= set->GetCount()) return;
  overrides_[slot] = set->GetTexture(index);
}

void CKmdIns::ClearTextureOverrides() {
  for (auto& t : overrides_) t = nullptr;
}

DeviceTexture* CKmdIns::SlotTexture(int slot) const {
  if (slot < 0 || slot >= kKmdTextureSlots) return nullptr;
  return overrides_[slot] ? overrides_[slot] : textures_[slot];
}

// The first bound texture the mesh's materials put on this stage, in draw order. Overrides are not
// considered.
DeviceTexture* CKmdIns::FindStageTexture(int mesh, int stage) const {
  const KmdMeshRecord* m = Mesh(mesh);
  if (!m) return nullptr;
  for (int i = 0; i < m->recordCount; ++i) {
    const KmdDrawRecord& r = records_[static_cast<std::size_t>(m->firstRecord + i)];
    if (r.kind != kKmdDrawMaterial) continue;
    for (int l = 0; l < r.material->layerCount; ++l) {
      const int s = r.material->layers[l].slot;
      if (s >= 0 && s < kKmdTextureSlots && textures_[s] && r.material->layers[l].stage == stage) return textures_[s];
    }
  }
  return nullptr;
}

void CKmdIns::SetCullModeAll(int mode) {
  if (mode < 0 || mode > 2) return;
  for (KmdMeshRecord& m : meshes_) m.cullMode = mode;
}
void CKmdIns::SetMeshCullMode(int mesh, int mode) {
  if (mode < 0 || mode > 2 || mesh < 0 || mesh >= GetMeshCount()) return;
  meshes_[static_cast<std::size_t>(mesh)].cullMode = mode;
}
int CKmdIns::GetMeshCullMode(int mesh) const {
  const KmdMeshRecord* m = Mesh(mesh);
  // 3 means no such mesh; the setters accept just 0 to 2.
  return m ? m->cullMode : 3;
}

bool CKmdIns::GetNodeWorldMatrix(Mat44& out, int i) const {
  if (!nodeWorld_ || i < 0 || i >= nodeCount_) return false;
  out = nodeWorld_[i];
  return true;
}
bool CKmdIns::GetSkinMatrix(Mat44& out, int i) const {
  if (!skin_ || i < 0 || i >= nodeCount_) return false;
  out = skin_[i];
  return true;
}
const Mat44* CKmdIns::SkinMatrixOf(int node) const {
  return skin_ && node >= 0 && node < nodeCount_ ? &skin_[node] : nullptr;
}

// One pass is enough because the load check put parents before their children. `mask`, if given,
// needs a byte per node. Returns -1 when the model, the output array or the bind matrices are
// missing.
int CKmdIns::ComputeNodeMatrices(const std::uint8_t* mask) {
  if (!IsLoaded() || !nodeWorld_ || !bind_ || nodeCount_ <= 0) return -1;
  if (!animated_) Mat44SetIdentity(rootMatrix_);
  for (int i = 0; i < nodeCount_; ++i) {
    const KmdNode& node = nodes_[i];
    const Vec4 p(node.rest[0], node.rest[1], node.rest[2], 1);
    Mat44 rest;
    Mat44TranslationFromVec(rest, p);
    // A parent outside the nodes before this one (a root, or a node detached
    // from its parent) places the node by itself.
    const int parent = node.parent >= 0 && node.parent < i ? node.parent : -1;
    // Without a motion, or without a matrix for this node, the rest position stands.
    Mat44 local = rest;
    if (animated_) {
      // Bound nodes take the matrix found by name, which may be null; otherwise matrix i simply
      // drives node i.
      const Mat44* source = nodesBound_ ? nodeBindings_[static_cast<std::size_t>(i)] : &animated_[i];
      // The motion's translation is relative to the rest position: 2 in the motion on a rest of 10
      // gives 12.
      auto withRest = [&](Mat44& out, const Mat44& m) {
        out = m;
        out.r[3].x += p.x;
        out.r[3].y += p.y;
        out.r[3].z += p.z;
      };
      // The root node's motion goes to rootMatrix_ instead, and the node stays at rest in the
      // hierarchy. The mask does not apply to it.
      if (i == rootNode_) {
        if (source)
          withRest(rootMatrix_, *source);
        else
          rootMatrix_ = rest;
      } else if (source && !(mask && mask[i] == 0)) {
        // Reached when there is no mask or the node's mask byte is not 0.
        withRest(local, *source);
      }
    }
    if (parent < 0)
      nodeWorld_[i] = local;
    else
      Mat44Multiply(nodeWorld_[i], local, nodeWorld_[parent]);
  }
  return 1;
}

int CKmdIns::Update() {
  if (!IsLoaded()) return -1;
  if (skin_ && nodeWorld_ && bind_) {
    // The skin array is the model object's; it hands it in writable.
    Mat44* skin = const_cast<Mat44*>(skin_);
    // Row vectors: a vertex first goes from model space into the node's space, then out through
    // the node's current matrix.
    for (int i = 0; i < nodeCount_; ++i) Mat44Multiply(skin[i], bind_[i], nodeWorld_[i]);
  }
  // Pausing holds the texture scroll alone; the skin matrices above are already done.
  if (scrollPaused_) return 1;
  for (KmdDrawRecord& r : records_) {
    if (r.kind != kKmdDrawMaterial) continue;
    for (int l = 0; l < r.material->layerCount; ++l) {
      const KmdTextureLayer& layer = r.material->layers[l];
      if (layer.slot < 0 || layer.slot >= kKmdTextureSlots || !textures_[layer.slot]) continue;
      auto step = [](float& phase, int rate) {
        if (rate == 0) return;
        // A rate of 51 wraps after a phase of 5, which is 1500 calls at this step. The sign of the
        // rate does not matter here, and 0 has returned before the division.
        const float period = 255.0f / static_cast<float>(rate < 0 ? -rate : rate);
        // A fixed step of 1/300 per call, whatever time has passed.
        phase += 0.0033333334f;
        if (phase > period) phase -= period;
      };
      step(r.phaseU[l], layer.u);
      step(r.phaseV[l], layer.v);
    }
  }
  return 1;
}

// The rates are written to the material in the image, so other meshes using that material scroll
// as well, while the phases restart for this mesh's records alone. Rates are cut to 16 bits.
void CKmdIns::SetLayerScroll(int mesh, int textureSlot, int rateU, int rateV) {
  const KmdMeshRecord* m = Mesh(mesh);
  if (!IsLoaded() || !m) return;
  for (int i = 0; i < m->recordCount; ++i) {
    KmdDrawRecord& r = records_[static_cast<std::size_t>(m->firstRecord + i)];
    if (r.kind != kKmdDrawMaterial) continue;
    for (int l = 0; l < r.material->layerCount; ++l) {
      KmdTextureLayer& layer = r.material->layers[l];
      if (layer.slot != textureSlot) continue;
      layer.u = static_cast<std::int16_t>(rateU);
      layer.v = static_cast<std::int16_t>(rateV);
      r.phaseU[l] = r.phaseV[l] = 1.0f;
      layer.lock = 1;
    }
  }
}

void CKmdIns::ClearLayerScroll(int mesh, int textureSlot) {
  const KmdMeshRecord* m = Mesh(mesh);
  if (!IsLoaded() || !m) return;
  for (int i = 0; i < m->recordCount; ++i) {
    KmdDrawRecord& r = records_[static_cast<std::size_t>(m->firstRecord + i)];
    if (r.kind != kKmdDrawMaterial) continue;
    for (int l = 0; l < r.material->layerCount; ++l) {
      KmdTextureLayer& layer = r.material->layers[l];
      if (layer.slot != textureSlot) continue;
      // With a rate of 0 Update leaves the phases where they are.
      layer.u = layer.v = 0;
      layer.lock = 0;
    }
  }
}

// A known key gets its new number even when the table is full; false means there was no room for a
// new key.
bool CKmdIns::SetShaderReplacement(std::uint32_t key, int number) {
  for (int i = 0; i < replacementCount_; ++i)
    if (replacementKeys_[i] == key) {
      replacementNumbers_[i] = number;
      return true;
    }
  if (replacementCount_ >= kShaderReplacements) return false;
  replacementKeys_[replacementCount_] = key;
  replacementNumbers_[replacementCount_++] = number;
  return true;
}

void CKmdIns::ClearShaderReplacements() {
  for (int i = 0; i < kShaderReplacements; ++i) {
    replacementKeys_[i] = 0xFFFFFFFFu;
    replacementNumbers_[i] = -1;
  }
  replacementCount_ = 0;
}

// Looks at the filled entries alone, so the filler key in the unused ones cannot match. -1 when
// there is no replacement.
int CKmdIns::FindReplacement(std::uint32_t key) const {
  for (int i = 0; i < replacementCount_; ++i)
    if (replacementKeys_[i] == key) return replacementNumbers_[i];
  return -1;
}

// Answers from the first material record with this key, and each output may be null. A stored u of
// -51 is returned as 0.2 and a param of 0.5 as 50. Without a match the outputs stay untouched.
bool CKmdIns::QueryMaterial(std::uint32_t shaderKey, float* u, float* v, int* value, float* param) {
  for (const KmdDrawRecord& r : records_) {
    if (r.kind != kKmdDrawMaterial || r.material->shaderKey != shaderKey) continue;
    if (u) *u = r.material->layers[0].u / -255.0f;
    if (v) *v = r.material->layers[0].v / -255.0f;
    if (value) *value = r.material->queryValue;
    if (param) *param = r.material->param * 100.0f;
    return true;
  }
  return false;
}
