#pragma once
// The shader bank: every draw of the game binds one of the numbered programs
// built from the shader pack (asset "SHADER"/"MAIN"). A program id (0-99) names
// a technique; per id the bank keeps up to four records, one per vertex layout
// (skinned: the vertex has blend data; coloured: it has a colour), each with two
// passes. The bank also owns the 20 predefined vertex declarations, the blend
// state of each shader variant and the named shader constants.
//
// Threads: the bank is built on "LoadThread" while "DispThread" may draw. The
// records are complete before their count is published, so a lookup finds
// either nothing or a finished record; the render-state defaults and the 2D and
// immediate-draw program tables are refreshed by the drawing thread itself
// (ShaderBankFrameSetup), never by the loading thread.
#include <cstddef>
#include <cstdint>

#include "core/math.h"
#include "platform/gfx/device.h"
#include "graphics/shader_selection.h"  // SetShaderVariant, GetShaderVariant

struct DeviceTexture;

inline constexpr int kShaderProgramIdCount = 100;
inline constexpr int kMaxShaderPrograms = 1024;
inline constexpr int kVertexDeclarationCount = 20;
inline constexpr int kShaderPassStateCount = 10;
inline constexpr std::uint32_t kShaderPackBufferBytes = 0x50000;  // 327,680
inline constexpr int kShaderSetupHandlerCount = 7;
inline constexpr int kShaderVariantCount = 5;

// One program id's row of the pack's program table (file layout, little-endian).
struct ShaderProgramEntry {
  std::int16_t vs_base0;          // pass 0: vertex-shader base index
  std::int16_t vs_skinned_base0;  // pass 0: base index for skinned vertices
  std::int16_t ps0;               // pass 0: pixel-shader index
  std::int16_t vs_base1;
  std::int16_t vs_skinned_base1;
  std::int16_t ps1;
  std::uint32_t key;            // four characters such as "RIM1", as one word
  std::uint16_t variant;        // shader-variant selector (0-4) for the program
  std::uint16_t setup_handler;  // object setup handler (0-6)
};
static_assert(sizeof(ShaderProgramEntry) == 20);

// The key word of a four-character program name ("RIM1" -> its four bytes).
constexpr std::uint32_t ShaderKey(const char (&s)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[3])) << 24;
}

// Pixel-shader flag word: bit 1 set means bits 2-3 hold a blend mode (0-3).
inline constexpr std::uint32_t kPixelShaderHasBlendMode = 0x2;

// Variant bits of a program record.
inline constexpr std::uint16_t kProgramSkinned = 0x1;
inline constexpr std::uint16_t kProgramColoured = 0x2;

// A run-time program record.
struct ShaderProgram {
  gfx::Shader* vs0;
  gfx::Shader* ps0;
  gfx::Shader* vs1;
  gfx::Shader* ps1;
  std::uint16_t key;           // program id x 128 + 1
  std::uint16_t variant_bits;  // kProgramSkinned | kProgramColoured
  std::uint16_t alpha_test;    // written at each bind
  std::int32_t blend_mode;     // the pixel shader's mode 0-3, or -1
};

// One vertex element as model readers and the drawing code describe it.
// Usage codes: 0 POSITION, 1 NORMAL, 2 TEXCOORD, 3 COLOR, 4 BLENDINDICES,
// 5 BLENDWEIGHT, 6 PSIZE, 7 FOG, 8 BINORMAL, 9 TANGENT. Type codes with the
// component count: 0/4 UBYTE4, 2/4 UBYTE4N, 5/2 SHORT2, 5/4 SHORT4, 6/2 FLOAT16_2,
// 6/4 FLOAT16_4, 7/1-4 FLOAT1-4, 8/4 D3DCOLOR.
struct VertexElementDesc {
  std::int16_t stream;
  std::uint16_t offset;
  std::uint32_t type;
  std::uint16_t count;
  std::uint32_t usage;
  std::uint16_t usage_index;
};
enum VertexUsageCode : std::uint32_t {
  kUsagePosition = 0,
  kUsageNormal = 1,
  kUsageTexCoord = 2,
  kUsageColor = 3,
  kUsageBlendIndices = 4,
  kUsageBlendWeight = 5,
  kUsagePSize = 6,
  kUsageFog = 7,
  kUsageBinormal = 8,
  kUsageTangent = 9,
};
enum VertexTypeCode : std::uint32_t {
  kTypeUByte4 = 0,
  kTypeUByte4N = 2,
  kTypeShort = 5,
  kTypeHalf = 6,
  kTypeFloat = 7,
  kTypeD3DColor = 8,
};

// Named constants: ids into the vertex-shader (35) and pixel-shader (34) lists.
enum VertexConstantId : int {
  kVcMatWorld = 0,
  kVcMatLocal,
  kVcMatWVP,
  kVcMatView,
  kVcMatBone,
  kVcMatLightWVP,
  kVcEyePos,
  kVcEyeDir,
  kVcLightPos,
  kVcLightDir,
  kVcLightCol,
  kVcAmbient,
  kVcOutlineCol,
  kVcOutlineParam,
  kVcColorScale,
  kVcUVScale,
  kVcParam,
  kVcMatLightWVPB,
  kVcFogColor,
  kVcFogPrm,
  kVcMatDbgPrm,
  kVcCharConstLight,
  kVcCharConstLightCol,
  kVcHairHiLight,
  kVcHHiLTexPrm,
  kVcWldScreen,
  kVcWldAxis,
  kVcBreak,
  kVcWarp,
  kVcTime,
  kVcFresnelColor,
  kVcShininess,
  kVcAimColor,
  kVcAimOutlineColor,
  kVcAimColorRate,
  kVertexConstantCount
};
enum PixelConstantId : int {
  kPcEyePos = 0,
  kPcEyeDir,
  kPcLightPos,
  kPcLightDir,
  kPcLightCol,
  kPcAmbient,
  kPcShadowLightPos,
  kPcShadowLightDir,
  kPcHighLightDir,
  kPcHighLightCol,
  kPcColorScale,
  kPcAntiColor,
  kPcParam,
  kPcScreenSize,
  kPcAlphaTestRef,
  kPcFogColor,
  kPcFogPrm,
  kPcMatDbgPrm,
  kPcCharConstLight,
  kPcCharConstLightCol,
  kPcOutlineCol,
  kPcToneCol,
  kPcHairHiLight,
  kPcHHiLTexPrm,
  kPcWldScreen,
  kPcWldAxis,
  kPcFresnelColor,
  kPcShininess,
  kPcAimColor,
  kPcAimOutlineColor,
  kPcAimColorRate,
  kPcBreak,
  kPcClipY,
  kPcWarp,
  kPixelConstantCount
};
static_assert(kVertexConstantCount == 35 && kPixelConstantCount == 34);
inline constexpr int kStageVertex = 0;
inline constexpr int kStagePixel = 1;

// The constant tables (name and register, -1 when the stage has none).
const char* VertexConstantName(int id);
int VertexConstantRegister(int id);
const char* PixelConstantName(int id);
int PixelConstantRegister(int id);

// What the camera operation reads of a camera: eye, target and view matrix.
struct ShaderCameraView {
  Vec4 eye;
  Vec4 target;
  Mat44 view;
};
// What the per-object operation reads of a model draw record: the program id
// and the record's material (the KMD material bytes, at least 200 of them).
struct ShaderObjectRecord {
  int program_id;
  const std::uint8_t* material;
};
inline constexpr std::size_t kShaderMaterialBytes = 200;

// Where the bank gets its pack and its constant values from. The base answers
// empty results; the game's control (game_shader_constants.h) holds the pack
// and computes the game's constants.
class CShaderInCtrl {
 public:
  virtual ~CShaderInCtrl() = default;
  virtual void ClearPack() {}
  virtual int GetVertexShaderIndex(int /*id*/, int /*pass*/, int /*skinned*/, int /*coloured*/) { return 0; }
  virtual const char* GetVertexShaderCode(int /*index*/, std::uint32_t* size) {
    if (size) *size = 0;
    return nullptr;
  }
  virtual int GetVertexShaderCount() { return 0; }
  virtual int GetPixelShaderIndex(int /*id*/, int /*pass*/, int /*offset*/) { return 0; }
  virtual const char* GetPixelShaderCode(int /*index*/, std::uint32_t* size) {
    if (size) *size = 0;
    return nullptr;
  }
  virtual int GetPixelShaderCount() { return 0; }
  virtual std::uint32_t GetPixelShaderFlags(int /*index*/) { return 0; }
  virtual const ShaderProgramEntry* GetProgramEntry(int /*id*/) { return nullptr; }
  virtual int GetProgramCount() { return 0; }
  virtual const char* GetVertexConstantName(int /*id*/) { return nullptr; }
  virtual int GetVertexConstantCount() { return 0; }
  virtual int GetVertexConstantRegister(int /*id*/) { return 0; }
  virtual const char* GetPixelConstantName(int /*id*/) { return nullptr; }
  virtual int GetPixelConstantCount() { return 0; }
  virtual int GetPixelConstantRegister(int /*id*/) { return 0; }
  // Eye position = the camera's eye (w 1), eye direction = normalise(eye - target).
  virtual void SetCameraConstants(const ShaderCameraView& camera);
  virtual void SetObjectConstants(const ShaderObjectRecord* /*record*/) {}
  // The scene constants of the program (scene_shader_constants.h).
  virtual void SetProgramConstants(ShaderProgram* program, int flag);
  virtual void BeginScenePass() {}
  virtual void BeginOverlayPass() {}
  virtual void RestoreFogConstants() {}
  virtual void SetLightVectors(const Vec4& a, const Vec4& b, const Vec4& c);
  virtual void SetLightVector(const Vec4& v, int index);
  virtual bool LoadPack() { return false; }
  virtual bool CreateShaders();
};

void SetShaderBankControl(CShaderInCtrl* control);
CShaderInCtrl* GetShaderBankControl();

// Life: device objects once after device creation, the shaders when the pack
// has been loaded, release before the device goes.
void InitShaderBankDevice();
bool CreateShaderBank();
void ReleaseShaderBank();
bool IsShaderBankCreated();
// Number of program records (0 until the bank is created).
int GetShaderProgramRecordCount();
// Run by the drawing thread once per frame (and by single-threaded callers after
// CreateShaderBank): after a new bank it resets the render states and refreshes
// the 2D and immediate-draw program tables. True when it did so.
bool ShaderBankFrameSetup();

// Lookups.
ShaderProgram* FindShaderProgram(int id, const VertexElementDesc* elements, int count);
int FindProgramByKey(std::uint32_t key);
int FindVertexDeclaration(const VertexElementDesc* elements, int count);
const ShaderProgramEntry* GetShaderProgramEntry(int id);
gfx::VertexDeclaration* GetVertexDeclaration(int index);

// Binding: sets the declaration (when not -1 and not current), the variant's
// pass state and the current pass's two shaders; false when the record is null
// or the pass lacks a shader (the caller does not draw then).
bool BindShaderProgram(ShaderProgram* program, int declaration);
void ApplyShaderPassState(int variant, int alpha_test);
// The alternate-variant flag: variants 5-9 (which also write the target's alpha).
void SetBlendSetSelect(int flag);
int GetBlendSetSelect();
// The pass of the program records that binding uses (0 or 1).
void SetShaderPassIndex(int pass);
int GetShaderPassIndex();
// The texture that setup handlers 5 and 6 bind (the game target).
void SetShaderScreenTexture(const DeviceTexture* texture);
const DeviceTexture* GetShaderScreenTexture();

// Constants by name id. SetShaderConstant sends `count` registers starting at
// the constant's register + offset; SetShaderConstantFloats pads one to three
// floats into one register. Both skip a constant the stage has no register for.
bool SetShaderConstant(int stage, int id, int offset, int count, const float* data);
bool SetShaderConstantFloats(const ShaderProgram* program, int stage, int id, int float_offset, int float_count,
                             const float* data);
// Row-vector matrices go to the registers as their columns (our shader
// convention); n matrices of 4 registers each.
bool SetShaderConstantMatrices(const ShaderProgram* program, int stage, int id, const Mat44* m, int n);

// Tests: sees every register block the bank sends (stage, first register,
// register count, data); null to stop.
using ShaderConstantObserver = void (*)(int stage, int reg, int count, const float* data, void* user);
void SetShaderConstantObserverForTest(ShaderConstantObserver observer, void* user);

// Clamped to -1..1 and sent as the mip LOD bias of stages 0-7.
void SetMipLodBiasAll(float bias);

// The pack: a buffer of kShaderPackBufferBytes from memory region 0, taken once
// at start-up, and the copy of the loaded file into it. A pack whose sizes,
// counts, offsets or indices do not fit the file is refused (logged) and the
// previous pack, if any, is kept.
bool AllocShaderPackBuffer();
// At shutdown, before region 0 goes with the heap: the pack is forgotten and the
// next start-up takes a fresh buffer.
void ReleaseShaderPackBuffer();
bool CopyShaderPack(const void* data, std::int32_t size);

// The checked view of a pack image.
struct ShaderCode {
  const char* code;  // null when the pack has no bytes for it
  std::uint32_t size;
};
struct ShaderPackView {
  int vertex_count = 0;
  int pixel_count = 0;
  const std::uint8_t* vertex_body = nullptr;  // section bodies of files 0 and 1
  const std::uint8_t* pixel_body = nullptr;
  const std::uint8_t* flags = nullptr;                     // pixel_count words
  ShaderProgramEntry entries[kShaderProgramIdCount] = {};  // copied out of file 2
  ShaderCode VertexShader(int index) const;
  ShaderCode PixelShader(int index) const;
  const ShaderProgramEntry* Program(int id) const;
  std::uint32_t PixelFlags(int index) const;
};
// Checks a whole pack image; false (with the reason logged) when it is bad.
bool ParseShaderPack(const std::uint8_t* data, std::size_t size, ShaderPackView* out);
// The view of the pack copied by CopyShaderPack (null when there is none).
const ShaderPackView* GetLoadedShaderPack();
void ForgetShaderPack();
