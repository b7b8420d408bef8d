/*
 * Owns the single live game record and gives range-checked access to its characters, pair
 * counters, inventory cells and notices. Many getters hand out pointers into that record, so
 * writes through them take effect at once. InitGameRecord builds a new game from the character and
 * equipment tables. SanitizeGameRecord clamps the numbers of a record passed to it, while
 * ValidateCharaEquipment judges the live record's keys against the bound equipment tables.
 */
#include "gamedata/game_record.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "base/log.h"
#include "core/timer.h"
#include "gamedata/game_vars.h"
#include "gamedata/program_slots.h"
#include "gamedata/runtime_area.h"
#include "gamedata/chara_tables.h"
#include "gamedata/equip_tables.h"
#include "gamedata/inventory.h"
#include "gamedata/play_state.h"
#include "gamedata/system_record.h"

namespace {
GameRecord g_record{};
const SupportCharaHooks* g_supportCharas = nullptr;

constexpr int kClearCountMax = 999999;
constexpr int kMultiPointsMax = 999999;
constexpr int kPairCounterMax = 255;
constexpr int kMultiRankMax = 9;
constexpr int kCountCap = 99;
constexpr int kListMax = 64;

// Both forms of a character share one save record: with 14 characters, id 16 folds to record 2.
int Fold(int id) { return id >= kCharaCount ? id - kCharaCount : id; }
bool ValidId(int id) { return id >= 0 && id < kCharaIdCount; }

template <typename T>
T Clamp(T v, T lo, T hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// Key 0 never counts as present, so the lone 0 listed for a character without records does not
// validate an empty key.
bool InList(NameKey key, const NameKey* list, int n) {
  for (int i = 0; i < n; ++i)
    if (list[i] == key && key != 0) return true;
  return false;
}

// A key is judged only against a bound table: without one every key would
// look unknown and a load would wipe the whole loadout, so it stays as saved.
void ValidateForm(FormHalf& half, int id) {
  const NameKey chara = GetCharaKey(id);
  NameKey list[kListMax];
  if (IsEquipTableBound(0)) {
    const int n = ListCostumesOf(chara, list, kListMax);
    const NameKey costume = static_cast<NameKey>(half.costumeKey);
    // list[0] can be read even without a match, as the list functions write at least one entry. It
    // is the character's first costume or 0, and is taken without asking whether it is open.
    if (!InList(costume, list, n) || !IsGameVarOpen(costume)) half.costumeKey = static_cast<int32_t>(list[0]);
  }
  if (IsEquipTableBound(1)) {
    const int n = ListWeaponsOf(chara, list, kListMax);
    const NameKey weapon = static_cast<NameKey>(half.weaponKey);
    if (!InList(weapon, list, n) || !GetGameVarBoolByHash(weapon)) half.weaponKey = static_cast<int32_t>(list[0]);
  }
  if (IsEquipTableBound(3)) {
    for (int32_t& acc : half.accessoryKeys)
      if (!MayWearAccessory(chara, static_cast<NameKey>(acc))) acc = 0;
  }
}
}  // namespace

GameRecord* GetGameRecord() { return &g_record; }
int GetGameRecordSize() { return static_cast<int>(sizeof(GameRecord)); }

CharaSaveRecord* GetCharaSaveRecord(int id) { return ValidId(id) ? &g_record.charas[Fold(id)] : nullptr; }

void SetCharaSaveRecord(int id, const CharaSaveRecord* source) {
  CharaSaveRecord* r = GetCharaSaveRecord(id);
  // The copy stops before spare, so the target keeps its own bytes from there on.
  if (r && source && r != source) std::memcpy(r, source, offsetof(CharaSaveRecord, spare));
}

void SetCharaLevelExp(int id, int level, int experience) {
  if (CharaSaveRecord* r = GetCharaSaveRecord(id)) {
    r->level = level;
    r->experience = experience;
  }
}

int GetCharaAbility(int id, int n) {
  const CharaSaveRecord* r = GetCharaSaveRecord(id);
  return (r && n >= 0 && n < 4) ? r->abilities[n] : 0;
}

void SetCharaAbility(int id, int n, int value) {
  CharaSaveRecord* r = GetCharaSaveRecord(id);
  if (r && n >= 0 && n < 4) r->abilities[n] = static_cast<uint8_t>(value);
}

int GetCharaPoints(int id) {
  const CharaSaveRecord* r = GetCharaSaveRecord(id);
  return r ? r->points : 0;
}

// Summed in 64 bits so that no delta can overflow. A negative delta is held at 0, any other at the
// maximum: 50 points and a delta of -80 give 0.
int AddCharaPoints(int id, int delta) {
  CharaSaveRecord* r = GetCharaSaveRecord(id);
  if (!r) return 0;
  const int64_t sum = static_cast<int64_t>(r->points) + delta;
  if (delta < 0)
    r->points = static_cast<int32_t>(sum < 0 ? 0 : sum);
  else
    r->points = static_cast<int32_t>(sum > kCharaPointsMax ? kCharaPointsMax : sum);
  return r->points;
}

// charaId keeps the unfolded id, while level, experience and abilities come from the shared
// record. The form is copied first because the program slots are looked up by its weapon key.
bool GetCharaSetup(int id, CharaSetupRecord* out) {
  if (!out || !ValidId(id)) return false;
  const CharaSaveRecord& r = g_record.charas[Fold(id)];
  out->charaId = static_cast<int16_t>(id);
  out->form = id < kCharaCount ? r.formA : r.formB;
  out->level = r.level;
  out->experience = r.experience;
  std::memcpy(out->abilities, r.abilities, 4);
  GetEquipProgramSlots(out->programSlots, static_cast<NameKey>(out->form.weaponKey));
  return true;
}

void ResetFormHalf(FormHalf* half, CharaSaveRecord* tail) {
  if (half) std::memset(half, 0, sizeof *half);
  if (tail) {
    tail->level = 1;
    tail->experience = 0;
    std::memset(tail->abilities, 0, sizeof tail->abilities);
  }
}

void ResetCharaRecord(CharaSaveRecord* record) {
  if (!record) return;
  ResetFormHalf(&record->formB, record);
  ResetFormHalf(&record->formA, record);
}

CharaSaveRecord* GetCharaRecordAt(int index) {
  return (index >= 0 && index < kCharaCount) ? &g_record.charas[index] : nullptr;
}

// Numbers the unordered pairs row by row; the swap makes (6, 2) equal (2, 6) and leaves just two
// bounds to test. With 14 characters, a = 2 and b = 6 give 2 * 13 - 2 * 1 / 2 + 3 = 28, and the
// last pair, 12 and 13, gives 90.
int PairIndex(int a, int b) {
  if (a > b) std::swap(a, b);
  if (a == b || a < 0 || b >= kCharaCount) return -1;
  return a * (kCharaCount - 1) - a * (a - 1) / 2 + (b - a - 1);
}

void AddPairCounter(int a, int b) {
  const int i = PairIndex(a, b);
  if (i >= 0 && g_record.pairCounters[i] < kPairCounterMax) ++g_record.pairCounters[i];
}

int GetPairCounter(int a, int b) {
  const int i = PairIndex(a, b);
  return i < 0 ? 0 : g_record.pairCounters[i];
}

// A pair not yet counted, or an invalid one, has rank 1; counts 1 to 8 give ranks 2 to 9, and 9 or
// more give 10.
int GetBondRank(int a, int b) {
  const int c = GetPairCounter(a, b);
  if (c <= 0) return 1;
  return c <= 8 ? c + 1 : 10;
}

void AddPlayTime() {
  float cap = GetPlayTimeCap();
  if (cap <= 0.0f) cap = kPlayTimeCap;
  const float t = g_record.playTime + GetFrameStep60();
  g_record.playTime = t > cap ? cap : t;
}

float GetPlayTime() { return g_record.playTime; }

// Play time runs in 60ths of a second. A unit is split off only when its pointer is given, and
// hours only along with minutes. For 225045 with all three, the remainder 45 gives 75 hundredths
// and 3750 seconds become 1 hour, 2 minutes, 30 seconds; without minutes, seconds would receive
// 3750.
int SplitPlayTime(int* seconds, int* minutes, int* hours) {
  const int t = static_cast<int>(g_record.playTime);
  const int hundredths = (t % 60) * 100 / 60;
  int s = t / 60;
  int m = 0;
  if (minutes) {
    m = s / 60;
    s -= m * 60;
    if (hours) {
      const int h = m / 60;
      m -= h * 60;
      *hours = h;
    }
    *minutes = m;
  }
  if (seconds) *seconds = s;
  return hundredths;
}

int GetStoryClearCount() { return g_record.storyClearCount; }
void SetStoryClearCount(int n) {
  if (n < 1000000) g_record.storyClearCount = n;
}
bool HasTotalClears(int n) { return static_cast<int64_t>(g_record.storyClearCount) + g_record.multiClearCount >= n; }
void AddMultiClearCount() {
  if (g_record.multiClearCount < kClearCountMax) ++g_record.multiClearCount;
}
bool HasMultiClears(int n) { return g_record.multiClearCount >= n; }
int GetMultiRank() { return g_record.multiRank; }
void ResetMultiProgress() {
  g_record.multiClearCount = 0;
  g_record.multiRank = 0;
}
int GetMultiPoints() { return g_record.multiPoints; }
void AddMultiPoints(int delta) {
  const int64_t sum = static_cast<int64_t>(g_record.multiPoints) + delta;
  g_record.multiPoints = static_cast<int32_t>(Clamp<int64_t>(sum, 0, kMultiPointsMax));
}
int GetMoneyField() { return g_record.money; }
void SetMoneyField(int value) { g_record.money = value; }

void SetWeaponOwnedBit(int n) {
  // One bit per weapon in four 32-bit words: n = 37 is bit 5 of word 1.
  if (n >= 0 && n < 128) g_record.weaponBits[n >> 5] |= 1u << (n & 31);
}
bool IsWeaponOwnedBit(int n) { return n >= 0 && n < 128 && (g_record.weaponBits[n >> 5] >> (n & 31)) & 1u; }
void SetAccessoryOwnedBit(int n) {
  if (n >= 0 && n < 96) g_record.accessoryBits[n >> 5] |= 1u << (n & 31);
}
bool IsAccessoryOwnedBit(int n) { return n >= 0 && n < 96 && (g_record.accessoryBits[n >> 5] >> (n & 31)) & 1u; }

ProgramStockCell* GetProgramStockCell(int index) {
  return (index >= 0 && index < kProgramCount) ? &g_record.programStock[index] : nullptr;
}
int16_t* GetMaterialCountCell(int index) {
  return (index >= 0 && index < kMaterialCount) ? &g_record.materialCounts[index] : nullptr;
}
ItemRecord* GetItemRecord(int index) {
  return (index >= 0 && index < kItemRecordCount) ? &g_record.items[index] : nullptr;
}
int16_t* GetItemSlotCell(int index) {
  return (index >= 0 && index < kItemSlotCount) ? &g_record.itemSlots[index] : nullptr;
}
void SetItemSlot(int slot, int item) {
  if (int16_t* c = GetItemSlotCell(slot)) *c = static_cast<int16_t>(item);
}
void ClearItemSlot(int slot) { SetItemSlot(slot, 0); }
int FindItemSlot(int item) {
  if (item < 0) return -1;
  for (int i = 0; i < kItemSlotCount; ++i)
    if (g_record.itemSlots[i] == item) return i;
  return -1;
}
int GetItemPlacedCount(int item) {
  const ItemRecord* r = GetItemRecord(item);
  return r ? r->placed : 0;
}
void SetItemPlacedCount(int item, int n) {
  if (ItemRecord* r = GetItemRecord(item)) r->placed = static_cast<int16_t>(n);
}

int GetUnlockNoticeCount() { return g_record.unlockNoticeCount; }
void SetUnlockNoticeCount(int n) { g_record.unlockNoticeCount = Clamp(n, 0, kUnlockNoticeMax); }
void ClearUnlockNotices() { g_record.unlockNoticeCount = 0; }
UnlockNotice* GetUnlockNoticeEntry(int i) {
  return (i >= 0 && i < kUnlockNoticeMax) ? &g_record.unlockNotices[i] : nullptr;
}
// A negative kind matches any kind. The count is clamped so that a stray value cannot lead the
// loop past the array.
bool FindUnlockNotice(uint32_t key, int kind) {
  const int n = Clamp(g_record.unlockNoticeCount, 0, kUnlockNoticeMax);
  for (int i = 0; i < n; ++i) {
    const UnlockNotice& e = g_record.unlockNotices[i];
    if (e.key == key && (kind < 0 || e.kind == kind)) return true;
  }
  return false;
}

// With keepProgress only the story bank and the play state are reset. Otherwise the record is
// rebuilt from zero, and the equipment tables have to be bound by then, since default weapons and
// costumes are looked up in them and come out as 0 from an empty table.
void InitGameRecord(bool keepProgress) {
  if (!keepProgress) {
    std::memset(&g_record, 0, sizeof g_record);
    g_record.format = kGameRecordFormat;
    for (int i = 0; i < kCharaCount; ++i) {
      CharaSaveRecord& r = g_record.charas[i];
      r.unknown288 = 0;
      r.unknown292 = 1;
      ResetFormHalf(&r.formB, &r);
      ResetFormHalf(&r.formA, &r);
      MakeDefaultLoadout(GetCharaKey(i), &r.formA);
      MakeDefaultLoadout(GetCharaKey(i + kCharaCount), &r.formB);
    }
    for (CharaSaveRecord& r : g_record.charas) {
      r.level = 1;
      int points = 0;
      for (int l = 1; l <= r.level; ++l) points += GetLevelPointGain(l);
      r.points = points;
    }
    static const struct {
      int a, b, value;
    } kBonds[] = {{0, 1, 1}, {2, 3, 1}, {3, 4, 1}, {0, 4, 2}, {1, 5, 2}, {2, 6, 2}, {2, 7, 2},
                  {4, 5, 1}, {6, 7, 2}, {1, 8, 1}, {5, 8, 1}, {2, 9, 1}, {3, 9, 1}};
    // PairIndex is used unchecked because each pair listed has two different ids in range.
    // Characters 0 and 4 start at 2, which GetBondRank reads as rank 3.
    for (const auto& b : kBonds) g_record.pairCounters[PairIndex(b.a, b.b)] = b.value;
    std::memset(g_record.programSlots, 0, sizeof g_record.programSlots);
    ResetMultiProgress();
    g_record.multiPoints = 0;
    g_record.storyClearCount = 0;
    for (int n = 0; n < kCheatCount; ++n) SetCheatSwitch(n, 0);
    for (int bank = 0; bank <= 2; ++bank) ResetGameVarBank(bank, false);
    if (g_supportCharas && g_supportCharas->reset) g_supportCharas->reset();
  }
  ResetStoryBank(keepProgress);
  ResetPlayState();
}

// Keys change only where their table is bound. The second form is checked under its own id, so its
// lists come from its own key.
void ValidateCharaEquipment() {
  for (int i = 0; i < kCharaCount; ++i) {
    ValidateForm(g_record.charas[i].formA, i);
    ValidateForm(g_record.charas[i].formB, i + kCharaCount);
  }
  if (g_supportCharas && g_supportCharas->check) g_supportCharas->check();
}

// Keeps the pointer, not a copy, so the hooks must outlive their use here. The previous ones are
// returned so that a caller can put them back; null switches the hooks off.
const SupportCharaHooks* SetSupportCharaHooks(const SupportCharaHooks* hooks) {
  const SupportCharaHooks* previous = g_supportCharas;
  g_supportCharas = hooks;
  return previous;
}

namespace {
FormHalf* FormOf(int id) {
  CharaSaveRecord* r = GetCharaSaveRecord(id);
  if (!r) return nullptr;
  return id >= kCharaCount ? &r->formB : &r->formA;
}
}  // namespace

// Unlike ValidateForm, this asks neither for a bound table nor for ownership: when the character
// has no weapon record, list[0] is 0 and the key is cleared.
void ResetCharaWeapon(int id) {
  FormHalf* half = FormOf(id);
  NameKey list[kListMax];
  if (half && ListWeaponsOf(GetCharaKey(id), list, kListMax) > 0) half->weaponKey = static_cast<int32_t>(list[0]);
}

void ResetCharaCostume(int id) {
  FormHalf* half = FormOf(id);
  NameKey list[kListMax];
  if (half && ListCostumesOf(GetCharaKey(id), list, kListMax) > 0) half->costumeKey = static_cast<int32_t>(list[0]);
}

// Repairs the record in place, but refuses null or another format number before changing anything.
// The result is true even when values were corrected.
bool SanitizeGameRecord(GameRecord* r) {
  if (!r) return false;
  if (r->format != kGameRecordFormat) {
    LOG_ERROR("gamedata", "story record: format number %d is not %d; refused", r->format, kGameRecordFormat);
    return false;
  }
  int fixes = 0;
  // T is the field's own type, so both limits have to fit it. A field is counted only when
  // clamping changes it.
  auto fix = [&fixes](auto& field, auto lo, auto hi) {
    using T = std::remove_reference_t<decltype(field)>;
    const T v = Clamp<T>(field, static_cast<T>(lo), static_cast<T>(hi));
    if (v != field) {
      field = v;
      ++fixes;
    }
  };
  // NaN fails both comparisons in Clamp and would pass through, so it is caught here first.
  // Infinite or negative times restart at 0.
  if (!std::isfinite(r->playTime) || r->playTime < 0.0f) {
    r->playTime = 0.0f;
    ++fixes;
  }
  fix(r->playTime, 0.0f, kPlayTimeCap);
  for (CharaSaveRecord& c : r->charas) {
    fix(c.level, 1, kCharaMaxLevel);
    fix(c.experience, 0, 0x7FFFFFFF);
    for (uint8_t& a : c.abilities) fix(a, 0, kAbilityMax);
    fix(c.points, 0, kCharaPointsMax);
  }
  for (int32_t& p : r->pairCounters) fix(p, 0, kPairCounterMax);
  fix(r->unlockNoticeCount, 0, kUnlockNoticeMax);
  for (ProgramSlotRecord& s : r->programSlots)
    for (int k = 0; k < 6; ++k) {
      // Ids are 1-based, so kProgramCount itself is valid and 0 means an empty slot. The level is
      // cleared along with the id, so the next test does not count the same slot twice.
      if (s.ids[k] > kProgramCount) {
        s.ids[k] = 0;
        s.levels[k] = 0;
        ++fixes;
      }
      if (s.ids[k] == 0 && s.levels[k] != 0) {
        s.levels[k] = 0;
        ++fixes;
      }
    }
  for (ProgramStockCell& c : r->programStock) fix(c.count, 0, kCountCap);
  for (int16_t& m : r->materialCounts) fix(m, 0, kCountCap);
  for (ItemRecord& it : r->items) {
    fix(it.count, 0, kCountCap);
    fix(it.placed, 0, kCountCap);
  }
  // A slot out of range becomes 0 instead of the nearest limit, which for a high value would name
  // the last item record.
  for (int16_t& s : r->itemSlots)
    if (s < 0 || s >= kItemRecordCount) {
      s = 0;
      ++fixes;
    }
  fix(r->multiRank, 0, kMultiRankMax);
  fix(r->multiClearCount, 0, kClearCountMax);
  fix(r->storyClearCount, 0, kClearCountMax);
  fix(r->multiPoints, 0, kMultiPointsMax);
  fix(r->money, 0, kMoneyMax);
  if (fixes) LOG_WARN("gamedata", "story record: %d values outside their ranges were clamped", fixes);
  return true;
}
