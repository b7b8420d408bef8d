#include "stage/item.h"

#include <new>

CItemBase::CItemBase() : itemKind(-1) {}

int32_t CItemBase::GetItemKind() const { return itemKind; }

void ConstructItemInPlace(void* block) {
  if (block) new (block) CItemBase();
}
