/*
 * Keeps one global record of what was chosen for the next quest, reached through getters and
 * setters. The party exists in two separate forms: setups, which hold loadout keys and progress,
 * and party slots, which hold a copy of the character's save record taken by SetPartySlot. Both
 * can be turned into a CharaBuildRecord by BuildFrom, which zeroes the record and has
 * ResolveLoadout look the equipment keys up in their tables. Setting a setup or slot outside the
 * party range does nothing.
 */
#include "gamedata/play_state.h"

#include <cstdio>
#include <cstring>

#include "gamedata/chara_tables.h"
#include "gamedata/equip_tables.h"
#include "gamedata/system_record.h"
#include "gamedata/text_tables.h"

namespace {

struct PlayState {
  uint8_t playerNameSet;
  int32_t questId;
  int32_t timeSlot;
  int32_t stageVersion;
  int32_t selectedChara;
  int16_t hour;
  char playerName[kPlayerNameSize];
  CharaSetupRecord localSetup;
  int32_t stageKind;
  char stageExtraName[kStageExtraNameSize];
  int32_t stageValue;
  int32_t fieldNumber;
  uint32_t fieldKey;
  PartySlotRecord party[kPartySlotCount];
  int32_t questIndex;
  int32_t gameMode;
  int32_t partyCount;
  int32_t extraWord;
  CharaSetupRecord setups[kPartySlotCount];
  int32_t localPartySlot;
};

PlayState g_play = [] {
  PlayState p{};
  p.questIndex = -1;
  return p;
}();

// The slot copy stops where the record's spare bytes begin. The assert stops the build if a change
// to the save record moves that point, as the raw copies below would no longer match its fields.
constexpr size_t kSaveCopyBytes = sizeof(PartySlotRecord::save);
static_assert(kSaveCopyBytes == offsetof(CharaSaveRecord, spare));

bool ValidSlot(int n) { return n >= 0 && n < kPartySlotCount; }

void BuildFrom(CharaBuildRecord* out, NameKey key, const FormHalf* form) {
  std::memset(out, 0, sizeof *out);
  // Set for empty builds too; ResolveLoadout doesn't touch key or last.
  out->last = 1;
  if (!form) return;
  out->key = static_cast<int32_t>(key);
  ResolveLoadout(*form, out);
}

}  // namespace

// Zeroing gives each setup charaId 0, which counts as used; ResetPartySetups is what marks them
// all empty with -1.
void ResetPlayState() {
  std::memset(&g_play, 0, sizeof g_play);
  g_play.questIndex = -1;
}

void SetQuestId(int id) { g_play.questId = id; }
int GetQuestId() { return g_play.questId; }
void CopyQuestIdToIndex() { g_play.questIndex = g_play.questId; }
void SetQuestIndex(int index) { g_play.questIndex = index; }
int GetQuestIndex() { return g_play.questIndex; }
void SetGameMode(int mode) { g_play.gameMode = mode; }
int GetGameMode() { return g_play.gameMode; }
void SetPartyCount(int n) { g_play.partyCount = n < 0 ? 0 : (n > kPartySlotCount ? kPartySlotCount : n); }
int GetPartyCount() { return g_play.partyCount; }
void SetSelectedCharaId(int id) { g_play.selectedChara = id; }
int GetSelectedCharaId() { return g_play.selectedChara; }

void SetLocalCharaSetup(const CharaSetupRecord& setup) { g_play.localSetup = setup; }
void GetLocalCharaSetup(CharaSetupRecord* out) {
  if (out) *out = g_play.localSetup;
}

void ResetPartySetups() {
  for (CharaSetupRecord& s : g_play.setups) {
    s.charaId = -1;
    ResetFormHalf(&s.form, nullptr);
  }
}

void SetPartySetup(int n, const CharaSetupRecord& setup) {
  if (ValidSlot(n)) g_play.setups[n] = setup;
}
void GetPartySetup(CharaSetupRecord* out, int n) {
  if (out && ValidSlot(n)) *out = g_play.setups[n];
}
// Marks the setup empty by its id alone; the form, level and programs stay readable until
// overwritten.
void ClearPartySetup(int n) {
  if (ValidSlot(n)) g_play.setups[n].charaId = -1;
}
void GetPartySetupForm(FormHalf* out, int n) {
  if (out && ValidSlot(n)) *out = g_play.setups[n].form;
}
void GetPartySetupProgress(int32_t out[3], int n) {
  if (!out || !ValidSlot(n)) return;
  out[0] = g_play.setups[n].level;
  out[1] = g_play.setups[n].experience;
  std::memcpy(&out[2], g_play.setups[n].abilities, 4);
}
void GetPartySetupPrograms(uint8_t out[12], int n) {
  if (out && ValidSlot(n)) std::memcpy(out, g_play.setups[n].programSlots, 12);
}
// Stored unchecked; GetLocalPartyChara goes through GetPartySetupChara, which gives -1 for a slot
// out of range.
void SetLocalPartySlot(int n) { g_play.localPartySlot = n; }
int GetLocalPartySlot() { return g_play.localPartySlot; }
int GetLocalPartyChara() { return GetPartySetupChara(g_play.localPartySlot); }
int GetPartySetupChara(int n) { return ValidSlot(n) ? g_play.setups[n].charaId : -1; }

// The value is read at offset 8 of the costume, weapon, processor and table2 records but at offset
// 4 of accessory records. key and last are left alone, so a caller outside BuildFrom sets them
// itself if it needs them.
void ResolveLoadout(const FormHalf& form, CharaBuildRecord* out) {
  if (!out) return;
  out->costume = EquipI32(FindCostumeRecord(static_cast<NameKey>(form.costumeKey)), 8);
  out->weapon = EquipI32(FindEquipRecord(static_cast<NameKey>(form.weaponKey)), 8);
  out->processor = EquipI32(FindProcessorRecord(static_cast<NameKey>(form.processorKey)), 8);
  out->table2 = EquipI32(FindTable2Record(static_cast<NameKey>(form.table2Key)), 8);
  for (int i = 0; i < 5; ++i)
    out->accessories[i] = EquipI32(FindAccessoryRecord(static_cast<NameKey>(form.accessoryKeys[i])), 4);
}

void MakePartyCharaBuild(CharaBuildRecord* out, int n) {
  if (!out) return;
  // A setup out of range or with charaId -1 gives key 0 and a null form, so the result is all zero
  // except last.
  const bool used = ValidSlot(n) && g_play.setups[n].charaId != -1;
  BuildFrom(out, used ? GetCharaKey(g_play.setups[n].charaId) : 0, used ? &g_play.setups[n].form : nullptr);
}

namespace {
void SlotBuild(CharaBuildRecord* out, int n, bool transformed) {
  if (!out) return;
  if (!ValidSlot(n)) {
    BuildFrom(out, 0, nullptr);
    return;
  }
  // The slot keeps only the bytes before spare, so they're laid into a whole zeroed record to
  // reach formA and formB by name.
  CharaSaveRecord copy{};
  std::memcpy(&copy, g_play.party[n].save, kSaveCopyBytes);
  const PartySlotRecord& s = g_play.party[n];
  BuildFrom(out, static_cast<NameKey>(transformed ? s.transformedKey : s.normalKey),
            transformed ? &copy.formB : &copy.formA);
}
}  // namespace

void MakePartySlotBuildNormal(CharaBuildRecord* out, int n) { SlotBuild(out, n, false); }
void MakePartySlotBuildTransformed(CharaBuildRecord* out, int n) { SlotBuild(out, n, true); }

// Takes a snapshot: later changes to the character's save record don't reach the slot until this
// runs again. Transformed keys sit kCharaCount, 14, ids further on, so id 3 takes the keys of 3
// and 17. Without a save record the copy is zeroed, so no save data of the previous occupant
// remains.
void SetPartySlot(int n, int id, int form) {
  if (!ValidSlot(n)) return;
  PartySlotRecord& s = g_play.party[n];
  s.charaId = id;
  s.normalKey = static_cast<int32_t>(GetCharaKey(id));
  s.transformedKey = static_cast<int32_t>(GetCharaKey(id + kCharaCount));
  if (const CharaSaveRecord* r = GetCharaSaveRecord(id))
    std::memcpy(s.save, r, kSaveCopyBytes);
  else
    std::memset(s.save, 0, kSaveCopyBytes);
  s.form = form ? 1 : 0;
}

int GetPartySlotChara(int n) { return ValidSlot(n) ? g_play.party[n].charaId : 0; }
int GetPartySlotForm(int n) {
  return ValidSlot(n) ? g_play.party[n].charaId + (g_play.party[n].form ? kCharaCount : 0) : 0;
}
NameKey GetPartySlotKey(int n) { return ValidSlot(n) ? static_cast<NameKey>(g_play.party[n].normalKey) : 0; }
NameKey GetPartySlotTransformedKey(int n) {
  return ValidSlot(n) ? static_cast<NameKey>(g_play.party[n].transformedKey) : 0;
}
NameKey GetPartySlotFormKey(int n) {
  if (!ValidSlot(n)) return 0;
  return g_play.party[n].form ? GetPartySlotTransformedKey(n) : GetPartySlotKey(n);
}
int GetPartySlotFormByte(int n) { return ValidSlot(n) ? g_play.party[n].form : 0; }
void GetPartySlotRecord(int n, CharaSaveRecord* out) {
  if (!out || !ValidSlot(n)) return;
  std::memset(out, 0, sizeof *out);
  std::memcpy(out, g_play.party[n].save, kSaveCopyBytes);
}

void ResetPlayParty() {
  ResetPartySetups();
  g_play.partyCount = 0;
  for (PartySlotRecord& s : g_play.party) {
    s.normalKey = s.transformedKey = 0;
    // ResetCharaRecord works on a whole record, larger than save, so it gets a temporary and the
    // slot takes back only its share.
    CharaSaveRecord copy{};
    std::memcpy(&copy, s.save, kSaveCopyBytes);
    ResetCharaRecord(&copy);
    std::memcpy(s.save, &copy, kSaveCopyBytes);
  }
  g_play.extraWord = 0;
}

void SetTimeSlot(int slot, int hour) {
  g_play.timeSlot = slot == 7 ? 6 : slot;
  g_play.hour = static_cast<int16_t>(hour);
}
int GetTimeSlot() { return g_play.timeSlot; }
int GetHour() { return g_play.hour; }
// Writes the field directly, because SetTimeSlot would turn 7 into 6. GetTimeSlot can thus return
// 7 only between this call and the next SetTimeSlot or ResetPlayState.
void ResetTimeSlotForNewGame() {
  g_play.timeSlot = 7;
  g_play.hour = 0;
}

void SetPlayerName(const char* text) {
  if (!text) return;
  // The field holds 79 characters and the terminator; a longer name is cut.
  const std::size_t n = strnlen(text, sizeof g_play.playerName - 1);
  std::memcpy(g_play.playerName, text, n);
  g_play.playerName[n] = '\0';
  g_play.playerNameSet = 1;
}
void GetPlayerName(char out[kPlayerNameSize]) {
  if (out) std::memcpy(out, g_play.playerName, kPlayerNameSize);
}
bool IsPlayerNameSet() { return g_play.playerNameSet != 0; }
void ClearPlayerNameSet() { g_play.playerNameSet = 0; }

// Without a first text the stored name stays as it is; without a second the first is used alone. A
// joined text over 79 bytes is cut by SetPlayerName.
void SetPlayerNameFromChoice() {
  const char* first = SystemTextByKey("PLAYERNAME1", GetPlayerNameChoice(0));
  if (!first) return;
  const char* second = SystemTextByKey("PLAYERNAME2", GetPlayerNameChoice(1));
  char joined[128];
  std::snprintf(joined, sizeof joined, "%s%s", first, second ? second : "");
  SetPlayerName(joined);
}

int GetOptionByte(int n) { return GetSystemOptionByte(n); }

void SetStageSettingsVersion(int v) { g_play.stageVersion = v; }
int GetStageSettingsVersion() { return g_play.stageVersion; }
void SetStageKind(int kind) { g_play.stageKind = kind; }
int GetStageKind() { return g_play.stageKind; }
// Keeps at most 19 characters and the terminator; null leaves the old name in place.
void SetStageExtraName(const char* name) {
  if (name) std::snprintf(g_play.stageExtraName, sizeof g_play.stageExtraName, "%s", name);
}
const char* GetStageExtraName() { return g_play.stageExtraName; }
void SetStageValue(int v) { g_play.stageValue = v; }
int GetStageValue() { return g_play.stageValue; }
void SetFieldNumber(int n) { g_play.fieldNumber = n; }
int GetFieldNumber() { return g_play.fieldNumber; }
void SetFieldKey(NameKey key) { g_play.fieldKey = key; }
NameKey GetFieldKey() { return g_play.fieldKey; }
