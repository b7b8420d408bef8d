#pragma once
// The demo data's equipment rows made from the game's constant equipment key
// lists (weapons, costumes, accessories, parts), so that every key the setup
// screen and the shop can name has a database record. Their names and
// descriptions are written in the text tables' sources.
#include <cstdint>
#include <string>
#include <vector>

struct EquipKeyRow {
  int table = 0;               // database equipment table
  std::vector<int32_t> words;  // word 0 is the key's name hash
};

// One row per key of `kind` ("weapon", "costume", "accessory" or "parts";
// the parts list's leading empty key has none). Throws std::runtime_error
// for another kind (the heads' table cannot hold their whole list).
std::vector<EquipKeyRow> EquipKeyRows(const std::string& kind);
