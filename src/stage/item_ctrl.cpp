#include "stage/item_ctrl.h"

void CItemCtrl::PostLoad() {}
void CItemCtrl::SetField(CFieldCtrl*) {}
void CItemCtrl::Update(float) {}
void CItemCtrl::ClearFieldItems() {}

CItemCtrl& GetItemCtrl() {
  static CItemCtrl items;
  return items;
}
