#pragma once
// The scene's script data read from its cats: the script tables of the
// "SCRIPT_CSV" cat and the script package of the "ADV_SCRIPT" cat.
#include <cstdint>
#include <vector>

#include "adv/adv_script.h"
#include "asset/csv_table.h"

struct CatSlot;

class AdvScriptTables {
 public:
  AdvScriptTables();
  AdvScriptTables(const AdvScriptTables&) = delete;
  AdvScriptTables& operator=(const AdvScriptTables&) = delete;

  // Parses the first 42 text entries of the cat, in cat order, as script
  // tables 0 to 41; an empty entry is an empty table, entries the cat does not
  // have stay absent. The number of tables read; the cat must stay loaded.
  int Load(const CatSlot* cat);
  void Release();
  // 42 tables, null where absent.
  const CCsvTable* const* Tables() const { return pointers_; }
  int Count() const { return count_; }

 private:
  CCsvTable tables_[AdvScript::kTableCount];
  const CCsvTable* pointers_[AdvScript::kTableCount];
  int count_ = 0;
};

// The text entries of a scene's script cat, in cat order.
class AdvScriptPackageData {
 public:
  // Collects every text entry of the cat; the number of scripts.
  int Collect(const CatSlot* cat);
  void Release();
  const AdvScriptPackage* Package() const { return &package_; }

 private:
  std::vector<const char*> data_;
  std::vector<std::int32_t> sizes_;
  std::vector<const char*> names_;
  AdvScriptPackage package_;
};
