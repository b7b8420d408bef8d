#pragma once
// Upgrade programs installed in the six slots of each piece of equipment, the
// stock they are drawn from, and the merge of their effects.
#include <cstdint>

#include "core/name_hash.h"

struct ProgramEffects {
  float bonus[3];  // hit-point, attack and defence percentages
  float factor;
  int32_t overrideId;  // -1 none
  float pair1[2];
  float pair2[2];
  float single;
  float pair3[2];
  uint8_t flagA;
  uint8_t flagB;
};

constexpr int kProgramSlotsPerEquip = 6;

int GetEquipSlotIndex(NameKey equipKey);
void GetEquipProgramSlots(uint8_t* out12, NameKey equipKey);
const uint8_t* GetEquipProgram(NameKey equipKey, int slot);
bool CanInstallProgram(NameKey equipKey, int programId);
int GetFreeCapacity(NameKey equipKey);
// The capacity a weapon offers its programs, and the capacity a program
// (1-based id) takes; 0 for an unknown weapon or program.
int GetEquipCapacity(NameKey equipKey);
int GetProgramCost(int programId);
// Puts back a weapon's 12 slot bytes as GetEquipProgramSlots gave them.
void SetEquipProgramSlots(NameKey equipKey, const uint8_t* in12);
void InstallProgram(NameKey equipKey, int slot, int programId);
void RemoveProgramFromSlot(NameKey equipKey, int slot);
void ClearEquipPrograms(NameKey equipKey);
void ConsumeProgramUses(NameKey equipKey);
int CountInstalledProgram(int programId);
void TrimInstalledProgram(int programId);
int GetEquipOverrideId(NameKey equipKey);
void SumProgramEffects(const uint8_t* slots12, ProgramEffects* effects, int threshold);
void ListProgramThresholdLevels(const uint8_t* programIds6, int* outList, int* outCount);
void InitProgramEffects(ProgramEffects* effects);
