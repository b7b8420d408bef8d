#include "gamedata/read_marks.h"

#include <cstring>

#include "gamedata/system_record.h"

namespace {

// The story's scripts, in the order of their rows. A row once given keeps its
// place, or the read marks of saved records would move to other scripts: new
// scripts go at the end.
constexpr const char* kStoryScripts[] = {
    "adv_s000", "adv_s010", "adv_s011", "adv_s012", "adv_s200", "adv_s210", "adv_g000", "adv_m000", "adv_m010",
};
static_assert(sizeof kStoryScripts / sizeof kStoryScripts[0] <= kReadMarkScripts);

}  // namespace

int FindReadMarkScript(const char* scriptName) {
  if (!scriptName) return -1;
  for (int i = 0; i < static_cast<int>(sizeof kStoryScripts / sizeof kStoryScripts[0]); ++i)
    if (std::strcmp(kStoryScripts[i], scriptName) == 0) return i;
  return -1;
}
