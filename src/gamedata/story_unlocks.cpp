/*
 * Keeps the story's unlocks as named game variables, so the functions here hold no state of their
 * own. Openers build a variable name from an index and set it to 1, and the matching queries build
 * the same name and read it back. Backstage scenes use two variables each, one for open and one
 * for seen. Music marks go through HeardVariable for writing and reading alike, which keeps both
 * sides on the same name.
 */
#include "gamedata/story_unlocks.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gamedata/achievements.h"
#include "gamedata/chara_tables.h"
#include "gamedata/game_vars.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"

namespace {

// Indexed by character. One scene may open several: "adv_s020" opens 0, 4, 6, 7 and 13, and
// "adv_s201" opens 14 to 27.
const char* const kOpeningScenes[kOpenCharaCount] = {
    "adv_s020", "adv_s040", "adv_s000", "adv_s050", "adv_s020", "adv_s040", "adv_s020",
    "adv_s020", "adv_s030", "adv_s030", "adv_s090", "adv_s100", "adv_s080", "adv_s020",
    "adv_s201", "adv_s201", "adv_s201", "adv_s201", "adv_s201", "adv_s201", "adv_s201",
    "adv_s201", "adv_s201", "adv_s201", "adv_s201", "adv_s201", "adv_s201", "adv_s201"};

struct Pair {
  int a, b;
};
// Only the first `count` pairs are real; the rest are zero-filled and would read as the pair 0, 0.
struct BackstageRule {
  const char* quest;
  Pair pairs[6];
  int count;
};
const BackstageRule kRules[kBackstageCount] = {
    {"act_s017", {{3, 1}}, 1},
    {"act_s022", {{4, 5}}, 1},
    {"act_s035", {{12, 10}, {12, 24}}, 2},
    {"act_s038", {{12, 11}}, 1},
    {"act_s029", {{13, 3}}, 1},
    {"act_s020", {{0, 1}, {0, 3}, {1, 3}}, 3},
    {"act_s049", {{6, 1}, {6, 2}, {1, 2}}, 3},
    {"act_s052", {{1, 2}, {1, 6}, {1, 7}, {2, 6}, {2, 7}, {6, 7}}, 6},
    {"act_s012", {{2, 4}}, 1},
    {"act_s027", {{2, 13}}, 1},
};

std::string Numbered(const char* format, int n) {
  char buf[24];
  std::snprintf(buf, sizeof buf, format, n);
  return buf;
}

// The track's number: the digits its name ends with ("bgm012", "012_theme"
// start with them); 0 when it has none.
int TrackNumber(const char* name) {
  const char* p = name;
  while (*p && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
  // The remainder keeps the number to three digits, as "bgm%03d" expects: 1012 becomes 12.
  return *p ? std::atoi(p) % 1000 : 0;
}

// The variable that marks a track heard: "bgm%03d" of its number. The
// variables of tracks 7 to 12 hold the support slots' types in the story
// slot (three bits a slot), so those tracks share track 0's mark.
std::string HeardVariable(const char* name) {
  int track = TrackNumber(name);
  // "bgm009" gives 9, then 0, so hearing it marks "bgm000".
  if (track >= 7 && track <= 12) track = 0;
  return Numbered("bgm%03d", track);
}

}  // namespace

bool IsCharacterOpen(int i) {
  return i >= 0 && i < kOpenCharaCount && GetGameVarBool(Numbered("OPEN_CHR_%02d", i).c_str());
}

void OpenCharactersBySeenScenes() {
  for (int i = 0; i < kOpenCharaCount; ++i) {
    const std::string var = Numbered("OPEN_CHR_%02d", i);
    if (!GetGameVarBool(var.c_str()) && GetGameVarBool(kOpeningScenes[i])) SetGameVar(var.c_str(), 1);
  }
}

void CheckAdvS100Achievement() {
  if (GetGameVarBool("adv_s100")) UnlockAchievement(13);
}

bool IsSupportCharaOpen(int i) {
  return i >= 0 && i < kSupportCharaCount && GetGameVarBool(Numbered("supchr%02d", i).c_str());
}
void OpenSupportChara(int i) {
  if (i >= 0 && i < kSupportCharaCount) SetGameVar(Numbered("supchr%02d", i).c_str(), 1);
}

// Pairs match in either order. For "act_s020" with characters 3 and 0 in the first two party
// slots, the pair {0, 3} matches and backstage scene 5 opens.
void UnlockBackstageByPair(int questIndex) {
  const NameKey quest = GetQuestNameKey(questIndex);
  if (!quest) return;
  const int c = FindCharaId(GetPartySlotFormKey(0));
  const int d = FindCharaId(GetPartySlotFormKey(1));
  for (int i = 0; i < kBackstageCount; ++i) {
    if (NameHash(kRules[i].quest) != quest) continue;
    for (int k = 0; k < kRules[i].count; ++k) {
      const Pair& p = kRules[i].pairs[k];
      if ((p.a == c && p.b == d) || (p.a == d && p.b == c)) {
        OpenBackstage(i);
        // Leaves the pair loop only; the remaining rules are still tried.
        break;
      }
    }
  }
}

bool IsBackstageOpen(int i) {
  return i >= 0 && i < kBackstageCount && GetGameVarBool(Numbered("adv_gakuya_%02d", i).c_str());
}
void OpenBackstage(int i) {
  if (i >= 0 && i < kBackstageCount) SetGameVar(Numbered("adv_gakuya_%02d", i).c_str(), 1);
}

// Returns the n-th open scene, counted from 0, whose seen variable is still 0. The decrement comes
// last in the condition, so n drops only at such a scene: with 2, 5 and 7 unseen, n = 1 falls to 0
// at 2 and returns 5.
int GetUnseenBackstage(int n) {
  for (int i = 0; i < kBackstageCount; ++i)
    if (IsBackstageOpen(i) && GetGameVar(Numbered("adv_g%03d", i).c_str()) == 0 && n-- == 0) return i;
  return -1;
}

int CountUnseenBackstage() {
  int n = 0;
  while (GetUnseenBackstage(n) >= 0) ++n;
  return n;
}

bool HasUnseenBackstage() { return GetUnseenBackstage(0) >= 0; }

void MarkBgmHeard(const char* name) {
  if (!name) return;
  const std::string var = HeardVariable(name);
  // The value 3 includes bit 0, the bit both heard checks test. A track already heard keeps its
  // stored value.
  if (!IsBgmHeard(name)) SetGameVar(var.c_str(), 3);
}

bool IsBgmHeard(const char* name) {
  if (!name) return false;
  const std::string var = HeardVariable(name);
  if (GetGameVarKind(var.c_str()) == kGameVarPair) return (GetGameVar(var.c_str()) & 1) != 0;
  // A variable of another kind counts as heard, so MarkBgmHeard never writes to it.
  // IsSoundCueUnlocked differs here, since it tests the bit for any defined variable.
  return true;
}

int GetSoundCueCount() { return 49; }

bool IsSoundCueUnlocked(const char* cue) {
  if (!cue) return false;
  // The variable MarkBgmHeard writes; one that the table lacks keeps the cue locked.
  const std::string var = HeardVariable(cue);
  return IsGameVarDefined(var.c_str()) && (GetGameVar(var.c_str()) & 1) != 0;
}

int GetLastStorySlotIndex() { return 49; }
const char* GetBgmCategoryName() { return "BGM"; }
const char* GetSystemCategoryName() { return "SYSTEM"; }
const char* GetSysVoiceCategoryName() { return "SYS_VOICE"; }
const char* GetActSeCategoryName() { return "ACTSE"; }
const char* GetAdvVoiceCategoryName() { return "ADV_VOICE"; }
const char* GetAdvSeCategoryName() { return "ADVSE"; }
bool IsOpeningMovieEnabled() { return true; }
