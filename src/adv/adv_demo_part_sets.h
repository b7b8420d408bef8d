#pragma once
// The expressions of the demo characters' portraits. The game's part tables
// take them from here, and the demo data builder checks against the same
// rows that every part key they name is a part of each pose of the model, so
// the two cannot drift apart.
//
// Each row: mouth group, picture variant of face features 8 and 9, number of
// part keys, the part keys (layer ids of the model's pictures). Set 0 is the
// neutral face.
#include "adv/adv_part_tables.h"

// Model 1: the harbour girl. 35 is her ribbon, 36 her blush.
inline constexpr PartSetRecord kDemoModel1PartSets[] = {
    {1, 0, 0, {}},        // neutral
    {1, 0, 1, {36}},      // blushing
    {1, 0, 1, {35}},      // ribbon on
    {0, 0, 2, {35, 36}},  // ribbon on, blushing, the mouth kept still
};

// Model 2: the navigator, whose poses have no parts to switch.
inline constexpr PartSetRecord kDemoModel2PartSets[] = {
    {1, 0, 0, {}},  // neutral
    {0, 0, 0, {}},  // neutral, the mouth kept still
};

struct DemoPartTable {
  int model;
  const PartSetRecord* sets;
  int count;
};

inline constexpr DemoPartTable kDemoPartTables[] = {
    {1, kDemoModel1PartSets, static_cast<int>(sizeof kDemoModel1PartSets / sizeof kDemoModel1PartSets[0])},
    {2, kDemoModel2PartSets, static_cast<int>(sizeof kDemoModel2PartSets / sizeof kDemoModel2PartSets[0])},
};
