#include "stage/item.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

TEST(ItemAccess, ItemsAreBuiltClearedInPlace) {
  alignas(CItemBase) unsigned char block[sizeof(CItemBase)];
  std::memset(block, 0xAB, sizeof block);
  ConstructItemInPlace(block);
  auto* item = std::launder(reinterpret_cast<CItemBase*>(block));
  EXPECT_EQ(item->GetItemKind(), -1);  // sign-extended, not 65535
  item->itemKind = 1;
  EXPECT_EQ(item->GetItemKind(), 1);
  item->itemKind = static_cast<int16_t>(0x8000);
  EXPECT_EQ(item->GetItemKind(), -32768);
  item->~CItemBase();
  ConstructItemInPlace(nullptr);  // nothing happens
}
