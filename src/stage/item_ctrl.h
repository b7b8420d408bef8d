#pragma once
// The pickup item manager. Not built yet: it holds no items.
#include <cstdint>

#include "core/math.h"

class CFieldCtrl;

class CItemCtrl {
 public:
  void PostLoad();
  void SetField(CFieldCtrl* field);
  void Update(float step);
  void ClearFieldItems();
  // An item of the kind dropped at the position (an item area entered); no
  // item appears until the manager holds items.
  void DropItem(std::int32_t kind, const Vec4& position);
};

CItemCtrl& GetItemCtrl();
