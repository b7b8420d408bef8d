#pragma once
// Writers of the face-rig engine's data: "MODEL" entries (FaceModelData) in any
// version and either byte order, and "faceanim" expression texts. They share
// the record layouts with the engine's reader.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/byte_writer.h"
#include "portrait/facerig/face_model_data.h"

namespace facerig_tools {

struct MeshRecordSource {
  std::int32_t kind = 0;
  std::int32_t columns = 0;
  std::int32_t rows = 0;
  std::int32_t gridVertexCount = 0;
  std::int32_t reserved = 0;
  std::vector<FacePoint> vertices;
  std::vector<std::uint16_t> vertexMap;
  std::vector<std::uint16_t> indices;
  std::array<std::uint32_t, 2> words{};
  std::array<std::vector<float>, kFaceMeshControlArrays> control;  // all of one length
  std::array<std::uint8_t, kFaceLookupSize> columnLookup{};
  std::array<std::uint8_t, kFaceLookupSize> rowLookup{};
};

struct AuxMeshSource {
  std::uint32_t word0 = 0;
  std::uint32_t word1 = 0;
  std::vector<std::uint16_t> arrayA;
  std::vector<std::uint16_t> arrayB;
  std::array<std::uint32_t, 4> words{};
  std::array<std::vector<float>, kFaceAuxArraysD> arraysD;  // all of one length
};

struct PresetSource {
  std::array<std::uint32_t, kFacePresetParams> params{};
  std::array<std::vector<std::uint32_t>, 3> arrays1;  // all of one length
  std::array<std::vector<std::uint32_t>, 3> arrays2;
  std::array<std::uint8_t, kFacePresetTailBytes> tail{};
};

// A model as the engine holds it after reading: parts in the current layout,
// layer rectangle A with y upward, all 22 animation parameters. The writer
// stores what the chosen version carries, in that version's layout.
struct FaceModelSource {
  std::int32_t version = kFaceModelNewestVersion;
  bool bigEndian = false;
  std::int32_t budget = 0;
  std::int32_t budgetedSize = 0;
  std::int32_t scratchSizeA = 0;
  std::int32_t scratchSizeB = 0;
  std::int32_t flags = 0;
  std::int32_t eyeStyle = 0;
  FaceRigBlock rig{};
  FaceFrame reference{};
  std::vector<FaceExpression> expressions;
  std::vector<FaceExpressionPose> poses;  // one per expression (version 16 on)
  std::vector<FaceRigPart> parts;
  std::vector<FaceLayerRect> layers;
  std::int32_t workCount = 4;
  std::array<std::uint32_t, kFaceAnimParamWords> animParams = [] {
    std::array<std::uint32_t, kFaceAnimParamWords> m{};
    SetFaceAnimParamDefaults(m.data());
    return m;
  }();
  std::array<FaceAutoExpression, kFaceAutoEntries> autoTable{};
  float depthRange = 0;
  float pivotDepth = 0;
  float depthShift = 0;
  float depthMidpoint = 0;
  std::array<float, 4> movementLimits{};
  std::vector<PresetSource> presets;
  std::array<std::int32_t, 2> textureSize{};
  std::vector<MeshRecordSource> meshRecords;
  std::array<AuxMeshSource, kFaceAuxMeshCount> auxMeshes;
  std::vector<std::vector<std::uint8_t>> byteBlocks;  // each one byte per expression
  bool hasBakedTail = false;
  std::vector<std::uint32_t> bakedTail;  // 32-bit values, converted like the rest
};

// The entry's bytes; throws std::runtime_error for a source the version cannot hold.
Bytes WriteFaceModel(const FaceModelSource& source);

// A "faceanim" text. version 0 writes no version line (then exactly 16
// expressions); names are written from version 2. Masks of versions 0 to 3 must
// be 0, 1, 2 or 3 (written in the old numbering).
struct FaceAnimSource {
  int version = 4;
  FaceFrame header{};
  std::vector<std::string> names;
  std::vector<FaceExpression> expressions;
};
std::string WriteFaceAnim(const FaceAnimSource& source);

// Builds a model source from the readable text of data_src/portrait (see the
// demo source for its statements); throws std::runtime_error naming the line.
FaceModelSource ParseFaceModelText(const std::string& text);

}  // namespace facerig_tools
