#pragma once
// The expression tables of the adventure portraits. An expression is a choice
// of picture layers of a character's face rig (which parts show), a picture
// variant for two face features and the three mouth shapes the lip sync
// drives. The portrait assets do not carry these choices; the program does,
// indexed by the model number of the asset key "MP%02d". Part keys are the
// layer ids of the model's pictures.
#include <cstdint>

inline constexpr int kPortraitModelCount = 26;
inline constexpr int kPartGroupCount = 8;

inline constexpr int kPartListMax = 3;

// The lists are short (three keys at most), so they are held in place.
struct PartSetRecord {
  std::int16_t group;  // index into the group table (the mouth group)
  std::int16_t variant;
  std::int16_t count;
  std::int16_t parts[kPartListMax];
};

struct PartGroupRecord {
  std::int16_t e0, e1, e2;  // the lip sync's three expressions
  std::int16_t count;
  std::int16_t parts[kPartListMax];
};

struct MotionPartSetEntry {
  std::int16_t unused;
  std::int16_t partSet;
};

// The group record g; null outside 0-7.
const PartGroupRecord* FindPartGroup(int group);
// The number of part sets of a model; 0 for a model without tables and for
// numbers outside 0-25.
int PartSetCount(int model);
// Part set s of a model; null when the model has no such set.
const PartSetRecord* FindPartSet(int model, int set);
// The part set shown while motion `motion` of pose `pose` plays; -1 when the
// tables give none (other models, poses or motions).
int FindMotionPartSet(int model, int pose, int motion);
