#pragma once
// The character key table and the small fixed tables of the game database:
// pair counter indexes, transformation music, point step costs, level point
// gains and motion offsets.
#include "core/name_hash.h"

constexpr int kCharaKeyCount = 35;

// Character key by id: 0..13 "n00".."n13", 14..27 "g00".."g13", 28..34
// "n99".."n93"; 0 outside 0..34.
NameKey GetCharaKey(int id);
int FindCharaId(NameKey key);       // -1 when absent
int GetCharaNormalId(NameKey key);  // the id, minus 14 for second forms
bool IsTransformedCharaKey(NameKey key);
bool IsPlayableCharaKey(NameKey key);
const char* GetCharaBaseName(int id);  // ids 0..27, null outside
// The character's "EFFECT" directory entry's third text as a key; 0 when none.
NameKey GetCharaEffectKey(NameKey key);

int GetPairCounterIndex(int a, int b);         // a 0..1, b 0..13; -1 outside
const char* GetTransformBgmName(NameKey key);  // null for keys without music
int GetPointStepCost(int row, int step);       // -1 outside the row
int GetLevelPointGain(int level);              // 0 outside 1..99
// Entry i (0..6) of the TEC counts at which character `chara` (0..27, a
// second form as its first) learns a combo, ascending; -1 past the last
// count and outside the table.
int GetTecComboCount(int chara, int i);
int GetMotionOffset(int i);  // 0 outside 0..17
void GetCharaScaleVector(float out[3]);

bool IsEnemyKindEn36(NameKey key);
bool IsEnemyKindEn41To44(NameKey key);
