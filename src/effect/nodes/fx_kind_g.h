#pragma once
// Kind G, model meshes (record type 6): every element is drawn as one copy of
// every mesh of the model the record names, placed by the element's world
// matrix (the basis of its transform mode over its world position), tinted by
// its colour and textured through up to two animated texture layers. The node
// writes no vertices: per draw pass its loop fills one instance record per
// element, an index list in draw order and a mesh pass the renderer draws mesh
// by mesh, element by element.
//
// With the threaded option the instance arrays, index lists and mesh passes
// exist once per draw buffer: the update writes the buffer its draw pass names
// while the draw of the previous frame reads the other one.
#include <cstdint>

#include "effect/fx_draw.h"
#include "effect/machinery/fx_element_loops.h"
#include "effect/machinery/fx_fields.h"
#include "effect/machinery/fx_program.h"
#include "effect/machinery/fx_tex_layers.h"

// Record fields of type 6 that the node reads.
namespace fx_kind_g {
inline constexpr std::uint32_t kModelName = 64, kLayer0Name = 80, kLayer1Name = 96, kColourBase = 120,
                               kColourRange = 136, kEnabled = 264, kSorted = 266, kDirectionFlag = 270,
                               kAlphaTest = 273, kCull = 274, kDepthWrite = 275, kAuxTexture = 279, kLife = 300,
                               kParentLinkMode = 308, kShapeMode = 340, kTranslateMode = 344, kRotateMode = 348,
                               kScaleMode = 352, kColourMode = 356, kAlphaMode = 360, kAlphaTimeRange = 364,
                               kOrderKey = 460, kAlphaInherit = 464, kColourInherit = 468, kShapeScalars = 476,
                               kAlphaBase = 496, kAlphaRange = 500, kAlphaReference = 504, kAlphaInheritMode = 580,
                               kAlphaCurve = 608, kShapeSize = 664, kShapeAngles = 676, kModelScale = 688,
                               kTranslate = 700, kRotate = 772, kScale = 844, kTranslateCurve = 1392,
                               kRotateCurve = 1424, kScaleCurve = 1456, kColourCurve = 1696, kBlendMode = 1744,
                               kAlphaFunction = 1752, kDepthTest = 1756, kCombineMode = 1760, kAddress0 = 1764,
                               kAddress1 = 1768, kFilter0 = 1772, kFilter1 = 1776, kTransformType = 1896,
                               kTransformOption = 1900;
// The renderer parameters in the order the material keeps them.
inline constexpr std::uint32_t kRendererParams[9] = {508, 152, 156, 160, 512, 532, 916, 920, 924};
// The nine shader words of the mesh pass.
inline constexpr std::uint32_t kShaderWords[9] = {536, 232, 236, 240, 540, 248, 252, 256, 544};
inline constexpr FxTexLayerFields kLayers{368, 1824, 928, 1488, 168, 1712, 516, 624};
}  // namespace fx_kind_g

// The channel table of kind G, in program order, and its record fields.
extern const FxKindChannels kFxKindGChannels;
extern const FxRecordFields kFxKindGFields;

void FxKindGCountHandlers(std::uint32_t counts[3], const FxInstallCursor& cursor);
std::uint32_t FxKindGElementBytes(const FxInstallCursor& cursor);
void FxKindGInstallHandlers(FxHandlerProgram* programs[3], const FxInstallCursor& cursor);

// Transform mode 1-15 (never 2 or 4) from the record's transform type (0-5)
// and option and the cursor's header flags; 0 for a type above 5, which the
// open check refuses.
std::uint32_t FxKindGSelectTransformMode(const FxInstallCursor& cursor);

// The transform builders: each writes the element's 3x3 basis (rows X, Y, Z)
// into the apply context's basis from its angles, own scale, parent basis and
// scale, position, reference point and the draw pass's camera. Modes 10-15
// read the motion state (24 bytes: last position, then direction) at the
// cursor and step over it; a direction of zero length collapses the basis.
void FxKindGTransformEuler(FxApplyContext* c);
void FxKindGTransformScreen(FxApplyContext* c);
void FxKindGTransformFaceCamera(FxApplyContext* c);
void FxKindGTransformFaceCameraWorldUp(FxApplyContext* c);
void FxKindGTransformFacePoint(FxApplyContext* c);
void FxKindGTransformFacePointWorldUp(FxApplyContext* c);
void FxKindGTransformAxial(FxApplyContext* c);
void FxKindGTransformMotion(FxApplyContext* c);
void FxKindGTransformMotionWorldXyz(FxApplyContext* c);
void FxKindGTransformMotionWorld(FxApplyContext* c);
void FxKindGTransformMotionFacing(FxApplyContext* c);
void FxKindGTransformMotionFacingWorldXyz(FxApplyContext* c);
void FxKindGTransformMotionFacingWorld(FxApplyContext* c);
// The transform channel: entry m is mode m.
inline constexpr std::uint32_t kFxKindGTransformModeCount = 16;
extern const FxChannelMode kFxKindGTransformModes[kFxKindGTransformModeCount];

struct FxBuildContext;
struct FxGpuBuffer;
struct FxGpuIndexBuffer;
struct FxGpuProgram;

// What a kind G node keeps besides its material: the model, its per-mesh
// resource slots and texture bindings, and per draw buffer the instance
// array, the index list and the mesh passes its loop fills.
struct FxModelWorkBlock {
  FxMeshPass* passes;          // buffer_count x pass_count
  std::uint32_t pass_count;    // per buffer: 1, or the capacity in the per-element mode
  std::uint32_t buffer_count;  // 1, or 2 with the threaded option
  float shader_words[9];
  FxMeshElement** instances;    // per buffer: capacity records, by element index
  std::uint32_t** index_lists;  // per buffer: capacity element indices, in draw order
  const void* model;            // FxModelData
  FxGpuProgram*** programs;     // per mesh: the program slot of its request
  FxGpuBuffer*** vertex_buffers;
  FxGpuIndexBuffer*** index_buffers;
  FxTextureBinding* bindings[2];  // per mesh, layers 0 and 1
};

// Counting pass: nothing (0, every total unchanged, so the node is left out)
// without a model or with a model of no meshes; else the first-work-area bytes
// Create and BindResources take, the requests and mesh passes added to the
// second work area's total.
std::uint32_t FxKindGReserve(FxBuildContext* build, const std::uint8_t* record, std::uint32_t slot_count,
                             std::uint32_t capacity);
// The material, the work block with its arrays, one program, vertex-buffer
// and index-buffer request per mesh and the texture requests its bindings
// need, filed in the instance's resource list. True, writing nothing, without
// a model; false when a work area runs out or a take would be empty.
bool FxKindGCreate(FxBuildContext* build, const std::uint8_t* record, FxDrawNode* node, std::uint32_t capacity);
// 0: meshes take nothing of the shared vertex buffer.
std::uint32_t FxKindGWorkSize(const FxDrawNode* node, std::uint32_t slot_count, std::uint32_t elements);
// A sorted node's depth-key and sort-index arrays; false when they do not fit.
bool FxKindGBindResources(FxBuildContext* build, const std::uint8_t* record, FxDrawNode* node, std::uint32_t capacity);
// Null: kind G has no per-element vertex builder.
FxDrawBuilder FxKindGPickDrawRecord(const FxBuildContext* build, const std::uint8_t* record);

// The element loops: each fills the draw buffer's instance records and index
// list and one mesh pass, and appends one mesh request.
void FxElementLoopGSpawnPlain(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopGSpawnSorted(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopGSpawnSingle(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopGBuildPlain(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopGBuildSorted(FxDrawPass* pass, FxDrawNode* node);
void FxElementLoopGBuildSingle(FxDrawPass* pass, FxDrawNode* node);
FxElementLoop FxSelectSpawnElementLoopG(const FxDrawNode* node, std::uint8_t per_element);
FxElementLoop FxSelectBuildElementLoopG(const FxDrawNode* node, std::uint8_t per_element);
