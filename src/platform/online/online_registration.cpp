/*
 * Holds the fixed table of achievements and the lookups that check a name against what the game is
 * registered with. An achievement's position in the table is its index, which the service also
 * uses for its per-achievement flags.
 */
#include "platform/online/online_registration.h"

#include <cstring>

namespace online {

// The header must stay included: its extern declaration gives this const array external linkage,
// which a namespace-scope const otherwise lacks. Keep the number of rows equal to
// kRegisteredAchievementCount. A missing row would leave null pointers that the strcmp below and
// the service's name lists would then read. The service passes api_name, not the index, to the
// statistics store.
const AchievementRegistration kRegisteredAchievements[kRegisteredAchievementCount] = {
    {"ACHIEVEMENT_00", "Achievement 0", "Achievement 0 of the game"},
    {"ACHIEVEMENT_01", "Achievement 1", "Achievement 1 of the game"},
    {"ACHIEVEMENT_02", "Achievement 2", "Achievement 2 of the game"},
    {"ACHIEVEMENT_03", "Achievement 3", "Achievement 3 of the game"},
    {"ACHIEVEMENT_04", "Achievement 4", "Achievement 4 of the game"},
    {"ACHIEVEMENT_05", "Achievement 5", "Achievement 5 of the game"},
    {"ACHIEVEMENT_06", "Achievement 6", "Achievement 6 of the game"},
    {"ACHIEVEMENT_07", "Achievement 7", "Achievement 7 of the game"},
    {"ACHIEVEMENT_08", "Achievement 8", "Achievement 8 of the game"},
    {"ACHIEVEMENT_09", "Achievement 9", "Achievement 9 of the game"},
    {"ACHIEVEMENT_10", "Achievement 10", "Achievement 10 of the game"},
    {"ACHIEVEMENT_11", "Achievement 11", "Achievement 11 of the game"},
    {"ACHIEVEMENT_12", "Achievement 12", "Achievement 12 of the game"},
    {"ACHIEVEMENT_13", "Achievement 13", "Achievement 13 of the game"},
    {"ACHIEVEMENT_14", "Achievement 14", "Achievement 14 of the game"},
    {"ACHIEVEMENT_15", "Achievement 15", "Achievement 15 of the game"},
    {"ACHIEVEMENT_16", "Achievement 16", "Achievement 16 of the game"},
    {"ACHIEVEMENT_17", "Achievement 17", "Achievement 17 of the game"},
    {"ACHIEVEMENT_18", "Achievement 18", "Achievement 18 of the game"},
    {"ACHIEVEMENT_19", "Achievement 19", "Achievement 19 of the game"},
    {"ACHIEVEMENT_20", "Achievement 20", "Achievement 20 of the game"},
    {"ACHIEVEMENT_21", "Achievement 21", "Achievement 21 of the game"},
    {"ACHIEVEMENT_22", "Achievement 22", "Achievement 22 of the game"},
    {"ACHIEVEMENT_23", "Achievement 23", "Achievement 23 of the game"},
    {"ACHIEVEMENT_24", "Achievement 24", "Achievement 24 of the game"},
    {"ACHIEVEMENT_25", "Achievement 25", "Achievement 25 of the game"},
    {"ACHIEVEMENT_26", "Achievement 26", "Achievement 26 of the game"},
    {"ACHIEVEMENT_27", "Achievement 27", "Achievement 27 of the game"},
    {"ACHIEVEMENT_28", "Achievement 28", "Achievement 28 of the game"},
    {"ACHIEVEMENT_29", "Achievement 29", "Achievement 29 of the game"},
    {"ACHIEVEMENT_30", "Achievement 30", "Achievement 30 of the game"},
    {"ACHIEVEMENT_31", "Achievement 31", "Achievement 31 of the game"},
    {"ACHIEVEMENT_32", "Achievement 32", "Achievement 32 of the game"},
    {"ACHIEVEMENT_33", "Achievement 33", "Achievement 33 of the game"},
    {"ACHIEVEMENT_34", "Achievement 34", "Achievement 34 of the game"},
    {"ACHIEVEMENT_35", "Achievement 35", "Achievement 35 of the game"},
};

// Linear search with an exact, case-sensitive match: "ACHIEVEMENT_07" gives 7 and "achievement_07"
// gives -1. A null name also gives -1, so callers need only test for a negative index before using
// the table.
int FindRegisteredAchievement(const char* api_name) {
  if (!api_name) return -1;
  for (int i = 0; i < kRegisteredAchievementCount; ++i)
    if (std::strcmp(kRegisteredAchievements[i].api_name, api_name) == 0) return i;
  return -1;
}

// The null test comes first because strcmp must not be given a null pointer.
bool IsRegisteredBoard(const char* name) { return name && std::strcmp(name, kRegisteredBoardName) == 0; }

}  // namespace online
