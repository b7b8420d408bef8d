#pragma once
// Parameter blocks: the record trees a character's parts ("PARTS") and target
// points ("TARGET") are described in.
//
// Block: int32 entry count N, then N int32 offsets of the entries (from the
// block start). Entry: 68 leading bytes, int32 id at 68, int32 child count C at
// 72, C int32 child offsets (from the entry start) from 76. Record: int32 kind,
// int32 data flag, int32 sub-record count S, int32 offset of the data area,
// S int32 sub-record offsets (all from the record start). A data area holds 37
// words: a vector is (float 0, float 18, float 36).
//
// A block is checked once as a whole (`ValidateParamBlock`); the accessors
// then take record addresses inside a checked block and check every index
// against its count.
#include <cstddef>
#include <cstdint>

#include "core/math.h"

constexpr std::size_t kParamEntryIdOffset = 68;
constexpr std::size_t kParamEntryCountOffset = 72;
constexpr std::size_t kParamEntryChildOffset = 76;
constexpr std::size_t kParamRecordHeader = 16;
constexpr int kParamDataWords = 37;

enum ParamRecordKind : std::int32_t {
  kParamPoint = 2,
  kParamSecondVector = 3,
  kParamScale = 4,
  kParamBonePoint = 8,
  kParamSize = 9,
  kParamHitShape = 15,
  kParamMaximum = 16,
  kParamCondition = 17,
  kParamIdLink = 18,
  kParamRequired = 19,
  kParamMeshSwitch = 20,
  kParamEventEffects = 21,
  kParamEffect = 22,
  kParamModelSlot = 23,
};

// A block with its size, as a character's data holds it.
struct ParamBlockRef {
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
};

// True when every entry, record, sub-record and data area lies inside the
// block; false (logged with `who` and `what`) otherwise.
bool ValidateParamBlock(const void* data, std::size_t size, const char* who, const char* what);

// The blocks a character without "PARTS" or "TARGET" uses: one part (id 0) with
// one hit shape and one point on the bone "ido" of model slot 2, and one
// target point on that bone.
ParamBlockRef DefaultPartsBlock();
ParamBlockRef DefaultTargetBlock();

int ParamBlockCount(const void* block);
const std::uint8_t* ParamBlockEntry(const void* block, int i);
std::int32_t ParamEntryId(const void* entry);
int ParamEntryChildCount(const void* entry);
const std::uint8_t* ParamRecordChild(const void* entry, int j);
int ParamRecordCountKind(const void* entry, std::int32_t kind);
const std::uint8_t* ParamRecordFindKind(const void* entry, std::int32_t kind, int n);

std::int32_t ParamRecordKind(const void* record);
std::int32_t ParamRecordDataFlag(const void* record);
int ParamRecordSubCount(const void* record);
const std::uint8_t* ParamBlockData(const void* record);
// Sub-record k, or null when k is outside 0 .. S-1.
const std::uint8_t* ParamBlockSubRecord(const void* record, int k);
// Data word w (0 .. 36) of a record; 0 outside.
std::int32_t ParamReadWord(const void* record, int w);
float ParamReadFloat(const void* record, int w);
std::int32_t ParamReadInt(const void* record);
std::int32_t ParamReadInt1(const void* record);
Vec4 ParamReadVec(const void* record);
