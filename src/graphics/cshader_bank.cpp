/*
 * Turns a packed set of shader files into a bank of device shaders and program records, and binds
 * those programs with their blend states and constants while drawing. CopyShaderPack checks a pack
 * and keeps it, InitShaderBankDevice makes the vertex declarations and resets the state, and
 * CreateShaderBank asks the installed control for shader code and fills the record table. Drawing
 * code then looks up a record and a declaration, binds both, and uploads constants by id. The bank
 * lives in file-level globals. Its flags and record count are atomics, because another thread
 * reads them to learn when the programs may be used.
 */
#include "graphics/cshader_bank.h"

#include <atomic>
#include <cstring>

#include "core/heap.h"
#include "base/log.h"
#include "core/region.h"
#include "graphics/draw2d.h"
#include "graphics/immediate_draw.h"
#include "graphics/render_state_cache.h"
#include "graphics/scene_shader_constants.h"
#include "system/csystem.h"

namespace {

constexpr const char* kTag = "cshader_bank";

using gfx::DeclType;
using gfx::DeclUsage;
using gfx::VertexElement;

// ---------------------------------------------------------------------------
// Constant tables.

struct ConstantRow {
  // The row position is the constant's id, so rows must stay in the order the callers' ids expect
  // even though the registers are not sorted.
  const char* name;
  // First four-float register of the constant. A value of -1 means it has no register, and
  // SetShaderConstant refuses to upload it.
  int reg;
};
// A matrix takes four registers: g_matWorld covers 0 to 3 and g_matLocal starts at 4. g_matBone
// starts at 16 and the next row at 144, which leaves 128 registers, room for 32 four-register
// matrices.
constexpr ConstantRow kVertexConstants[kVertexConstantCount] = {
    {"g_matWorld", 0},
    {"g_matLocal", 4},
    {"g_matWVP", 8},
    {"g_matView", 12},
    {"g_matBone", 16},
    {"g_matLightWVP", 144},
    {"g_vecEyePos", 149},
    {"g_vecEyeDir", 150},
    {"g_vecLightPos", 151},
    {"g_vecLightDir", 154},
    {"g_vecLightCol", 157},
    {"g_vecAmbient", 160},
    {"g_vecOutlineCol", 165},
    {"g_vecOutlineParam", 166},
    {"g_vecColorScale", 167},
    {"g_vecUVScale", 168},
    {"g_vecParam", 173},
    {"g_matLightWVPB", 148},
    {"g_vecFogColor", 177},
    {"g_vecFogPrm", 178},
    {"g_matDbgPrm", -1},
    {"g_vecCharConstLight", 181},
    {"g_vecCharConstLightCol", 183},
    {"g_vecHairHiLight", 186},
    {"g_vecHHiLTexPrm", 188},
    {"g_vecWldScreen", 189},
    {"g_vecWldAxis", 190},
    {"g_fBreak", 196},
    {"g_fWarp", 198},
    {"g_fTime", 199},
    {"g_vecFresnelColor", 179},
    {"g_vecShininess", 180},
    {"g_vecAimColor", 193},
    {"g_vecAimOutlineColor", 194},
    {"g_vecAimColorRate", 195},
};
// The pixel stage has its own ids. A constant used by both stages, such as g_vecEyePos, has
// different ids in the two tables but the same register, 149.
constexpr ConstantRow kPixelConstants[kPixelConstantCount] = {
    {"g_vecEyePos", 149},
    {"g_vecEyeDir", 150},
    {"g_vecLightPos", 151},
    {"g_vecLightDir", 154},
    {"g_vecLightCol", 157},
    {"g_vecAmbient", 160},
    {"g_vecShadowLightPos", 161},
    {"g_vecShadowLightDir", 162},
    {"g_vecHighLightDir", 163},
    {"g_vecHighLightCol", 164},
    {"g_vecColorScale", 167},
    {"g_vecAntiColor", 175},
    {"g_vecParam", 173},
    {"g_vecScreenSize", 174},
    {"g_fRenderState_AlphaTest_Ref", 176},
    {"g_vecFogColor", 177},
    {"g_vecFogPrm", 178},
    {"g_matDbgPrm", -1},
    {"g_vecCharConstLight", 181},
    {"g_vecCharConstLightCol", 183},
    {"g_vecOutlineCol", 165},
    {"g_vecToneCol", 185},
    {"g_vecHairHiLight", 186},
    {"g_vecHHiLTexPrm", 188},
    {"g_vecWldScreen", 189},
    {"g_vecWldAxis", 190},
    {"g_vecFresnelColor", 179},
    {"g_vecShininess", 180},
    {"g_vecAimColor", 193},
    {"g_vecAimOutlineColor", 194},
    {"g_vecAimColorRate", 195},
    {"g_fBreak", 196},
    {"g_fClipY", 197},
    {"g_fWarp", 198},
};

// ---------------------------------------------------------------------------
// The 20 vertex declarations. Declaration 4 names its second texture
// coordinate with usage index 1: a device that feeds attributes by usage
// cannot tell two coordinates of index 0 apart.

constexpr VertexElement E(std::uint16_t off, DeclType t, DeclUsage u, std::uint8_t idx = 0) {
  // All the declarations built with this helper read from stream 0, so FindVertexDeclaration can
  // only match elements that name stream 0.
  return VertexElement{0, off, t, 0, u, idx};
}
constexpr DeclType F1 = DeclType::Float1, F2 = DeclType::Float2, F3 = DeclType::Float3, F4 = DeclType::Float4,
                   H2 = DeclType::Float16_2, H4 = DeclType::Float16_4, UB = DeclType::UByte4, UBN = DeclType::UByte4N;
constexpr DeclUsage P = DeclUsage::Position, N = DeclUsage::Normal, T = DeclUsage::TexCoord, C = DeclUsage::Color,
                    BW = DeclUsage::BlendWeight, BI = DeclUsage::BlendIndices, PS = DeclUsage::PSize;

// The longest row has seven elements. InitShaderBankDevice adds one more slot for the end marker,
// which is not counted here.
constexpr int kMaxDeclElements = 8;
struct DeclRow {
  int count;
  VertexElement e[kMaxDeclElements];
};
// The row number is the declaration index that FindVertexDeclaration returns and BindShaderProgram
// takes, so reordering rows changes what an index means. Offsets are packed: in row 8 the position
// fills bytes 0 to 11, then weights, indices, normal, colour and a half-float coordinate follow at
// 12, 16, 20, 24 and 28.
constexpr DeclRow kDeclarations[kVertexDeclarationCount] = {
    {2, {E(0, F3, P), E(12, F4, C)}},
    {3, {E(0, F3, P), E(12, F2, T), E(20, F4, C)}},
    {3, {E(0, F3, P), E(12, H2, T), E(16, F4, C)}},
    {4, {E(0, F3, P), E(12, H2, T), E(16, F4, C), E(32, UB, C, 1)}},
    {4, {E(0, F3, P), E(12, H2, T), E(16, H2, T, 1), E(20, F4, C)}},
    {4, {E(0, F3, P), E(12, H2, T), E(16, UBN, N), E(20, F4, C)}},
    {3, {E(0, F3, P), E(12, UBN, N), E(16, F4, C)}},
    {4, {E(0, F3, P), E(12, F1, PS), E(16, H4, T), E(24, F4, C)}},
    {6, {E(0, F3, P), E(12, UBN, BW), E(16, UB, BI), E(20, UBN, N), E(24, UBN, C), E(28, H2, T)}},
    {4, {E(0, F3, P), E(12, UBN, N), E(16, UBN, C), E(20, H2, T)}},
    {3, {E(0, F3, P), E(12, UBN, C), E(16, H2, T)}},
    {2, {E(0, F3, P), E(12, UBN, C)}},
    {5, {E(0, F3, P), E(12, UBN, BW), E(16, UB, BI), E(20, UBN, C), E(24, H2, T)}},
    {5, {E(0, F3, P), E(12, UBN, BW), E(16, UB, BI), E(20, UBN, N), E(24, H2, T)}},
    {6, {E(0, F3, P), E(12, UBN, BW), E(16, UB, BI), E(20, UBN, N), E(24, H2, T), E(28, H2, T, 1)}},
    {4, {E(0, F3, P), E(12, UBN, BW), E(16, UB, BI), E(20, H2, T)}},
    {3, {E(0, F3, P), E(12, UBN, N), E(16, H2, T)}},
    {2, {E(0, F3, P), E(12, H2, T)}},
    {3, {E(0, F3, P), E(12, UBN, BW), E(16, UB, BI)}},
    {7, {E(0, F3, P), E(12, UBN, BW), E(16, UB, BI), E(20, UBN, N), E(24, UBN, C), E(28, H2, T), E(32, H2, T, 1)}},
};

// Indexed by the usage code of a VertexElementDesc, which has its own numbering. Ten entries match
// the usage < 10 test in FindVertexDeclaration, which must come before the lookup.
constexpr DeclUsage kUsageTable[10] = {
    DeclUsage::Position,    DeclUsage::Normal, DeclUsage::TexCoord, DeclUsage::Color,    DeclUsage::BlendIndices,
    DeclUsage::BlendWeight, DeclUsage::PSize,  DeclUsage::Fog,      DeclUsage::Binormal, DeclUsage::Tangent};

// The declaration type of a type code and component count; false when none.
bool DeclTypeOf(std::uint32_t type, std::uint16_t count, DeclType* out) {
  // The type code and the count have to agree: four halves give Float16_4, while three halves give
  // nothing. On false *out is left unset, so the caller must test the result before reading it.
  switch (type) {
    case kTypeUByte4:
      if (count == 4) {
        *out = DeclType::UByte4;
        return true;
      }
      return false;
    case kTypeUByte4N:
      if (count == 4) {
        *out = DeclType::UByte4N;
        return true;
      }
      return false;
    case kTypeShort:
      if (count == 2) {
        *out = DeclType::Short2;
        return true;
      }
      if (count == 4) {
        *out = DeclType::Short4;
        return true;
      }
      return false;
    case kTypeHalf:
      if (count == 2) {
        *out = DeclType::Float16_2;
        return true;
      }
      if (count == 4) {
        *out = DeclType::Float16_4;
        return true;
      }
      return false;
    case kTypeFloat:
      // The cast relies on Float1 to Float4 being consecutive values from 0: a count of 3 gives 2,
      // which is Float3.
      if (count >= 1 && count <= 4) {
        *out = static_cast<DeclType>(count - 1);
        return true;
      }
      return false;
    case kTypeD3DColor:
      if (count == 4) {
        *out = DeclType::Color;
        return true;
      }
      return false;
    default: return false;
  }
}

// ---------------------------------------------------------------------------
// Pass states per variant (selector, + 5 with the alternate flag).

constexpr std::uint32_t kZero = 1, kOne = 2, kSrcAlpha = 5, kInvSrcAlpha = 6, kDestAlpha = 7;
// These numbers go to the device unchanged as render state values. Reverse subtract computes
// destination minus source.
constexpr std::uint32_t kAdd = 1, kRevSub = 3;
struct PassState {
  // Bits 1, 2, 4 and 8 of color_write enable red, green, blue and alpha, so 0xF writes all four
  // and 0x7 leaves the target's alpha alone.
  std::uint32_t color_write, blend_op, src, dst, alpha_op, alpha_src, alpha_dst;
};
// Rows 0 to 4 serve the plain selectors and rows 5 to 9 the same selectors with the alternate
// flag. Row 0 blends colour as source * alpha + destination * (1 - alpha). Its alpha is
// destination * 0 - source * 1, which a normalised target clamps to 0; row 5 keeps the colour
// blend but adds source alpha squared to destination alpha squared.
constexpr PassState kPassStates[kShaderPassStateCount] = {
    {0xF, kAdd, kSrcAlpha, kInvSrcAlpha, kRevSub, kOne, kZero},
    {0xF, kAdd, kSrcAlpha, kOne, kRevSub, kOne, kZero},
    {0xF, kRevSub, kSrcAlpha, kOne, kRevSub, kOne, kZero},
    {0x7, kAdd, kOne, kZero, kAdd, kOne, kZero},
    {0x7, kAdd, kOne, kZero, kAdd, kZero, kZero},
    {0xF, kAdd, kSrcAlpha, kInvSrcAlpha, kAdd, kSrcAlpha, kDestAlpha},
    {0xF, kAdd, kSrcAlpha, kOne, kAdd, kSrcAlpha, kDestAlpha},
    {0xF, kRevSub, kSrcAlpha, kOne, kAdd, kSrcAlpha, kDestAlpha},
    {0xF, kAdd, kOne, kZero, kAdd, kOne, kZero},
    {0xF, kAdd, kOne, kZero, kAdd, kSrcAlpha, kZero},
};

// ---------------------------------------------------------------------------
// Bank state.

CShaderInCtrl g_base_control;
// Never null: SetShaderBankControl puts the base control back when handed null, so the users of
// this pointer need no check.
CShaderInCtrl* g_control = &g_base_control;

// Slot i belongs to row i of kDeclarations. A null slot means creation failed or has not happened,
// and BindShaderProgram then leaves the current declaration in place.
gfx::VertexDeclaration* g_declarations[kVertexDeclarationCount] = {};
// One allocation holds the vertex shader pointers, the pixel shader pointers and the program
// records, in that order. The three pointers below point into it and die with it.
MemAllocInfo g_bank_block;
gfx::Shader** g_vertex_shaders = nullptr;
gfx::Shader** g_pixel_shaders = nullptr;
int g_vertex_shader_count = 0;
int g_pixel_shader_count = 0;
// Room for kMaxShaderPrograms records, of which only the first g_record_count are valid.
ShaderProgram* g_records = nullptr;
// Stored with release order after the records are written and loaded with acquire order by the
// lookups, so a reader that sees the count also sees the records behind it.
std::atomic<int> g_record_count{0};
std::atomic<bool> g_created{false};
// A one-shot request: CreateShaderBank raises it and the next ShaderBankFrameSetup takes it down.
std::atomic<bool> g_setup_pending{false};
std::atomic<int> g_alternate{0};
std::atomic<int> g_pass_index{0};
// Row of kPassStates used by the last bind, with the 5 for the alternate flag already added. It is
// kept so that a bind with an out-of-range selector can reuse it.
int g_last_variant = 0;
std::atomic<const DeviceTexture*> g_screen_texture{nullptr};

ShaderConstantObserver g_observer = nullptr;
void* g_observer_user = nullptr;

// The pack buffer and the checked view of what it holds.
std::uint8_t* g_pack_buffer = nullptr;
// The shader bodies and flags in this view point into g_pack_buffer, while the program entries are
// its own copy. It must be cleared before the buffer is given up.
ShaderPackView g_pack_view;
bool g_pack_loaded = false;

gfx::Device* Dev() { return GetRenderDevice(); }

// Rounds up to a multiple of 16: 24 becomes 32, and 32 stays 32.
std::size_t Align16(std::size_t n) { return (n + 15) & ~static_cast<std::size_t>(15); }

// Copies the bytes because pack offsets need not be aligned for a 32-bit read. The value is taken
// in the machine's own byte order.
std::uint32_t ReadU32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// One section body of a cat image: the type-0 section, checked against the image.
struct CatBody {
  // Points into the image that was parsed, so the image has to outlive every use of the body.
  const std::uint8_t* body = nullptr;
  std::uint32_t size = 0;
  std::uint32_t count = 0;
};

constexpr std::uint32_t kMaxCatSections = 12;
// The flags word is at 0 and the file count at 4. The table of file offsets starts right after
// these 20 bytes, followed by the table of sizes.
constexpr std::uint32_t kCatBodyHead = 20;
constexpr std::uint32_t kMaxPackFiles = 4096;

// After a 12-byte header with the section count n at byte 4 come four arrays of n words: offsets,
// lengths, types and file counts. With n = 2 they start at 12, 20, 28 and 36 and end at 44. The
// first section of type 0 decides the result: if it is malformed the read fails without trying a
// later one. *out is written only on success.
bool ReadCatType0(const std::uint8_t* data, std::size_t size, const char* what, CatBody* out) {
  if (!data || size < 12) {
    LOG_ERROR(kTag, "shader pack: %s is %zu bytes, too short for a cat header", what, size);
    return false;
  }
  const std::uint32_t n = ReadU32(data + 4);
  if (n == 0 || n > kMaxCatSections || 12 + 16 * static_cast<std::size_t>(n) > size) {
    LOG_ERROR(kTag, "shader pack: %s has %u sections (at most 12 that fit in %zu bytes)", what, n, size);
    return false;
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    if (ReadU32(data + 12 + 8 * n + 4 * i) != 0) continue;
    // Held in 64 bits so that the sum of two large 32-bit values cannot wrap and slip under the
    // size check.
    const std::uint64_t off = ReadU32(data + 12 + 4 * i);
    const std::uint64_t len = ReadU32(data + 12 + 4 * n + 4 * i);
    const std::uint32_t listed = ReadU32(data + 12 + 12 * n + 4 * i);
    if (off + len > size || len < kCatBodyHead) {
      LOG_ERROR(kTag, "shader pack: %s section at %llu (%llu bytes) lies outside its %zu bytes", what,
                static_cast<unsigned long long>(off), static_cast<unsigned long long>(len), size);
      return false;
    }
    const std::uint8_t* body = data + off;
    const std::uint32_t flags = ReadU32(body);
    const std::uint32_t count = ReadU32(body + 4);
    // The count is stored both in the section and in the header, and the two must agree. The upper
    // limit also keeps the table arithmetic below small.
    if (count != listed || count > kMaxPackFiles) {
      LOG_ERROR(kTag, "shader pack: %s section holds %u files, its header says %u", what, count, listed);
      return false;
    }
    // Bit 0 of the flags adds a third table column, which is only counted here, never read. Ten
    // files with the bit set need 20 + 3 * 4 * 10 = 140 bytes.
    const std::uint64_t columns = (flags & 1u) ? 3 : 2;
    if (kCatBodyHead + columns * 4 * count > len) {
      LOG_ERROR(kTag, "shader pack: %s file table of %u files overruns its section", what, count);
      return false;
    }
    for (std::uint32_t f = 0; f < count; ++f) {
      const std::uint64_t fo = ReadU32(body + kCatBodyHead + 4 * f);
      const std::uint64_t fs = ReadU32(body + kCatBodyHead + 4 * count + 4 * f);
      // File offsets are relative to the section body, not to the image. Offset 0 marks an absent
      // file and passes, since BodyFile returns a null code for it.
      if (fo != 0 && fo + fs > len) {
        LOG_ERROR(kTag, "shader pack: %s file %u (%llu bytes at %llu) overruns its section", what, f,
                  static_cast<unsigned long long>(fs), static_cast<unsigned long long>(fo));
        return false;
      }
    }
    out->body = body;
    out->size = static_cast<std::uint32_t>(len);
    out->count = count;
    return true;
  }
  LOG_ERROR(kTag, "shader pack: %s has no section of type 0", what);
  return false;
}

// File i of a checked section body (null code when it has no bytes).
ShaderCode BodyFile(const std::uint8_t* body, int count, int i) {
  if (!body || i < 0 || i >= count) return {nullptr, 0};
  // Nothing is checked against the body's length here, so the body must have passed ReadCatType0
  // with this same count. With 10 files, file 3 has its offset at 20 + 12 = 32 and its size at 20
  // + 40 + 12 = 72.
  const std::uint32_t off = ReadU32(body + kCatBodyHead + 4 * i);
  const std::uint32_t size = ReadU32(body + kCatBodyHead + 4 * count + 4 * i);
  if (off == 0 || size == 0) return {nullptr, 0};
  return {reinterpret_cast<const char*>(body + off), size};
}

// Reads the pointer arrays inside g_bank_block, so it has to run before that block is freed. Each
// slot is cleared after its release, which keeps a repeated call from releasing a shader twice.
void ReleaseShaders() {
  for (int i = 0; g_vertex_shaders && i < g_vertex_shader_count; ++i)
    if (g_vertex_shaders[i]) g_vertex_shaders[i]->Release(), g_vertex_shaders[i] = nullptr;
  for (int i = 0; g_pixel_shaders && i < g_pixel_shader_count; ++i)
    if (g_pixel_shaders[i]) g_pixel_shaders[i]->Release(), g_pixel_shaders[i] = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------

const char* VertexConstantName(int id) {
  return id >= 0 && id < kVertexConstantCount ? kVertexConstants[id].name : nullptr;
}
// Gives -1 both for an unknown id and for a constant without a register; callers treat the two
// alike.
int VertexConstantRegister(int id) { return id >= 0 && id < kVertexConstantCount ? kVertexConstants[id].reg : -1; }
const char* PixelConstantName(int id) {
  return id >= 0 && id < kPixelConstantCount ? kPixelConstants[id].name : nullptr;
}
int PixelConstantRegister(int id) { return id >= 0 && id < kPixelConstantCount ? kPixelConstants[id].reg : -1; }

void CShaderInCtrl::SetCameraConstants(const ShaderCameraView& camera) {
  Vec4 eye{camera.eye.x, camera.eye.y, camera.eye.z, 1.0f};
  // The direction runs from the target to the eye, against the line of sight: eye (0, 0, 5) and
  // target (0, 0, 0) give (0, 0, 1) after normalising.
  Vec4 dir{camera.eye.x - camera.target.x, camera.eye.y - camera.target.y, camera.eye.z - camera.target.z, 0.0f};
  Vec3Normalize(dir, dir);
  // Set again after the normalise so that the vector counts as a direction whatever that call
  // leaves in w.
  dir.w = 0.0f;
  SetSceneEyeConstants(eye, dir);
}

void CShaderInCtrl::SetProgramConstants(ShaderProgram* program, int /*flag*/) { SetSceneShaderConstants(program); }

void CShaderInCtrl::SetLightVectors(const Vec4& a, const Vec4& b, const Vec4& c) { SetLightDirections(a, b, c); }

void CShaderInCtrl::SetLightVector(const Vec4& v, int index) {
  // There are three light slots, 0 to 2; any other index is dropped silently.
  if (index >= 0 && index < 3) SetLightDirectionSource(v, index);
}

// The build reads from the control installed by SetShaderBankControl, which need not be this
// object.
bool CShaderInCtrl::CreateShaders() { return CreateShaderBank(); }

// Only the pointer is kept, so the control must live as long as it is installed. Install it before
// CreateShaderBank, which takes the shader code and indices from it; constant uploads and program
// lookups go on using it afterwards.
void SetShaderBankControl(CShaderInCtrl* control) { g_control = control ? control : &g_base_control; }
CShaderInCtrl* GetShaderBankControl() { return g_control; }

// ---------------------------------------------------------------------------
// Life.

void InitShaderBankDevice() {
  gfx::Device* dev = Dev();
  for (int i = 0; i < kVertexDeclarationCount; ++i) {
    // A declaration that exists from an earlier call is kept, so repeated calls neither leak nor
    // recreate it. Without a device the slots stay null.
    if (g_declarations[i] || !dev) continue;
    VertexElement list[kMaxDeclElements + 1];
    const DeclRow& row = kDeclarations[i];
    for (int k = 0; k < row.count; ++k) list[k] = row.e[k];
    // The device finds the length of the list by this end marker, not by a count.
    list[row.count] = gfx::kDeclEnd;
    if (gfx::Failed(dev->CreateVertexDeclaration(list, &g_declarations[i]))) {
      LOG_ERROR(kTag, "vertex declaration %d could not be created", i);
      // A failed declaration is logged and left null, and the others are still created.
      g_declarations[i] = nullptr;
    }
  }
  InvalidateShaderCaches();
  g_record_count.store(0, std::memory_order_release);
  g_pass_index.store(0, std::memory_order_relaxed);
  g_last_variant = 0;
  // Must come before ApplyShaderPassState, which skips any state whose cached value already
  // matches and would otherwise trust values from before this reset.
  InvalidateSamplerAndPassCache();
  // Starts from row 0, ordinary alpha blending, with the alpha test on.
  ApplyShaderPassState(0, 1);
  for (std::uint32_t stage = 0; stage < 8 && dev; ++stage) {
    dev->SetSamplerState(stage, gfx::SamplerState::AddressU, static_cast<std::uint32_t>(gfx::TextureAddress::Wrap));
    dev->SetSamplerState(stage, gfx::SamplerState::AddressV, static_cast<std::uint32_t>(gfx::TextureAddress::Wrap));
    dev->SetSamplerState(stage, gfx::SamplerState::MagFilter, static_cast<std::uint32_t>(gfx::TextureFilter::None));
    dev->SetSamplerState(stage, gfx::SamplerState::MinFilter, static_cast<std::uint32_t>(gfx::TextureFilter::None));
    dev->SetSamplerState(stage, gfx::SamplerState::MipFilter, static_cast<std::uint32_t>(gfx::TextureFilter::None));
  }
  // With this flag down CreateShaderBank will accept a build.
  g_created.store(false, std::memory_order_release);
  ClearRenderErrorFlags();
}

// Returns false when a bank exists, or for lack of a device, valid counts or memory. A single
// shader that fails to compile or load on the device does not fail the build: its slot stays null
// and the records that need it are left out or lack that pass.
bool CreateShaderBank() {
  if (g_created.load(std::memory_order_acquire)) {
    // Rebuilding while the drawing thread uses the records would pull them away
    // under it; the bank is built once per device.
    LOG_ERROR(kTag, "the shader bank exists already; a second build is refused");
    return false;
  }
  gfx::Device* dev = Dev();
  CShaderInCtrl* ctrl = g_control;
  if (!dev) {
    LOG_ERROR(kTag, "no device to build the shader bank on");
    return false;
  }
  const int nvs = ctrl->GetVertexShaderCount();
  const int nps = ctrl->GetPixelShaderCount();
  if (nvs < 0 || nps < 0) return false;
  // Padding each pointer array to 16 bytes keeps the array after it, and finally the records, on a
  // 16-byte boundary. Three 8-byte pointers take 24 bytes and are given 32.
  const std::size_t vs_bytes = Align16(sizeof(gfx::Shader*) * static_cast<std::size_t>(nvs));
  const std::size_t ps_bytes = Align16(sizeof(gfx::Shader*) * static_cast<std::size_t>(nps));
  const std::size_t total = vs_bytes + ps_bytes + sizeof(ShaderProgram) * kMaxShaderPrograms;
  if (!CMemory::MemAlloc(&g_bank_block, static_cast<std::int32_t>(total), 1, 16, 0, 0, "CShaderBank")) {
    LOG_ERROR(kTag, "no memory for the shader bank (%zu bytes)", total);
    return false;
  }
  auto* base = g_bank_block.as<std::uint8_t>();
  // Makes every shader slot null, so an index without code needs no further handling.
  std::memset(base, 0, total);
  g_vertex_shaders = reinterpret_cast<gfx::Shader**>(base);
  g_pixel_shaders = reinterpret_cast<gfx::Shader**>(base + vs_bytes);
  g_records = reinterpret_cast<ShaderProgram*>(base + vs_bytes + ps_bytes);
  g_vertex_shader_count = nvs;
  g_pixel_shader_count = nps;

  for (int i = 0; i < nvs; ++i) {
    std::uint32_t size = 0;
    const char* code = ctrl->GetVertexShaderCode(i, &size);
    // An index without code is not an error; it is skipped without a log line.
    if (!code || size == 0) continue;
    if (gfx::Failed(dev->CreateVertexShader(code, size, &g_vertex_shaders[i]))) {
      LOG_ERROR(kTag, "vertex shader %d could not be created", i);
      g_vertex_shaders[i] = nullptr;
    }
  }
  for (int i = 0; i < nps; ++i) {
    std::uint32_t size = 0;
    const char* code = ctrl->GetPixelShaderCode(i, &size);
    if (!code || size == 0) continue;
    if (gfx::Failed(dev->CreatePixelShader(code, size, &g_pixel_shaders[i]))) {
      LOG_ERROR(kTag, "pixel shader %d could not be created", i);
      g_pixel_shaders[i] = nullptr;
    }
  }

  // Each id can yield four records, one for each mix of skinned and coloured. n is also the slot
  // being filled: it advances only past a complete record, so the next variant overwrites an
  // incomplete one.
  int n = 0;
  for (int id = 0; id < kShaderProgramIdCount && n < kMaxShaderPrograms; ++id) {
    for (int skinned = 0; skinned < 2 && n < kMaxShaderPrograms; ++skinned) {
      for (int coloured = 0; coloured < 2 && n < kMaxShaderPrograms; ++coloured) {
        ShaderProgram& r = g_records[n];
        r = ShaderProgram{};
        r.blend_mode = -1;
        bool complete = false;
        for (int pass = 0; pass < 2; ++pass) {
          const int vi = ctrl->GetVertexShaderIndex(id, pass, skinned, coloured);
          // The pixel shader depends on id and pass alone, so the four variants of a program
          // differ only in their vertex shaders.
          const int pi = ctrl->GetPixelShaderIndex(id, pass, 0);
          gfx::Shader* vs = vi >= 0 && vi < nvs ? g_vertex_shaders[vi] : nullptr;
          gfx::Shader* ps = pi >= 0 && pi < nps ? g_pixel_shaders[pi] : nullptr;
          // A bad index on either side drops both shaders of the pass, so a pass is not left with
          // half a pair by a range error.
          if (vi < 0 || pi < 0 || vi >= nvs || pi >= nps) vs = ps = nullptr;
          (pass == 0 ? r.vs0 : r.vs1) = vs;
          (pass == 0 ? r.ps0 : r.ps1) = ps;
          if (vs && ps) {
            const std::uint32_t flags = ctrl->GetPixelShaderFlags(pi);
            r.alpha_test = 0;
            // Bits 2 and 3 of the flags hold a blend mode from 0 to 3, valid only when the marker
            // bit is set; otherwise it is -1. When both passes have shaders, the value from pass 1
            // is the one that stays.
            r.blend_mode = (flags & kPixelShaderHasBlendMode) ? static_cast<std::int32_t>((flags >> 2) & 3) : -1;
            // FindShaderProgram rebuilds this key with the same formula, so the two must change
            // together. Id 3 gives 385. The 16-bit key stays unique up to id 511, which gives
            // 65409; id 512 would wrap to 1.
            r.key = static_cast<std::uint16_t>(id * 128 + 1);
            r.variant_bits = static_cast<std::uint16_t>(coloured * 2 + skinned);
            complete = true;
          }
        }
        // One pass with both shaders is enough to keep the record. Binding it for the other pass
        // then returns false.
        if (complete) ++n;
      }
    }
  }
  g_record_count.store(n, std::memory_order_release);
  g_setup_pending.store(true, std::memory_order_release);
  // Last: the presentation on another thread takes this flag as leave to draw
  // with the programs, so everything it guards is published before it.
  g_created.store(true, std::memory_order_release);
  LOG_INFO(kTag, "shader bank: %d vertex shaders, %d pixel shaders, %d program records", nvs, nps, n);
  return true;
}

bool ShaderBankFrameSetup() {
  // The exchange reads and clears the flag in one step, so a single caller does the setup for each
  // build. The return value is true only for that call.
  if (!g_setup_pending.exchange(false, std::memory_order_acq_rel)) return false;
  ResetRenderStates();
  Init2DPrograms();
  InitImmediateDraw();
  return true;
}

// The flags and the count go down first so that new lookups find nothing, then the shaders are
// released, and only then is the memory holding their pointers freed. The vertex declarations go
// too, so InitShaderBankDevice has to run again before the next build. The loaded pack is not
// touched.
void ReleaseShaderBank() {
  g_created.store(false, std::memory_order_release);
  g_record_count.store(0, std::memory_order_release);
  g_setup_pending.store(false, std::memory_order_release);
  ReleaseShaders();
  CMemory::MemFree(&g_bank_block);
  g_vertex_shaders = g_pixel_shaders = nullptr;
  g_records = nullptr;
  g_vertex_shader_count = g_pixel_shader_count = 0;
  for (auto& d : g_declarations)
    if (d) d->Release(), d = nullptr;
}

bool IsShaderBankCreated() { return g_created.load(std::memory_order_acquire); }
int GetShaderProgramRecordCount() { return g_record_count.load(std::memory_order_acquire); }

// ---------------------------------------------------------------------------
// Lookups.

ShaderProgram* FindShaderProgram(int id, const VertexElementDesc* elements, int count) {
  // Only the presence of blend and colour elements matters, not their types or order, and a null
  // list selects the plain variant. Id 5 with blend weights and a colour looks for key 641 and
  // bits 3. The match is exact, with no fallback to a simpler variant, and the pointer is valid
  // until ReleaseShaderBank.
  bool skinned = false, coloured = false;
  for (int i = 0; elements && i < count; ++i) {
    if (elements[i].usage == kUsageBlendIndices || elements[i].usage == kUsageBlendWeight) skinned = true;
    if (elements[i].usage == kUsageColor) coloured = true;
  }
  const std::uint16_t key = static_cast<std::uint16_t>(id * 128 + 1);
  const std::uint16_t bits = static_cast<std::uint16_t>((coloured ? 2 : 0) + (skinned ? 1 : 0));
  const int n = g_record_count.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i)
    if (g_records[i].key == key && g_records[i].variant_bits == bits) return &g_records[i];
  return nullptr;
}

// Searches the keys in the control's program entries, not the id-based keys of the records, and
// returns a program id. If a key occurs twice the lowest id wins; -1 means no match.
int FindProgramByKey(std::uint32_t key) {
  const int n = g_control->GetProgramCount();
  for (int id = 0; id < n; ++id) {
    const ShaderProgramEntry* e = g_control->GetProgramEntry(id);
    if (e && e->key == key) return id;
  }
  return -1;
}

// A row matches only with the same number of elements in the same order. A Float3 position
// followed by a two-half texture coordinate gives 17; the reverse order gives -1. Offsets are not
// compared, so the caller's vertices must be packed as the row is.
int FindVertexDeclaration(const VertexElementDesc* elements, int count) {
  if (!elements || count <= 0) return -1;
  for (int d = 0; d < kVertexDeclarationCount; ++d) {
    const DeclRow& row = kDeclarations[d];
    if (row.count != count) continue;
    bool match = true;
    for (int i = 0; i < count && match; ++i) {
      const VertexElementDesc& in = elements[i];
      const VertexElement& e = row.e[i];
      DeclType type;
      // The order of the tests matters: the range test guards the table lookup, and type is read
      // only after DeclTypeOf has set it.
      match = in.usage < 10 && kUsageTable[in.usage] == e.usage && in.usage_index == e.usage_index &&
              in.stream == static_cast<std::int16_t>(e.stream) && DeclTypeOf(in.type, in.count, &type) &&
              type == e.type;
    }
    if (match) return d;
  }
  return -1;
}

const ShaderProgramEntry* GetShaderProgramEntry(int id) { return g_control->GetProgramEntry(id); }

gfx::VertexDeclaration* GetVertexDeclaration(int index) {
  return index >= 0 && index < kVertexDeclarationCount ? g_declarations[index] : nullptr;
}

// ---------------------------------------------------------------------------
// Binding.

bool BindShaderProgram(ShaderProgram* program, int declaration) {
  PassStateCache& cache = GetPassStateCache();
  gfx::Device* dev = Dev();
  // Passing -1 keeps the current declaration. The cached index changes only when the device call
  // is made, so an unusable index leaves the cache as it was.
  if (declaration != -1 && declaration != cache.declaration) {
    if (declaration >= 0 && declaration < kVertexDeclarationCount && g_declarations[declaration] && dev) {
      dev->SetVertexDeclaration(g_declarations[declaration]);
      cache.declaration = declaration;
    }
  }
  // The declaration is already set at this point, so a null program can be used to change the
  // declaration alone.
  if (!program) return false;
  // A positive reference value turns the alpha test on; zero or less turns it off.
  const int alpha_test = GetAlphaRefValue() > 0.0f ? 1 : 0;
  const int selector = GetShaderVariant();
  // Selector 2 with the alternate flag picks row 7. An out-of-range selector keeps the row of the
  // previous bind.
  if (selector >= 0 && selector < kShaderVariantCount)
    g_last_variant = selector + (g_alternate.load(std::memory_order_relaxed) ? 5 : 0);
  program->alpha_test = static_cast<std::uint16_t>(alpha_test);
  // Applied before the shaders are checked, so a call that returns false may still have changed
  // the blend and alpha test states.
  ApplyShaderPassState(g_last_variant, alpha_test);
  const int pass = g_pass_index.load(std::memory_order_relaxed);
  gfx::Shader* vs = pass == 0 ? program->vs0 : program->vs1;
  gfx::Shader* ps = pass == 0 ? program->ps0 : program->ps1;
  if (!vs || !ps || !dev) return false;
  dev->SetVertexShader(vs);
  dev->SetPixelShader(ps);
  return true;
}

// Sends only the states that differ from the cache. The cache is therefore right only while other
// code that changes these states on the device also updates or invalidates it. A variant outside
// the table changes nothing.
void ApplyShaderPassState(int variant, int alpha_test) {
  if (variant < 0 || variant >= kShaderPassStateCount) return;
  gfx::Device* dev = Dev();
  PassStateCache& cache = GetPassStateCache();
  const PassState& s = kPassStates[variant];
  // The three arrays run in parallel: entry i is the wanted value, its cache word and its render
  // state. They must keep the same order.
  const std::uint32_t values[7] = {s.color_write, s.blend_op, s.src, s.dst, s.alpha_op, s.alpha_src, s.alpha_dst};
  std::int32_t* words[7] = {&cache.color_write,    &cache.blend_op,        &cache.src_blend,       &cache.dest_blend,
                            &cache.blend_op_alpha, &cache.src_blend_alpha, &cache.dest_blend_alpha};
  const gfx::RenderState states[7] = {gfx::RenderState::ColorWriteEnable, gfx::RenderState::BlendOp,
                                      gfx::RenderState::SrcBlend,         gfx::RenderState::DestBlend,
                                      gfx::RenderState::BlendOpAlpha,     gfx::RenderState::SrcBlendAlpha,
                                      gfx::RenderState::DestBlendAlpha};
  for (int i = 0; i < 7; ++i) {
    if (*words[i] == static_cast<std::int32_t>(values[i])) continue;
    *words[i] = static_cast<std::int32_t>(values[i]);
    if (dev) dev->SetRenderState(states[i], values[i]);
  }
  if (cache.alpha_test != alpha_test) {
    cache.alpha_test = alpha_test;
    if (dev) dev->SetRenderState(gfx::RenderState::AlphaTestEnable, alpha_test ? 1 : 0);
  }
  // Every row has its own alpha operation and factors, and the device ignores those unless
  // separate alpha blending is on.
  if (cache.separate_alpha_blend != 1) {
    cache.separate_alpha_blend = 1;
    if (dev) dev->SetRenderState(gfx::RenderState::SeparateAlphaBlendEnable, 1);
  }
}

void SetBlendSetSelect(int flag) { g_alternate.store(flag ? 1 : 0, std::memory_order_relaxed); }
int GetBlendSetSelect() { return g_alternate.load(std::memory_order_relaxed); }
// Any value other than 1 selects pass 0, so BindShaderProgram only ever sees 0 or 1.
void SetShaderPassIndex(int pass) { g_pass_index.store(pass == 1 ? 1 : 0, std::memory_order_relaxed); }
int GetShaderPassIndex() { return g_pass_index.load(std::memory_order_relaxed); }
void SetShaderScreenTexture(const DeviceTexture* texture) { g_screen_texture.store(texture); }
const DeviceTexture* GetShaderScreenTexture() { return g_screen_texture.load(); }

// ---------------------------------------------------------------------------
// Constants.

bool SetShaderConstant(int stage, int id, int offset, int count, const float* data) {
  // Offset and count are in four-float registers, and data must hold count * 4 floats. With the
  // vertex table above, id 4 (g_matBone, register 16) with offset 8 and count 4 writes registers
  // 24 to 27, the third matrix.
  gfx::Device* dev = Dev();
  if (!dev || !data || count <= 0 || offset < 0) return false;
  if (stage == kStageVertex) {
    if (id < 0 || id >= g_control->GetVertexConstantCount()) return false;
    const int reg = g_control->GetVertexConstantRegister(id);
    if (reg < 0) return false;
    // The observer gets the absolute register and runs before the device call, so it also sees
    // uploads the device then rejects, but none of those refused by the checks above.
    if (g_observer) g_observer(kStageVertex, reg + offset, count, data, g_observer_user);
    return !gfx::Failed(dev->SetVertexShaderConstantF(static_cast<std::uint32_t>(reg + offset), data,
                                                      static_cast<std::uint32_t>(count)));
  }
  if (stage == kStagePixel) {
    if (id < 0 || id >= g_control->GetPixelConstantCount()) return false;
    const int reg = g_control->GetPixelConstantRegister(id);
    if (reg < 0) return false;
    if (g_observer) g_observer(kStagePixel, reg + offset, count, data, g_observer_user);
    return !gfx::Failed(dev->SetPixelShaderConstantF(static_cast<std::uint32_t>(reg + offset), data,
                                                     static_cast<std::uint32_t>(count)));
  }
  return false;
}

bool SetShaderConstantFloats(const ShaderProgram* program, int stage, int id, int float_offset, int float_count,
                             const float* data) {
  if (!program || float_offset < 0 || float_offset % 4 != 0 || float_count < 0) return false;
  // Counts in floats become counts in registers: 8 floats from offset 4 fill two registers,
  // starting one past the constant's base.
  if (float_count >= 4) return SetShaderConstant(stage, id, float_offset / 4, float_count / 4, data);
  // Fewer than four floats are padded with zeros, because the device takes whole registers: {a, b,
  // c} goes up as {a, b, c, 0}.
  float reg[4] = {0, 0, 0, 0};
  for (int i = 0; i < float_count && data; ++i) reg[i] = data[i];
  return SetShaderConstant(stage, id, 0, 1, reg);
}

bool SetShaderConstantMatrices(const ShaderProgram* program, int stage, int id, const Mat44* m, int n) {
  if (!program || !m || n <= 0) return false;
  bool ok = true;
  for (int i = 0; i < n; ++i) {
    float cols[16];
    // Register c of each matrix receives column c, so element (3, 0) lands in the fourth component
    // of the first register. Matrix i starts 4 * i registers after the base.
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) cols[c * 4 + r] = m[i](r, c);
    // The upload stands before "&& ok" so that the remaining matrices are still sent after one
    // fails, while the result remembers the failure.
    ok = SetShaderConstant(stage, id, 4 * i, 4, cols) && ok;
  }
  return ok;
}

void SetShaderConstantObserverForTest(ShaderConstantObserver observer, void* user) {
  // There is one observer at a time; null turns observing off.
  g_observer = observer;
  g_observer_user = user;
}

void SetMipLodBiasAll(float bias) {
  gfx::Device* dev = Dev();
  if (!dev) return;
  // Limits the bias to -1 to 1, so 2.5 is applied as 1.
  const float b = bias < -1.0f ? -1.0f : bias > 1.0f ? 1.0f : bias;
  std::uint32_t bits;
  // Sampler states are 32-bit words, and this one expects the bit pattern of a float. A bias of
  // 0.5 is sent as 0x3F000000, whereas a numeric conversion would send 0.
  std::memcpy(&bits, &b, 4);
  for (std::uint32_t stage = 0; stage < 8; ++stage) dev->SetSamplerState(stage, gfx::SamplerState::MipMapLodBias, bits);
}

// ---------------------------------------------------------------------------
// The pack.

ShaderCode ShaderPackView::VertexShader(int index) const { return BodyFile(vertex_body, vertex_count, index); }
ShaderCode ShaderPackView::PixelShader(int index) const { return BodyFile(pixel_body, pixel_count, index); }
const ShaderProgramEntry* ShaderPackView::Program(int id) const {
  // The pointer leads into the view itself, so it must not outlive the view or a change to it.
  return id >= 0 && id < kShaderProgramIdCount ? &entries[id] : nullptr;
}
std::uint32_t ShaderPackView::PixelFlags(int index) const {
  // One 32-bit word per pixel shader. An index out of range reads as 0, which is the same as
  // having no flags set.
  return flags && index >= 0 && index < pixel_count ? ReadU32(flags + 4 * index) : 0;
}

// The outer image holds four files: a nested image of vertex shaders, one of pixel shaders, the
// program table and the pixel shader flags. *out is assigned only after every check has passed, so
// a refused pack leaves the caller's view alone. The view points into data, which must outlive it.
bool ParseShaderPack(const std::uint8_t* data, std::size_t size, ShaderPackView* out) {
  CatBody outer;
  if (!ReadCatType0(data, size, "the pack", &outer)) return false;
  if (outer.count < 4) {
    LOG_ERROR(kTag, "shader pack: %u files, four are needed", outer.count);
    return false;
  }
  const ShaderCode files[4] = {BodyFile(outer.body, outer.count, 0), BodyFile(outer.body, outer.count, 1),
                               BodyFile(outer.body, outer.count, 2), BodyFile(outer.body, outer.count, 3)};
  for (int i = 0; i < 4; ++i) {
    if (!files[i].code) {
      LOG_ERROR(kTag, "shader pack: file %d is empty", i);
      return false;
    }
  }
  CatBody vs, ps;
  if (!ReadCatType0(reinterpret_cast<const std::uint8_t*>(files[0].code), files[0].size, "the vertex shaders", &vs) ||
      !ReadCatType0(reinterpret_cast<const std::uint8_t*>(files[1].code), files[1].size, "the pixel shaders", &ps))
    return false;
  if (vs.count > 0x7FFF || ps.count > 0x7FFF) {
    LOG_ERROR(kTag, "shader pack: more shaders than 16-bit indices reach");
    return false;
  }
  // A longer table is accepted, and what follows the expected programs is ignored.
  if (files[2].size < kShaderProgramIdCount * sizeof(ShaderProgramEntry)) {
    LOG_ERROR(kTag, "shader pack: program table of %u bytes holds fewer than %d programs", files[2].size,
              kShaderProgramIdCount);
    return false;
  }
  if (files[3].size < 4ull * ps.count) {
    LOG_ERROR(kTag, "shader pack: %u bytes of flags for %u pixel shaders", files[3].size, ps.count);
    return false;
  }
  ShaderPackView v;
  v.vertex_count = static_cast<int>(vs.count);
  v.pixel_count = static_cast<int>(ps.count);
  v.vertex_body = vs.body;
  v.pixel_body = ps.body;
  v.flags = reinterpret_cast<const std::uint8_t*>(files[3].code);
  // Copied rather than pointed to, so the entries can be read whatever their alignment in the
  // pack.
  std::memcpy(v.entries, files[2].code, sizeof v.entries);
  for (int id = 0; id < kShaderProgramIdCount; ++id) {
    const ShaderProgramEntry& e = v.entries[id];
    const std::int16_t vsi[4] = {e.vs_base0, e.vs_skinned_base0, e.vs_base1, e.vs_skinned_base1};
    for (std::int16_t i : vsi) {
      // Only the upper bound is tested. Negative indices pass, and CreateShaderBank treats a
      // negative index from the control as no shader.
      if (i >= v.vertex_count) {
        LOG_ERROR(kTag, "shader pack: program %d names vertex shader %d of %d", id, i, v.vertex_count);
        return false;
      }
    }
    if (e.ps0 >= v.pixel_count || e.ps1 >= v.pixel_count) {
      LOG_ERROR(kTag, "shader pack: program %d names a pixel shader beyond the %d there are", id, v.pixel_count);
      return false;
    }
    if (e.variant >= kShaderVariantCount || e.setup_handler >= kShaderSetupHandlerCount) {
      LOG_ERROR(kTag, "shader pack: program %d has variant %u and setup handler %u", id, e.variant, e.setup_handler);
      return false;
    }
  }
  *out = v;
  return true;
}

bool AllocShaderPackBuffer() {
  // The buffer is taken once and kept, so repeated calls succeed without a second allocation.
  if (g_pack_buffer) return true;
  g_pack_buffer = static_cast<std::uint8_t*>(RegionAlloc(0, static_cast<std::int32_t>(kShaderPackBufferBytes), 16));
  if (!g_pack_buffer) LOG_ERROR(kTag, "no room for the shader pack buffer in region 0");
  return g_pack_buffer != nullptr;
}

void ReleaseShaderPackBuffer() {
  // The view points into the buffer, so it is cleared before the pointer is dropped. No free call
  // is made here for the region memory.
  ForgetShaderPack();
  g_pack_buffer = nullptr;
}

// The buffer must have been taken with AllocShaderPackBuffer, and no bank may exist. The caller
// can discard its data after the call, because the loaded view refers only to the copy.
bool CopyShaderPack(const void* data, std::int32_t size) {
  if (!g_pack_buffer) {
    LOG_ERROR(kTag, "shader pack refused: the pack buffer was never taken");
    return false;
  }
  if (!data || size <= 0 || static_cast<std::uint32_t>(size) > kShaderPackBufferBytes) {
    LOG_ERROR(kTag, "shader pack refused: %d bytes (the buffer holds %u)", size, kShaderPackBufferBytes);
    return false;
  }
  if (IsShaderBankCreated()) {
    LOG_ERROR(kTag, "shader pack refused: the bank built from the previous pack is in use");
    return false;
  }
  // The caller's bytes are tried on a scratch view first, so a bad pack is refused while the
  // previous one is still whole.
  ShaderPackView check;
  if (!ParseShaderPack(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size), &check)) {
    LOG_ERROR(kTag, "shader pack refused (%d bytes)", size);
    return false;
  }
  std::memcpy(g_pack_buffer, data, static_cast<std::size_t>(size));
  // Parsed again because the scratch view points into the caller's memory, and this one has to
  // point into the buffer.
  g_pack_loaded = ParseShaderPack(g_pack_buffer, static_cast<std::size_t>(size), &g_pack_view);
  return g_pack_loaded;
}

// Returns the shared view, not a copy: its contents change with the next CopyShaderPack or
// ForgetShaderPack.
const ShaderPackView* GetLoadedShaderPack() { return g_pack_loaded ? &g_pack_view : nullptr; }
void ForgetShaderPack() {
  // The buffer itself is kept, so another pack can be copied in without allocating again.
  g_pack_loaded = false;
  g_pack_view = ShaderPackView{};
}
