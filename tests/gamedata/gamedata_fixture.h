#pragma once
// Installs game-variable and event tables written by the data tools, and resets
// the global records between tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

class GameDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UninstallGameVarTable();
    UninstallEventTable();
    ResetSystemArea();
    InitGameRecord(false);
  }
  void TearDown() override {
    UninstallGameVarTable();
    UninstallEventTable();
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
};
