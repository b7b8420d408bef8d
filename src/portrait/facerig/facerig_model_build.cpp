// BuildFaceRigModel: copies every section of a FaceModelData entry into a
// model, fills in what older versions lack and converts data written in the
// other byte order. Every count, size and index is checked against the entry
// before use; data that ends inside an item or names what has no place in the
// model is refused with code 2.
#include <cstring>
#include <initializer_list>

#include "portrait/facerig/facerig.h"

namespace {

// A count of kFaceNoSlot gives slot numbers up to kFaceNoSlot - 1, which leaves the marker value
// itself free.
constexpr std::int32_t kMaxWorkCount = kFaceNoSlot;  // slot numbers are bytes

// A cursor over the entry, which it neither owns nor changes. Item and Array return pointers into
// the raw data, so their callers must convert the byte order of what they copy; Word, Int and
// Float convert it themselves. A read that fails for lack of data leaves the cursor where it was.
class ItemReader {
 public:
  ItemReader(const std::uint8_t* data, std::size_t size, bool swap) : data_(data), size_(size), swap_(swap) {}

  bool swap() const { return swap_; }
  std::size_t pos() const { return pos_; }
  void Seek(std::size_t pos) { pos_ = pos; }

  // The next item of n bytes; null when the data ends inside it.
  const std::uint8_t* Item(std::size_t n) {
    // Keeps the item size from wrapping round to a small number when n is close to SIZE_MAX.
    if (n > SIZE_MAX - 32) return nullptr;
    const std::size_t item = FaceItemSize(n);
    // Seek accepts any position, so pos_ is compared with size_ first; otherwise the subtraction
    // could wrap and let a read past the end through.
    if (pos_ > size_ || size_ - pos_ < item) return nullptr;
    const std::uint8_t* p = data_ + pos_;
    pos_ += item;
    return p;
  }
  // An item of count elements of `element` bytes.
  const std::uint8_t* Array(std::int64_t count, std::size_t element) {
    // Bounds the count before the multiplication so that the product can't overflow. With 100
    // bytes of data and 8-byte elements, counts above 13 stop here, and Item then decides whether
    // 13 really fits.
    if (count < 0 || static_cast<std::uint64_t>(count) > (size_ / element) + 1) return nullptr;
    return Item(static_cast<std::size_t>(count) * element);
  }
  // Copies with memcpy because the entry need not be aligned. Float comes through here too, so its
  // bits are swapped as an integer before they are used as a float.
  bool Word(std::uint32_t* v) {
    const std::uint8_t* p = Item(4);
    if (!p) return false;
    std::memcpy(v, p, 4);
    if (swap_) *v = SwapBytes32(*v);
    return true;
  }
  bool Int(std::int32_t* v) { return Word(reinterpret_cast<std::uint32_t*>(v)); }
  bool Float(float* v) { return Word(reinterpret_cast<std::uint32_t*>(v)); }
  // A count that must be 0 or more.
  bool Count(std::int32_t* v) { return Int(v) && *v >= 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool swap_;
};

// n counts 32-bit words, not bytes. The copies through v allow any alignment and any field type
// behind p.
void SwapWords(void* p, std::size_t n) {
  auto* w = static_cast<std::uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i, w += 4) {
    std::uint32_t v;
    std::memcpy(&v, w, 4);
    v = SwapBytes32(v);
    std::memcpy(w, &v, 4);
  }
}

void SwapHalves(void* p, std::size_t n) {
  auto* h = static_cast<std::uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i, h += 2) {
    std::uint16_t v;
    std::memcpy(&v, h, 2);
    v = SwapBytes16(v);
    std::memcpy(h, &v, 2);
  }
}

// Sets the error and returns false in one step; in BuildFaceRigModel that false becomes the result
// 0.
bool Fail(std::int32_t code) {
  FaceRigSetError(code);
  return false;
}

// An array of count elements; null without failure for an empty one.
template <typename T>
bool AllocArray(T** out, std::int64_t count) {
  *out = nullptr;
  if (count <= 0) return true;
  *out = static_cast<T*>(FaceRigAllocZeroed(static_cast<std::size_t>(count), sizeof(T)));
  return *out != nullptr || Fail(kFaceRigNoMemory);
}

// Reads an item of count elements into a new allocation, converting 32-bit
// (element 4) or 16-bit (element 2) values.
template <typename T>
bool ReadArray(ItemReader& in, std::int32_t count, T** out) {
  // Limits T to the sizes handled below: 4 and 2 bytes are swapped, single bytes need no
  // conversion.
  static_assert(sizeof(T) == 4 || sizeof(T) == 2 || sizeof(T) == 1);
  const std::uint8_t* p = in.Array(count, sizeof(T));
  if (!p) return Fail(kFaceRigBadData);
  if (!AllocArray(out, count)) return false;
  // An empty array has still been taken from the data as an item, but *out is null, so nothing may
  // be copied.
  if (count == 0) return true;
  std::memcpy(*out, p, static_cast<std::size_t>(count) * sizeof(T));
  if (in.swap() && sizeof(T) == 4) SwapWords(*out, count);
  if (in.swap() && sizeof(T) == 2) SwapHalves(*out, count);
  return true;
}

// Converts the block range by range, so a field added to an eye record has to be covered here as
// well. Bytes outside these ranges stay as read.
void SwapRigBlock(FaceRigBlock& rig) {
  SwapWords(rig.tail, 16);
  for (FaceEyeRecord& eye : rig.eyes) {
    SwapWords(&eye.count, 1);
    SwapWords(eye.points, 2 * kFaceEyePointMax);
    SwapWords(reinterpret_cast<std::uint8_t*>(&eye) + kFaceEyeConvertedOffset, kFaceEyeConvertedWords);
  }
  // Treats a list as one run of words, its count followed by x and y of every point, so
  // FacePointList must stay free of padding and other fields.
  for (FacePointList& list : rig.lists) SwapWords(&list, 1 + 2 * kFacePointListMax);
}

// Gives roughly 0.314, 0.157 and 0.039. It stands in for colour2 before version 20 and for colour1
// before version 2.
void SetEyeColourDefaults(float* colour) {
  colour[0] = 80.0f / 255.0f;
  colour[1] = 40.0f / 255.0f;
  colour[2] = 10.0f / 255.0f;
}

bool ReadRigBlock(ItemReader& in, FaceRigModel* m) {
  const int v = m->version;
  auto* block = reinterpret_cast<std::uint8_t*>(&m->rig);
  if (v >= 32) {
    const std::uint8_t* p = in.Item(sizeof(FaceRigBlock));
    if (!p) return Fail(kFaceRigBadData);
    std::memcpy(block, p, sizeof(FaceRigBlock));
  } else {
    // Before version 32 the block is stored with a shorter list section, and before version 20 the
    // part after the lists has another size too.
    const std::size_t rest = v >= 20 ? kFaceRigOldRestSize : kFaceRigOlderRestSize;
    const std::uint8_t* p = in.Item(kFaceRigOldListsSize + rest);
    if (!p) return Fail(kFaceRigBadData);
    std::memcpy(block, p, kFaceRigOldListsSize);
    // The remainder goes to eyes, not to where the first copy ended. Lists 16 and 17 get their
    // values further down.
    std::memcpy(block + offsetof(FaceRigBlock, eyes), p + kFaceRigOldListsSize, rest);
  }
  // Must come before the count checks: a count of 1 in the other byte order reads as 16777216 and
  // would be refused.
  if (in.swap()) SwapRigBlock(m->rig);
  for (const FacePointList& list : m->rig.lists)
    if (list.count < 0 || list.count > kFacePointListMax) return Fail(kFaceRigBadData);
  for (const FaceEyeRecord& eye : m->rig.eyes)
    if (eye.count < 0 || eye.count > kFaceEyePointMax) return Fail(kFaceRigBadData);
  if (v < 32) {
    // List 16 gets one point and list 17 none. All their points are set to the centre, 0.5,
    // including those beyond the count.
    for (int k : {16, 17}) {
      m->rig.lists[k].count = k == 16 ? 1 : 0;
      for (FacePoint& point : m->rig.lists[k].points) point = {0.5f, 0.5f};
    }
  }
  // Sets fixed values for eye and tail fields in versions before 20. This has to follow the copy
  // and the swap, which would otherwise overwrite or reverse them.
  if (v < 20) {
    for (FaceEyeRecord& eye : m->rig.eyes) {
      eye.valueE = 40.0f / 255.0f;
      SetEyeColourDefaults(eye.colour2);
      eye.valueF = 0.43f;
    }
    m->rig.tail[14] = m->rig.tail[15] = 1.0f;
  }
  return true;
}

// The section holds the count, the reference frame, all expressions and, from version 16, all
// poses after the last expression.
bool ReadExpressions(ItemReader& in, FaceRigModel* m) {
  std::int32_t n;
  if (!in.Count(&n)) return Fail(kFaceRigBadData);
  const std::uint8_t* frame = in.Item(sizeof(FaceFrame));
  if (!frame) return Fail(kFaceRigBadData);
  std::memcpy(&m->referenceFrame, frame, sizeof(FaceFrame));
  if (in.swap()) SwapWords(&m->referenceFrame, 8);
  // Check the records fit before allocating for them.
  const std::size_t start = in.pos();
  // A huge count over a small entry ends at the first record that doesn't fit, so it never reaches
  // the allocation.
  for (std::int32_t i = 0; i < n; ++i)
    if (!in.Item(sizeof(FaceExpression))) return Fail(kFaceRigBadData);
  in.Seek(start);
  if (!AllocArray(&m->expressions, n) || !AllocArray(&m->poses, n)) return false;
  // Set only once both arrays exist, so the count never promises records that were not allocated.
  m->expressionCount = n;
  m->sizedExpressionCount = n;
  for (std::int32_t i = 0; i < n; ++i) {
    // Item can't return null here, since the loop above walked the same records from the same
    // position.
    std::memcpy(&m->expressions[i], in.Item(sizeof(FaceExpression)), sizeof(FaceExpression));
    if (in.swap()) SwapWords(&m->expressions[i], sizeof(FaceExpression) / 4);
    // Versions before 16 keep these defaults; later ones overwrite them from the data below.
    SetFacePoseDefaults(m->poses[i]);
  }
  if (m->version >= 16) {
    for (std::int32_t i = 0; i < n; ++i) {
      const std::uint8_t* p = in.Item(sizeof(FaceExpressionPose));
      if (!p) return Fail(kFaceRigBadData);
      std::memcpy(&m->poses[i], p, sizeof(FaceExpressionPose));
      if (in.swap()) SwapWords(&m->poses[i], sizeof(FaceExpressionPose) / 4);
    }
  }
  return true;
}

// Old numbering of the group masks of versions 0 and 1.
std::int32_t OldGroupMask(std::int32_t mask) { return mask == 0 ? 0 : mask == 1 ? 3 : mask == 2 ? 1 : 2; }

// Reads the part as words in the layout of its version and moves them to their places in
// FaceRigPart. Words without a source stay 0 unless a default is set.
bool ReadPart(ItemReader& in, int version, FaceRigPart* part) {
  const std::size_t size = FaceModelPartSize(version);
  const std::uint8_t* p = in.Item(size);
  if (!p) return Fail(kFaceRigBadData);
  std::uint32_t src[kFacePartWords] = {};
  std::memcpy(src, p, size);
  const int words = static_cast<int>(size / 4);
  if (in.swap()) SwapWords(src + 1, words - 1);  // word 0 holds the shown byte
  std::uint32_t dst[kFacePartWords] = {};
  dst[0] = src[0];
  for (int w = 1; w <= 4; ++w) dst[w] = src[w];
  // From version 37 the stored layout is that of FaceRigPart, so the whole record is copied.
  if (version >= 37) {
    std::memcpy(dst, src, sizeof dst);
  } else if (version >= 7) {
    // In versions 7 to 36 source words 5 to 9 go to 8 to 12 and words 10 to 17 go to 13 to 20.
    // Words 5 to 7 of the part stay 0.
    dst[8] = src[5];
    dst[9] = src[6];
    dst[10] = src[7];
    dst[11] = src[8];
    dst[12] = src[9];
    for (int w = 10; w <= 17; ++w) dst[w + 3] = src[w];
  } else {
    // In versions 2 to 6 source word 6 goes to 12 and words 7 to 14 go to 13 to 20. Source word 5
    // is not carried over.
    dst[12] = src[6];
    for (int w = 7; w <= 14; ++w) dst[w + 6] = src[w];
    const float one = 1.0f;
    // dst holds raw bits, so the float is copied in; a plain assignment would store the integer 1
    // instead of 1.0f.
    std::memcpy(&dst[8], &one, 4);
    const std::int32_t layer = static_cast<std::int32_t>(dst[1]);
    dst[9] = dst[10] = layer == 2 ? 1 : 0;
  }
  std::memcpy(part, dst, sizeof *part);
  // Layers size and index the layer table, and the group is a bit number in a 32-bit group mask,
  // hence the limit of 31.
  if (part->layer < 0 || part->layer > kFacePartLayerMax || part->meshRecord < 0 || part->group < 0 || part->group > 31)
    return Fail(kFaceRigBadData);
  // Layer 0 gets a follow of 1 whatever its record says, except in versions 7 to 36, which keep
  // the converted value.
  if (part->layer == 0 && (version >= 37 || version < 7)) part->follow = 1.0f;
  return true;
}

bool ReadParts(ItemReader& in, FaceRigModel* m) {
  // Versions 0 and 1 have no part section, so nothing is read. Their expression entries are
  // renumbered instead, for example mask 1 becomes 3 and mask 2 becomes 1, which is why the
  // expressions must already be loaded.
  if (m->version < 2) {
    for (FaceEyeRecord& eye : m->rig.eyes) {
      eye.shadowWidthA = 0.2f;
      eye.shadowWidthB = 0.4f;
      SetEyeColourDefaults(eye.colour1);
    }
    for (std::int32_t i = 0; i < m->expressionCount; ++i)
      for (FaceExpressionEntry& entry : m->expressions[i].entries) entry.groupMask = OldGroupMask(entry.groupMask);
    return true;
  }
  std::int32_t count;
  if (!in.Count(&count)) return Fail(kFaceRigBadData);
  const std::size_t start = in.pos();
  for (std::int32_t i = 0; i < count; ++i)
    if (!in.Item(FaceModelPartSize(m->version))) return Fail(kFaceRigBadData);
  in.Seek(start);
  // One record more than the count is allocated, so parts is not null even for a count of 0 and a
  // zeroed record follows the last part.
  if (!AllocArray(&m->parts, static_cast<std::int64_t>(count) + 1)) return false;
  m->partCount = count;
  for (std::int32_t i = 0; i < count; ++i) {
    if (!ReadPart(in, m->version, &m->parts[i])) return false;
    // Holds the highest layer number plus 1: a part on layer 4 raises it to 5. ReadLayers sizes
    // its table from this, so the parts have to be read first.
    if (m->parts[i].layer + 1 > m->highestLayer) m->highestLayer = m->parts[i].layer + 1;
  }
  return true;
}

// The -1 in texA marks a layer without that rectangle; ReadLayers tests texA[0] for it before
// flipping.
void SetLayerDefaults(FaceLayerRect& layer) {
  layer = {};
  const float whole[4] = {0, 0, 1, 1};
  std::memcpy(layer.rect, whole, sizeof whole);
  for (float& v : layer.texA) v = -1.0f;
  std::memcpy(layer.texB, whole, sizeof whole);
}

bool ReadLayers(ItemReader& in, FaceRigModel* m) {
  std::int32_t count = 0;
  // Before version 3 there is no count in the data. It stays 0, and the tables below are still
  // allocated and given defaults.
  if (m->version >= 3 && !in.Count(&count)) return Fail(kFaceRigBadData);
  const std::size_t start = in.pos();
  for (std::int32_t i = 0; i < count; ++i)
    if (!in.Item(sizeof(FaceLayerRect))) return Fail(kFaceRigBadData);
  in.Seek(start);
  const std::int32_t tableCount = m->highestLayer + kFaceLayerTableExtra;
  if (!AllocArray(&m->layers, tableCount) || !AllocArray(&m->layerStates, tableCount)) return false;
  m->layerTableCount = tableCount;
  for (std::int32_t i = 0; i < tableCount; ++i) SetLayerDefaults(m->layers[i]);
  // Sized for the case that every record is an extra layer, so extraLayerCount can't run past
  // these arrays.
  if (!AllocArray(&m->extraLayers, count) || !AllocArray(&m->extraLayerFlags, count) ||
      !AllocArray(&m->extraTextures, count) || !AllocArray(&m->extraStates, count))
    return false;
  m->layerCount = count;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t* p = in.Item(sizeof(FaceLayerRect));
    FaceLayerRect rect{};
    std::memcpy(&rect, p, sizeof rect);
    if (m->version >= 18) {
      if (in.swap()) SwapHalves(&rect.id, 1);
    } else {
      // Before version 18 the id is the first byte alone, so it needs no swap.
      rect.id = p[0];
      rect.unused[0] = rect.unused[1] = 0;
    }
    // The twelve words are rect, texA and texB, four floats each, and must lie back to back.
    if (in.swap()) SwapWords(rect.rect, 12);
    const int id = rect.id;
    FaceLayerRect* target;
    if (id < 0) return Fail(kFaceRigBadData);
    // Ids below the base index the table directly, so a repeated id replaces the earlier record.
    // Ids from the base upwards are appended in data order, whatever their number.
    if (id < kFaceLayerIdExtraBase) {
      if (id >= tableCount) return Fail(kFaceRigBadData);
      target = &m->layers[id];
    } else {
      target = &m->extraLayers[m->extraLayerCount];
      m->extraLayerFlags[m->extraLayerCount++] = 1;
    }
    if (rect.texA[0] != -1.0f) {
      // Flips the rectangle vertically. Both values are read first, as each result needs the
      // other's old value: 0.2 and 0.6 become 0.4 and 0.8, so the smaller one stays first.
      const float y0 = rect.texA[1], y1 = rect.texA[3];
      rect.texA[1] = 1.0f - y1;
      rect.texA[3] = 1.0f - y0;
    }
    *target = rect;
  }
  return true;
}

bool ReadAnimParams(ItemReader& in, FaceRigModel* m) {
  // Defaults come first: versions before 6 have no parameters in the data and keep them all.
  SetFaceAnimParamDefaults(m->animParams);
  if (m->version < 6) return true;
  const std::size_t size = FaceModelAnimParamSize(m->version);
  const std::uint8_t* p = in.Item(size);
  if (!p) return Fail(kFaceRigBadData);
  std::uint32_t src[kFaceAnimParamWords] = {};
  std::memcpy(src, p, size);
  if (in.swap()) SwapWords(src, size / 4);
  if (m->version >= 36) {
    std::memcpy(m->animParams, src, sizeof src);
  } else {
    // Versions 6 to 35 store the parameters in an older arrangement, so they are moved into place
    // on top of the defaults.
    FaceMoveOldAnimParams(src, m->animParams);
  }
  return true;
}

// After the parameters come two groups of the same form, a count and three arrays of that length.
// A count of 0 has no array items, so its pointers are left alone.
bool ReadPreset(ItemReader& in, FaceExpressionPreset* preset) {
  for (std::uint32_t& word : preset->params)
    if (!in.Word(&word)) return Fail(kFaceRigBadData);
  for (int group = 0; group < 2; ++group) {
    std::int32_t& count = group == 0 ? preset->count1 : preset->count2;
    std::uint32_t** arrays = group == 0 ? preset->arrays1 : preset->arrays2;
    if (!in.Count(&count)) return Fail(kFaceRigBadData);
    if (count >= 1)
      for (int a = 0; a < 3; ++a)
        if (!ReadArray(in, count, &arrays[a])) return false;
  }
  // The tail is copied as bytes and is not converted to the other byte order.
  const std::uint8_t* tail = in.Item(kFacePresetTailBytes);
  if (!tail) return Fail(kFaceRigBadData);
  std::memcpy(preset->tail, tail, kFacePresetTailBytes);
  return true;
}

// Refuses the table if any byte exceeds limit, so its entries can serve as grid indices without
// another check. The limit itself is allowed.
bool ReadLookup(ItemReader& in, std::uint8_t** out, std::int32_t limit) {
  const std::uint8_t* p = in.Item(kFaceLookupSize);
  if (!p) return Fail(kFaceRigBadData);
  for (int i = 0; i < kFaceLookupSize; ++i)
    if (p[i] > limit) return Fail(kFaceRigBadData);
  if (!AllocArray(out, kFaceLookupSize)) return false;
  std::memcpy(*out, p, kFaceLookupSize);
  return true;
}

bool ReadMeshRecord(ItemReader& in, FaceMeshRecord* r) {
  std::uint32_t kind;
  // The vertex count comes last in this group of words, so the grid can be checked against it
  // before anything is allocated. Four columns and three rows need 5 * 4 = 20 vertices.
  if (!in.Word(&kind) || !in.Count(&r->controlCount) || !in.Count(&r->columns) || !in.Count(&r->rows) ||
      !in.Int(&r->gridVertexCount) || !in.Int(&r->reserved) || !in.Count(&r->vertexCount))
    return Fail(kFaceRigBadData);
  r->kind = static_cast<std::int32_t>(kind);
  const std::int32_t nv = r->vertexCount;
  // The cell searches read the first vertex of every grid row and column.
  if ((r->columns || r->rows) &&
      (static_cast<std::int64_t>(r->columns) + 1) * (static_cast<std::int64_t>(r->rows) + 1) > nv)
    return Fail(kFaceRigBadData);
  const std::uint8_t* vertices = in.Array(nv, sizeof(FacePoint));
  if (!vertices) return Fail(kFaceRigBadData);
  if (!AllocArray(&r->vertices, nv)) return false;
  // Skipped for 0 vertices, where r->vertices is null and must not be passed to memcpy.
  if (nv) std::memcpy(r->vertices, vertices, static_cast<std::size_t>(nv) * sizeof(FacePoint));
  if (in.swap()) SwapWords(r->vertices, 2 * static_cast<std::size_t>(nv));
  if (!in.Count(&r->vertexMapCount)) return Fail(kFaceRigBadData);
  if (r->vertexMapCount && !ReadArray(in, r->vertexMapCount, &r->vertexMap)) return false;
  if (!in.Count(&r->indexCount)) return Fail(kFaceRigBadData);
  if (r->indexCount && !ReadArray(in, r->indexCount, &r->indices)) return false;
  // Both index arrays are checked after conversion, against the vertex count. A record without
  // vertices can therefore have no map entries or indices.
  for (std::int32_t i = 0; i < r->vertexMapCount; ++i)
    if (r->vertexMap[i] >= nv) return Fail(kFaceRigBadData);
  for (std::int32_t i = 0; i < r->indexCount; ++i)
    if (r->indices[i] >= nv) return Fail(kFaceRigBadData);
  if (!in.Word(&r->words[0]) || !in.Word(&r->words[1])) return Fail(kFaceRigBadData);
  if (r->controlCount)
    for (float*& control : r->control)
      if (!ReadArray(in, r->controlCount, &control)) return false;
  // The limits are columns and rows, not one less, because n cells have n + 1 grid lines: with 4
  // columns the values 0 to 4 pass.
  return ReadLookup(in, &r->columnLookup, r->columns) && ReadLookup(in, &r->rowLookup, r->rows);
}

// Each count is followed by its arrays only when it is above 0, and countD covers every array in
// arraysD.
bool ReadAuxMesh(ItemReader& in, FaceAuxMesh* a) {
  if (!in.Word(&a->word0) || !in.Word(&a->word1) || !in.Count(&a->countA)) return Fail(kFaceRigBadData);
  if (a->countA && !ReadArray(in, a->countA, &a->arrayA)) return false;
  if (!in.Count(&a->countB)) return Fail(kFaceRigBadData);
  if (a->countB && !ReadArray(in, a->countB, &a->arrayB)) return false;
  for (std::uint32_t& word : a->words)
    if (!in.Word(&word)) return Fail(kFaceRigBadData);
  if (!in.Count(&a->countD)) return Fail(kFaceRigBadData);
  if (a->countD)
    for (float*& array : a->arraysD)
      if (!ReadArray(in, a->countD, &array)) return false;
  return true;
}

// Whether count records of at least minBytes each can be in the remaining data.
bool FitsData(std::int32_t count, std::size_t minBytes, std::size_t remaining) {
  // Multiplies in 64 bits, so a count that is 0 or more can't overflow. With 1000 bytes left and
  // 192 per record, up to 5 records pass.
  return static_cast<std::uint64_t>(count) * minBytes <= remaining;
}

}  // namespace

// Returns 1, or 0 with the error set. A failure frees nothing here: what was allocated so far
// stays in m for the caller to release. m must come in initialised, since budget is read from it
// and extraLayerCount and highestLayer are raised from their present values. bakedTail is written
// only when the entry says so, so the caller has to preset it.
int BuildFaceRigModel(const void* data, std::size_t size, FaceRigModel* m, std::uint32_t* bakedTail) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (!bytes || size < kFaceModelVersionOffset + 16) {
    FaceRigSetError(kFaceRigBadData);
    return 0;
  }
  std::uint32_t magic;
  std::memcpy(&magic, bytes, 4);
  bool swap = false;
  if (magic != kFaceModelMagic) {
    // A magic that matches only when reversed means the entry was written in the other byte order;
    // from here on the reader converts its words.
    if (SwapBytes32(magic) != kFaceModelMagic) {
      FaceRigSetError(kFaceRigBadData);
      return 0;
    }
    swap = true;
  }
  ItemReader in(bytes, size, swap);
  in.Seek(kFaceModelVersionOffset);
  std::int32_t version;
  if (!in.Int(&version) || version < 0 || version > kFaceModelNewestVersion) {
    FaceRigSetError(kFaceRigBadData);
    return 0;
  }
  m->version = version;
  if (version >= 25) {
    in.Seek(kFaceModelScratchAOffset);
    if (!in.Count(&m->scratchSizeA) || !in.Count(&m->scratchSizeB)) return Fail(kFaceRigBadData);
    // The scratch sizes are only words of the header: they are bounded here
    // and allocated once the rest of the data has been read.
    const std::int64_t a = m->scratchSizeA, b = m->scratchSizeB;
    // Size a counts twice because two buffers of it are allocated, scratchA1 and scratchA2. The
    // sum is in 64 bits and can't overflow. A budget of 0 or less sets no limit.
    if (a > kFaceMaxScratchBytes || b > kFaceMaxScratchBytes || (m->budget > 0 && 2 * a + b > m->budget))
      return Fail(kFaceRigBadData);
  }
  in.Seek(FaceModelFlagsOffset(version));
  if (!in.Int(&m->flags)) return Fail(kFaceRigBadData);
  if (version >= 24 && !in.Int(&m->eyeStyle)) return Fail(kFaceRigBadData);
  // The position reached by reading has to agree with the rig offset for this version, or all
  // later sections would be read from the wrong place.
  if (in.pos() != FaceModelRigOffset(version)) return Fail(kFaceRigBadData);

  // Sections have no offsets of their own: each starts where the one before ended, so this order
  // is that of the data. ReadParts also needs the rig and the expressions, and ReadLayers needs
  // highestLayer from the parts.
  if (!ReadRigBlock(in, m) || !ReadExpressions(in, m) || !ReadParts(in, m) || !ReadLayers(in, m)) return 0;

  // Versions before 5 store no work count and get 4.
  m->workCount = 4;
  if (version >= 5 && (!in.Int(&m->workCount) || m->workCount < 0 || m->workCount > kMaxWorkCount))
    return Fail(kFaceRigBadData);
  if (!ReadAnimParams(in, m)) return 0;
  if (version >= 8) {
    const std::uint8_t* p = in.Item(sizeof m->autoTable);
    if (!p) return Fail(kFaceRigBadData);
    std::memcpy(m->autoTable, p, sizeof m->autoTable);
    if (swap) SwapWords(m->autoTable, sizeof m->autoTable / 4);
  }
  if (version >= 22) {
    m->hasDepthSection = 1;
    if (!in.Float(&m->sectionDepthRange) || !in.Float(&m->sectionPivotDepth)) return Fail(kFaceRigBadData);
  }
  // The order in the data is not the order of the versions: these words of versions 38 and 39
  // stand before the movement limits of version 19.
  if (version >= 38 && !in.Float(&m->depthShift)) return Fail(kFaceRigBadData);
  if (version >= 39 && !in.Float(&m->sectionDepthMidpoint)) return Fail(kFaceRigBadData);
  if (version >= 19) {
    m->hasMovementLimits = 1;
    for (float& limit : m->movementLimits)
      if (!in.Float(&limit)) return Fail(kFaceRigBadData);
  }
  if (version >= 21) {
    std::int32_t count;
    // A preset takes at least twelve items of data.
    if (!in.Count(&count) || !FitsData(count, 12 * 16, size - in.pos())) return Fail(kFaceRigBadData);
    if (!AllocArray(&m->presets, count)) return 0;
    m->presetCount = count;
    for (std::int32_t i = 0; i < count; ++i)
      if (!ReadPreset(in, &m->presets[i])) return 0;
  }
  if (version >= 23 && (!in.Int(&m->textureSize[0]) || !in.Int(&m->textureSize[1]))) return Fail(kFaceRigBadData);
  if (version >= 9) {
    std::uint32_t reserved;
    std::int32_t count;
    // A mesh record takes at least fifteen items of data.
    if (!in.Word(&reserved) || !in.Count(&count) || !FitsData(count, 15 * 16, size - in.pos()))
      return Fail(kFaceRigBadData);
    if (!AllocArray(&m->meshRecords, count)) return 0;
    m->meshRecordCount = count;
    for (std::int32_t i = 0; i < count; ++i)
      if (!ReadMeshRecord(in, &m->meshRecords[i])) return 0;
    // The auxiliary meshes are present only when there is at least one mesh record. Reading them
    // without one would consume the sections that follow.
    if (count >= 1)
      for (FaceAuxMesh& aux : m->auxMeshes)
        if (!ReadAuxMesh(in, &aux)) return 0;
  }
  if (version >= 17) {
    std::int32_t count;
    if (!in.Count(&count) || !FitsData(count, 16, size - in.pos())) return Fail(kFaceRigBadData);
    if (!AllocArray(&m->byteBlocks, count)) return 0;
    m->byteBlockCount = count;
    // Each block has one byte per expression, which MorphLayer reads to choose the expressions it
    // adds. Without expressions the pointers stay null.
    for (std::int32_t i = 0; i < count; ++i)
      if (!ReadArray(in, m->expressionCount, &m->byteBlocks[i])) return 0;
  }
  if (version >= 4) {
    std::int32_t baked;
    if (!in.Int(&baked)) return Fail(kFaceRigBadData);
    // Records the offset from the start of the entry to the data just after this flag.
    if (baked == 1) *bakedTail = static_cast<std::uint32_t>(in.pos());
  }
  if (version >= 25) {
    // A size of 0 leaves the pointers null without being an error.
    for (void** scratch : {&m->scratchA1, &m->scratchA2})
      if (m->scratchSizeA && !(*scratch = FaceRigAllocZeroed(m->scratchSizeA, 1))) return Fail(kFaceRigNoMemory);
    if (m->scratchSizeB && !(m->scratchB = FaceRigAllocZeroed(m->scratchSizeB, 1))) return Fail(kFaceRigNoMemory);
  }
  return 1;
}
