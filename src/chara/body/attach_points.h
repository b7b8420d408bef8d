#pragma once
// Fixed tables of a character's model slots and attach points: which model
// slot an attach mode or an attachment index means, the bones behind the 29
// attach points, and the work sizes of the enemy slots.
#include <cstdint>

constexpr int kAttachPointCount = 30;  // 0 the world matrix, 1 to 29 bones

const char* GetHeadBoneName();  // "head"
const char* GetBackBoneName();  // "lback"
constexpr int GetHeadLightModelSlot() { return 2; }
// Mode 0 the body (slot 2), modes 1 to 8 slots 4 to 11; -1 outside.
int AttachModeModelSlot(int mode);
// Attachments 0 to 7 are slots 4 to 11; -1 outside.
int AttachmentModelSlot(int index);
// The bone name of attach point 1 to 29 (null for 0 and outside).
const char* GetAttachPointBoneName(int point);
// Its name hash, computed once for every character.
std::uint32_t GetAttachPointBoneKey(int point);
constexpr std::int32_t LargeEnemySlotWorkSize() { return 0x40000; }
constexpr std::int32_t NormalEnemySlotWorkSize() { return 67584; }
