#pragma once
// What the game is registered with on our service: its application id, its
// achievements (numbered by their index here) and its one leaderboard.
#include <cstdint>

namespace online {

struct AchievementRegistration {
  const char* api_name;  // at most 31 characters
  const char* display_name;
  const char* description;
};

constexpr std::uint32_t kApplicationId = 0x5C0E1;
constexpr int kRegisteredAchievementCount = 36;
extern const AchievementRegistration kRegisteredAchievements[kRegisteredAchievementCount];
constexpr const char* kRegisteredBoardName = "daved_Orivave";

// Index of the achievement of that API name, -1 when none.
int FindRegisteredAchievement(const char* api_name);
bool IsRegisteredBoard(const char* name);

}  // namespace online
