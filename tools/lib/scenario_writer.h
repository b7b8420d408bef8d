#pragma once
// Writers of the adventure layer's data from UTF-8 sources: script tables (CSV
// text in Shift-JIS, rows ended by carriage return and line feed) and scripts
// (Shift-JIS text).
#include <string>
#include <vector>

#include "lib/byte_writer.h"

// Each cell converted to Shift-JIS; false (with the reason) for a cell that
// cannot be converted or that holds a comma or line break.
bool BuildScenarioTable(const std::vector<std::vector<std::string>>& utf8Rows, Bytes* out, std::string* error);
// A table source: one row per line, cells split at commas; blank lines and
// lines starting with '#' are left out. A source without rows is an empty table.
bool ScenarioTableFromSource(const std::string& source, Bytes* out, std::string* error);
// A script source converted whole to Shift-JIS.
bool ScenarioScriptFromSource(const std::string& source, Bytes* out, std::string* error);

// Registers "scenario-table <source>" (no source: an empty table) and "scenario-script <source>".
void RegisterScenarioDemoGenerators();
