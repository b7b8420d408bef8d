#pragma once
// The lip-sync player of a speaking portrait: the mouth tables of one voice
// set, read from a lip-sync cat. The tables and their reader are not built
// yet: the player holds nothing, so a reload after the voice language changed
// has nothing to free or read.
struct CatSlot;

class LipSyncPlayer {
 public:
  void FreeTables();
  void Reset();
  // Reads the tables of the cat's entries `first` to `last`; false while the
  // player keeps no tables.
  bool LoadFromCat(const CatSlot* cat, int first, int last);
  bool HasTables() const { return false; }
  // The mouth data of the voice of that name; null while the player keeps no
  // tables.
  const void* FindData(const char*) const { return nullptr; }
};
