#pragma once
// Writes a stage's enemy appearance data (its "ENEMY" section): a count, then
// each scene's name, position, rotation in degrees, size, its optional entry
// block ("Solo" one entry, "Group" five, each a character and costume name,
// count, variant, scale range, respawn count and, from data version 101, the
// drop flag and value) with its first condition, its optional "AppearOut2"
// second condition and its optional "EndOut" action. Also reads the readable
// source the demo data keeps the scenes in.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/byte_writer.h"
#include "lib/stage_event_writer.h"

namespace tools {

struct EnemyEntrySource {
  std::string chara;
  std::string costume;
  std::int32_t count = 1;
  std::int32_t variant = 0;
  float scaleMin = 1.0f, scaleMax = 1.0f;
  std::int32_t respawn = 0;
  bool dropFlag = false;
  std::int32_t dropValue = 0;
};

struct EnemySceneSource {
  std::string name;  // "EnmSolo", "EnmGroup", "EnmBoss", a number after it when it has one
  float position[3] = {0, 0, 0};
  float rotation[3] = {0, 0, 0};  // degrees
  float size[3] = {1, 1, 1};
  // "Solo", "Group" or empty (no entry block). A group block always holds
  // five entries; missing ones are written with a count of 0.
  std::string block;
  std::vector<EnemyEntrySource> entries;
  EventConditionSource condition;
  std::int8_t trailer = 0;
  std::optional<std::int32_t> secondOrFlag;  // "AppearOut2" when set
  EventConditionSource secondCondition;
  std::optional<EventEndSource> end;  // "EndOut" when set
};

// `version` is the stage data version the reader will be given: below 101
// the entries carry no drop fields. Throws std::runtime_error on a name that
// does not fit 1-31 bytes, an unknown block or too many entries.
Bytes WriteEnemyScenes(const std::vector<EnemySceneSource>& scenes, std::int32_t version);

// The readable source, one item a line ('#' starts a comment):
//   scene <name> <x y z> <rx ry rz> <sx sy sz>
//   block Solo|Group cond=<kind>:<a>[:<b>]
//   entry <chara> <costume> <count> <variant> <scale min> <scale max> <respawn> [drop=<value>]
//   appear2 <or flag> cond=<kind>:<a>[:<b>]
//   endout end=<kind>:<a>
// Block, entry, appear2 and endout lines belong to the scene above them.
std::vector<EnemySceneSource> ParseEnemyScenesText(const std::string& text);

void RegisterEnemySceneDemoGenerators();

}  // namespace tools
