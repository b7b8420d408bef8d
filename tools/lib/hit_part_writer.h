#pragma once
// Writes the hit-part table of character data: the body parts a character
// can be hit in, each made of hit shapes (spheres, capsules, fans) whose
// points hang on bones of the character's model.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/byte_writer.h"

namespace tools {

// One typed record: type, values (data words; a bone name is written as its
// text instead) and sub-records.
struct HitRecordSource {
  std::int32_t type = 0;
  std::vector<float> floats;       // data words as floats (radius, height, angle, offset)
  std::vector<std::int32_t> ints;  // data words as integers (shape kind, model slot, condition)
  std::string name;                // a point's bone name
  std::vector<HitRecordSource> subs;
  // How many times the record stands in its parent's sub-record list (the
  // shared writer points at one copy from every place).
  int copies = 1;
};

// A hit part: its entries (type-15 records are its hit shapes).
struct HitPartSource {
  std::vector<HitRecordSource> entries;
};

// Building blocks for the common records.
HitRecordSource HitShape(std::int32_t kind, std::vector<HitRecordSource> subs);
HitRecordSource HitRadius(float radius);
HitRecordSource HitHeight(float height);
HitRecordSource HitAngle(float radians);
HitRecordSource HitPoint(const std::string& bone, std::vector<HitRecordSource> subs = {});
// Offset (x, y, z) of a point, as data words 0, 18 and 36.
HitRecordSource HitOffset(float x, float y, float z);
HitRecordSource HitModelSlot(std::int32_t slot);
// Holds when gauge `gauge` is above 0 (above = 1) or not above 0 (above = 0).
HitRecordSource HitGaugeCondition(std::int32_t gauge, std::int32_t above);

Bytes WriteHitPartTable(const std::vector<HitPartSource>& parts);
// The same table with every set of equal records written once and shared by
// all the records that hold it, as compacted character data is.
Bytes WriteSharedHitPartTable(const std::vector<HitPartSource>& parts);

}  // namespace tools
