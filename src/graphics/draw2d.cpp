/*
 * Turns each rectangle or vertex list into one immediate draw call. A draw checks its input, gets
 * the program of the current blend type from ProgramForDraw, builds clip-space vertices on the CPU
 * and hands them to Submit, which fills the vertex ring, binds, uploads constants and calls
 * DrawRingPrimitives. The blend type is shared state that selects both the program and its
 * constants, so it has to be set before the draw. The program table fills itself on first use and
 * keeps plain pointers into the shader bank, which Release2DPrograms clears.
 */
#include "graphics/draw2d.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "graphics/cshader_bank.h"
#include "graphics/render_state_cache.h"
#include "graphics/scene_shader_constants.h"
#include "system/csystem.h"

// Indexed by blend type. Types 11 and 12 name one program for both cases, so a rotated rectangle
// differs there only in its corners and matrix.
const BlendTypePrograms kBlendTypePrograms[kBlendType2DCount] = {
    {1, 3},  {0, 2},   {35, 40}, {36, 41}, {37, 42}, {38, 43}, {39, 44},
    {9, 13}, {10, 14}, {11, 15}, {12, 16}, {63, 63}, {99, 99},
};

namespace {

constexpr int kVs = kStageVertex, kPs = kStagePixel;
constexpr int kVsMatWVP = kVcMatWVP, kVsColorScale = kVcColorScale, kVsLightCol = kVcLightCol;
constexpr int kPsLightDir = kPcLightDir, kPsLightCol = kPcLightCol, kPsParam = kPcParam, kPsAlphaRef = kPcAlphaTestRef,
              kPsFogColor = kPcFogColor, kPsFogPrm = kPcFogPrm;

// Vertex declarations of the bank's table used here.
constexpr int kDeclColour = 0, kDeclTextured = 2, kDeclTexturedCorner = 3;

// Longest list drawn through the sequential index buffer; it must not exceed what that buffer
// holds.
constexpr int kSequentialIndexCount = 32768;
constexpr int kMaxQuadVertices = kMaxQuadsPerDraw * 4;

// The setters store this unchecked; ProgramForDraw tests the range before it becomes an array
// index.
BlendType2D g_blend_type = 0;
// The second index is 0 for upright and 1 for rotated. A null entry is allowed and makes the draw
// skip.
ShaderProgram* g_programs[kBlendType2DCount][2] = {};
bool g_programs_ready = false;

// Two registers of four floats each.
const float kColorTransformPair[8] = {0, 0, 0, 1, 1, 1, 1, 1};
// Starts with the usual luma weights for red, green and blue. Type 6 sends only the first 8
// floats, types 8 to 10 all 12.
const float kLuminanceBlock[12] = {0.299f, 0.587f, 0.114f, 0, 1, 1, 1, 1, 0, 0, 0, 0};
const float kZero4[4] = {0, 0, 0, 0};
const float kOne4[4] = {1, 1, 1, 1};
const float kFogOff[4] = {1, 0, 0, 0};

const Rect2DUVRecord kDefaultRect{0, 0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1};

void FillProgramTable();
// Lets a draw that comes before Init2DPrograms still find its program.
void EnsurePrograms() {
  if (!g_programs_ready) FillProgramTable();
}

bool IsUpright(float angle) { return angle == 0.0f; }  // 0 and -0; NaN is rotated

// Skipped requests are logged once per reason and blend type (until the
// programs are set up again), not every frame.
std::atomic<std::uint32_t> g_skips_logged[4];
// The first letter of the reason picks the slot, so both messages starting with "program" share
// slot 0 and only the first of them is logged for a type. A new reason needs an unused first
// letter to be counted separately.
void LogSkip(const char* reason, int which) {
  auto& seen = g_skips_logged;
  const int slot = reason[0] == 'p' ? 0 : reason[0] == 't' ? 1 : reason[0] == 'r' ? 2 : 3;
  const std::uint32_t bit = 1u << (which & 31);
  // fetch_or returns the old mask, so exactly one caller sees the bit clear and logs, even with
  // several threads.
  if (seen[slot].fetch_or(bit) & bit) return;
  LOG_ERROR("draw2d", "2D draw skipped (blend type %d): %s", which, reason);
}

// The program for this request, or null (logged) when it cannot be drawn.
ShaderProgram* ProgramForDraw(bool rotated, bool textured) {
  EnsurePrograms();
  const int type = g_blend_type;
  if (type < 0 || type >= kBlendType2DCount) {
    LogSkip("range: no such blend type", type & 31);
    return nullptr;
  }
  ShaderProgram* p = g_programs[type][rotated ? 1 : 0];
  if (!p) {
    LogSkip("program missing", type);
    return nullptr;
  }
  // Blend type 1 samples no texture, so a textured request may use it with stage 0 empty.
  if (textured && type != kBlend2DColor) {
    const DeviceTexture* t = GetBoundTexture(0);
    if (!t || !t->texture) {
      LogSkip("texture missing on stage 0", type);
      return nullptr;
    }
  }
  return p;
}

// Writes from the start of the constant and ignores the result: a constant that cannot be set does
// not stop the draw.
void Upload(ShaderProgram* p, int stage, int id, const float* data, int floats) {
  SetShaderConstantFloats(p, stage, id, 0, floats, data);
}

void UploadMatrix(ShaderProgram* p, const Mat44& m) { SetShaderConstantMatrices(p, kVs, kVsMatWVP, &m, 1); }

void UploadTail(ShaderProgram* p) {
  const float ref[4] = {GetAlphaRefValue(), 0, 0, 0};
  Upload(p, kPs, kPsAlphaRef, ref, 4);
}

// None is for draws other than textured rectangles and sends the same colour pair for every blend
// type. Full and Plain choose by blend type and differ only for type 12, where Full adds the
// screen size.
enum class UvConstants { None, Full, Plain };

// Step 4 of every draw: the constants in their order. Vertex lists send the
// identity matrix too: the 2D programs transform every position by g_matWVP,
// and a list must not inherit the matrix of an earlier rotated rectangle.
void UploadConstants(ShaderProgram* p, const Mat44* wvp, UvConstants uv, bool fog) {
  UploadMatrix(p, wvp ? *wvp : Mat44Identity());
  Upload(p, kPs, kPsParam, kZero4, 4);
  Upload(p, kVs, kVsColorScale, kOne4, 4);
  if (uv == UvConstants::None) {
    Upload(p, kPs, kPsLightCol, kColorTransformPair, 8);
  } else {
    switch (g_blend_type) {
      case 4:
      case 7: Upload(p, kPs, kPsLightCol, kColorTransformPair, 8); break;
      case 6: Upload(p, kPs, kPsLightCol, kLuminanceBlock, 8); break;
      case 8:
      case 9:
      case 10:
        Upload(p, kPs, kPsLightCol, kColorTransformPair, 8);
        Upload(p, kPs, kPsLightDir, kLuminanceBlock, 12);
        break;
      case 12:
        // The size goes to both stages, with 1 in the last two components. Plain sends nothing
        // extra for this type.
        if (uv == UvConstants::Full) {
          const float size[4] = {static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight()), 1, 1};
          Upload(p, kVs, kVsLightCol, size, 4);
          Upload(p, kPs, kPsLightCol, size, 4);
        }
        break;
      default: break;
    }
  }
  if (fog) {
    Upload(p, kPs, kPsFogColor, kFogOff, 4);
    Upload(p, kPs, kPsFogPrm, kFogOff, 4);
  }
  UploadTail(p);
}

// Writes `bytes` of vertices into the ring; false (nothing drawn) when the
// frame's buffer has no room.
bool WriteRing(const void* vertices, std::uint32_t bytes, VertexRingLock* lock) {
  LockVertexRing(bytes, *lock);
  if (!lock->data) return false;
  std::memcpy(lock->data, vertices, bytes);
  // The data must be unlocked before the draw reads it. The lock record keeps the buffer and
  // offset for SetStreamSource.
  lock->buffer->Unlock();
  return true;
}

// Common end of every draw. The ring is written first, so a full ring returns before the program
// or any constant is touched. The byte count is n times stride, for example 4 * 36 = 144 for a
// textured rectangle.
bool Submit(ShaderProgram* p, int declaration, const void* vertices, int n, std::uint32_t stride, int kind,
            gfx::IndexBuffer* indices, int count, const Mat44* wvp, UvConstants uv, bool fog) {
  gfx::Device* dev = GetRenderDevice();
  if (!dev) return false;
  VertexRingLock lock;
  if (!WriteRing(vertices, static_cast<std::uint32_t>(n) * stride, &lock)) return false;
  if (!BindShaderProgram(p, declaration)) {
    LogSkip("program could not be bound", g_blend_type);
    return false;
  }
  UploadConstants(p, wvp, uv, fog);
  // The offset makes this batch's first vertex number 0, which is why the shared index buffers can
  // start at 0 for each draw.
  dev->SetStreamSource(0, lock.buffer, lock.offset, stride);
  return DrawRingPrimitives(kind, indices, count, nullptr, 0, 0);
}

// Maps 0..1 with y down to -1..1 with y up: (0.25, 0.25) becomes (-0.5, 0.5). Depth and colour
// pass through.
Vertex28 ToClip(const Vertex28& v) { return {2 * v.x - 1, -(2 * v.y - 1), v.z, v.r, v.g, v.b, v.a}; }

// Same mapping, with the texture coordinates packed to halves. The corner bytes are zeroed so that
// no uninitialised memory reaches the ring.
GpuVertex36 ToClip(const Vertex36& v) {
  GpuVertex36 o;
  o.x = 2 * v.x - 1;
  o.y = -(2 * v.y - 1);
  o.z = v.z;
  o.u = FloatToHalf(v.u);
  o.v = FloatToHalf(v.v);
  o.r = v.r;
  o.g = v.g;
  o.b = v.b;
  o.a = v.a;
  std::memset(o.corner, 0, sizeof o.corner);
  return o;
}

// Corner positions shared by the three rectangle draws.
void RectCorners(float x0, float y0, float w, float h, float angle, int sw, int sh, float xy[4][2], Mat44* wvp) {
  if (IsUpright(angle)) {
    for (int i = 0; i < 4; ++i) {
      // i % 2 selects the right column and i / 2 the bottom row. Clip space is 2 wide, hence 2 *
      // w: x0 = 0.25 and w = 0.5 give -0.5 and 0.5.
      xy[i][0] = 2 * x0 - 1 + static_cast<float>(i % 2) * 2 * w;
      xy[i][1] = -(2 * y0 - 1 + static_cast<float>(i / 2) * 2 * h);
    }
    Mat44SetIdentity(*wvp);
    return;
  }
  // Rotation is done in pixel units; turning in clip space would skew the rectangle whenever width
  // and height of the target differ. With w = 0.5 and W = 1000 the corners lie at -500 and 500.
  // Both sizes must be nonzero here because the scale divides by them.
  const float W = static_cast<float>(sw), H = static_cast<float>(sh);
  for (int i = 0; i < 4; ++i) {
    xy[i][0] = (static_cast<float>(i % 2) - 0.5f) * 2 * w * W;
    xy[i][1] = -((static_cast<float>(i / 2) - 0.5f) * 2 * h * H);
  }
  Mat44 rot, scale, move, tmp;
  Mat44SetRotationZ(rot, angle);
  Mat44SetScaling(scale, Vec4(1.0f / W, 1.0f / H, 1.0f, 1.0f));
  // The rectangle's centre in clip space: x0 = 0.25 and w = 0.5 give 0, the middle of the screen.
  Mat44SetTranslation(move, Vec4(2 * x0 - 1 + w, -(2 * y0 - 1 + h), 0.0f, 1.0f));
  // The order matters: turn in pixels, then scale to clip units, then move. Scaling first would
  // bring the skew back, and moving first would swing the rectangle around the screen centre.
  Mat44Multiply(tmp, rot, scale);
  Mat44Multiply(*wvp, tmp, move);
}

}  // namespace

// Works on the bit pattern: the sign moves from bit 31 to bit 15, the rest is converted as a
// magnitude, and both are joined at the end. For 1.0 the rebiased bits are 0x07800000, which
// shifted by 13 give 0x3C00.
std::uint16_t FloatToHalf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const std::uint32_t sign = (bits & 0x80000000u) >> 16;
  bits &= 0x7FFFFFFFu;
  std::uint32_t result;
  // The limit lies just below the point where rounding would carry out of 15 bits. 0x47FFEFFF
  // still rounds to 0x7FFF, while 0x47FFF000 would wrap to 0.
  if (bits > 0x47FFEFFFu) {
    // Above the largest value exponent 31 can hold (NaN included).
    result = 0x7FFF;
  } else {
    if (bits < 0x38800000u) {
      // Below the smallest normal half: a denormal.
      const std::uint32_t shift = 113 - (bits >> 23);
      // Restores the implicit leading 1 and shifts it into place. 2^-15 has exponent field 112, so
      // the shift is 1 and the result 0x200. Shifts above 24 give 0 directly, which also avoids an
      // undefined shift of 32 or more.
      bits = shift > 24 ? 0 : (0x800000u | (bits & 0x7FFFFFu)) >> shift;
    } else {
      // The unsigned sum wraps on purpose; it subtracts 112 from the exponent field.
      bits += 0xC8000000u;  // rebias the exponent from 127 to 15
    }
    // Thirteen bits are dropped. Adding 0x0FFF plus the lowest kept bit rounds an exact half up
    // only when that bit is odd.
    result = ((bits + 0x0FFFu + ((bits >> 13) & 1u)) >> 13) & 0x7FFFu;
  }
  return static_cast<std::uint16_t>(result | sign);
}

// Exponent 31 is treated as an ordinary exponent, matching FloatToHalf: 0x7FFF gives 2047 * 64 =
// 131008, so a NaN does not survive the round trip. ldexp scales exactly, for example 0x3C00 to
// 1024 * 2^-10 = 1.
float HalfToFloat(std::uint16_t half) {
  const int exponent = (half >> 10) & 31;
  const int mantissa = half & 0x3FF;
  const float magnitude = exponent == 0 ? std::ldexp(static_cast<float>(mantissa), -24)
                                        : std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
  return (half & 0x8000) ? -magnitude : magnitude;
}

void BuildRect2DVertices(const Rect2DRecord& rect, float angle, int screen_w, int screen_h, Vertex28 out[4],
                         Mat44* wvp) {
  float xy[4][2];
  RectCorners(rect.x, rect.y, rect.width, rect.height, angle, screen_w, screen_h, xy, wvp);
  for (int i = 0; i < 4; ++i) out[i] = {xy[i][0], xy[i][1], rect.z, rect.r, rect.g, rect.b, rect.a};
}

void BuildRect2DUVVertices(const Rect2DUVRecord& rect, float angle, int screen_w, int screen_h, bool corner_index,
                           GpuVertex36 out[4], Mat44* wvp) {
  float xy[4][2];
  RectCorners(rect.x, rect.y, rect.width, rect.height, angle, screen_w, screen_h, xy, wvp);
  for (int i = 0; i < 4; ++i) {
    GpuVertex36& v = out[i];
    v.x = xy[i][0];
    v.y = xy[i][1];
    v.z = rect.z;
    v.u = FloatToHalf(i % 2 ? rect.right_u : rect.left_u);
    v.v = FloatToHalf(i / 2 ? rect.bottom_v : rect.top_v);
    v.r = rect.r;
    v.g = rect.g;
    v.b = rect.b;
    v.a = rect.a;
    std::memset(v.corner, 0, sizeof v.corner);
    // Only the declaration with a corner element reads this; otherwise the bytes stay 0.
    if (corner_index) v.corner[0] = static_cast<std::uint8_t>(i);
  }
}

const Rect2DUVRecord& DefaultRect2DUV() { return kDefaultRect; }

// Also resets depth, culling, stencil and alpha test, whereas Set2DBlendType changes the type
// alone. The stencil settings are applied last, after they have been set.
void Set2DDrawState(BlendType2D type) {
  g_blend_type = type;
  SetZFunc(7);
  SetZWrite(0);
  SetCullMode(2);
  SetStencilOps(7, 0, 0, 0);
  DisableAlphaTest();
  ApplyStencilState();
}

void Set2DBlendType(BlendType2D type) { g_blend_type = type; }
BlendType2D Get2DBlendType() { return g_blend_type; }

// Unlike the textured rectangles, a null record has no default here and fails.
bool DrawRect2D(const Rect2DRecord* rect, float angle) {
  if (!rect) return false;
  ShaderProgram* p = ProgramForDraw(!IsUpright(angle), false);
  if (!p) return false;
  Vertex28 v[4];
  Mat44 wvp;
  BuildRect2DVertices(*rect, angle, GetScreenWidth(), GetScreenHeight(), v, &wvp);
  // The corner order top-left, top-right, bottom-left, bottom-right makes four sequential indices
  // a strip of two triangles.
  return Submit(p, kDeclColour, v, 4, sizeof(Vertex28), 0, GetSequentialIndexBuffer(), 4, &wvp, UvConstants::None,
                false);
}

namespace {
// Plain and full draws share geometry and texture coordinates; plain leaves the corner index at 0
// and uses the declaration without it.
bool DrawUVRect(const Rect2DUVRecord* rect, float angle, bool plain) {
  if (!rect) rect = &kDefaultRect;
  ShaderProgram* p = ProgramForDraw(!IsUpright(angle), true);
  if (!p) return false;
  GpuVertex36 v[4];
  Mat44 wvp;
  BuildRect2DUVVertices(*rect, angle, GetScreenWidth(), GetScreenHeight(), !plain, v, &wvp);
  return Submit(p, plain ? kDeclTextured : kDeclTexturedCorner, v, 4, sizeof(GpuVertex36), 0,
                GetSequentialIndexBuffer(), 4, &wvp, plain ? UvConstants::Plain : UvConstants::Full, true);
}

// Index buffer and count of a vertex list, or false when it cannot be drawn in one call.
bool ListIndices(int n, bool as_quads, gfx::IndexBuffer** ib, int* count, int* kind) {
  // Each quad takes 6 indices for 4 vertices, so n = 8 gives a count of 12. A quad request whose n
  // is not a multiple of 4 falls through and is drawn as a strip.
  if (as_quads && n % 4 == 0 && n > 0) {
    if (n > kMaxQuadVertices) return false;
    *ib = GetQuadIndexBuffer();
    *count = n + n / 2;
    *kind = 1;
    return true;
  }
  if (n < 3 || n > kSequentialIndexCount) return false;
  *ib = GetSequentialIndexBuffer();
  *count = n;
  *kind = 0;
  return true;
}
}  // namespace

bool DrawRect2DUV(const Rect2DUVRecord* rect, float angle) { return DrawUVRect(rect, angle, false); }
bool DrawRect2DUVPlain(const Rect2DUVRecord* rect, float angle) { return DrawUVRect(rect, angle, true); }

// The list is checked before the copy is allocated, so a null, short or oversized list costs
// nothing. The caller's vertices stay untouched because the conversion goes into a temporary.
bool DrawVertices28(const Vertex28* vertices, int n, bool as_quads) {
  gfx::IndexBuffer* ib;
  int count, kind;
  if (!vertices || !ListIndices(n, as_quads, &ib, &count, &kind)) return false;
  ShaderProgram* p = ProgramForDraw(false, false);
  if (!p) return false;
  std::vector<Vertex28> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[i] = ToClip(vertices[i]);
  return Submit(p, kDeclColour, v.data(), n, sizeof(Vertex28), kind, ib, count, nullptr, UvConstants::None, true);
}

bool DrawVertices36(const Vertex36* vertices, int n, bool as_quads) {
  gfx::IndexBuffer* ib;
  int count, kind;
  if (!vertices || !ListIndices(n, as_quads, &ib, &count, &kind)) return false;
  ShaderProgram* p = ProgramForDraw(false, true);
  if (!p) return false;
  std::vector<GpuVertex36> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[i] = ToClip(vertices[i]);
  return Submit(p, kDeclTextured, v.data(), n, sizeof(GpuVertex36), kind, ib, count, nullptr, UvConstants::None, true);
}

// Sequential indices with kind 1 make every three vertices a separate triangle. Leftover vertices
// are ignored: n = 7 draws two.
bool DrawTriangles36(const Vertex36* vertices, int n) {
  if (!vertices || n < 3 || n > kSequentialIndexCount) return false;
  ShaderProgram* p = ProgramForDraw(false, true);
  if (!p) return false;
  std::vector<GpuVertex36> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[i] = ToClip(vertices[i]);
  return Submit(p, kDeclTextured, v.data(), n, sizeof(GpuVertex36), 1, GetSequentialIndexBuffer(), n, nullptr,
                UvConstants::None, true);
}

// Can be zero or negative for short input, such as -1 for a strip of one vertex, so callers must
// test for a positive result.
int RingPrimitiveCount(int kind, int count) {
  switch (kind) {
    case 0:
    case 2: return count - 2;
    case 1: return count / 3;
    case 3: return count;
    case 4: return count / 2;
    case 5: return count - 1;
    default: return 0;
  }
}

// Needs program, constants and stream source already set. When nothing can be drawn, result_slot
// receives the invalid-call code instead of being left unset.
bool DrawRingPrimitives(int kind, gfx::IndexBuffer* indices, int count, gfx::Result* result_slot, int min_index,
                        int max_index) {
  static constexpr gfx::PrimitiveType kTypes[6] = {gfx::PrimitiveType::TriangleStrip, gfx::PrimitiveType::TriangleList,
                                                   gfx::PrimitiveType::TriangleFan,   gfx::PrimitiveType::PointList,
                                                   gfx::PrimitiveType::LineList,      gfx::PrimitiveType::LineStrip};
  gfx::Device* dev = GetRenderDevice();
  gfx::Result r = gfx::kErrInvalidCall;
  const int primitives = RingPrimitiveCount(kind, count);
  if (dev && primitives > 0 && kind >= 0 && kind <= 5) {
    // Points are drawn straight from the vertex stream, so the index buffer may be null for them.
    if (kind == 3) {
      r = dev->DrawPrimitive(kTypes[kind], 0, static_cast<std::uint32_t>(count));
    } else {
      dev->SetIndices(indices);
      // Both bounds are inclusive: 4 and 7 give 4 vertices. Without a real range, as with 0 and 0,
      // the index count is used.
      const int vertices = max_index > min_index ? max_index - min_index + 1 : count;
      r = dev->DrawIndexedPrimitive(kTypes[kind], 0, static_cast<std::uint32_t>(min_index),
                                    static_cast<std::uint32_t>(vertices), 0, static_cast<std::uint32_t>(primitives));
    }
  }
  if (result_slot) *result_slot = r;
  if (r == gfx::kErrOutOfVideoMemory || r == gfx::kErrDriverInternal) SetRenderErrorBit(0);
  return r >= 0;
}

namespace {
void FillProgramTable() {
  for (int type = 0; type < kBlendType2DCount; ++type) {
    const bool textured = type != kBlend2DColor;
    // Texture coordinates stand last, although they precede the colour in memory, so that a count
    // of 2 leaves them out.
    const VertexElementDesc elements[3] = {
        {0, 0, 7, 3, 0, 0},
        {0, 16, 7, 4, 3, 0},
        {0, 12, 6, 2, 2, 0},
    };
    const int count = textured ? 3 : 2;
    g_programs[type][0] = FindShaderProgram(kBlendTypePrograms[type].upright, elements, count);
    g_programs[type][1] = FindShaderProgram(kBlendTypePrograms[type].rotated, elements, count);
  }
  // Before the bank exists every look-up finds nothing: look again next time.
  g_programs_ready = GetShaderProgramRecordCount() > 0;
}
}  // namespace

// Clearing the skip masks lets old problems be reported again for the new programs. The tint keeps
// its colour and only its alpha is forced to 1.
void Init2DPrograms() {
  for (auto& s : g_skips_logged) s = 0;
  FillProgramTable();
  SetShaderParamConst(Vec4(0, 0, 0, 0));
  ColorRGBA tint = GetCurrentTint();
  tint.w = 1.0f;
  SetCurrentTint(tint);
  g_blend_type = 0;
}

// Only forgets the pointers; nothing is freed here. The next draw looks the programs up again.
void Release2DPrograms() {
  for (auto& row : g_programs) row[0] = row[1] = nullptr;
  g_programs_ready = false;
}
