#pragma once
// Writers of KMD models, KMO motions, KCM camera motions and material
// animation blocks, on the layouts the readers use (graphics/kmd/kmd_format.h).
// Throw std::runtime_error for a source that does not fit its format.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math.h"
#include "graphics/kmd/kmd_format.h"
#include "lib/byte_writer.h"

namespace tools {

struct KmdLayerSource {
  std::int32_t stage = 0;
  std::int32_t slot = -1;
  float uScale = 1.0f, vScale = 1.0f;
  std::int16_t u = 0, v = 0;
};
struct KmdMaterialSource {
  std::string name;                    // its NameKey is the material's name key
  std::string shader;                  // four characters, such as "RIM1"; empty for none
  std::vector<KmdLayerSource> layers;  // at most five
  float opacity = 1.0f;
  float param = 0.0f;
  std::int32_t outlineEnable = 1;
  std::int32_t shaderValue = 0;
  std::int32_t queryValue = 0;
  // A material effect channel's delay, target, step and value (read when the
  // shader is "BRE0", "RIM0" or "RIM1").
  float effect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
struct KmdMeshSource {
  Vec4 boxMin{0, 0, 0, 1}, boxMax{0, 0, 0, 1};
  bool cullClockwise = false;
  std::vector<std::uint16_t> words;  // draw words without the end word
};
struct KmdNodeSource {
  std::string name;
  Vec4 rest{0, 0, 0, 1};
  std::int32_t parent = -1;
};
struct KmdSource {
  // Attributes present: kKmdPosition, kKmdNormal, kKmdTexCoord0-2, kKmdColour,
  // kKmdSkinned; the layout: kKmdInterleaved, kKmdPackedNormal, kKmdIndex32.
  std::uint16_t flags = kKmdPosition | kKmdInterleaved;
  std::uint16_t paletteWidth = 0;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;                              // floats, or packed to bytes with kKmdPackedNormal
  std::vector<std::array<std::uint8_t, 4>> colours;       // red, green, blue, alpha
  std::vector<std::array<std::int16_t, 2>> texCoords[3];  // su, sv (u = su / 1024, v = (sv + 1024) / 1024)
  std::vector<std::array<std::uint8_t, 4>> blendWeights;
  std::vector<std::array<std::uint8_t, 4>> blendIndices;       // palette slots
  std::vector<std::uint32_t> indices;                          // three per triangle
  std::vector<std::pair<std::uint32_t, std::int32_t>> ranges;  // (triangle count, first triangle)
  std::vector<std::vector<std::int32_t>> palettes;             // node numbers per slot
  std::vector<KmdMaterialSource> materials;
  std::vector<KmdMeshSource> meshes;
  std::vector<KmdNodeSource> nodes;
  std::vector<Mat44> inverseBind;  // one per node (empty: computed from the rest offsets)
  std::vector<std::int32_t> textureRefs;
};
Bytes WriteKmd(const KmdSource& source);

struct KmoKey {
  std::uint16_t frame;
  float value;  // decoded units (16-bit keys are written as value / unit, rounded)
};
struct KmoTrackSource {
  std::string bone;  // its NameKey goes into the bone key table
  Vec4 rest{0, 0, 0, 1};
  std::vector<KmoKey> channels[kKmoChannelsPerTrack];  // tx ty tz rx ry rz sx sy sz
};
struct KmoSource {
  bool floatKeys = true;
  std::int16_t frameCount = 0;
  bool restTable = false;
  std::vector<KmoTrackSource> tracks;
};
Bytes WriteKmo(const KmoSource& source);

struct KcmLensSource {
  float aspect = 16.0f / 9.0f;
  float nearZ = 1.0f, farZ = 10000.0f;
  float filmInches = 1.417f;
  float focalLength = 35.0f;
};
// A camera motion: the motion container of three tracks (camera, target, lens)
// with the lens block; the lens track's translation z carries the focal length.
Bytes WriteKcm(const KmoSource& source, const KcmLensSource& lens);

struct MatAnimFrameEntry {
  std::uint32_t material;
  float u, v, opacity;
};
// frames x entriesPerFrame entries, frame-major.
Bytes WriteMatAnim(float frameCount, std::int16_t entriesPerFrame, bool loop,
                   const std::vector<MatAnimFrameEntry>& entries);

// The demo figure: a skinned figure of about sixty bones made of boxes.
KmdSource DemoFigureModel();
// Its motions: "idle", "walk", "attack" or "dash" (its root bone moves).
KmoSource DemoFigureMotion(const std::string& which);
Bytes DemoFigureMatAnim();
Bytes DemoFigureCameraMotion();

void RegisterModelDemoGenerators();

}  // namespace tools
