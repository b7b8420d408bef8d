/*
 * Turns a model source into the bytes of a face-rig entry, and an expression set into text. The
 * binary path fills header words at fixed offsets, then appends items in one fixed order, with the
 * version number deciding which sections and record layouts appear. Helpers gather a record in a
 * temporary buffer, already in the chosen byte order, and the item writer pads it as it joins the
 * output. Sections carry no tags, so a reader finds its place only through the version and the
 * counts written before the arrays. The text path shares just the expression records.
 */
#include "lib/facerig_model_writer.h"

#include <charconv>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace facerig_tools {
namespace {

// Items in the data's byte order: every item is padded to the item rule.
class ItemWriter {
 public:
  explicit ItemWriter(bool bigEndian) : big_(bigEndian) {}
  Bytes& bytes() { return out_; }

  // Appends to the given buffer, not to the output, so a record can be collected whole and padded
  // once. 0x11223344 becomes 11 22 33 44 in big-endian order and 44 33 22 11 in little-endian.
  void Word(std::uint32_t v, Bytes& to) const {
    for (int i = 0; i < 4; ++i) to.push_back(static_cast<std::uint8_t>(v >> (big_ ? 24 - 8 * i : 8 * i)));
  }
  void Half(std::uint16_t v, Bytes& to) const {
    for (int i = 0; i < 2; ++i) to.push_back(static_cast<std::uint8_t>(v >> (big_ ? 8 - 8 * i : 8 * i)));
  }
  // n counts 32-bit words, not bytes. Floats and integers pass through bit for bit, but the range
  // must hold 32-bit fields only: narrower fields would change places when the byte order is
  // swapped.
  void Words(const void* p, std::size_t n, Bytes& to) const {
    const auto* b = static_cast<const std::uint8_t*>(p);
    for (std::size_t i = 0; i < n; ++i) {
      std::uint32_t v;
      std::memcpy(&v, b + 4 * i, 4);
      Word(v, to);
    }
  }
  void Item(const Bytes& content) {
    const std::size_t start = out_.size();
    out_.insert(out_.end(), content.begin(), content.end());
    // The size rule is applied to the content alone, and the gap up to the padded size is filled
    // with zeros.
    out_.resize(start + FaceItemSize(content.size()), 0);
  }
  void WordItem(std::uint32_t v) {
    Bytes b;
    Word(v, b);
    Item(b);
  }
  void FloatItem(float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    WordItem(v);
  }
  template <typename T>
  void WordArrayItem(const std::vector<T>& values) {
    static_assert(sizeof(T) == 4);
    Bytes b;
    Words(values.data(), values.size(), b);
    Item(b);
  }
  // Halves are converted one by one. Taken in pairs as words on a little-endian machine, the
  // values 1, 2 would come out in big-endian order as 2, 1.
  void HalfArrayItem(const std::vector<std::uint16_t>& values) {
    Bytes b;
    for (std::uint16_t v : values) Half(v, b);
    Item(b);
  }
  // Places a word at a fixed header offset.
  void HeaderWord(std::size_t offset, std::uint32_t v) {
    // A header word owns a 16-byte slot, so a word at offset 16 makes the buffer 32 bytes long.
    // The buffer only grows here, and slots skipped on the way stay zero.
    if (out_.size() < offset + 16) out_.resize(offset + 16, 0);
    Bytes b;
    Word(v, b);
    std::memcpy(out_.data() + offset, b.data(), 4);
  }

 private:
  bool big_;
  Bytes out_;
};

// The converted run is the count, two coordinates for each possible point and the words after
// them, whatever the count says. The unused bytes follow unswapped.
void WriteEye(const ItemWriter& w, const FaceEyeRecord& eye, Bytes& to) {
  w.Words(&eye, 1 + 2 * kFaceEyePointMax + kFaceEyeConvertedWords, to);
  to.insert(to.end(), eye.unused, eye.unused + sizeof eye.unused);
}

void WriteRigBlock(ItemWriter& w, const FaceModelSource& s) {
  Bytes b;
  // Versions below 32 store only the first 16 point lists, and those below 20 only the first 14
  // tail words. Lists are stored at full size, with their unused points.
  const int lists = s.version >= 32 ? kFacePointListCount : 16;
  w.Words(s.rig.lists, static_cast<std::size_t>(lists) * sizeof(FacePointList) / 4, b);
  for (const FaceEyeRecord& eye : s.rig.eyes) WriteEye(w, eye, b);
  w.Words(s.rig.tail, s.version >= 20 ? 16 : 14, b);
  w.Item(b);
}

// A part in the layout of its version.
Bytes PartBytes(const ItemWriter& w, const FaceRigPart& part, int version) {
  // The part is viewed as numbered words so that older layouts can pick from it. Versions 7 to 36
  // leave out words 5 to 7, so word 8 moves to place 5, giving 18 words. Versions below 7 put a
  // zero in place 5 and go on with word 12, giving 15.
  std::uint32_t src[kFacePartWords];
  std::memcpy(src, &part, sizeof src);
  std::vector<std::uint32_t> words;
  if (version >= 37) {
    words.assign(src, src + kFacePartWords);
  } else if (version >= 7) {
    words = {src[0], src[1], src[2], src[3], src[4], src[8], src[9], src[10], src[11], src[12]};
    for (int i = 13; i <= 20; ++i) words.push_back(src[i]);
  } else {
    words = {src[0], src[1], src[2], src[3], src[4], 0, src[12]};
    for (int i = 13; i <= 20; ++i) words.push_back(src[i]);
  }
  Bytes b;
  const auto* first = reinterpret_cast<const std::uint8_t*>(&words[0]);
  b.insert(b.end(), first, first + 4);  // the shown byte and its three neighbours, never converted
  w.Words(words.data() + 1, words.size() - 1, b);
  return b;
}

Bytes LayerBytes(const ItemWriter& w, const FaceLayerRect& layer, int version) {
  FaceLayerRect stored = layer;
  // Flipping the axis also swaps the two bounds, so the smaller stays first: 0.5 to 0.75 upward is
  // stored as 0.25 to 0.5. A first value of -1 leaves the rectangle as it is.
  if (stored.texA[0] != -1.0f) {  // rectangle A is stored with y downward
    stored.texA[1] = 1.0f - layer.texA[3];
    stored.texA[3] = 1.0f - layer.texA[1];
  }
  Bytes b;
  if (version >= 18) {
    w.Half(static_cast<std::uint16_t>(stored.id), b);
    b.insert(b.end(), stored.unused, stored.unused + 2);
  } else {
    // Without this check an id of 300 would be cut to 44. Both layouts give the id four bytes, so
    // the rectangles start at the same place.
    if (stored.id < 0 || stored.id > 255) throw std::runtime_error("a layer id of this version is one byte");
    b.insert(b.end(), {static_cast<std::uint8_t>(stored.id), 0, 0, 0});
  }
  // Twelve words are taken from rect onward, so the field order of the record is the order in the
  // data.
  w.Words(stored.rect, 12, b);
  return b;
}

// The callers store one count for the whole group, so a differing length would shift everything
// read after it.
template <typename T>
std::size_t CommonLength(const T& arrays, const char* what) {
  for (const auto& a : arrays)
    if (a.size() != arrays[0].size()) throw std::runtime_error(std::string(what) + " arrays differ in length");
  return arrays[0].size();
}

void WriteMeshRecord(ItemWriter& w, const MeshRecordSource& r) {
  const std::size_t controls = CommonLength(r.control, "control-point");
  for (std::int32_t v : {r.kind, static_cast<std::int32_t>(controls), r.columns, r.rows, r.gridVertexCount, r.reserved,
                         static_cast<std::int32_t>(r.vertices.size())})
    w.WordItem(static_cast<std::uint32_t>(v));
  Bytes vertices;
  // A point is two words, hence twice the vertex count.
  w.Words(r.vertices.data(), 2 * r.vertices.size(), vertices);
  w.Item(vertices);
  w.WordItem(static_cast<std::uint32_t>(r.vertexMap.size()));
  // An empty map or index list is just its zero count, with no item after it. The vertex item
  // above has no such condition.
  if (!r.vertexMap.empty()) w.HalfArrayItem(r.vertexMap);
  w.WordItem(static_cast<std::uint32_t>(r.indices.size()));
  if (!r.indices.empty()) w.HalfArrayItem(r.indices);
  w.WordItem(r.words[0]);
  w.WordItem(r.words[1]);
  if (controls)
    for (const auto& control : r.control) w.WordArrayItem(control);
  w.Item(Bytes(r.columnLookup.begin(), r.columnLookup.end()));
  w.Item(Bytes(r.rowLookup.begin(), r.rowLookup.end()));
}

void WriteAuxMesh(ItemWriter& w, const AuxMeshSource& a) {
  w.WordItem(a.word0);
  w.WordItem(a.word1);
  w.WordItem(static_cast<std::uint32_t>(a.arrayA.size()));
  if (!a.arrayA.empty()) w.HalfArrayItem(a.arrayA);
  w.WordItem(static_cast<std::uint32_t>(a.arrayB.size()));
  if (!a.arrayB.empty()) w.HalfArrayItem(a.arrayB);
  for (std::uint32_t v : a.words) w.WordItem(v);
  const std::size_t d = CommonLength(a.arraysD, "auxiliary mesh");
  w.WordItem(static_cast<std::uint32_t>(d));
  if (d)
    for (const auto& array : a.arraysD) w.WordArrayItem(array);
}

void WritePreset(ItemWriter& w, const PresetSource& p) {
  for (std::uint32_t v : p.params) w.WordItem(v);
  // The two groups have separate counts, so their lengths may differ from each other but not
  // within a group.
  for (const auto* arrays : {&p.arrays1, &p.arrays2}) {
    const std::size_t n = CommonLength(*arrays, "preset");
    w.WordItem(static_cast<std::uint32_t>(n));
    if (n)
      for (const auto& array : *arrays) w.WordArrayItem(array);
  }
  w.Item(Bytes(p.tail.begin(), p.tail.end()));
}

}  // namespace

// The order of the sections and their version limits are the format itself; moving one shifts all
// that follows.
Bytes WriteFaceModel(const FaceModelSource& s) {
  const int v = s.version;
  if (v < 0 || v > kFaceModelNewestVersion) throw std::runtime_error("face model version out of range");
  // Parts and layers are refused where the version has no section for them. Other fields can
  // simply be left out, as presets are below version 21.
  if (v < 2 && !s.parts.empty()) throw std::runtime_error("versions below 2 hold no parts");
  if (v < 3 && !s.layers.empty()) throw std::runtime_error("versions below 3 hold no layers");
  ItemWriter w(s.bigEndian);
  w.HeaderWord(0, kFaceModelMagic);
  w.HeaderWord(kFaceModelVersionOffset, static_cast<std::uint32_t>(v));
  if (v >= 25) {
    w.HeaderWord(kFaceModelBudgetOffset, static_cast<std::uint32_t>(s.budget));
    w.HeaderWord(kFaceModelBudgetSizeOffset, static_cast<std::uint32_t>(s.budgetedSize));
    w.HeaderWord(kFaceModelScratchAOffset, static_cast<std::uint32_t>(s.scratchSizeA));
    w.HeaderWord(kFaceModelScratchBOffset, static_cast<std::uint32_t>(s.scratchSizeB));
  }
  w.HeaderWord(FaceModelFlagsOffset(v), static_cast<std::uint32_t>(s.flags));
  if (v >= 24) w.HeaderWord(FaceModelFlagsOffset(v) + 16, static_cast<std::uint32_t>(s.eyeStyle));
  // The last header slot sets the buffer's length, and the rig block is appended right there, so
  // the header must end exactly at the rig offset.
  if (w.bytes().size() != FaceModelRigOffset(v)) throw std::runtime_error("face model header size");

  WriteRigBlock(w, s);
  w.WordItem(static_cast<std::uint32_t>(s.expressions.size()));
  Bytes frame;
  w.Words(&s.reference, 8, frame);
  w.Item(frame);
  for (const FaceExpression& e : s.expressions) {
    Bytes b;
    w.Words(&e, sizeof e / 4, b);
    w.Item(b);
  }
  if (v >= 16) {
    // No pose count is stored; the expression count written earlier serves for both. Below version
    // 16 the poses are not looked at.
    if (s.poses.size() != s.expressions.size()) throw std::runtime_error("one pose per expression");
    for (const FaceExpressionPose& pose : s.poses) {
      Bytes b;
      w.Words(&pose, sizeof pose / 4, b);
      w.Item(b);
    }
  }
  if (v >= 2) {
    w.WordItem(static_cast<std::uint32_t>(s.parts.size()));
    for (const FaceRigPart& part : s.parts) w.Item(PartBytes(w, part, v));
  }
  if (v >= 3) {
    w.WordItem(static_cast<std::uint32_t>(s.layers.size()));
    for (const FaceLayerRect& layer : s.layers) w.Item(LayerBytes(w, layer, v));
  }
  if (v >= 5) w.WordItem(static_cast<std::uint32_t>(s.workCount));
  if (v >= 6) {
    Bytes b;
    if (v >= 36) {
      w.Words(s.animParams.data(), kFaceAnimParamWords, b);
    } else {
      // The older block has 21 words: word 19 is dropped, and words 20 and 21 move down to places
      // 19 and 20.
      std::vector<std::uint32_t> old(s.animParams.begin(), s.animParams.begin() + 19);
      old.push_back(s.animParams[20]);
      old.push_back(s.animParams[21]);
      w.Words(old.data(), old.size(), b);
    }
    w.Item(b);
  }
  if (v >= 8) {
    Bytes b;
    w.Words(s.autoTable.data(), 4 * kFaceAutoEntries, b);
    w.Item(b);
  }
  if (v >= 22) {
    w.FloatItem(s.depthRange);
    w.FloatItem(s.pivotDepth);
  }
  if (v >= 38) w.FloatItem(s.depthShift);
  if (v >= 39) w.FloatItem(s.depthMidpoint);
  if (v >= 19)
    for (float limit : s.movementLimits) w.FloatItem(limit);
  if (v >= 21) {
    w.WordItem(static_cast<std::uint32_t>(s.presets.size()));
    for (const PresetSource& preset : s.presets) WritePreset(w, preset);
  }
  if (v >= 23) {
    w.WordItem(static_cast<std::uint32_t>(s.textureSize[0]));
    w.WordItem(static_cast<std::uint32_t>(s.textureSize[1]));
  }
  if (v >= 9) {
    w.WordItem(0);  // reserved
    w.WordItem(static_cast<std::uint32_t>(s.meshRecords.size()));
    for (const MeshRecordSource& record : s.meshRecords) WriteMeshRecord(w, record);
    // The auxiliary meshes have no count of their own; a mesh record count above zero is what
    // announces them.
    if (!s.meshRecords.empty())
      for (const AuxMeshSource& aux : s.auxMeshes) WriteAuxMesh(w, aux);
  }
  if (v >= 17) {
    w.WordItem(static_cast<std::uint32_t>(s.byteBlocks.size()));
    for (const auto& block : s.byteBlocks) {
      // The block's length is not stored, only the number of blocks, so it has to follow from the
      // expression count.
      if (block.size() != s.expressions.size()) throw std::runtime_error("a byte block holds one byte per expression");
      w.Item(Bytes(block.begin(), block.end()));
    }
  }
  if (v >= 4) {
    w.WordItem(s.hasBakedTail ? 1 : 0);
    // The tail goes straight into the output, without a length or item padding, and is the last
    // thing written.
    if (s.hasBakedTail) w.Words(s.bakedTail.data(), s.bakedTail.size(), w.bytes());
  }
  return w.bytes();
}

namespace {
// The shortest text that reads back as the same float.
std::string Number(float f) {
  char buffer[32];
  // The conversion writes no terminating zero, so the string is built from the returned end. 0.1f
  // gives 0.1.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, f).ptr;
  return std::string(buffer, end);
}
}  // namespace

std::string WriteFaceAnim(const FaceAnimSource& s) {
  std::ostringstream out;
  // Version 0 leaves out the expression count as well as the version line.
  if (s.version > 0) out << "faceanim:" << s.version << "\n" << s.expressions.size() << "\n";
  const FaceFrame& h = s.header;
  // The order is fixed: all y values before the x values, mouth before eye, and point 1 before
  // point 0.
  for (float value : {h.mouth1.y, h.mouth0.y, h.eye1.y, h.eye0.y, h.mouth1.x, h.mouth0.x, h.eye1.x, h.eye0.x})
    out << Number(value) << "\n";
  for (std::size_t i = 0; i < s.expressions.size(); ++i) {
    // A name list that is too short is filled up by index: the third expression becomes
    // expression2.
    if (s.version >= 2) out << (i < s.names.size() ? s.names[i] : "expression" + std::to_string(i)) << "\n";
    const FaceExpression& e = s.expressions[i];
    out << Number(e.contribution) << "\n";
    for (const FaceExpressionEntry& entry : e.entries) {
      int group = entry.groupMask;
      if (s.version < 4) {
        static constexpr int kOld[4] = {0, 2, 3, 1};  // mask -> old numbering
        // The check also keeps the table index in range. Masks 1, 2 and 3 become 2, 3 and 1, and 0
        // stays 0.
        if (group < 0 || group > 3) throw std::runtime_error("this faceanim version holds masks 0 to 3 only");
        group = kOld[group];
      }
      out << group;
      for (float v : {entry.centreX, entry.centreY, entry.dx, entry.dy, entry.rx, entry.ry, entry.angle})
        out << " " << Number(v);
      out << "\n";
    }
  }
  return out.str();
}

}  // namespace facerig_tools
