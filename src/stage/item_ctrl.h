#pragma once
// The pickup item manager: a fixed array of items, each with its 1024-byte
// work block, allocated once per stage; drops take the first free item (none
// free: the drop is skipped), the frame steps every listed item and hands out
// the rewards of those collected.
#include <cstdint>
#include <memory>

#include "core/math.h"
#include "stage/cast.h"
#include "stage/item.h"

class CFieldCtrl;

// One entry of an enemy's drop table: ten of them from byte 8 of the
// enemy's data record.
struct DropTableEntry {
  std::int16_t itemId;
  std::int16_t amount;
  std::int16_t chancePermille;
  std::uint8_t lookB;  // 1: the second look
  std::uint8_t spare;
};
static_assert(sizeof(DropTableEntry) == 8);
inline constexpr int kDropTableEntries = 10;
inline constexpr int kDropTableOffset = 8;

class CItemCtrl : public CCasts {
 public:
  static constexpr int kStageCapacity = 256;

  ~CItemCtrl() override;

  // The items and their work blocks; each item constructed and initialised.
  bool Init(int capacity, CCast** buffer = nullptr, int ignored = 0) override;
  void Release() override;
  // The step scaled by the object time scale; every listed item steps; the
  // collected ones give their reward and are freed, the expired ones freed.
  void Update(float step) override;
  // Every item cleared and taken off the list (stage end).
  void ClearAll();

  // A counter pickup (counter `index`), resting where it pops up at the
  // position; the item areas drop these.
  CItemBase* DropCounterItem(int index, const Vec4& position);
  // The same without the spawn flag (an enemy's auto-collected pickup).
  CItemBase* DropCounterPickup(const Vec4& position, int index);
  // An inventory item of the entry, thrown in a random direction.
  CItemBase* DropTableEntryItem(const Vec4& position, const DropTableEntry& entry);
  // `count` counter pickups of counter 0, thrown around the position.
  void DropPieces(const Vec4& position, int count);

  // The stage's hand-offs: the look models once the item cat is loaded; the
  // field (the items ask the registered field queries); the items cleared at
  // the stage end.
  void PostLoad();
  void SetField(CFieldCtrl* field);
  void ClearFieldItems() { ClearAll(); }

  CItemBase* GetItem(int i) const;
  std::uint16_t GetSerialCounter() const { return serial_; }
  void SetSerialCounter(std::uint16_t serial) { serial_ = serial; }

 private:
  // The first free item, added to the list; null when none is free.
  CItemBase* TakeItem(bool withSerial);
  // A counter pickup for event counter `index`, spawned with `spawnFlag`.
  CItemBase* SpawnCounter(int index, const Vec4& position, int spawnFlag);

  std::unique_ptr<std::uint8_t[]> workBuffers_;
  std::unique_ptr<CItemBase[]> itemArray_;
  std::uint16_t serial_ = 0;
};

CItemCtrl& GetItemCtrl();

// An enemy's reward when it is defeated: kind 0 one piece, kind 2 an
// auto-collected pickup (counter 2); other kinds nothing.
void DropEnemyReward(int kind, const Vec4& position);
// `count` picks from a ten-entry drop table: the entries are tried in order
// with their chance (plus the party's drop bonus); none taken gives entry 9;
// an entry of item id 0 drops nothing.
void DropFromTable(const DropTableEntry* table, int count, const Vec4& position);
// The entry a pick takes (0-9).
int PickDropTableEntry(const DropTableEntry* table);
