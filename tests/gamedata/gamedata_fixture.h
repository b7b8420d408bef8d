#pragma once
// Installs game-variable and event tables written by the data tools, and resets
// the global records between tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/achievements.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/runtime_area.h"
#include "gamedata/system_record.h"
#include "lib/gamedata_tables.h"

inline std::vector<uint8_t> FlagBlock(const std::string& source) {
  std::vector<GameVarSource> vars;
  std::string error;
  EXPECT_TRUE(ParseGameVarSource(source, &vars, &error)) << error;
  std::vector<uint8_t> block;
  EXPECT_TRUE(BuildGameVarTable(vars, &block, &error)) << error;
  return block;
}

inline std::vector<uint8_t> EventBlock(const std::string& source) {
  std::vector<EventSource> events;
  std::string error;
  EXPECT_TRUE(ParseEventSource(source, &events, &error)) << error;
  std::vector<uint8_t> block;
  EXPECT_TRUE(BuildEventTable(events, &block, &error)) << error;
  return block;
}

// An achievement table in memory in place of the online user's, so that the
// rules can be checked without a service: it exists as soon as it is created.
struct MemoryAchievementTable {
  static inline bool exists = false;
  static inline bool unlocked[kAchievementCount] = {};
  static void Reset() {
    exists = false;
    for (bool& u : unlocked) u = false;
  }
  static AchievementTableHooks Hooks() {
    AchievementTableHooks h;
    h.create = [] { exists = true; };
    h.ready = [] { return exists; };
    h.is_unlocked = [](int n) { return exists && unlocked[n]; };
    h.unlock = [](int n) {
      if (exists) unlocked[n] = true;
    };
    return h;
  }
};

class GameDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_achievements_ = GetAchievementTableHooks();
    SetAchievementTableHooks(MemoryAchievementTable::Hooks());
    MemoryAchievementTable::Reset();
    UninstallGameVarTable();
    UninstallEventTable();
    ResetSystemArea();
    InitGameRecord(false);
  }
  void TearDown() override {
    UninstallGameVarTable();
    UninstallEventTable();
    SetAchievementTableHooks(saved_achievements_);
  }
  void InstallVars(const std::string& source) {
    flags_ = FlagBlock(source);
    InstallGameVarTable(flags_.data(), static_cast<int>(flags_.size()));
  }
  void InstallEvents(const std::string& source) {
    events_ = EventBlock(source);
    InstallEventTable(events_.data(), static_cast<int>(events_.size()));
  }
  std::vector<uint8_t> flags_;
  std::vector<uint8_t> events_;
  AchievementTableHooks saved_achievements_;
};
