/*
 * Resolves a model and set number to the picture layers, feature variant and mouth shapes of one
 * expression. The hero's rows are here and the demo characters' rows come from their own header;
 * ModelAt joins the two behind one lookup. The public functions check their ranges and answer
 * null, 0 or -1, so callers can pass numbers that have no table.
 */
#include "adv/adv_part_tables.h"

#include "adv/adv_demo_part_sets.h"

namespace {

// Set 16 of the hero, {3, 2, 2, {20, 32}}, takes row 3 here: parts 7, 8, 9, 20 and 32 show, and
// the lip sync gets expressions 13, 14 and 15.
constexpr PartGroupRecord kPartGroups[kPartGroupCount] = {
    {5, 6, 7, 0, {}},               // as group 1, but the mouth does not move
    {5, 6, 7, 0, {}},               //
    {10, 11, 12, 3, {4, 5, 6}},     //
    {13, 14, 15, 3, {7, 8, 9}},     //
    {16, 17, 18, 3, {10, 11, 12}},  //
    {16, 17, 18, 3, {15, 16, 17}},  //
    {5, 6, 7, 3, {30, 34, 35}},     //
    {16, 17, 18, 3, {29, 30, 31}},  //
};

// Model 0, the hero.
constexpr PartSetRecord kModel0PartSets[] = {
    {1, 0, 0, {}},       {1, 0, 1, {21}},      {1, 1, 0, {}},        {3, 2, 0, {}},       {1, 7, 0, {}},
    {1, 7, 1, {21}},     {2, 0, 1, {20}},      {2, 0, 2, {20, 32}},  {2, 3, 0, {}},       {2, 0, 0, {}},
    {2, 0, 1, {21}},     {2, 4, 1, {20}},      {2, 5, 0, {}},        {1, 4, 0, {}},       {1, 4, 3, {22, 34, 36}},
    {3, 6, 2, {20, 37}}, {3, 2, 2, {20, 32}},  {1, 2, 1, {27}},      {1, 2, 2, {28, 35}}, {3, 0, 1, {35}},
    {2, 4, 1, {31}},     {2, 4, 2, {21, 32}},  {1, 0, 1, {31}},      {1, 7, 1, {22}},     {2, 0, 2, {23, 31}},
    {1, 0, 2, {23, 31}}, {1, 11, 1, {25}},     {1, 8, 1, {24}},      {2, 9, 1, {24}},     {3, 9, 2, {25, 30}},
    {3, 9, 2, {24, 34}}, {1, 12, 2, {25, 39}}, {3, 9, 1, {25}},      {1, 8, 2, {26, 35}}, {1, 8, 2, {24, 35}},
    {1, 8, 2, {24, 38}}, {1, 12, 1, {26}},     {2, 10, 2, {26, 33}}, {0, 13, 1, {29}},
};

struct ModelTable {
  const PartSetRecord* sets = nullptr;
  int count = 0;
};

constexpr ModelTable ModelAt(int model) {
  if (model == 0) return {kModel0PartSets, static_cast<int>(sizeof kModel0PartSets / sizeof kModel0PartSets[0])};
  for (const DemoPartTable& t : kDemoPartTables)
    if (t.model == model) return {t.sets, t.count};
  return {};
}

// Sets are addressed by their position in the table, so a row added or lost by accident stops the
// build.
static_assert(ModelAt(0).count == 39);

// Every character with tables has one pose (0) with one motion (0), which
// shows the neutral face.
constexpr MotionPartSetEntry kPose0Motions[] = {{0, 0}};

}  // namespace

const PartGroupRecord* FindPartGroup(int group) {
  return group >= 0 && group < kPartGroupCount ? &kPartGroups[group] : nullptr;
}

int PartSetCount(int model) {
  if (model < 0 || model >= kPortraitModelCount) return 0;
  return ModelAt(model).count;
}

const PartSetRecord* FindPartSet(int model, int set) {
  // A model without tables has a count of 0, so this test also keeps its null row pointer from
  // being indexed.
  if (set < 0 || set >= PartSetCount(model)) return nullptr;
  return &ModelAt(model).sets[set];
}

int FindMotionPartSet(int model, int pose, int motion) {
  if (PartSetCount(model) == 0 || pose != 0) return -1;
  if (motion < 0 || motion >= static_cast<int>(sizeof kPose0Motions / sizeof kPose0Motions[0])) return -1;
  return kPose0Motions[motion].partSet;
}
