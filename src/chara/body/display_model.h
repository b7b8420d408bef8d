#pragma once
// Display model records: an extra model (a weapon or item shown on a body)
// placed at an attach point of a character with a fixed offset, drawn with
// the scene camera.
#include <cstdint>

#include "core/math.h"

class CCharacter;
class ModelObject;

// Ten int16 as the game data gives them: display id, rotation (degrees),
// position, scale (percent).
struct DisplayPlacement {
  std::int16_t displayId;
  std::int16_t rotation[3];
  std::int16_t position[3];
  std::int16_t scale[3];
};
static_assert(sizeof(DisplayPlacement) == 20);

class DisplayModelRecord {
 public:
  void Clear() {
    model = nullptr;
    shown = 0;
  }
  void SetPlacement(DisplayPlacement placement);
  // Local matrix = scaling, then rotation.
  void BuildLocal();
  // World = local (moved by the offset) x the attach point's matrix with its
  // scale taken out.
  void UpdateWorld(const CCharacter& character);
  void Draw(int outline) const;

  ModelObject* model = nullptr;
  Mat44 local{};
  Mat44 world{};
  std::int16_t attachPoint = 0;
  Vec4 position{0, 0, 0, 0};
  Vec4 rotation{0, 0, 0, 0};
  Vec4 scale{1, 1, 1, 0};
  std::uint8_t shown = 0;
};

// Six records; their owner clears and fills them.
class DisplayModelGroup {
 public:
  static constexpr int kRecords = 6;
  DisplayModelRecord records[kRecords];
};

// The attach point a display id is shown at, from the game data's display
// table; the owner of that table fills it. Unfilled: attach point 0 (the
// character's world matrix).
void SetDisplayAttachPointLookup(int (*lookup)(int displayId));
int GetDisplayAttachPoint(int displayId);
