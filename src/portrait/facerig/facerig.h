#pragma once
// The face-rig engine: a library of plain functions over FaceRigModel records
// that the caller holds. Results are 1 for success and 0 or -1 for failure;
// a global error code (0 none, 1 bad argument, 2 unusable data, 3 out of
// memory or refused budget) tells why and is cleared by FaceRigGetError. The
// engine logs nothing (its callers name the asset) and takes no locks: its
// globals (hooks, error code, host, grid) are used from one thread at a time.
#include <cstddef>
#include <cstdint>

#include "portrait/facerig/face_model_data.h"

struct FaceRenderHost;  // the portrait system's screen and device record
struct TextureBox;      // a heap cell holding one device texture
struct HostMesh;        // the engine's system-memory mesh
struct FaceAnimState;   // the procedural animation of a model
struct GlassesModel;    // glasses fitted to a model
struct FaceOverlay;     // a hair or beard overlay

// An 8-bit grey map of the picture folder: width x height bytes, first row the
// picture's bottom row.
struct GreyMap {
  std::int32_t width;
  std::int32_t height;
  std::uint8_t* bytes;
};

enum FaceRigError : std::int32_t {
  kFaceRigOk = 0,
  kFaceRigBadArgument = 1,
  kFaceRigBadData = 2,
  kFaceRigNoMemory = 3,
};

struct FaceRigConfig {
  std::int32_t columns;  // 10 to 80
  std::int32_t rows;     // 10 to 80
  std::int32_t meshOption;
};

// The engine-wide grid of models whose data has no mesh record: dense over the
// middle of the picture, sparse towards the edges.
struct FaceGrid {
  std::int32_t columns;
  std::int32_t rows;
  std::int32_t meshOption;
  float* columnLines;          // columns + 1, x ascending
  float* rowLines;             // rows + 1, index 0 at the top (y = 1)
  std::int32_t* columnLookup;  // 101 entries
  std::int32_t* rowLookup;     // 101 entries
};

struct FaceExpressionPreset {
  std::uint32_t params[kFacePresetParams];
  std::int32_t count1;
  std::uint32_t* arrays1[3];  // expression indices, weights, third values
  std::int32_t count2;
  std::uint32_t* arrays2[3];
  std::uint8_t tail[kFacePresetTailBytes];  // never byte-swapped
};

struct FaceMeshRecord {
  std::int32_t kind;
  std::int32_t controlCount;
  std::int32_t columns;
  std::int32_t rows;
  std::int32_t gridVertexCount;
  std::int32_t reserved;
  std::int32_t vertexCount;
  FacePoint* vertices;
  std::int32_t vertexMapCount;
  std::uint16_t* vertexMap;
  std::int32_t indexCount;
  std::uint16_t* indices;  // three per triangle
  std::uint32_t words[2];
  float* control[kFaceMeshControlArrays];
  std::uint8_t* columnLookup;  // 101 entries
  std::uint8_t* rowLookup;     // 101 entries
};

struct FaceAuxMesh {
  std::uint32_t word0;
  std::uint32_t word1;
  std::int32_t countA;
  std::uint16_t* arrayA;
  std::int32_t countB;
  std::uint16_t* arrayB;
  std::uint32_t words[4];
  std::int32_t countD;
  float* arraysD[kFaceAuxArraysD];
};

// A set of work buffers shared by parts that deform alike: a map from layer
// number (0 to 131) to a slot, and one buffer per slot. Element counts are kept
// so that data copied in (the baked tail) is checked against them.
constexpr std::uint8_t kFaceNoSlot = 0xFF;
constexpr int kFaceLayerMapSize = kFaceVirtualPartLayer + 1;
// Bounds on the work areas whose sizes the data declares without backing
// them with bytes of its own: a model asking for more is unusable, not a
// reason to reserve gigabytes. A portrait of the 48 x 48 grid with 64
// expressions needs about 1.2 MiB of expression deltas per slot.
constexpr std::int64_t kFaceMaxScratchBytes = std::int64_t(1) << 20;  // each of A1, A2 and B
constexpr std::int64_t kFaceMaxDeltaBytes = std::int64_t(16) << 20;   // all of set D
struct FaceBufferSet {
  std::uint8_t map[kFaceLayerMapSize];
  std::int32_t slotCount;
  void** slots;
  std::int32_t* slotElements;
};

constexpr int kFaceVariantSlots = 10;
constexpr int kFaceVariantsPerSlot = 20;
constexpr int kFaceZMapSlots = 35;
constexpr int kFaceTorsoMapSlots = 34;
constexpr int kFaceBaseMaps = 3;
constexpr int kFaceDrawSlots = 177;
constexpr int kFaceSlotValues = 9;  // alpha reference (float bits), blend, stencil, tag, region kind, x, y, w, h

// Variant-table entries the set-up fills (the switchable part slots).
enum FaceVariantMesh : int {
  kFaceVarLowerTeeth = 0,
  kFaceVarUpperTeeth = 1,
  kFaceVarEyeBall0 = 2,  // eye piece 2 of eye 0, then of eye 1
  kFaceVarEyeShadow0 = 4,
  kFaceVarEyeReflect0 = 6,
  kFaceVarBrow0 = 8,
};

// Meshes of the set-up that the model owns besides its layer, extra-layer and
// variant meshes.
enum FaceSetupMesh : int {
  kFaceMeshEyelid0 = 0,  // eyelid bands of eye 0 and eye 1
  kFaceMeshLash0 = 2,    // eyelash lines
  kFaceMeshShadow0 = 4,  // eye shadow bands
  kFaceMeshMouthLine = 6,
  kFaceMeshEyePiece1Eye0 = 7,  // eye pieces 1 and 3 of each eye: 7, 8 (eye 0), 9, 10 (eye 1)
  kFaceMeshFullQuad = 11,
  kFaceMeshLidLine0 = 12,  // contour mode
  kFaceMeshBlur0 = 14,     // contour mode
  kFaceMeshMouthPatch = 16,
  kFaceSetupMeshCount = 17,
};

// What the draw copies into a draw slot record with each mesh.
struct FaceDrawState {
  float alphaRef;
  std::int32_t stencilMode;
  std::int32_t blendKind;
  std::int32_t tag;
  std::int32_t regionKind;
  std::int32_t region[4];
};

// The animation's per-model result that the draw reads: gaze of each eye, head
// angles (degrees) and offset, lid values of the four passes and lid offsets.
struct FaceMotion;

struct FaceAnimOutput {
  float gaze[2][3];
  float headAngles[3];
  float headOffset[3];
  float lidClosure[2][4];
  float lidOpacity[2][4];
  float lidOffset[2];
};

struct FaceRigModel {
  std::int32_t flags;
  std::int32_t version;
  std::int32_t eyeStyle;

  // Pictures bound by the picture loader. Fixed textures 0-20 are layer ids
  // 0-20, part-layer texture n is layer id 30 + n; extra layers keep theirs
  // beside the extra table. Texture state: 0 own texture, 1 the main texture,
  // 2 the own texture with rectangle B.
  TextureBox* fixedTextures[kFaceFixedTextureCount];
  TextureBox* partLayerTextures[kFacePartLayerCount];
  TextureBox* mainTexture;
  TextureBox** extraTextures;  // extraLayerCount entries
  std::int32_t* extraStates;   // extraLayerCount entries

  // Layer table: layerTableCount = highest layer + 31 entries by layer id.
  std::int32_t layerCount;  // entries in the data
  std::int32_t layerTableCount;
  FaceLayerRect* layers;
  std::int32_t* layerStates;
  std::int32_t extraLayerCount;
  FaceLayerRect* extraLayers;
  std::int32_t* extraLayerFlags;
  HostMesh** extraLayerMeshes;  // built by the part-mesh set-up

  GreyMap* zMaps[kFaceZMapSlots];
  GreyMap* torsoMaps[kFaceTorsoMapSlots];
  GreyMap* baseMaps[kFaceBaseMaps];
  std::int32_t greyMapWidth;
  std::int32_t greyMapHeight;
  std::int32_t textureSize[2];

  FaceRigBlock rig;

  FaceRigPart* parts;  // partCount + 1 records when there are parts
  std::int32_t partCount;
  std::int32_t highestLayer;  // largest part layer number + 1

  std::uint32_t animParams[kFaceAnimParamWords];
  FaceAutoExpression autoTable[kFaceAutoEntries];

  FaceExpression* expressions;
  std::int32_t poseSwitch;
  FaceExpressionPose* poses;
  std::int32_t expressionCount;
  std::int32_t sizedExpressionCount;  // the count the per-expression arrays were made for

  float pivot[3];
  float depthRange;
  float depthMidpoint;
  float depthShift;

  // Work buffers.
  std::int32_t workCount;
  float* scratch;  // 12 bytes per vertex of the largest mesh record
  std::int32_t scratchElements;
  FaceBufferSet setA;  // morphed positions (x, y, z)
  FaceBufferSet setB;  // depths
  FaceBufferSet setC;  // follow factors
  FaceBufferSet setD;  // expression deltas (dx, dy) per vertex and expression; map of set A
  float* setALayer0;
  float* setBLayer0;
  float* setBLayer2;
  std::int32_t setECount;
  FacePoint** setE;  // texture coordinates by layer number
  std::int32_t* setEElements;
  HostMesh** layerMeshes;  // setECount entries
  float* currentWeights;

  // Draw lists of the set-up (lists 1 and 2) and the mask mode choosing one.
  std::int32_t maskMode;
  std::int32_t* drawLists[2];
  std::int32_t drawListLengths[2];

  std::uint32_t bakedTailOffset;  // within the entry; 0 when there is none

  std::int32_t byteBlockCount;
  std::uint8_t** byteBlocks;

  FaceFrame standardFrame;
  FaceFrame referenceFrame;
  FaceFrame ownFrame;

  std::int32_t meshRecordCount;
  FaceMeshRecord* meshRecords;
  FaceAuxMesh auxMeshes[kFaceAuxMeshCount];

  std::uint8_t hasMovementLimits;
  float movementLimits[4];

  std::int32_t presetCount;
  FaceExpressionPreset* presets;

  std::int32_t hasDepthSection;
  float sectionDepthRange;
  float sectionPivotDepth;
  float sectionDepthMidpoint;

  // Switchable part slots: default mesh, selected variant, current meshes.
  HostMesh* variantDefaults[kFaceVariantSlots];
  std::int32_t variantSelected[kFaceVariantSlots];
  HostMesh* variantTable[kFaceVariantSlots];

  // Motion cross-fade timings per layer number: [fade-in, fade-out][layer] = {duration, delay}.
  float fadeTimings[2][kFaceLayerMapSize][2];

  // Set-up results (meshes, frames, draw slots) and the draw's state.
  HostMesh* setupMeshes[kFaceSetupMeshCount];
  HostMesh* faceMesh;  // the layer meshes of layer 0 and of the hair, not owned here
  HostMesh* hairMesh;
  std::int32_t mouthRange[4];    // c0, c1, r0, r1 of mesh record 0
  std::int32_t browRange[2][4];  // the same per eyebrow side
  std::int32_t mark1Layer;
  std::int32_t mark2Layer;
  float faceAlphaRef;
  std::uint32_t switchMask;
  std::int32_t drawRect[4];
  FaceDrawState drawState;
  float (*slotMatrices)[16];  // kFaceDrawSlots entries each
  std::int32_t (*slotValues)[kFaceSlotValues];
  std::uint8_t* slotDrawn;
  float* expressionArrays[4];  // one value per expression; [0] the animation's values
  float expressionAmount;
  FaceAnimOutput anim;
  FaceAnimState* animState;   // made by the set-up
  GlassesModel* glasses;      // attached, not owned
  FaceOverlay* hairOverlays;  // attached lists, not owned
  FaceOverlay* beardOverlays;

  // Motion playback: the current motion and the next one it cross-fades into.
  struct {
    std::uint32_t last;  // face time of the last step; 0 none yet
    std::uint32_t fadeStart;
    std::int32_t fading;
    std::int32_t fadeDuration;
    float w;
    FaceMotion* current;
    FaceMotion* next;
  } playback;

  std::int32_t sharedScratch;
  std::int32_t budget;
  std::int32_t budgetedSize;
  void* scratchA1;
  void* scratchA2;
  std::int32_t scratchSizeA;
  void* scratchB;
  std::int32_t scratchSizeB;
};

// ---- memory hooks and errors ----
using FaceAllocHook = void* (*)(std::size_t size);
using FaceFreeHook = void (*)(void* block);
using FaceMemoryCounter = int (*)(std::int32_t change);  // -1 refuses

void FaceRigSetAllocator(FaceAllocHook allocate, FaceFreeHook release);
void FaceRigSetMemoryCounter(FaceMemoryCounter counter);
std::size_t RoundUp4(std::size_t n);
void* FaceRigAlloc(std::size_t size);
void* FaceRigAllocZeroed(std::size_t count, std::size_t size);
void FaceRigFree(void* block);
int FaceRigCountMemory(std::int32_t change);
std::int32_t FaceRigGetError();
void FaceRigSetError(std::int32_t code);

// ---- start and shutdown, grid ----
int FaceRigInit(FaceRenderHost* host, const FaceRigConfig* config);
void FaceRigShutdown();
FaceRenderHost* FaceRigGetHost();
int InitFaceGrid(const FaceRigConfig* config);
// The default grid's lines: x of column line i, and y of the row line with
// index rows - i (row 0 is the top).
float FaceGridColumnLine(int i, int columns);
float FaceGridRowLine(int i, int rows);
const FaceGrid& GetFaceGrid();
int BuildDefaultMeshRecord(FaceRigModel* model);
int FindMeshColumn(const FaceMeshRecord* record, float x);
int FindMeshRow(const FaceMeshRecord* record, float y);

// ---- loading and release ----
// Builds a model from `size` bytes of FaceModelData; null with the error code
// set when the data is unusable (2) or memory or the budget is refused (3).
FaceRigModel* LoadFaceRigModel(const void* data, std::size_t size);
void FreeFaceRigModel(FaceRigModel* model);
// The builder proper: fills a zeroed model; *bakedTail receives the tail's
// offset within the data (left as it was when there is none).
int BuildFaceRigModel(const void* data, std::size_t size, FaceRigModel* model, std::uint32_t* bakedTail);
int AllocFaceWorkBuffers(FaceRigModel* model, int version);
int FaceRigReadBakedTail(const std::uint8_t* tail, std::size_t size, FaceRigModel* model, int swap, int version);
int FaceRigCorrectBudget(std::int32_t* budget, std::int32_t recordSize);

// Part entries: P + 1 (the last a virtual part of layer 131), none without parts.
int FacePartEntryCount(const FaceRigModel* model);
int FacePartLayer(const FaceRigModel* model, int entry);
int FacePartMeshRecord(const FaceRigModel* model, int entry);
int FacePartKeyA(const FaceRigModel* model, int entry);
int FacePartKeyB(const FaceRigModel* model, int entry);
int FacePartKeyC(const FaceRigModel* model, int entry);
// The set-D buffer of a layer and its slot (-1 when the layer has none).
FacePoint* FaceLayerDeltas(const FaceRigModel* model, int layer, int* slot);
// Vertices of the mesh record behind set-D slot s (each holds that many per expression).
int FaceDeltaSlotVertices(const FaceRigModel* model, int slot);
// The triangle list of the layer's mesh record.
const std::uint16_t* FaceLayerTriangles(const FaceRigModel* model, int layer, int* indexCount);

// ---- model information and part operations ----
std::int32_t FaceRigGetInfo(const FaceRigModel* model, int which);
int FaceRigPartInfo(const FaceRigModel* model, int layer, int mode, std::int32_t* out);
int FaceRigShowPart(FaceRigModel* model, int layer, int mode, std::int32_t value);
int FaceRigSetPartValue(FaceRigModel* model, int layer, int mode, float value);
int FaceRigGetPartValue(const FaceRigModel* model, int layer, int mode, float* out);
int FaceRigSetPartFadeTiming(FaceRigModel* model, int layer, int table, float duration, float delay);
int FaceRigGetTextureSize(const FaceRigModel* model, std::int32_t* a, std::int32_t* b);
int FaceRigGetDrawListLength(const FaceRigModel* model);
const std::int32_t* FaceRigGetDrawList(const FaceRigModel* model);
TextureBox* FaceRigGetTexture(const FaceRigModel* model, int slot);
HostMesh* const* FaceRigGetVariantTable(const FaceRigModel* model);
int FaceRigGetVariant(const FaceRigModel* model, int slot);
std::int32_t FaceRigGetGreyMapWidth(const FaceRigModel* model);
void FaceRigSelectVariant(FaceRigModel* model, int slot, int variant);

// ---- picture binding ----
void FaceRigSetMainTexture(FaceRigModel* model, TextureBox* texture);
int FaceRigSetLayerTexture(FaceRigModel* model, int layerId, TextureBox* texture);
int FaceRigSetLayerTextureAlt(FaceRigModel* model, int layerId, TextureBox* texture);
int FaceRigSetPartTexture(FaceRigModel* model, int fixedSlot, TextureBox* texture);
int FaceRigSetPartTextureAlt(FaceRigModel* model, int fixedSlot, TextureBox* texture);
int FaceRigSetZMap(FaceRigModel* model, int id, GreyMap* map);
int FaceRigSetTorsoMap(FaceRigModel* model, int id, GreyMap* map);
int FaceRigSetBaseMaps(FaceRigModel* model, int count, const int* ids, std::int32_t width, std::int32_t height,
                       GreyMap* const* maps);
void FaceRigSetDepth(FaceRigModel* model, float range, float pivotDepth);
void FaceRigSetDepthShift(FaceRigModel* model, float shift);
void FaceRigSetDepthMidpoint(FaceRigModel* model, float midpoint);
void FaceRigSetEyeColour(FaceRigModel* model, float r, float g, float b);

// ---- set-up ----
int FaceRigSetup(FaceRigModel* model);

// ---- meshes and draw slots (slots 0 to 176) ----
// The mesh a draw slot draws; the record of the slot's last draw.
HostMesh* FaceRigGetMesh(const FaceRigModel* model, int slot);
const float* FaceRigGetSlotMatrix(const FaceRigModel* model, int slot);
float FaceRigGetSlotAlphaRef(const FaceRigModel* model, int slot);
int FaceRigGetSlotBlendKind(const FaceRigModel* model, int slot);
int FaceRigGetSlotStencilMode(const FaceRigModel* model, int slot);
int FaceRigGetSlotTag(const FaceRigModel* model, int slot);
int FaceRigGetSlotDrawn(const FaceRigModel* model, int slot);
int FaceRigGetSlotRegion(const FaceRigModel* model, int slot, int* x, int* y, int* w, int* h);

float SwapFloatBytes(float v);
std::int32_t SwapIntBytes(std::int32_t v);

// ---- face animation text ----
// Reads a "faceanim" text of `size` bytes (a NUL ends it early). On success
// *expressions is a new array from the engine's allocator.
int ParseFaceAnim(const char* text, std::size_t size, FaceExpression** expressions, std::int32_t* count,
                  FaceFrame* header);
// Replaces the model's expressions: 1 done, 0 refused (model unchanged),
// -1 when the model carries a baked tail.
int LoadFaceAnim(FaceRigModel* model, const char* text, std::size_t size);
