/*
 * Holds the system settings in one static area and gives bounds-checked access to them. The
 * setters only store values; ApplySystemSettings must run before volumes and bindings reach the
 * sound and input code. ResetSystemArea builds a fresh record, while SanitizeSystemRecord repairs
 * one passed in by the caller, and both draw on the same default tables. Cheat availability is the
 * exception to this storage, since it lives in game variables.
 */
#include "gamedata/system_record.h"

#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "base/log.h"
#include "gamedata/game_vars.h"
#include "gamedata/key_bindings.h"
#include "gamedata/runtime_area.h"
#include "gamedata/story_unlocks.h"
#include "sound/sound_engine.h"

namespace {
SystemArea g_area{};

// Button masks by logical slot. The first twelve entries hold one bit each; later ones can combine
// two, as 2176 = 2048 + 128.
constexpr int kDefaultPadBindings[kLogicalButtonCount] = {
    2, 2048, 256, 512, 1024, 64, 128, 32, 4, 8, 16, 1, 2176, 384, 640, 1152, 2112, 320, 576, 1088, 64, 2304, 3072, 192};
constexpr int kButtonMaskAll = 0xFFF;
constexpr int kCommandMax = 21;

// Slots 0 to 20 start with the command of their own number and slot 23 with 21; 21 and 22 start
// with -1, no command.
int DefaultButtonCommand(int slot) {
  if (slot <= 20) return slot;
  return slot == 23 ? 21 : -1;
}

// The order is the cheat index shared by the switches in the record and the variables looked up by
// name.
const char* const kCheatNames[kCheatCount] = {"CheatHenshin", "CheatMuteki", "CheatTeppeki",
                                              "CheatAtkKill", "CheatExe",    "CheatSkill"};

// Sound categories fed by each voice row.
struct VoiceRow {
  // How many of the four entries are used; the unused ones are 0 and must not be taken for a
  // category.
  int count;
  int categories[4];
};
constexpr VoiceRow kVoiceRows[kVoiceRowCount] = {{1, {8}},  {1, {9}},  {1, {10}}, {1, {11}}, {1, {12}},
                                                 {1, {13}}, {1, {14}}, {1, {15}}, {1, {16}}, {1, {18}},
                                                 {1, {17}}, {1, {19}}, {1, {20}}, {1, {21}}, {4, {5, 6, 22, 7}}};

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
SystemRecord& R() { return g_area.record; }
}  // namespace

SystemRecord* GetSystemRecord() { return &g_area.record; }
SystemArea* GetSystemArea() { return &g_area; }
int GetSystemRecordSize() { return kSystemRecordSize; }

// Out-of-range values are pulled to the nearest limit, so 9 is stored as 4. The index is not
// adjusted: a bad one is ignored.
void SetLevelField(int n, int value) {
  if (n >= 0 && n < 3) R().levels[n] = Clamp(value, 0, 4);
}
int GetLevelField(int n) { return (n >= 0 && n < 3) ? R().levels[n] : 0; }

void SetBgmVolumeSetting(int v) { R().bgmVolume = Clamp(v, 0, 100); }
void SetSeVolumeSetting(int v) { R().seVolume = Clamp(v, 0, 100); }
void SetVoiceVolumeSetting(int v) { R().voiceVolume = Clamp(v, 0, 100); }
void SetMovieVolumeSetting(int v) { R().movieVolume = Clamp(v, 0, 100); }
int GetBgmVolumeSetting() { return R().bgmVolume; }
int GetSeVolumeSetting() { return R().seVolume; }
int GetVoiceVolumeSetting() { return R().voiceVolume; }
int GetMovieVolumeSetting() { return R().movieVolume; }
// Turns the stored percentage into a factor, so 75 becomes 0.75.
float GetBgmVolumeRate() { return static_cast<float>(R().bgmVolume / 100.0); }
float GetSeVolumeRate() { return static_cast<float>(R().seVolume / 100.0); }
float GetVoiceVolumeRate() { return static_cast<float>(R().voiceVolume / 100.0); }
float GetMovieVolumeRate() { return static_cast<float>(R().movieVolume / 100.0); }

// The cast keeps the low byte, so a caller should pass 0 or 1: 256 would read back as 0.
void SetCameraInvertX(int v) { R().invertX = static_cast<uint8_t>(v); }
void SetCameraInvertY(int v) { R().invertY = static_cast<uint8_t>(v); }
int GetCameraInvertX() { return R().invertX; }
int GetCameraInvertY() { return R().invertY; }
// Unlike the volumes, a value outside 0..2 is dropped and the old speed stays.
void SetCameraSpeed(int n) {
  if (n >= 0 && n <= 2) R().cameraSpeed = n;
}
int GetCameraSpeed() { return R().cameraSpeed; }
void SetTextSpeed(int n) {
  if (n >= 0 && n <= 2) R().textSpeed = n;
}
int GetTextSpeed() { return R().textSpeed; }
void SetDisplayOptionA(int v) { R().displayOptionA = static_cast<uint8_t>(v); }
void SetDisplayOption2(int v) { R().displayOption2 = static_cast<uint8_t>(v); }
void SetDisplayOptionB(int v) { R().displayOptionB = static_cast<uint8_t>(v); }
void SetShowChatText(int v) { R().showChatText = static_cast<uint8_t>(v); }
int GetDisplayOptionA() { return R().displayOptionA; }
int GetDisplayOptionB() { return R().displayOptionB; }
int GetSystemOptionByte(int n) {
  const uint8_t bytes[] = {R().displayOptionA, R().displayOption2, R().displayOptionB, R().showChatText};
  if (n < 0 || n >= 4) return 0;
  return bytes[n];
}
int GetShowChatText() { return R().showChatText; }
void SetVoiceLanguage(int v) { R().voiceLanguage = static_cast<uint8_t>(v); }
int GetVoiceLanguage() { return R().voiceLanguage; }

void SetPlayerNameChoices(int a, int b) {
  // One negative choice rejects both, so the pair is never half updated.
  if (a < 0 || b < 0) return;
  R().nameChoices[0] = static_cast<uint8_t>(a);
  R().nameChoices[1] = static_cast<uint8_t>(b);
}
int GetPlayerNameChoice(int n) { return (n >= 0 && n < 2) ? R().nameChoices[n] : 0; }

void SetPadBinding(int slot, int mask) {
  if (slot >= 0 && slot < kLogicalButtonCount) R().padBindings[slot] = mask;
}
int GetPadBinding(int slot) { return (slot >= 0 && slot < kLogicalButtonCount) ? R().padBindings[slot] : 0; }
void SetButtonCommand(int slot, int command) {
  if (slot >= 0 && slot < kLogicalButtonCount) R().buttonCommands[slot] = command;
}
int GetButtonCommand(int slot) { return (slot >= 0 && slot < kLogicalButtonCount) ? R().buttonCommands[slot] : -1; }
// The lowest slot wins when several carry the command. Asking for -1 finds the first slot without
// one, which is 21 under the defaults.
int FindButtonCommand(int command) {
  for (int s = 0; s < kLogicalButtonCount; ++s)
    if (R().buttonCommands[s] == command) return s;
  return -1;
}

// The switch is the player's setting in the record; whether the cheat may be used is a separate
// matter, kept by SetCheatAvailable.
void SetCheatSwitch(int n, int v) {
  if (n >= 0 && n < kCheatCount) R().cheatSwitches[n] = static_cast<uint8_t>(v);
}
int GetCheatSwitch(int n) { return (n >= 0 && n < kCheatCount) ? R().cheatSwitches[n] : 0; }
const char* GetCheatVarName(int n) { return (n >= 0 && n < kCheatCount) ? kCheatNames[n] : nullptr; }
void SetCheatAvailable(int n, int value) {
  if (n >= 0 && n < kCheatCount) SetGameVar(kCheatNames[n], value);
}
bool IsCheatAvailable(int n) { return n >= 0 && n < kCheatCount && GetGameVarBool(kCheatNames[n]); }
// The result is the position of the cheat's variable among the definitions GetGameVarDefAt lists
// for 2, so reordering that table changes it. The null after the last definition is what ends the
// loop when the name is absent.
int GetCheatBit(int n) {
  if (n < 0 || n >= kCheatCount) return -1;
  for (int i = 0;; ++i) {
    const GameVarDef* d = GetGameVarDefAt(i, 2);
    if (!d) return -1;
    if (std::strncmp(d->name, kCheatNames[n], sizeof d->name) == 0) return i;
  }
}

void SetVoiceSwitch(int row, int v) {
  if (row >= 0 && row < kVoiceRowCount) R().voiceSwitches[row] = static_cast<uint8_t>(v);
}
int GetVoiceSwitch(int row) { return (row >= 0 && row < kVoiceRowCount) ? R().voiceSwitches[row] : 0; }
void SetAddOnSwitch(int n, int v) {
  if (n >= 0 && n < kAddOnSlotCount) R().addOnSwitches[n] = static_cast<uint8_t>(v);
}
int GetAddOnSwitch(int n) { return (n >= 0 && n < kAddOnSlotCount) ? R().addOnSwitches[n] : 0; }
void SetAllAddOnSwitches() {
  for (uint8_t& s : R().addOnSwitches) s = 1;
}
void SetStoredFlag(int v) { R().stored24D = static_cast<uint8_t>(v); }
int GetStoredFlag() { return R().stored24D; }

bool IsLineRead(int script, int line) {
  if (script < 0 || script >= kReadMarkScripts || line < 0 || line >= kReadMarkLines) return false;
  return (R().readMarks[script * 5 + (line >> 5)] >> (line & 31)) & 1u;
}
void MarkLineRead(int script, int line) {
  if (script < 0 || script >= kReadMarkScripts || line < 0 || line >= kReadMarkLines) return;
  R().readMarks[script * 5 + (line >> 5)] |= 1u << (line & 31);
}

void OpenGalleryEntry(int n) {
  // Entries are numbered from 1 but stored from 0.
  if (n >= 1 && n <= kGalleryEntries) R().gallery[n - 1] = 1;
}
bool IsGalleryEntryOpen(int n) { return n >= 1 && n <= kGalleryEntries && R().gallery[n - 1] != 0; }

bool IsAddOnAnnounced(uint32_t key) {
  // Key 0 counts as announced, which also keeps MarkAddOnAnnounced from storing it.
  if (key == 0) return true;
  // The stored count is limited before use, so a bad one cannot lead the scan past the array.
  const int n = Clamp(R().announcedCount, 0, kAnnouncedAddOnMax);
  for (int i = 0; i < n; ++i)
    if (R().announcedKeys[i] == key) return true;
  return false;
}
// Adds a key once. When the list is full the key is not kept, and IsAddOnAnnounced goes on
// answering false for it.
void MarkAddOnAnnounced(uint32_t key) {
  if (IsAddOnAnnounced(key) || R().announcedCount >= kAnnouncedAddOnMax || R().announcedCount < 0) return;
  R().announcedKeys[R().announcedCount++] = key;
}

const char* GetActSeName() { return GetActSeCategoryName(); }

// Restores the options, bindings and cheat switches. It does not itself touch read marks, gallery
// entries, add-on switches or announced keys, so those survive a return to defaults. With
// keepLanguage the voice language survives too.
void ResetSystemRecordDefaults(bool keepLanguage) {
  SystemRecord& r = R();
  for (int n = 0; n < 3; ++n) SetLevelField(n, 4);
  SetBgmVolumeSetting(100);
  SetSeVolumeSetting(100);
  SetVoiceVolumeSetting(100);
  SetMovieVolumeSetting(100);
  for (int row = 0; row < kVoiceRowCount; ++row) SetVoiceSwitch(row, 1);
  SetCameraInvertX(0);
  SetCameraInvertY(0);
  SetCameraSpeed(1);
  r.displayOptionA = r.displayOption2 = r.displayOptionB = r.showChatText = 1;
  SetTextSpeed(1);
  r.stored30 = 0;
  if (!keepLanguage) SetVoiceLanguage(0);
  SetPlayerNameChoices(0, 1);
  for (int n = 0; n < kCheatCount; ++n) SetCheatSwitch(n, 0);
  r.stored34 = 0;
  for (int s = 0; s < kLogicalButtonCount; ++s) {
    SetPadBinding(s, kDefaultPadBindings[s]);
    SetButtonCommand(s, DefaultButtonCommand(s));
  }
  SetDefaultKeyBindings();
  SetDefaultPadBindings();
  SetStoredFlag(1);
}

void ResetSystemArea() {
  // Has to come first, since everything below writes into the cleared area.
  std::memset(&g_area, 0, sizeof g_area);
  // SanitizeSystemRecord refuses a record without this number, so it must be set again after the
  // clearing.
  R().format = kGameRecordFormat;
  ClearRunTimeArea();
  ResetSystemRecordDefaults(false);
  SetAllAddOnSwitches();
  SetPlayTimeCap(kPlayTimeCap);
  SetCurrentSlot(-1);
  ResumeFieldScroll();
  // The reset zeroed the system bank and the run-time banks 0 and 3; their
  // variables start from the table's defaults, not from zero, or a fresh
  // system file would store 0 for every variable that defaults otherwise.
  for (int bank : {0, 2, 3}) ResetGameVarBank(bank, false);
}

void ApplySystemSettings() {
  SetCategoryVolume(3, GetBgmVolumeRate());
  SetCategoryVolume(23, GetSeVolumeRate());
  for (int row = 0; row < kVoiceRowCount; ++row) {
    // A row switched off silences all its categories. At voice volume 80, row 0 switched on sets
    // category 8 to 0.8, while the last row switched off sets 5, 6, 22 and 7 to 0.
    const float v = GetVoiceSwitch(row) ? GetVoiceVolumeRate() : 0.0f;
    for (int k = 0; k < kVoiceRows[row].count; ++k) SetCategoryVolume(kVoiceRows[row].categories[k], v);
  }
  ApplyKeyBindings();
  ApplyPadBindings();
}

// Works on the given record, not on the static area. A null record or a wrong format number is
// refused with nothing changed; otherwise bad values are replaced and the result is true however
// many there were.
bool SanitizeSystemRecord(SystemRecord* r) {
  if (!r) return false;
  if (r->format != kGameRecordFormat) {
    LOG_ERROR("gamedata", "system record: format number %d is not %d; refused", r->format, kGameRecordFormat);
    return false;
  }
  int fixes = 0;
  // Replaces a bad value with the fallback instead of the nearest limit: a camera speed of 9
  // becomes 1, not 2. The fields differ in type, hence the generic parameter and the cast back to
  // the field's own type.
  auto fix = [&fixes](auto& field, int lo, int hi, int fallback) {
    if (field < lo || field > hi) {
      field = static_cast<std::remove_reference_t<decltype(field)>>(fallback);
      ++fixes;
    }
  };
  for (int32_t& l : r->levels) fix(l, 0, 4, 4);
  fix(r->bgmVolume, 0, 100, 100);
  fix(r->seVolume, 0, 100, 100);
  fix(r->voiceVolume, 0, 100, 100);
  fix(r->movieVolume, 0, 100, 100);
  fix(r->cameraSpeed, 0, 2, 1);
  fix(r->textSpeed, 0, 2, 1);
  fix(r->stored30, 0, 100, 0);
  fix(r->stored34, 0, 1, 0);
  // Each slot falls back to its own default, so one bad binding leaves the others as the player
  // set them.
  for (int s = 0; s < kLogicalButtonCount; ++s) {
    fix(r->padBindings[s], 0, kButtonMaskAll, kDefaultPadBindings[s]);
    fix(r->buttonCommands[s], -1, kCommandMax, DefaultButtonCommand(s));
  }
  for (int s = 0; s < kBindingSets; ++s)
    for (int a = 0; a < kBindingActions; ++a) {
      if (!IsKeyAssignable(r->keyBindings[s][a])) {
        r->keyBindings[s][a] = kKeyNone;
        ++fixes;
      }
      fix(r->padActionBindings[s][a], 0, kPadNone, kPadNone);
    }
  // A negative count becomes 0 and one too large becomes the maximum, which keeps the stored keys
  // in use.
  fix(r->announcedCount, 0, kAnnouncedAddOnMax, r->announcedCount < 0 ? 0 : kAnnouncedAddOnMax);
  if (fixes) LOG_WARN("gamedata", "system record: %d values outside their ranges were reset", fixes);
  return true;
}

bool GetFogOption() { return true; }
