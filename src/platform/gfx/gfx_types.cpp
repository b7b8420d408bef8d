/*
 * Holds the tables and size rules that the device's value types share: texel row sizes, state
 * names, default states, vertex counts and attribute locations. The functions depend only on their
 * arguments and constant tables, and most answer an unknown input with 0, -1 or null instead of
 * failing, so callers have to test for that. The default fillers overwrite the whole array they
 * are given, which makes them usable for a first set-up and for a reset alike.
 */
#include "platform/gfx/gfx_types.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/backend.h"
#include "platform/gfx/device.h"

namespace gfx {

// FormatRowCount relies on this to choose between block rows and texel rows, so a new block format
// has to be added both here and in FormatRowPitch.
bool IsCompressed(Format f) { return f == Format::Dxt1 || f == Format::Dxt3 || f == Format::Dxt5; }

// Block formats store 4 x 4 texel blocks of 8 bytes (Dxt1) or 16 bytes (Dxt3, Dxt5), and a partly
// covered block still takes its full size. A Dxt1 row 5 texels wide needs (5 + 3) / 4 = 2 blocks,
// so 16 bytes; a width of 1 still needs 8. Rows are tightly packed, with no padding to a larger
// alignment.
std::uint32_t FormatRowPitch(Format f, std::uint32_t width) {
  switch (f) {
    case Format::Dxt1: return ((width + 3) / 4) * 8;
    case Format::Dxt3:
    case Format::Dxt5: return ((width + 3) / 4) * 16;
    case Format::L8: return width;
    case Format::R8G8B8: return width * 3;
    case Format::A16B16G16R16F: return width * 8;
    case Format::A32B32G32R32F: return width * 16;
    default: return width * 4;  // A8R8G8B8, X8R8G8B8, R32F, D24S8
  }
}

// Multiplied by the row pitch this gives the bytes of a level. A Dxt1 level of 5 x 6 has 2 block
// rows of 16 bytes, so 32 bytes.
std::uint32_t FormatRowCount(Format f, std::uint32_t height) { return IsCompressed(f) ? (height + 3) / 4 : height; }

// Takes any number cast to the enumeration; one that matches no known state falls out of the
// switch and gives null, so check the result before printing it.
const char* RenderStateName(RenderState s) {
  switch (s) {
    case RenderState::ZEnable: return "ZENABLE";
    case RenderState::FillMode: return "FILLMODE";
    case RenderState::ZWriteEnable: return "ZWRITEENABLE";
    case RenderState::AlphaTestEnable: return "ALPHATESTENABLE";
    case RenderState::SrcBlend: return "SRCBLEND";
    case RenderState::DestBlend: return "DESTBLEND";
    case RenderState::CullMode: return "CULLMODE";
    case RenderState::ZFunc: return "ZFUNC";
    case RenderState::AlphaRef: return "ALPHAREF";
    case RenderState::AlphaFunc: return "ALPHAFUNC";
    case RenderState::AlphaBlendEnable: return "ALPHABLENDENABLE";
    case RenderState::StencilEnable: return "STENCILENABLE";
    case RenderState::StencilFail: return "STENCILFAIL";
    case RenderState::StencilZFail: return "STENCILZFAIL";
    case RenderState::StencilPass: return "STENCILPASS";
    case RenderState::StencilFunc: return "STENCILFUNC";
    case RenderState::StencilRef: return "STENCILREF";
    case RenderState::StencilMask: return "STENCILMASK";
    case RenderState::StencilWriteMask: return "STENCILWRITEMASK";
    case RenderState::Clipping: return "CLIPPING";
    case RenderState::Lighting: return "LIGHTING";
    case RenderState::ColorVertex: return "COLORVERTEX";
    case RenderState::DiffuseMaterialSource: return "DIFFUSEMATERIALSOURCE";
    case RenderState::PointSize: return "POINTSIZE";
    case RenderState::PointSizeMin: return "POINTSIZE_MIN";
    case RenderState::PointSpriteEnable: return "POINTSPRITEENABLE";
    case RenderState::PointScaleEnable: return "POINTSCALEENABLE";
    case RenderState::PointScaleA: return "POINTSCALE_A";
    case RenderState::PointScaleB: return "POINTSCALE_B";
    case RenderState::PointScaleC: return "POINTSCALE_C";
    case RenderState::PointSizeMax: return "POINTSIZE_MAX";
    case RenderState::ColorWriteEnable: return "COLORWRITEENABLE";
    case RenderState::BlendOp: return "BLENDOP";
    case RenderState::ScissorTestEnable: return "SCISSORTESTENABLE";
    case RenderState::SlopeScaleDepthBias: return "SLOPESCALEDEPTHBIAS";
    case RenderState::DepthBias: return "DEPTHBIAS";
    case RenderState::SeparateAlphaBlendEnable: return "SEPARATEALPHABLENDENABLE";
    case RenderState::SrcBlendAlpha: return "SRCBLENDALPHA";
    case RenderState::DestBlendAlpha: return "DESTBLENDALPHA";
    case RenderState::BlendOpAlpha: return "BLENDOPALPHA";
  }
  return nullptr;
}

// Each state is kept as a raw 32-bit word at the index of its own number. Whatever is not set
// below stays 0, which means off for the enable switches and 0.0 for the depth biases, since a
// float zero has all bits clear.
void FillDefaultRenderStates(std::uint32_t (&rs)[kRenderStateCount]) {
  std::fill(std::begin(rs), std::end(rs), 0u);
  auto set = [&](RenderState s, auto v) { rs[static_cast<std::uint32_t>(s)] = static_cast<std::uint32_t>(v); };
  // Float states are stored by their bit pattern, not converted: 1.0f is kept as 0x3F800000, and
  // the backend copies the bits back into a float.
  auto setf = [&](RenderState s, float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    rs[static_cast<std::uint32_t>(s)] = u;
  };
  set(RenderState::ZEnable, 1);
  set(RenderState::FillMode, Fill::Solid);
  set(RenderState::ZWriteEnable, 1);
  set(RenderState::SrcBlend, Blend::One);
  set(RenderState::DestBlend, Blend::Zero);
  set(RenderState::CullMode, Cull::CCW);
  set(RenderState::ZFunc, Cmp::LessEqual);
  set(RenderState::AlphaFunc, Cmp::Always);
  set(RenderState::StencilFail, StencilOp::Keep);
  set(RenderState::StencilZFail, StencilOp::Keep);
  set(RenderState::StencilPass, StencilOp::Keep);
  set(RenderState::StencilFunc, Cmp::Always);
  set(RenderState::StencilMask, 0xFFFFFFFFu);
  set(RenderState::StencilWriteMask, 0xFFFFFFFFu);
  set(RenderState::Clipping, 1);
  set(RenderState::Lighting, 1);
  set(RenderState::ColorVertex, 1);
  set(RenderState::DiffuseMaterialSource, 1);
  // These must go through setf: a plain integer 1 would read back as a float close to zero. Scale
  // factors B and C stay 0, so with A at 1 the distance has no effect on the point size by
  // default.
  setf(RenderState::PointSize, 1.0f);
  setf(RenderState::PointSizeMin, 1.0f);
  setf(RenderState::PointSizeMax, 64.0f);
  setf(RenderState::PointScaleA, 1.0f);
  set(RenderState::ColorWriteEnable, 0xF);
  set(RenderState::BlendOp, BlendOp::Add);
  set(RenderState::SrcBlendAlpha, Blend::One);
  set(RenderState::DestBlendAlpha, Blend::Zero);
  set(RenderState::BlendOpAlpha, BlendOp::Add);
}

const char* TextureStageStateName(TextureStageState s) {
  switch (s) {
    case TextureStageState::ColorOp: return "COLOROP";
    case TextureStageState::ColorArg1: return "COLORARG1";
    case TextureStageState::ColorArg2: return "COLORARG2";
    case TextureStageState::AlphaOp: return "ALPHAOP";
    case TextureStageState::AlphaArg1: return "ALPHAARG1";
    case TextureStageState::AlphaArg2: return "ALPHAARG2";
    case TextureStageState::TexCoordIndex: return "TEXCOORDINDEX";
    case TextureStageState::ColorArg0: return "COLORARG0";
    case TextureStageState::AlphaArg0: return "ALPHAARG0";
    case TextureStageState::ResultArg: return "RESULTARG";
    case TextureStageState::Constant: return "CONSTANT";
  }
  return nullptr;
}

// With these defaults ReadFixedStages counts one active stage, as stage 1 is already disabled. The
// constant colour stays 0, which is transparent black.
void FillDefaultStageStates(std::uint32_t (&ts)[kTextureStageCount][kTextureStageStateCount]) {
  for (std::uint32_t stage = 0; stage < kTextureStageCount; ++stage) {
    std::uint32_t* s = ts[stage];
    std::fill(s, s + kTextureStageStateCount, 0u);
    auto set = [&](TextureStageState t, std::uint32_t v) { s[static_cast<std::uint32_t>(t)] = v; };
    // Stage 0 modulates its texture with the vertex colour and takes the
    // texture's alpha; every later stage starts switched off.
    const auto op = [](TextureOp o) { return static_cast<std::uint32_t>(o); };
    set(TextureStageState::ColorOp, stage == 0 ? op(TextureOp::Modulate) : op(TextureOp::Disable));
    set(TextureStageState::AlphaOp, stage == 0 ? op(TextureOp::SelectArg1) : op(TextureOp::Disable));
    set(TextureStageState::ColorArg1, kTaTexture);
    set(TextureStageState::ColorArg2, kTaCurrent);
    set(TextureStageState::AlphaArg1, kTaTexture);
    set(TextureStageState::AlphaArg2, kTaCurrent);
    set(TextureStageState::TexCoordIndex, stage);
    set(TextureStageState::ColorArg0, kTaCurrent);
    set(TextureStageState::AlphaArg0, kTaCurrent);
    set(TextureStageState::ResultArg, kTaCurrent);
  }
}

// The sizes add up the parts of the vertex: 12 bytes of position, 4 of colour and 8 of texture
// coordinates make 24, or 20 without the colour.
std::uint32_t FvfStride(std::uint32_t fvf) {
  switch (fvf) {
    case kFvfXyzDiffuseTex1: return 24;
    case kFvfXyzTex1: return 20;
    default: return 0;
  }
}

// Lists use fresh vertices for each primitive, while strips and fans share them: 2 triangles take
// 6 vertices as a list but 4 as a strip.
std::uint32_t PrimitiveVertexCount(PrimitiveType type, std::uint32_t n) {
  // The upper limit keeps the products below from overflowing: 3 x 2^24 is 50331648, which also
  // fits the signed count that GL takes. A refused count gives 0 vertices.
  if (n == 0 || n > (1u << 24)) return 0;
  switch (type) {
    case PrimitiveType::PointList: return n;
    case PrimitiveType::LineList: return n * 2;
    case PrimitiveType::LineStrip: return n + 1;
    case PrimitiveType::TriangleList: return n * 3;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan: return n + 2;
  }
  return 0;
}

namespace {
// The position of an entry in the table is its attribute location. The backend binds each name to
// that location before linking and looks up vertex elements by usage and index, so shader inputs
// and vertex data meet only through this order.
struct AttributeSlot {
  DeclUsage usage;
  std::uint8_t index;
  const char* name;
};
// Fixed attribute locations, so that any declaration can feed any program.
constexpr AttributeSlot kSlots[kAttributeCount] = {
    {DeclUsage::Position, 0, "in_POSITION0"},
    {DeclUsage::BlendWeight, 0, "in_BLENDWEIGHT0"},
    {DeclUsage::BlendIndices, 0, "in_BLENDINDICES0"},
    {DeclUsage::Normal, 0, "in_NORMAL0"},
    {DeclUsage::PSize, 0, "in_PSIZE0"},
    {DeclUsage::Color, 0, "in_COLOR0"},
    {DeclUsage::Color, 1, "in_COLOR1"},
    {DeclUsage::TexCoord, 0, "in_TEXCOORD0"},
    {DeclUsage::TexCoord, 1, "in_TEXCOORD1"},
    {DeclUsage::TexCoord, 2, "in_TEXCOORD2"},
    {DeclUsage::TexCoord, 3, "in_TEXCOORD3"},
    {DeclUsage::TexCoord, 4, "in_TEXCOORD4"},
    {DeclUsage::TexCoord, 5, "in_TEXCOORD5"},
    {DeclUsage::TexCoord, 6, "in_TEXCOORD6"},
    {DeclUsage::Tangent, 0, "in_TANGENT0"},
    {DeclUsage::Binormal, 0, "in_BINORMAL0"},
};
}  // namespace

// Color with index 1 gives 6, for example, while TexCoord with index 7 has no entry and gives -1.
// The backend leaves such elements out of the layout, so test for a negative result before using
// it as a shift or an array index.
int AttributeLocation(DeclUsage usage, std::uint32_t index) {
  for (int i = 0; i < kAttributeCount; ++i)
    if (kSlots[i].usage == usage && kSlots[i].index == index) return i;
  return -1;
}

// The inverse of AttributeLocation: location 6 gives in_COLOR1, and a location outside the table
// gives null.
const char* AttributeName(int location) {
  return location >= 0 && location < kAttributeCount ? kSlots[location].name : nullptr;
}

}  // namespace gfx
