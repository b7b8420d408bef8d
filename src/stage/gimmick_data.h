#pragma once
// The stage's object data: a count and that many gimmick records, each a
// kind name, a placement and optional tagged sections in a fixed order (hit
// shape, breakability, effect column, two appear conditions, an end record,
// the camera-out mark). Strings are a length byte and that many bytes.
//
// A section is recognised by its tag at the point the reader expects it; a
// string that is none of the remaining tags is the next record's kind name,
// so sections must come in order and a kind must not be named like a tag.
#include <cstdint>

#include "core/math.h"
#include "stage/event_data.h"

// Kind names are at most 28 characters: the kind's collision data is looked
// up under names built from it in buffers of 32. Strings are at most 63
// bytes; a stage holds at most 128 kinds.
inline constexpr int kGimmickStringMax = 63;
inline constexpr int kGimmickKindNameMax = 28;
inline constexpr int kGimmickKindMax = 128;

// The section tags in the order a record holds them.
enum GimmickSection : int {
  kGimmickBox = 0,
  kGimmickSphere,
  kGimmickCapsule,
  kGimmickObjectOut,
  kGimmickEffectOut,
  kGimmickAppearOut,
  kGimmickAppearOut2,
  kGimmickEndOut,
  kGimmickCameraOut,
  kGimmickSectionCount,
};
extern const char* const kGimmickSectionNames[kGimmickSectionCount];

// Hit shape kinds a gimmick takes.
enum GimmickShapeKind : std::int32_t { kGimmickShapeSphere = 0, kGimmickShapeCapsule = 1, kGimmickShapeBox = 4 };

struct GimmickRecord {
  char kindName[kGimmickStringMax + 1];
  Vec4 position;  // w 0
  Vec4 rotation;  // radians in (-pi, pi]
  Vec4 scale;     // w 1
  std::int32_t objectOutUnused;
  bool hasObjectOut;
  bool hasEffectOut;
  bool hasCameraOut;
  StageEventCondition appear;
  StageEventCondition appear2;  // its combine word: 0 both, nonzero either
  StageEventEnd end;
};

struct GimmickShapeParams {
  std::int32_t shapeKind;
  Vec4 centre;  // scaled; carried, not used
  float radius;
  float capsuleHeight;
  Vec4 boxHalf;
  float pushStrength;
  float durability;
  std::int32_t breakEffectRow;   // -1: none
  std::int32_t outEffectColumn;  // -1: none
  bool breakable;
};

// The defaults of a record before it is read: conditions and end of kind -1,
// durability 1, no effect row or column, a sphere of radius 0.
void ResetGimmickRecord(GimmickRecord* record, GimmickShapeParams* shape);

enum class GimmickReadResult {
  kOk,
  // The record was read whole but its kind name is too long: it makes nothing.
  kRefused,
  // The data is bad or runs out: nothing more can be read.
  kBad,
};

// One record from the cursor; `stageName` names the data in the log.
GimmickReadResult ReadGimmickRecord(EventCursor& cursor, GimmickRecord* record, GimmickShapeParams* shape,
                                    const char* stageName);
// The count at the head of the data (false for data shorter than it or a
// negative count).
bool ReadGimmickCount(EventCursor& cursor, std::int32_t* count, const char* stageName);
