#pragma once
// The play state: what the menus and the online flow decide before a quest
// and what the stage reads when it starts (quest, mode, party, setups, player
// name, stage settings, time slot). Never saved.
#include <cstdint>

#include "core/name_hash.h"
#include "gamedata/game_record.h"

constexpr int kPartySlotCount = 4;
constexpr int kPlayerNameSize = 80;
constexpr int kStageExtraNameSize = 20;

enum GameMode : int32_t { kGameModeStory = 0, kGameModeMultiplayer = 4 };

struct PartySlotRecord {  // 312 bytes
  int32_t charaId;        // 0..13
  int32_t normalKey;
  int32_t transformedKey;
  uint8_t save[296];  // the character's save record up to its spare bytes
  uint8_t form;       // 0 normal, 1 transformed
  uint8_t pad[3];
};
static_assert(sizeof(PartySlotRecord) == 312);

struct CharaBuildRecord {  // 44 bytes, handed to character creation
  int32_t key;
  int32_t costume;
  int32_t weapon;
  int32_t processor;
  int32_t table2;
  int32_t accessories[5];
  int32_t last;
};
static_assert(sizeof(CharaBuildRecord) == 44);

void ResetPlayState();  // all zero, quest index -1 (start-up, new game)

void SetQuestId(int id);
int GetQuestId();
void CopyQuestIdToIndex();
void SetQuestIndex(int index);
int GetQuestIndex();  // -1 none
void SetGameMode(int mode);
int GetGameMode();
void SetPartyCount(int n);
int GetPartyCount();
void SetSelectedCharaId(int id);
int GetSelectedCharaId();

void SetLocalCharaSetup(const CharaSetupRecord& setup);
void GetLocalCharaSetup(CharaSetupRecord* out);
void ResetPartySetups();
void SetPartySetup(int n, const CharaSetupRecord& setup);
void GetPartySetup(CharaSetupRecord* out, int n);
void ClearPartySetup(int n);
void GetPartySetupForm(FormHalf* out, int n);
void GetPartySetupProgress(int32_t out[3], int n);  // level, experience, ability word
void GetPartySetupPrograms(uint8_t out[12], int n);
void SetLocalPartySlot(int n);
int GetLocalPartySlot();
int GetLocalPartyChara();
int GetPartySetupChara(int n);  // -1 for an empty or unknown setup

void MakePartyCharaBuild(CharaBuildRecord* out, int n);
void MakePartySlotBuildNormal(CharaBuildRecord* out, int n);
void MakePartySlotBuildTransformed(CharaBuildRecord* out, int n);
// Resolves the loadout keys of a form half into build values.
void ResolveLoadout(const FormHalf& form, CharaBuildRecord* out);

void SetPartySlot(int n, int id, int form);
int GetPartySlotChara(int n);
int GetPartySlotForm(int n);  // id + 14 in the transformed form
NameKey GetPartySlotKey(int n);
NameKey GetPartySlotTransformedKey(int n);
NameKey GetPartySlotFormKey(int n);
int GetPartySlotFormByte(int n);
void GetPartySlotRecord(int n, CharaSaveRecord* out);
void ResetPlayParty();

void SetTimeSlot(int slot, int hour);  // 7 is stored as 6
int GetTimeSlot();
int GetHour();
void ResetTimeSlotForNewGame();  // slot 7, hour 0

void SetPlayerName(const char* text);  // at most 79 characters kept
void GetPlayerName(char out[kPlayerNameSize]);
bool IsPlayerNameSet();
void ClearPlayerNameSet();
// "PLAYERNAME1" and "PLAYERNAME2" texts of the two name choices, joined.
void SetPlayerNameFromChoice();
int GetOptionByte(int n);  // the system record's option byte n

// Stage settings of the stage being set up.
void SetStageSettingsVersion(int v);
int GetStageSettingsVersion();
void SetStageKind(int kind);
int GetStageKind();
void SetStageExtraName(const char* name);
const char* GetStageExtraName();
void SetStageValue(int v);
int GetStageValue();
void SetFieldNumber(int n);
int GetFieldNumber();
void SetFieldKey(NameKey key);
NameKey GetFieldKey();
