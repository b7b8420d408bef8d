#include "chara/chara_keys.h"

#include "gamedata/chara_tables.h"

namespace {
// Support types 1..7 are the last seven ids of the character key table.
constexpr int kFirstSupportId = 28;
}  // namespace

NameKey GetSupportCharaKey(int type) {
  if (type < 1 || type >= kSupportCharaTypes) return 0;
  return GetCharaKey(kFirstSupportId + type - 1);
}
