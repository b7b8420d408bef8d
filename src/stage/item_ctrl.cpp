#include "stage/item_ctrl.h"

void CItemCtrl::PostLoad() {}
void CItemCtrl::SetField(CFieldCtrl*) {}
void CItemCtrl::Update(float) {}
void CItemCtrl::ClearFieldItems() {}
void CItemCtrl::DropItem(std::int32_t, const Vec4&) {}

CItemCtrl& GetItemCtrl() {
  static CItemCtrl items;
  return items;
}
