/*
 * Hands out pickup items from a fixed array and turns drop requests into spawns. A drop takes a
 * free index, fills an ItemDrop and spawns the item resting or thrown; Update later pays out and
 * frees it. The index is shared: list entry i is array item i, and its work block is the i-th one.
 * Drops need Init for the items and PostLoad for their models.
 */
#include "stage/item_ctrl.h"

#include <new>

#include "base/log.h"
#include "core/random.h"
#include "stage/quest_state.h"
#include "stage/stage_scene_hooks.h"

namespace {

constexpr float kTwoPi = 6.28318530718f;

// A thrown drop's direction: up and out at a random slope, turned about y.
Vec4 ThrowDirection() {
  // The vector is not of unit length: SpawnScatter normalises it, so the slope shares out one
  // fixed speed. At 0.25 the throw is flat, about 29.6 outward and 7.4 up; at 3.25 it is steep,
  // about 9 and 29.
  const float r = RandRangeF(0.25f, 3.25f);
  const float angle = RandRangeF(0.0f, kTwoPi);
  Vec4 d;
  Vec3RotateY(d, Vec4(1.0f, r, 0.0f, 0.0f), angle);
  return d;
}

}  // namespace

CItemCtrl::~CItemCtrl() { Release(); }

bool CItemCtrl::Init(int capacity, CCast** buffer, int ignored) {
  Release();
  if (!CCasts::Init(capacity, buffer, ignored)) return false;
  const std::size_t n = static_cast<std::size_t>(capacity_);
  workBuffers_.reset(new (std::nothrow) std::uint8_t[n * CItemBase::kWorkBufferSize]);
  itemArray_.reset(new (std::nothrow) CItemBase[n]);
  if (!workBuffers_ || !itemArray_) {
    LOG_ERROR("stage", "no memory for %d pickup items", capacity_);
    CCasts::Release();
    workBuffers_.reset();
    itemArray_.reset();
    return false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    itemArray_[i].Init();
    // Comes after the item's Init. Item 3, for example, gets bytes 3072 to 4095.
    itemArray_[i].SetWorkBuffer(workBuffers_.get() + i * CItemBase::kWorkBufferSize, CItemBase::kWorkBufferSize);
  }
  return true;
}

void CItemCtrl::Release() {
  // Read before the base class releases its list, so the loop below does not depend on what that
  // call leaves in capacity_.
  const int n = capacity_;
  // The list lets go of the items before they go.
  CCasts::Release();
  if (itemArray_)
    for (int i = 0; i < n; ++i) itemArray_[static_cast<std::size_t>(i)].Release();
  itemArray_.reset();
  workBuffers_.reset();
}

CItemBase* CItemCtrl::GetItem(int i) const {
  return itemArray_ && i >= 0 && i < capacity_ ? &itemArray_[static_cast<std::size_t>(i)] : nullptr;
}

CItemBase* CItemCtrl::TakeItem(bool withSerial) {
  if (!itemArray_) return nullptr;
  const int i = FindFree();
  if (i < 0) return nullptr;
  CItemBase* item = &itemArray_[static_cast<std::size_t>(i)];
  // Serials run from 0 to 65535 and start again at 0, so they are not unique for ever; -1 marks an
  // item taken without one.
  if (withSerial) {
    item->SetSerial(serial_);
    serial_ = static_cast<std::uint16_t>(serial_ + 1);
  } else {
    item->SetSerial(-1);
  }
  if (!AddAt(item, i)) return nullptr;
  return item;
}

void CItemCtrl::Update(float step) {
  const StagePartyHooks& h = GetStagePartyHooks();
  const float scaled = (h.objectTimeScale ? h.objectTimeScale(nullptr) : 1.0f) * step;
  CCasts::Update(scaled);
  for (int i = 0; i < capacity_; ++i) {
    auto* item = static_cast<CItemBase*>(Get(i));
    if (!item || !item->IsInUse()) continue;
    if (item->IsCollected()) {
      // The reward reads the item's kind, id and amount, so it is given before the item is freed
      // and its index can be taken by another drop.
      item->GiveReward();
      item->SetState(kItemFree);
      RemoveAt(i);
    } else if (!item->IsAutoCollect() && item->IsExpired()) {
      item->SetState(kItemFree);
      RemoveAt(i);
    }
  }
}

void CItemCtrl::ClearAll() {
  for (int i = 0; i < capacity_; ++i) {
    // Every item of the array is cleared, listed or not; the array and the work blocks stay, so
    // drops work again without another Init.
    if (CItemBase* item = GetItem(i)) item->Clear();
    if (Get(i)) RemoveAt(i);
  }
}

CItemBase* CItemCtrl::SpawnCounter(int index, const Vec4& position, int spawnFlag) {
  CItemBase* item = TakeItem(true);
  if (!item) return nullptr;
  ItemDrop drop;
  drop.kind = kItemCounter;
  drop.amount = static_cast<std::int16_t>(index);
  drop.noTimeout = true;
  drop.lookB = true;
  item->SpawnAt(drop, position, spawnFlag);
  return item;
}

CItemBase* CItemCtrl::DropCounterItem(int index, const Vec4& position) { return SpawnCounter(index, position, 1); }

CItemBase* CItemCtrl::DropCounterPickup(const Vec4& position, int index) { return SpawnCounter(index, position, 0); }

CItemBase* CItemCtrl::DropTableEntryItem(const Vec4& position, const DropTableEntry& entry) {
  CItemBase* item = TakeItem(false);
  if (!item) return nullptr;
  ItemDrop drop;
  drop.kind = kItemInventory;
  drop.itemId = entry.itemId;
  drop.amount = entry.amount;
  drop.lookB = entry.lookB == 1;
  item->SpawnScatter(drop, position, ThrowDirection());
  return item;
}

void CItemCtrl::DropPieces(const Vec4& position, int count) {
  const Vec4 common = ThrowDirection();
  for (int n = 0; n < count; ++n) {
    CItemBase* item = TakeItem(false);
    if (!item) return;
    ItemDrop drop;
    drop.kind = kItemCounter;
    drop.amount = 0;
    Vec4 d;
    // The turn about y keeps the height of `common`, so the pieces of one call share a slope and
    // differ only in heading.
    Vec3RotateY(d, common, RandRangeF(0.0f, kTwoPi));
    item->SpawnScatter(drop, position, d);
  }
}

void CItemCtrl::PostLoad() { SetItemLookModels(); }

// The items reach the field through the registered queries.
void CItemCtrl::SetField(CFieldCtrl*) {}

CItemCtrl& GetItemCtrl() {
  static CItemCtrl items;
  return items;
}

void DropEnemyReward(int kind, const Vec4& position) {
  if (kind == 0)
    GetItemCtrl().DropPieces(position, 1);
  else if (kind == 2)
    GetItemCtrl().DropCounterPickup(position, 2);
}

int PickDropTableEntry(const DropTableEntry* table) {
  // The bonus is added to each entry's chance, and an entry is reached only when those before it
  // have failed. With no bonus and 100 permille on the first two, the first is taken 100 times in
  // a thousand and the second 90. The last entry takes whatever is left, so its own chance changes
  // nothing.
  const int bonus = BondDropBonusCharas04();
  for (int i = 0; i < kDropTableEntries; ++i)
    if (ChancePermille(bonus + table[i].chancePermille)) return i;
  return kDropTableEntries - 1;
}

void DropFromTable(const DropTableEntry* table, int count, const Vec4& position) {
  if (!table) return;
  for (int n = 0; n < count; ++n) {
    const DropTableEntry& e = table[PickDropTableEntry(table)];
    if (e.itemId != 0) GetItemCtrl().DropTableEntryItem(position, e);
  }
}
