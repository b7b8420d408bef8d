// Every test program wires the subsystems into the engine as the game's
// start-up does, so engine-level tests see the same scenes, load kinds and
// hooks as the running game.
#include <gtest/gtest.h>

#include "game_modules.h"

namespace {
class GameModulesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { RegisterGameModules(); }
};
[[maybe_unused]] ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(
    new GameModulesEnvironment);
}  // namespace
