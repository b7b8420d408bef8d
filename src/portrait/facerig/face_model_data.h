#pragma once
// Layout of a face-rig "MODEL" entry (FaceModelData), shared by the engine's
// reader and the data writer of the tools. The data is a run of 16-byte
// aligned items; an item of n bytes occupies 16 x (n / 16 + 1) bytes, so even
// a multiple of 16 gets 16 bytes of padding. The fixed-size records below are
// file layouts and are also kept byte for byte in the loaded model.
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::uint32_t kFaceModelMagic = 0x4D4F5449u;  // "ITOM" in little-endian data
constexpr int kFaceModelNewestVersion = 39;

constexpr std::size_t FaceItemSize(std::size_t n) { return 16 * (n / 16 + 1); }

constexpr int kFacePointListCount = 18;
constexpr int kFacePointListMax = 32;
constexpr int kFaceEyePointMax = 24;
constexpr int kFaceExpressionEntries = 16;
constexpr int kFacePoseBlocks = 8;
constexpr int kFacePoseWords = 14;
constexpr int kFaceAnimParamWords = 22;
constexpr int kFaceAutoEntries = 6;
constexpr int kFacePresetParams = 9;
constexpr int kFacePresetTailBytes = 16;
constexpr int kFaceLookupSize = 101;  // one entry per percent, 0 to 100
constexpr int kFaceAuxMeshCount = 3;
constexpr int kFaceAuxArraysD = 5;
constexpr int kFaceMeshControlArrays = 4;

// Layer ids: 0-29 the engine's fixed layers, 30 + n the part of layer number
// n, 161 and above extra layers with a mesh of their own.
constexpr int kFaceFixedTextureCount = 21;
constexpr int kFacePartLayerMax = 130;  // highest layer number a part may name
constexpr int kFacePartLayerCount = kFacePartLayerMax + 1;
constexpr int kFaceVirtualPartLayer = 131;
constexpr int kFaceLayerIdPartBase = 30;
constexpr int kFaceLayerIdExtraBase = 161;
constexpr int kFaceLayerTableExtra = 31;  // main layer table = highest layer + 31 entries

struct FacePoint {
  float x;
  float y;
};

struct FacePointList {
  std::int32_t count;
  FacePoint points[kFacePointListMax];
};
static_assert(sizeof(FacePointList) == 260);

struct FaceEyeRecord {
  std::int32_t count;  // contour points; each of the two rows has count / 2
  FacePoint points[kFaceEyePointMax];
  float shadowWidthA;
  float shadowWidthB;
  float reserved;
  float colour1[3];  // the eye colour
  float valueE;
  float colour2[3];
  float valueF;
  std::uint8_t unused[20];
};
static_assert(sizeof(FaceEyeRecord) == 260);
constexpr std::size_t kFaceEyeConvertedOffset = 196;  // words 196..239 are 32-bit values
constexpr int kFaceEyeConvertedWords = 11;

struct FaceRigBlock {
  FacePointList lists[kFacePointListCount];
  FaceEyeRecord eyes[2];
  float tail[16];
};
static_assert(sizeof(FaceRigBlock) == 5264);
static_assert(offsetof(FaceRigBlock, eyes) == 4680);
static_assert(offsetof(FaceRigBlock, tail) == 5200);
constexpr std::size_t kFaceRigOldListsSize = 16 * sizeof(FacePointList);  // versions below 32
constexpr std::size_t kFaceRigOldRestSize = 584;                          // versions 20 to 31
constexpr std::size_t kFaceRigOlderRestSize = 576;                        // below 20: no tail words 14, 15

// Eye 0, eye 1, mouth corner 0, mouth corner 1; eye 0 and mouth corner 0 have the larger x.
struct FaceFrame {
  FacePoint eye0;
  FacePoint eye1;
  FacePoint mouth0;
  FacePoint mouth1;
};
static_assert(sizeof(FaceFrame) == 32);

struct FaceExpressionEntry {
  std::int32_t groupMask;  // bit g: moves deformation group g; 0: unused
  float centreX;
  float centreY;
  float dx;
  float dy;
  float rx;
  float ry;
  float angle;
};
static_assert(sizeof(FaceExpressionEntry) == 32);

struct FaceExpression {
  float contribution;
  std::int32_t eased;
  FaceExpressionEntry entries[kFaceExpressionEntries];
};
static_assert(sizeof(FaceExpression) == 520);

struct FacePoseBlock {
  std::int32_t layer;
  float values[kFacePoseWords - 1];
};
struct FaceExpressionPose {
  FacePoseBlock blocks[kFacePoseBlocks];
};
static_assert(sizeof(FaceExpressionPose) == 448);

// A part in the current layout (version 37 on); older layouts are moved into it.
struct FaceRigPart {
  std::uint8_t shown;  // a byte, never byte-swapped
  std::uint8_t unused[3];
  std::int32_t layer;
  std::int32_t depthKey;
  std::int32_t meshRecord;
  std::int32_t group;  // deformation group, also key A of the work buffers
  std::int32_t torsoKey;
  std::int32_t reserved[2];
  float opacity;
  std::int32_t mark1;
  std::int32_t mark2;
  float softness;
  std::int32_t blendKind;
  float follow;  // word 13
  float centreX;
  float centreY;
  std::uint32_t values[3];
  float width;
  float height;
};
static_assert(sizeof(FaceRigPart) == 84);
constexpr int kFacePartWords = 21;
constexpr int kFacePartWordsV7 = 18;   // versions 7 to 36
constexpr int kFacePartWordsOld = 15;  // below 7
constexpr int kFacePartFollowWord = 13;

struct FaceLayerRect {
  std::int16_t id;
  std::uint8_t unused[2];
  float rect[4];  // default rectangle x0, y0, x1, y1
  float texA[4];  // x0 = -1: none; stored with y downward, kept with y upward
  float texB[4];
};
static_assert(sizeof(FaceLayerRect) == 52);
constexpr std::size_t kFaceLayerItem = 64;

struct FaceAutoExpression {
  std::int32_t expression;  // 0 or -1: unused
  std::uint32_t a;
  float b;
  float c;
};
static_assert(sizeof(FaceAutoExpression[kFaceAutoEntries]) == 96);

// Header offsets by version.
constexpr std::size_t kFaceModelVersionOffset = 16;
constexpr std::size_t kFaceModelBudgetOffset = 32;  // version 25 on
constexpr std::size_t kFaceModelBudgetSizeOffset = 48;
constexpr std::size_t kFaceModelScratchAOffset = 64;
constexpr std::size_t kFaceModelScratchBOffset = 80;
constexpr std::size_t FaceModelFlagsOffset(int version) { return version >= 25 ? 96 : 32; }
constexpr std::size_t FaceModelRigOffset(int version) { return version >= 25 ? 128 : version >= 24 ? 64 : 48; }
constexpr std::size_t FaceModelPartSize(int version) {
  return version >= 37 ? sizeof(FaceRigPart) : version >= 7 ? 4 * kFacePartWordsV7 : 4 * kFacePartWordsOld;
}
constexpr std::size_t FaceModelAnimParamSize(int version) { return version >= 36 ? 88 : 84; }

// The smallest record size the memory budget of the data is corrected to.
constexpr std::int32_t kFaceBudgetRecordSize = 13536;

// Reverses the four bytes of a 32-bit value.
constexpr std::uint32_t SwapBytes32(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
constexpr std::uint16_t SwapBytes16(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }

// What a pose block holds before (or without) the data's poses.
inline void SetFacePoseDefaults(FaceExpressionPose& pose) {
  constexpr float kDefaults[kFacePoseWords - 1] = {0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 1, 1, 0, 0, 0, 0};
  for (FacePoseBlock& block : pose.blocks) {
    block.layer = 0;
    std::memcpy(block.values, kDefaults, sizeof kDefaults);
  }
}

// The 84-byte (21-word) form of the animation parameter block moved into the
// 22 words of the newer one (defined with the motion builder).
void FaceMoveOldAnimParams(const std::uint32_t* src, std::uint32_t* block);

// The animation parameter block before the data's: integers and floats mixed.
inline void SetFaceAnimParamDefaults(std::uint32_t* m) {
  auto f = [](float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
  };
  const std::uint32_t defaults[kFaceAnimParamWords] = {
      1, 1, 1, f(1.0f), f(1.0f), f(1.0f), f(6.0f),  f(6.0f), f(6.0f), 1,       f(1.0f),
      5, 1, 1, 1,       f(1.0f), f(0.1f), f(0.05f), 1,       1,       f(1.0f), f(1.0f)};
  std::memcpy(m, defaults, sizeof defaults);
}
