/*
 * Turns UTF-8 text into the Shift-JIS bytes of tables and scripts and offers both conversions as
 * demo generators. A table source is split into rows and cells, and each cell is checked and
 * converted before the CSV text is built; a script is converted in one piece. The converters
 * report failure through a bool and a message, which the generators turn into an exception naming
 * the source.
 */
#include "lib/scenario_writer.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "lib/csv_writer.h"
#include "lib/demo_manifest.h"
#include "lib/gamedata_tables.h"

bool BuildScenarioTable(const std::vector<std::vector<std::string>>& utf8Rows, Bytes* out, std::string* error) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& row : utf8Rows) {
    rows.emplace_back();
    for (const std::string& cell : row) {
      // Cells from ScenarioTableFromSource are already split at commas and line feeds, so there
      // only a carriage return inside a line can fail; rows passed in directly can fail on all
      // three characters.
      if (cell.find_first_of(",\r\n") != std::string::npos) {
        *error = "a table cell holds a comma or line break: " + cell;
        return false;
      }
      std::string converted;
      if (!Utf8ToCp932(cell, &converted)) {
        *error = "a table cell cannot be written in Shift-JIS: " + cell;
        return false;
      }
      rows.back().push_back(converted);
    }
  }
  const std::string text = BuildCsv(rows, true);
  out->assign(text.begin(), text.end());
  return true;
}

bool ScenarioTableFromSource(const std::string& source, Bytes* out, std::string* error) {
  std::istringstream in(source);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    // Dropped before the empty test, so a blank line ending in CR LF is skipped as well.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::size_t start = 0;
    // Empty cells are kept: "a,,b" gives three cells with the middle one empty, and "a," gives
    // two.
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
      cells.push_back(line.substr(start, comma - start));
    cells.push_back(line.substr(start));
    rows.push_back(cells);
  }
  return BuildScenarioTable(rows, out, error);
}

bool ScenarioScriptFromSource(const std::string& source, Bytes* out, std::string* error) {
  std::string converted;
  if (!Utf8ToCp932(source, &converted)) {
    *error = "the script cannot be written in Shift-JIS";
    return false;
  }
  out->assign(converted.begin(), converted.end());
  return true;
}

namespace {
using Files = std::vector<std::pair<std::string, Bytes>>;

std::string ReadSource(const GeneratorCall& call) {
  const std::string path = call.sourceDir + "/" + call.args[0];
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Files Table(const std::string& name, const GeneratorCall& call) {
  Bytes bytes;
  std::string error;
  // Without a source the && stops before ReadSource touches args[0], and the file comes out with
  // zero bytes.
  if (!call.args.empty() && !ScenarioTableFromSource(ReadSource(call), &bytes, &error))
    throw std::runtime_error(call.args[0] + ": " + error);
  return {{name, bytes}};
}

Files Script(const std::string& name, const GeneratorCall& call) {
  if (call.args.empty()) throw std::runtime_error("scenario-script needs its source");
  Bytes bytes;
  std::string error;
  if (!ScenarioScriptFromSource(ReadSource(call), &bytes, &error))
    throw std::runtime_error(call.args[0] + ": " + error);
  return {{name, bytes}};
}
}  // namespace

void RegisterScenarioDemoGenerators() {
  RegisterDemoGenerator("scenario-table", Table);
  RegisterDemoGenerator("scenario-script", Script);
}
