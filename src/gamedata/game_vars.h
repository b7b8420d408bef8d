#pragma once
// Named game variables: typed values (bit, two-bit pair, int32, int16, int8)
// defined by the "FLAG" table and stored in four banks of 7,680 bytes, and the
// event selection of the "EVENT" table on top of them.
#include <cstdint>

#include "core/name_hash.h"

enum GameVarKind : int16_t {
  kGameVarBit = 0,
  kGameVarPair = 1,  // high bit: on, low bit: unlocked
  kGameVarInt32 = 2,
  kGameVarInt16 = 3,
  kGameVarInt8 = 4,
};

struct GameVarDef {  // 40 bytes in the FLAG table block
  int16_t kind;
  int16_t bank;
  char name[20];
  uint32_t key;  // filled when the table is installed
  int16_t slot;  // filled when the table is installed
  int16_t keepMark;
  int32_t defaultValue;
  uint8_t spare[4];
};
static_assert(sizeof(GameVarDef) == 40);

struct EventCondition {
  char variable[20];
  char text[20];
};

struct EventRecord {  // 236 bytes in the EVENT table block
  char name[24];
  int16_t triggerKind;
  int16_t group;
  int16_t priority;
  int16_t once;
  int16_t countsForCompletion;
  uint8_t spare[2];
  EventCondition conditions[5];
};
static_assert(sizeof(EventRecord) == 236);

constexpr int kGameVarBankCount = 4;
constexpr int kGameVarBankSize = 7680;
// Slots per kind in one bank: bits, pairs, int32, int16, int8.
constexpr int kGameVarCapacity[5] = {2048, 1024, 1024, 1024, 1024};

struct ParsedCondition {
  int op;  // 0..7, -1 ignored
  int32_t value;
  int32_t operand;
};

// Installing and finding definitions. The block is used in place: an int32
// count and then the definitions; names, banks, kinds and capacities are
// checked against `length` and the table is cut at the first bad definition.
void InstallGameVarTable(void* block, int length);
void UninstallGameVarTable();
const GameVarDef* FindGameVarDef(const char* name);
const GameVarDef* FindGameVarDefByHash(NameKey key);
const GameVarDef* GetGameVarDefAt(int i, int bank);
int CountGameVarDefs(int bank);
bool IsGameVarDefined(const char* name);
int GetGameVarKind(const char* name);
int GetGameVarKindByHash(NameKey key);
int GetGameVarDefault(const char* name);
uint8_t* GetGameVarBank(int bank);

// Reading and writing
int32_t GetGameVar(const char* name);
int32_t GetGameVarByHash(NameKey key);
bool GetGameVarBool(const char* name);
bool GetGameVarBoolByHash(NameKey key);
bool IsGameVarUnlocked(const char* name);
void SetGameVar(const char* name, int32_t value);
void SetGameVarByHash(NameKey key, int32_t value);
void ResetGameVarBank(int bank, bool keepMarked);
void ResetStoryBank(bool keepMarked);

// Events. The block is an int32 count and then the records, checked against `length`.
void InstallEventTable(const void* block, int length);
void UninstallEventTable();
int GetEventCount();
int FindEventIndex(const char* name);
const EventRecord* FindEvent(const char* name);
const EventRecord* GetEvent(int index);
ParsedCondition ParseEventCondition(const char* variable, const char* text);
bool EvaluateCondition(const ParsedCondition& c);
bool CheckEventConditions(const EventRecord* event);
int CollectEvents(int* out, int max, uint64_t triggerSet, int group, bool ignoreConditions);
const EventRecord* SelectEvent(uint64_t triggerSet, int group);
float GetEventCompletionPercent();
void ListCompletionEvents(int* outCount, const char** outNames, int max);
// The events that count for completion (the gallery's album), in table order,
// each name once, at most `max`.
void ListAlbumEvents(int* outCount, const EventRecord** outEvents, int max);

// Number helpers shared with the adventure layer.
int32_t ParseDecimalN(const char* text, int n);
int32_t ParseHexN(const char* text, int n);
