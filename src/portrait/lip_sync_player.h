#pragma once
// The lip-sync registry of one user (an adventure scene, the story menu's
// navigator): the envelope files of the loaded lip-sync cat, found by the
// voice line's name.
#include <cstdint>
#include <vector>

struct CatSlot;

inline constexpr int kLipSyncTableSize = 3000;

class LipSyncPlayer {
 public:
  // Registered names only; envelope files whose data is unusable are kept
  // under their name with no data, so that their line is not bound.
  void FreeTables();
  // Back to empty (what FreeTables has not given back is freed here).
  void Reset();
  // Registers every type-9 file of the cat from table position `start` on;
  // `suffixFlag` 1 looks names up with ".env", 0 with ".lsd". False when the
  // cat holds no such file.
  bool LoadFromCat(const CatSlot* cat, int suffixFlag = 1, int start = 0);
  // Stores data pointer i at table position start + i while that is within
  // the table; every name counts.
  void Register(const std::vector<const void*>& data, const std::vector<const char*>& names, int suffixFlag, int start);
  bool HasTables() const { return registered_; }
  // The data registered under `name` followed by the suffix; null for a null
  // name, before registration, for no match and for a name that leaves no
  // room for the suffix in the 32-character key.
  const void* FindData(const char* name) const;
  // Once a frame; no key tables reach the player, so there is nothing to do.
  void Update() {}
  const char* Suffix() const { return suffix_; }

 private:
  std::vector<const void*> data_;
  std::vector<std::int32_t> sizes_;
  std::vector<const char*> names_;
  std::vector<const void*> table_;
  std::vector<const char*> registeredNames_;
  int start_ = 0;
  char suffix_[8] = {};
  bool registered_ = false;
};
