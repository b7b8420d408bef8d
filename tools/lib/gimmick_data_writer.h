#pragma once
// Writes a stage's object data (its "OBJECT" section): a count, then each
// gimmick's kind name, placement (rotation in degrees) and tagged sections,
// in the order given. Also reads the readable source the demo data keeps the
// gimmicks in, and makes the gimmicks' material animations.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/byte_writer.h"
#include "lib/stage_event_writer.h"

namespace tools {

// One tagged section. `values` are its numbers in data order:
//   Box: centre x y z, width, height, depth      Sphere: centre x y z, radius
//   Capsule: centre x y z, height, radius         ObjectOut: breakable [durability unused row unused]
//   EffectOut: column                             AppearOut2: combine word
// AppearOut and AppearOut2 write `condition`, EndOut `end`; CameraOut has
// none.
struct GimmickSectionSource {
  std::string tag;
  std::vector<double> values;
  EventConditionSource condition;
  EventEndSource end;
};

struct GimmickSource {
  std::string kind;  // up to 255 bytes are written (the reader takes 28)
  float position[3] = {0, 0, 0};
  float rotation[3] = {0, 0, 0};  // degrees
  float scale[3] = {1, 1, 1};
  std::vector<GimmickSectionSource> sections;  // written as given
};

// Throws std::runtime_error on an unknown tag, a wrong count of values or a
// name over 255 bytes.
Bytes WriteGimmickData(const std::vector<GimmickSource>& gimmicks);

// The readable source, one item a line ('#' starts a comment):
//   object <kind> <x y z> <rx ry rz> <sx sy sz>
//   section <tag> [numbers...] [cond=<kind>:<a>[:<b>]] [end=<kind>:<a>]
// A section belongs to the object above it; sections must come in the
// reader's order, each at most once.
std::vector<GimmickSource> ParseGimmickText(const std::string& text);

// A material animation of `frames` frames for a gimmick's "in", "loop" or
// "out" phase: the first material's alpha rises, holds or falls.
Bytes WriteGimmickMatAnim(const std::string& phase, float frames);

void RegisterGimmickDemoGenerators();

}  // namespace tools
