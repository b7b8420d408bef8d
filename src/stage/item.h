#pragma once
// Least of the stage's pickup item that its accessors need, until the stage
// subsystem brings the real class (which derives from the stage object base
// and carries much more).
#include <cstdint>

class CItemBase {
 public:
  // Builds a cleared item: kind -1.
  CItemBase();
  virtual ~CItemBase() = default;

  // The item kind, sign-extended (-1 for a cleared item).
  int32_t GetItemKind() const;

  // Set from the spawn record when the item is placed; -1 while cleared.
  int16_t itemKind = -1;
};

// Builds a cleared pickup item in memory the caller has taken; a null block
// is left alone.
void ConstructItemInPlace(void* block);
