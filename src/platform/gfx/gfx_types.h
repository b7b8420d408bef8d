#pragma once
// Value types of our device. Every enumeration keeps the numeric values of the
// original rendering API, because game data (effect render-state blocks, shader
// pass tables) stores them as plain numbers.
#include <cstdint>

namespace gfx {

using Result = std::int32_t;
// Result codes (negative means failure, as callers test them).
inline constexpr Result kOk = 0;
inline constexpr Result kErrDeviceLost = static_cast<Result>(0x88760868u);
inline constexpr Result kErrDeviceNotReset = static_cast<Result>(0x88760869u);
inline constexpr Result kErrInvalidCall = static_cast<Result>(0x8876086Cu);
inline constexpr Result kErrNotAvailable = static_cast<Result>(0x8876086Au);
inline constexpr Result kErrDriverInternal = static_cast<Result>(0x88760827u);
inline constexpr Result kErrOutOfVideoMemory = static_cast<Result>(0x8876017Cu);
inline constexpr Result kErrOutOfMemory = static_cast<Result>(0x8007000Eu);
inline constexpr Result kErrFail = static_cast<Result>(0x80004005u);

inline bool Failed(Result r) { return r < 0; }

enum class Format : std::uint32_t {
  Unknown = 0,
  R8G8B8 = 20,
  A8R8G8B8 = 21,
  X8R8G8B8 = 22,
  L8 = 50,
  D24S8 = 75,
  Index16 = 101,
  Index32 = 102,
  A16B16G16R16F = 113,
  R32F = 114,
  A32B32G32R32F = 116,
  Dxt1 = 0x31545844u,  // four-character codes "DXT1", "DXT3", "DXT5"
  Dxt3 = 0x33545844u,
  Dxt5 = 0x35545844u,
};

enum class Pool : std::uint32_t { Default = 0, Managed = 1, SystemMem = 2, Scratch = 3 };

// Usage bits.
inline constexpr std::uint32_t kUsageRenderTarget = 0x1;
inline constexpr std::uint32_t kUsageDepthStencil = 0x2;
inline constexpr std::uint32_t kUsageWriteOnly = 0x8;
inline constexpr std::uint32_t kUsagePoints = 0x40;
inline constexpr std::uint32_t kUsageDynamic = 0x200;

// Lock flags.
inline constexpr std::uint32_t kLockReadOnly = 0x10;
inline constexpr std::uint32_t kLockNoOverwrite = 0x1000;
inline constexpr std::uint32_t kLockDiscard = 0x2000;

// Clear flags.
inline constexpr std::uint32_t kClearTarget = 0x1;
inline constexpr std::uint32_t kClearZBuffer = 0x2;
inline constexpr std::uint32_t kClearStencil = 0x4;

enum class RenderState : std::uint32_t {
  ZEnable = 7,
  FillMode = 8,
  ZWriteEnable = 14,
  AlphaTestEnable = 15,
  SrcBlend = 19,
  DestBlend = 20,
  CullMode = 22,
  ZFunc = 23,
  AlphaRef = 24,
  AlphaFunc = 25,
  AlphaBlendEnable = 27,
  StencilEnable = 52,
  StencilFail = 53,
  StencilZFail = 54,
  StencilPass = 55,
  StencilFunc = 56,
  StencilRef = 57,
  StencilMask = 58,
  StencilWriteMask = 59,
  Clipping = 136,
  Lighting = 137,
  ColorVertex = 141,
  DiffuseMaterialSource = 145,
  PointSize = 154,
  PointSizeMin = 155,
  PointSpriteEnable = 156,
  PointScaleEnable = 157,
  // With POINTSCALEENABLE, a size taken from POINTSIZE shrinks with the eye
  // distance d: size x viewport height x sqrt(1 / (A + B d + C d^2)).
  PointScaleA = 158,
  PointScaleB = 159,
  PointScaleC = 160,
  PointSizeMax = 166,
  ColorWriteEnable = 168,
  BlendOp = 171,
  ScissorTestEnable = 174,
  SlopeScaleDepthBias = 175,
  DepthBias = 195,
  SeparateAlphaBlendEnable = 206,
  SrcBlendAlpha = 207,
  DestBlendAlpha = 208,
  BlendOpAlpha = 209,
};
// What the device can do. Point sizes, from POINTSIZE or from a vertex
// program, are clamped to POINTSIZE_MIN .. POINTSIZE_MAX and to the largest
// size here.
struct DeviceCaps {
  float max_point_size;
  std::uint32_t simultaneous_render_targets;
  std::uint32_t simultaneous_textures;    // pixel samplers
  std::uint32_t vertex_texture_samplers;  // samplers 257.. a vertex shader reads
};

// Colour targets a draw can write at once (render targets 0-3).
inline constexpr std::uint32_t kRenderTargetCount = 4;

// One past the highest render-state number the device keeps.
inline constexpr std::uint32_t kRenderStateCount = 210;

enum class Blend : std::uint32_t {
  Zero = 1,
  One = 2,
  SrcColor = 3,
  InvSrcColor = 4,
  SrcAlpha = 5,
  InvSrcAlpha = 6,
  DestAlpha = 7,
  InvDestAlpha = 8,
  DestColor = 9,
  InvDestColor = 10,
  SrcAlphaSat = 11,
};
enum class BlendOp : std::uint32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };
enum class Cmp : std::uint32_t {
  Never = 1,
  Less = 2,
  Equal = 3,
  LessEqual = 4,
  Greater = 5,
  NotEqual = 6,
  GreaterEqual = 7,
  Always = 8,
};
enum class StencilOp : std::uint32_t {
  Keep = 1,
  Zero = 2,
  Replace = 3,
  IncrSat = 4,
  DecrSat = 5,
  Invert = 6,
  Incr = 7,
  Decr = 8,
};
enum class Cull : std::uint32_t { None = 1, CW = 2, CCW = 3 };
enum class Fill : std::uint32_t { Point = 1, Wireframe = 2, Solid = 3 };
enum class MaterialSource : std::uint32_t { Material = 0, Color1 = 1, Color2 = 2 };

enum class SamplerState : std::uint32_t {
  AddressU = 1,
  AddressV = 2,
  AddressW = 3,
  BorderColor = 4,
  MagFilter = 5,
  MinFilter = 6,
  MipFilter = 7,
  MipMapLodBias = 8,
  MaxMipLevel = 9,
  MaxAnisotropy = 10,
};
inline constexpr std::uint32_t kSamplerStateCount = 14;
enum class TextureAddress : std::uint32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4, MirrorOnce = 5 };
enum class TextureFilter : std::uint32_t { None = 0, Point = 1, Linear = 2, Anisotropic = 3 };

// Sampler numbers: pixel stages 0-7; vertex texture samplers at 257-260.
inline constexpr std::uint32_t kPixelSamplerCount = 8;
inline constexpr std::uint32_t kVertexSampler0 = 257;
inline constexpr std::uint32_t kVertexSamplerCount = 4;

enum class TransformState : std::uint32_t { View = 2, Projection = 3, World = 256 };

// Texture stage states of the fixed-function pipeline (drawing without shaders).
enum class TextureStageState : std::uint32_t {
  ColorOp = 1,
  ColorArg1 = 2,
  ColorArg2 = 3,
  AlphaOp = 4,
  AlphaArg1 = 5,
  AlphaArg2 = 6,
  TexCoordIndex = 11,
  ColorArg0 = 26,
  AlphaArg0 = 27,
  ResultArg = 28,
  Constant = 32,  // the stage's constant colour, ARGB
};
// One past the highest stage-state number the device keeps.
inline constexpr std::uint32_t kTextureStageStateCount = 33;
// Stages of the fixed-function pipeline.
inline constexpr std::uint32_t kTextureStageCount = 8;

enum class TextureOp : std::uint32_t {
  Disable = 1,
  SelectArg1 = 2,
  SelectArg2 = 3,
  Modulate = 4,
  Modulate2x = 5,
  Modulate4x = 6,
  Add = 7,
  AddSigned = 8,
  AddSigned2x = 9,
  Subtract = 10,
  AddSmooth = 11,
  BlendDiffuseAlpha = 12,
  BlendTextureAlpha = 13,
  BlendFactorAlpha = 14,
};
// Stage arguments (low bits) and their modifiers.
inline constexpr std::uint32_t kTaDiffuse = 0;
inline constexpr std::uint32_t kTaCurrent = 1;
inline constexpr std::uint32_t kTaTexture = 2;
inline constexpr std::uint32_t kTaTFactor = 3;
inline constexpr std::uint32_t kTaSpecular = 4;
inline constexpr std::uint32_t kTaTemp = 5;
inline constexpr std::uint32_t kTaConstant = 6;
inline constexpr std::uint32_t kTaSelectMask = 0xF;
inline constexpr std::uint32_t kTaComplement = 0x10;
inline constexpr std::uint32_t kTaAlphaReplicate = 0x20;

// Flexible vertex format bits: a vertex laid out by fixed rules instead of a
// declaration. Position (3 floats), then the diffuse colour (ARGB word), then
// the texture coordinate sets (2 floats each).
inline constexpr std::uint32_t kFvfXyz = 0x002;
inline constexpr std::uint32_t kFvfDiffuse = 0x040;
inline constexpr std::uint32_t kFvfTex1 = 0x100;
// The two formats the device draws: position, colour, one coordinate set (24
// bytes) and position, one coordinate set (20 bytes).
inline constexpr std::uint32_t kFvfXyzDiffuseTex1 = kFvfXyz | kFvfDiffuse | kFvfTex1;  // 0x142
inline constexpr std::uint32_t kFvfXyzTex1 = kFvfXyz | kFvfTex1;                       // 0x102
// Vertex size of a format the device draws, 0 for any other.
std::uint32_t FvfStride(std::uint32_t fvf);

enum class PrimitiveType : std::uint32_t {
  PointList = 1,
  LineList = 2,
  LineStrip = 3,
  TriangleList = 4,
  TriangleStrip = 5,
  TriangleFan = 6,
};

enum class DeclType : std::uint8_t {
  Float1 = 0,
  Float2 = 1,
  Float3 = 2,
  Float4 = 3,
  Color = 4,
  UByte4 = 5,
  Short2 = 6,
  Short4 = 7,
  UByte4N = 8,
  Short2N = 9,
  Short4N = 10,
  UShort2N = 11,
  UShort4N = 12,
  UDec3 = 13,
  Dec3N = 14,
  Float16_2 = 15,
  Float16_4 = 16,
  Unused = 17,
};
enum class DeclUsage : std::uint8_t {
  Position = 0,
  BlendWeight = 1,
  BlendIndices = 2,
  Normal = 3,
  PSize = 4,
  TexCoord = 5,
  Tangent = 6,
  Binormal = 7,
  TessFactor = 8,
  PositionT = 9,
  Color = 10,
  Fog = 11,
  Depth = 12,
  Sample = 13,
};

// One element of a vertex declaration; a list ends with stream 0xFF.
struct VertexElement {
  std::uint16_t stream;
  std::uint16_t offset;
  DeclType type;
  std::uint8_t method;
  DeclUsage usage;
  std::uint8_t usage_index;
};
inline constexpr VertexElement kDeclEnd{0xFF, 0, DeclType::Unused, 0, DeclUsage::Position, 0};

struct Viewport {
  std::uint32_t x, y, width, height;
  float min_z, max_z;
};

struct Rect {
  std::int32_t left, top, right, bottom;
};

// Shader constant register files (float4 registers).
inline constexpr std::uint32_t kVertexConstantRegisters = 256;
inline constexpr std::uint32_t kPixelConstantRegisters = 224;

// Device behaviour flags and kinds, for the creation fallbacks.
enum class DeviceType : std::uint32_t { Hal = 1, Ref = 2 };
inline constexpr std::uint32_t kCreateSoftwareVertexProcessing = 0x20;
inline constexpr std::uint32_t kCreateHardwareVertexProcessing = 0x40;
inline constexpr std::uint32_t kCreateMultithreaded = 0x4;

struct DisplayMode {
  std::uint32_t width, height, refresh_rate;
  Format format;
};

struct PresentParameters {
  std::uint32_t back_buffer_width = 0;
  std::uint32_t back_buffer_height = 0;
  Format back_buffer_format = Format::Unknown;
  std::uint32_t back_buffer_count = 1;
  bool windowed = true;
  std::uint32_t fullscreen_refresh_hz = 0;
  bool lockable_back_buffer = false;
};

// Size in bytes of one texel row for a format (block rows for compressed formats).
std::uint32_t FormatRowPitch(Format f, std::uint32_t width);
// Number of texel rows (block rows for compressed formats) of a level.
std::uint32_t FormatRowCount(Format f, std::uint32_t height);
bool IsCompressed(Format f);

// What a backend sent to the graphics library since the last look: it shows
// that state already in place is not sent again (tests, benchmarks).
struct BackendCounters {
  std::uint64_t state_calls = 0;         // enables, blend, depth, stencil, masks, rectangles, clear values
  std::uint64_t sampler_calls = 0;       // sampler parameters
  std::uint64_t texture_binds = 0;       // texture unit binds, with the unit switches they need
  std::uint64_t constant_uploads = 0;    // constant-register array uploads
  std::uint64_t constant_registers = 0;  // registers in those uploads
  std::uint64_t uniform_calls = 0;       // other per-draw values of a program
  std::uint64_t attribute_calls = 0;     // attribute array enables, disables, pointers and defaults
  std::uint64_t draws = 0;
};

// The device's render states after creation and after every reset.
void FillDefaultRenderStates(std::uint32_t (&rs)[kRenderStateCount]);
const char* RenderStateName(RenderState s);
const char* TextureStageStateName(TextureStageState s);
// The stage states after creation and after every reset.
void FillDefaultStageStates(std::uint32_t (&ts)[kTextureStageCount][kTextureStageStateCount]);

}  // namespace gfx
