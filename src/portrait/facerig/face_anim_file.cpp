// The "faceanim" text: a model's expression set (reference frame, and per
// expression its contribution and sixteen entries), and the replacement of a
// loaded model's expressions by one.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "portrait/facerig/facerig.h"

namespace {

constexpr std::size_t kLineMax = 1024;
constexpr std::size_t kNameMax = 255;
constexpr std::size_t kMinExpressionBytes = 16 * 16;

// Non-empty lines of a text, one at a time; a run of line breaks is one separator.
class LineCursor {
 public:
  LineCursor(const char* text, std::size_t size) : text_(text), size_(size) {
    const void* nul = std::memchr(text, '\0', size);
    if (nul) size_ = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    Skip();
  }
  bool AtEnd() const { return pos_ >= size_; }
  std::size_t Remaining() const { return size_ - pos_; }
  // The current line as a NUL-terminated copy (cut to kLineMax - 1 bytes).
  const char* Line() {
    std::size_t end = pos_;
    while (end < size_ && text_[end] != '\r' && text_[end] != '\n') ++end;
    const std::size_t n = std::min(end - pos_, kLineMax - 1);
    std::memcpy(line_, text_ + pos_, n);
    line_[n] = '\0';
    next_ = end;
    return line_;
  }
  void Next() {
    Line();
    pos_ = next_;
    Skip();
  }

 private:
  void Skip() {
    while (pos_ < size_ && (text_[pos_] == '\r' || text_[pos_] == '\n')) ++pos_;
  }
  const char* text_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::size_t next_ = 0;
  char line_[kLineMax];
};

bool ReadInt(LineCursor& in, int* v) {
  if (in.AtEnd() || std::sscanf(in.Line(), "%d", v) != 1) return false;
  in.Next();
  return true;
}

bool ReadFloat(LineCursor& in, float* v) {
  if (in.AtEnd() || std::sscanf(in.Line(), "%f", v) != 1) return false;
  in.Next();
  return true;
}

// Group values of versions 0 to 3: 1 both groups, 2 group 0, 3 group 1.
std::int32_t OldNumbering(int value) { return value == 1 ? 3 : value == 2 ? 1 : value == 3 ? 2 : 0; }

bool ParseExpression(LineCursor& in, int version, int index, FaceExpression* e) {
  if (version >= 2) {
    if (in.AtEnd()) return false;
    const char* line = in.Line();
    while (*line == ' ' || *line == '\t') ++line;
    std::size_t word = 0;
    while (line[word] && line[word] != ' ' && line[word] != '\t') ++word;
    if (word == 0 || word > kNameMax) return false;
    in.Next();
  }
  ReadFloat(in, &e->contribution);  // a line that is no number is left for the entries
  e->eased = index == 4 ? 0 : 1;
  for (FaceExpressionEntry& entry : e->entries) {
    int group;
    if (in.AtEnd() || std::sscanf(in.Line(), "%d %f %f %f %f %f %f %f", &group, &entry.centreX, &entry.centreY,
                                  &entry.dx, &entry.dy, &entry.rx, &entry.ry, &entry.angle) != 8)
      return false;
    in.Next();
    entry.groupMask = version >= 4 ? group : OldNumbering(group);
  }
  return true;
}

}  // namespace

int ParseFaceAnim(const char* text, std::size_t size, FaceExpression** expressions, std::int32_t* count,
                  FaceFrame* header) {
  if (!text || !expressions || !count || !header) return 0;
  LineCursor in(text, size);
  if (in.AtEnd()) return 0;
  int version = 0, n = 16;
  if (std::sscanf(in.Line(), "faceanim:%d", &version) == 1) {
    in.Next();
    if (version < 1 || version > 4 || !ReadInt(in, &n) || n < 1 || (version <= 2 && n < 16)) return 0;
  }
  float h[8];
  for (float& value : h)
    if (!ReadFloat(in, &value)) return 0;
  // Sixteen entry lines of eight numbers take at least 256 bytes; a count the
  // rest of the text cannot hold is refused before anything is allocated.
  if (static_cast<std::size_t>(n) > (in.Remaining() + 1) / kMinExpressionBytes) return 0;
  auto* list = static_cast<FaceExpression*>(FaceRigAllocZeroed(static_cast<std::size_t>(n), sizeof(FaceExpression)));
  if (!list) {
    FaceRigSetError(kFaceRigNoMemory);
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    if (!ParseExpression(in, version, i, &list[i])) {
      FaceRigFree(list);
      return 0;
    }
  }
  header->mouth1.y = h[0];
  header->mouth0.y = h[1];
  header->eye1.y = h[2];
  header->eye0.y = h[3];
  header->mouth1.x = h[4];
  header->mouth0.x = h[5];
  header->eye1.x = h[6];
  header->eye0.x = h[7];
  *expressions = list;
  *count = n;
  return 1;
}

int LoadFaceAnim(FaceRigModel* model, const char* text, std::size_t size) {
  if (!model) return 0;
  if (model->bakedTailOffset) return -1;
  FaceExpression* expressions = nullptr;
  std::int32_t n = 0;
  FaceFrame header{};
  if (!ParseFaceAnim(text, size, &expressions, &n, &header)) return 0;
  // Arrays of the set-up were sized by the expression count it saw.
  if (n > model->sizedExpressionCount) {
    FaceRigFree(expressions);
    return 0;
  }
  // Everything new is made before anything old is released, so that a
  // failure leaves the model as it was.
  const int slots = model->setD.slotCount;
  auto* poses = static_cast<FaceExpressionPose*>(FaceRigAllocZeroed(n, sizeof(FaceExpressionPose)));
  auto* weights = static_cast<float*>(FaceRigAllocZeroed(n, sizeof(float)));
  auto** deltas = static_cast<void**>(FaceRigAllocZeroed(slots > 0 ? slots : 1, sizeof(void*)));
  auto* elements = static_cast<std::int32_t*>(FaceRigAllocZeroed(slots > 0 ? slots : 1, sizeof(std::int32_t)));
  bool ok = poses && weights && deltas && elements;
  for (int s = 0; ok && s < slots; ++s) {
    const std::int64_t count = static_cast<std::int64_t>(FaceDeltaSlotVertices(model, s)) * n;
    elements[s] = static_cast<std::int32_t>(count);
    if (count > 0) ok = (deltas[s] = FaceRigAllocZeroed(static_cast<std::size_t>(count), sizeof(FacePoint)));
  }
  if (!ok) {
    for (int s = 0; deltas && s < slots; ++s) FaceRigFree(deltas[s]);
    for (void* block : {static_cast<void*>(poses), static_cast<void*>(weights), static_cast<void*>(deltas),
                        static_cast<void*>(elements), static_cast<void*>(expressions)})
      FaceRigFree(block);
    FaceRigSetError(kFaceRigNoMemory);
    return 0;
  }
  for (int i = 0; i < n; ++i) SetFacePoseDefaults(poses[i]);

  FaceRigFree(model->expressions);
  for (int s = 0; s < slots; ++s) FaceRigFree(model->setD.slots[s]);
  FaceRigFree(model->setD.slots);
  FaceRigFree(model->setD.slotElements);
  if (model->byteBlocks) {
    for (int i = 0; i < model->byteBlockCount; ++i) FaceRigFree(model->byteBlocks[i]);
    FaceRigFree(model->byteBlocks);
  }
  FaceRigFree(model->poses);
  FaceRigFree(model->currentWeights);

  model->expressions = expressions;
  model->expressionCount = n;
  model->referenceFrame = header;
  model->poses = poses;
  model->byteBlocks = nullptr;
  model->byteBlockCount = 0;
  model->setD.slots = deltas;
  model->setD.slotElements = elements;
  model->currentWeights = weights;
  return 1;
}
