#pragma once
// The effect shader pack: the vertex and pixel programs every element and mesh
// draw runs, the technique table that picks a pair of them for a node's
// program request, and the vertex layouts the pairs read.
//
// The pack arrives as two cats. The vertex cat holds the vertex-program
// section ("VTXS"), the technique table ("TECH") and the two vertex programs of
// the GPU element pass; the pixel cat holds the pixel-program section followed
// by the (empty) third section ("PXEL") and the three pixel programs of the GPU
// element pass. A program section is {count, table bytes, data bytes, 0}, then
// `count` entries {index, offset into the data, byte size} padded to a multiple
// of 16, then the data: program text in the device's shader convention.
//
// The pack is checked whole when it is installed; a refused pack leaves the
// holder empty, and every program request then fails.
#include <cstddef>
#include <cstdint>

struct FxRenderContext;
struct FxGpuProgram;
struct FxShaderPackHolder;

struct FxPackSectionHead {
  std::uint32_t count;
  std::uint32_t table_bytes;
  std::uint32_t data_bytes;
  std::uint32_t zero;
};
static_assert(sizeof(FxPackSectionHead) == 16);
struct FxPackEntry {
  std::uint32_t index;
  std::uint32_t offset;
  std::uint32_t size;
};
static_assert(sizeof(FxPackEntry) == 12);

inline constexpr std::uint32_t kFxTechniqueRows = 2244;
inline constexpr std::uint32_t kFxTechniqueMeshFirst = 448;
inline constexpr std::uint32_t kFxTechniquePointFirst = 2240;
inline constexpr std::uint32_t kFxVertexLayouts = 9;
// One row: vertex program, pixel program, extra program, vertex layout (-1: none).
struct FxTechniqueRow {
  std::int32_t vertex;
  std::int32_t pixel;
  std::int32_t extra;
  std::int32_t layout;
};
static_assert(sizeof(FxTechniqueRow) == 16);

// The GPU element pass's own programs, by their place in the pack.
enum FxGpuPassProgram : int {
  kFxGpuPassTargetVertex = 0,  // texel of the element -> clip position covering it
  kFxGpuPassDrawVertex = 1,    // point sprites reading the element maps
  kFxGpuPassInitPixel = 2,
  kFxGpuPassUpdatePixel = 3,
  kFxGpuPassDrawPixel = 4,
  kFxGpuPassPrograms = 5,
};

// The cat entry names.
inline constexpr const char* kFxPackVertexEntry = "VTXS";
inline constexpr const char* kFxPackTechniqueEntry = "TECH";
inline constexpr const char* kFxPackPixelEntry = "PXEL";
inline constexpr const char* kFxGpuPassEntry[kFxGpuPassPrograms] = {"GPU_TARGET_VS", "GPU_DRAW_VS", "GPU_INIT_PS",
                                                                    "GPU_UPDATE_PS", "GPU_DRAW_PS"};

// The files of the two cats, as found by their entry names (null and 0 when
// an entry is missing).
struct FxShaderPackFiles {
  const char* vertex_cat_name;  // for the log
  const char* pixel_cat_name;
  const void* vertex_section;
  std::size_t vertex_section_size;
  const void* techniques;
  std::size_t techniques_size;
  const void* pixel_sections;  // sections 2 and 3, one after the other
  std::size_t pixel_sections_size;
  const void* gpu_pass[kFxGpuPassPrograms];
  std::size_t gpu_pass_size[kFxGpuPassPrograms];
};

// A checked section.
struct FxPackSection {
  const std::uint8_t* base;  // the section head
  std::uint32_t count;
  const FxPackEntry* entries;
  const std::uint8_t* data;
  std::uint32_t data_bytes;
};

// Checks one program section of `size` bytes at `data`: head, entry table
// inside the section and padded to 16, each entry's index equal to its place,
// each text inside the data. On success fills `out` and answers the section's
// whole byte length (16 + table bytes + data bytes); 0 with the fault logged
// against `name` otherwise.
std::size_t FxCheckPackSection(const void* data, std::size_t size, const char* name, FxPackSection* out);

// Checks the whole pack and fills the holder; a refused pack (logged with the
// name of the cat at fault) empties it and answers false.
bool FxInstallShaderPack(FxShaderPackHolder* holder, const FxShaderPackFiles& files);
// Empties the holder (before the cats it points into go).
void FxUninstallShaderPack(FxShaderPackHolder* holder);
bool FxShaderPackInstalled(const FxShaderPackHolder* holder);

// The text and byte size of a program of section 0 (vertex), 1 (pixel) or 2
// (extra); null when the holder is empty or the index is outside the section.
const char* FxPackProgram(const FxShaderPackHolder* holder, int section, std::int32_t index, std::uint32_t* bytes);
const char* FxGpuPassProgramText(const FxShaderPackHolder* holder, int which, std::uint32_t* bytes);

// Program classes of a request.
enum FxProgramClass : std::uint32_t {
  kFxProgramOrientedQuad = 0,
  kFxProgramQuad = 1,
  kFxProgramPointSprite = 2,
  kFxProgramNone = 3,
  kFxProgramMesh = 4,
  kFxProgramTrail = 5,
};

// A node's program request (payload of resource kind 5).
// The node record is named by its offset in the relocated effect data, whose
// name slots hold offsets too.
struct FxProgramRequest {
  std::uint32_t program_class;
  const void* blob;  // the relocated effect data
  std::uint32_t blob_size;
  std::uint32_t record;       // offset of the node record in the blob
  const void* model;          // class 4: the model data
  std::int32_t mesh;          // class 4: the mesh index
  std::uint8_t point_sprite;  // classes 0 and 1: the point-sprite form
  FxGpuProgram* program;      // out: the acquired program, or null
};

// The technique row of a request in the installed pack; class 3, any unknown
// class, a record outside its blob or an empty holder give four -1.
FxTechniqueRow FxSelectTechnique(const FxProgramRequest* request);
// The row index the rules give (-1 for none); what FxSelectTechnique looks up.
std::int32_t FxTechniqueIndex(const FxProgramRequest* request);
// Whether the request's node draws with a texture, by the class's rules.
bool FxRequestTextured(const FxProgramRequest* request);

// Stores and answers the shared program of the request (one more count when it
// exists already), or null: no row, an empty holder, a program missing from
// the pack, or a failed creation.
FxGpuProgram* FxAcquireProgram(const FxShaderPackHolder* holder, FxRenderContext* render, FxProgramRequest* request);

// Vertex layouts: element count (at most nine) and elements {type code, usage
// code, usage index}; type 0-4 FLOAT1-4, UBYTE4N; usage 0 position, 1 normal,
// 2 point size, 3 colour, 4 texture coordinate, 5 tangent, 6 binormal.
struct FxLayoutElement {
  std::uint8_t type;
  std::uint8_t usage;
  std::uint8_t index;
};
struct FxVertexLayout {
  std::uint32_t count;
  FxLayoutElement elements[9];
};
const FxVertexLayout* FxGetVertexLayout(std::int32_t layout);
std::uint32_t FxVertexLayoutStride(std::int32_t layout);

// Register blocks of a pass.
inline constexpr std::uint32_t kFxVertexRegisters = 26;
inline constexpr std::uint32_t kFxPixelRegisters = 10;  // uploaded from pixel c1
enum FxVertexRegister : int {
  kFxRegView = 0,
  kFxRegProjection = 4,
  kFxRegWorld = 8,
  kFxRegTexOffset = 12,
  kFxRegTex1Rotate = 13,
  kFxRegTex2Rotate = 14,
  kFxRegTex1Colour = 15,
  kFxRegTex2Colour = 16,
  kFxRegOffset = 17,
  kFxRegDiffuse = 18,
  kFxRegLightDir = 19,
  kFxRegLightColour = 20,
  kFxRegAmbient = 21,
  kFxRegEmission = 22,
  kFxRegFalloffParam = 23,
  kFxRegFalloffColour1 = 24,
  kFxRegFalloffColour2 = 25,
};
// Pixel registers as placed in the 10-register block (block row = register - 1).
enum FxPixelRegister : int {
  kFxRegColourScale = 1,
  kFxRegFogColour = 2,
  kFxRegFogArea = 3,
  kFxRegInvProjection = 4,
  kFxRegSpecular = 8,
  kFxRegSoftParam = 9,
  kFxRegDistortionMid = 10,
};
