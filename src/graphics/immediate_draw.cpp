/*
 * Draws vertex arrays supplied by the caller, without a vertex buffer of their own. The setters
 * fill one shared state with layout, primitive kind, matrices and parameter, which stays in force
 * until changed. A draw packs the vertices into a smaller layout inside the vertex ring, binds the
 * program, uploads its constants and issues the indexed draw. The layout table, the element lists
 * and the conversion describe the same seven layouts and have to change together. Three matrix
 * builders for callers complete the code.
 */
#include "graphics/immediate_draw.h"

#include <cstring>
#include <vector>

#include "base/log.h"
#include "graphics/draw2d.h"
#include "graphics/scene_shader_constants.h"
#include "system/csystem.h"

// The first two numbers are the bytes read and written per vertex. Layout 0 reads 12 + 8 + 16 = 36
// and writes 12 + 4 + 16 = 32, since its uv shrinks to two half floats.
const ImmediateVertexFormat kImmediateFormats[kImmediateFormatCount] = {
    {36, 32, 2, 34}, {28, 28, 0, 33}, {64, 36, 5, 45}, {48, 32, 6, 47},
    {64, 36, 5, 46}, {44, 36, 4, 64}, {28, 28, 0, 8},
};

namespace {

struct ImmediateState {
  int format = 0;
  int kind = 1;
  Mat44 world{}, view{}, projection{};
  ShaderProgram* programs[kImmediateFormatCount] = {};
  bool programs_ready = false;
  float parameter = 0.1f;
  float uv_scale = 1024.0f;
};
ImmediateState g_imm;

constexpr int kSequentialIndexCount = 32768;

// Element lists for the program look-up (usage codes: 0 position, 1 normal,
// 2 texcoord, 3 colour). Every layout carries a colour and no blend data.
struct ElementList {
  VertexElementDesc e[5];
  int count;
};
// The second number of an element is its offset in the packed vertex, not in the caller's. Layout
// 2 has position at 0, uv at 12, normal at 16 and colour at 20.
const ElementList kElements[kImmediateFormatCount] = {
    {{{0, 0, 7, 3, 0, 0}, {0, 12, 6, 2, 2, 0}, {0, 16, 7, 4, 3, 0}}, 3},
    {{{0, 0, 7, 3, 0, 0}, {0, 12, 7, 4, 3, 0}}, 2},
    {{{0, 0, 7, 3, 0, 0}, {0, 12, 6, 2, 2, 0}, {0, 16, 2, 4, 1, 0}, {0, 20, 7, 4, 3, 0}}, 4},
    {{{0, 0, 7, 3, 0, 0}, {0, 12, 2, 4, 1, 0}, {0, 16, 7, 4, 3, 0}}, 3},
    {{{0, 0, 7, 3, 0, 0}, {0, 12, 6, 2, 2, 0}, {0, 16, 2, 4, 1, 0}, {0, 20, 7, 4, 3, 0}}, 4},
    {{{0, 0, 7, 3, 0, 0}, {0, 12, 6, 2, 2, 0}, {0, 16, 6, 2, 2, 1}, {0, 20, 7, 4, 3, 0}}, 4},
    {{{0, 0, 7, 3, 0, 0}, {0, 12, 7, 4, 3, 0}}, 2},
};

void FillPrograms() {
  for (int i = 0; i < kImmediateFormatCount; ++i)
    g_imm.programs[i] = FindShaderProgram(kImmediateFormats[i].program_id, kElements[i].e, kElements[i].count);
  // Before the bank exists every look-up finds nothing: look again next time.
  g_imm.programs_ready = GetShaderProgramRecordCount() > 0;
}

float ReadFloat(const std::uint8_t* p, int offset) {
  float f;
  std::memcpy(&f, p + offset, 4);
  return f;
}

// Writes the floats at `offset`..+count of the input to the output cursor.
void CopyFloats(const std::uint8_t* in, int offset, int count, std::uint8_t*& out) {
  std::memcpy(out, in + offset, static_cast<std::size_t>(count) * 4);
  out += count * 4;
}

// Apart from rounding, the scale cancels out: v 0.25 at scale 1024 gives (-768 + 1024) / 1024 =
// 0.25. It is a divisor, so it must not be zero.
void WriteUv(const std::uint8_t* in, int offset, float s, std::uint8_t*& out) {
  const float u = ReadFloat(in, offset), v = ReadFloat(in, offset + 4);
  const std::uint16_t hu = FloatToHalf(u * s / s);
  const std::uint16_t hv = FloatToHalf(((v - 1.0f) * s + s) / s);
  std::memcpy(out, &hu, 2);
  std::memcpy(out + 2, &hv, 2);
  out += 4;
}

void WriteNormal(const std::uint8_t* in, int offset, std::uint8_t*& out) {
  for (int k = 0; k < 3; ++k) out[k] = NormalByte(ReadFloat(in, offset + 4 * k));
  // Fills the fourth byte so that the normal takes four bytes and the next element starts at its
  // declared offset.
  out[3] = 0;
  out += 4;
}

}  // namespace

// Maps -1 to 0, 0 to 127 and 1 to 254, dropping the fraction, so 0.5 gives 190. Only inputs above
// 1 can reach 255.
std::uint8_t NormalByte(float n) {
  const float b = (n + 1.0f) * 127.0f;
  // Out-of-range (or NaN) components are clamped rather than converted past the byte.
  if (!(b > 0.0f)) return 0;
  if (b >= 255.0f) return 255;
  return static_cast<std::uint8_t>(b);
}

// The output needs room for n times the layout's output stride. Bad arguments return false with
// nothing written; n of 0 succeeds.
bool ConvertImmediateVertices(int format, const void* vertices, int n, float s, std::uint8_t* out) {
  if (format < 0 || format >= kImmediateFormatCount || !vertices || n < 0) return false;
  const ImmediateVertexFormat& f = kImmediateFormats[format];
  const auto* in = static_cast<const std::uint8_t*>(vertices);
  for (int i = 0; i < n; ++i, in += f.input_stride) {
    switch (format) {
      case 0:
        CopyFloats(in, 0, 3, out);
        WriteUv(in, 12, s, out);
        CopyFloats(in, 20, 4, out);
        break;
      case 1:
      case 6: CopyFloats(in, 0, 7, out); break;
      case 2:
      case 4:
        // Input bytes 20..31 and 44..47 are skipped; the packed vertex has no place for them.
        CopyFloats(in, 0, 3, out);
        WriteUv(in, 12, s, out);
        WriteNormal(in, 32, out);
        CopyFloats(in, 48, 4, out);
        break;
      case 3:
        CopyFloats(in, 0, 3, out);
        WriteNormal(in, 16, out);
        CopyFloats(in, 32, 4, out);
        break;
      case 5:
        CopyFloats(in, 0, 3, out);
        WriteUv(in, 12, s, out);
        WriteUv(in, 20, s, out);
        CopyFloats(in, 28, 4, out);
        break;
    }
  }
  return true;
}

// View and projection are not reset here, so they have to be set before drawing.
void InitImmediateDraw() {
  FillPrograms();
  g_imm.format = 0;
  g_imm.kind = 1;
  g_imm.parameter = 0.1f;
  Mat44SetIdentity(g_imm.world);
  g_imm.uv_scale = 1024.0f;
}

void SetDrawShaderSlot(int format) {
  // An unknown layout is ignored and the previous one stays, which keeps the table look-ups in the
  // draw within range.
  if (format >= 0 && format < kImmediateFormatCount) g_imm.format = format;
}
void SetDrawPrimitiveKind(int kind) {
  if (kind >= 0 && kind <= 3) g_imm.kind = kind;
}
void SetDrawWorldMatrix(const Mat44& m) { g_imm.world = m; }
void SetDrawViewMatrix(const Mat44& m) { g_imm.view = m; }
void SetDrawProjectionMatrix(const Mat44& m) { g_imm.projection = m; }
void SetDrawParameter(float value) { g_imm.parameter = value; }
int GetDrawShaderSlot() { return g_imm.format; }
int GetDrawPrimitiveKind() { return g_imm.kind; }

bool DrawPrimitiveList(const void* vertices, int n) {
  if (!g_imm.programs_ready) FillPrograms();
  return DrawPrimitiveBatch(vertices, n, g_imm.programs[g_imm.format]);
}

// The vertices are read in the currently selected layout, so the program passed in must suit that
// layout.
bool DrawPrimitiveBatch(const void* vertices, int n, ShaderProgram* program) {
  gfx::Device* dev = GetRenderDevice();
  const ImmediateVertexFormat& f = kImmediateFormats[g_imm.format];
  if (!dev || !vertices || n <= 0) return false;
  if (!program) {
    LOG_ERROR("draw2d", "immediate draw of layout %d skipped: no program", g_imm.format);
    return false;
  }
  // Kind 3 with a count that is not a multiple of 4 falls back to plain sequential indices.
  const bool quads = g_imm.kind == 3 && n % 4 == 0;
  if (n > (quads ? kMaxQuadsPerDraw * 4 : kSequentialIndexCount)) {
    LOG_ERROR("draw2d", "immediate draw of %d vertices skipped: beyond the index buffer", n);
    return false;
  }
  VertexRingLock lock;
  LockVertexRing(static_cast<std::uint32_t>(n * f.output_stride), lock);
  if (!lock.data) return false;
  ConvertImmediateVertices(g_imm.format, vertices, n, g_imm.uv_scale, static_cast<std::uint8_t*>(lock.data));
  // Writing has to be finished before the device draws from the buffer.
  lock.buffer->Unlock();

  gfx::IndexBuffer* ib = quads ? GetQuadIndexBuffer() : GetSequentialIndexBuffer();
  // Each quad becomes two triangles, six indices for four vertices: 8 vertices need 12.
  const int count = quads ? n + n / 2 : n;
  if (!BindShaderProgram(program, f.declaration)) return false;
  // The matrices and the parameter go in before SetProgramConstants, which uploads from stored
  // values. They are not put back after the draw.
  SetCurrentWorldMatrix(g_imm.world);
  SetUiViewMatrix(g_imm.view);
  SetUiProjMatrix(g_imm.projection);
  SetShaderParamConst(Vec4(g_imm.parameter, 0, 0, 0));
  if (CShaderInCtrl* control = GetShaderBankControl()) control->SetProgramConstants(program, 0);
  dev->SetStreamSource(0, lock.buffer, lock.offset, static_cast<std::uint32_t>(f.output_stride));
  // Quads share the entry of kind 0 because, once indexed, they are ordinary triangles.
  static constexpr int kRingKind[4] = {1, 0, 2, 1};
  return DrawRingPrimitives(kRingKind[g_imm.kind], ib, count, nullptr, 0, 0);
}

// Applies scale, then the X, Y and Z turns, then the translation, so the position is not scaled:
// point (1, 0, 0) with scale 2, no turn and position (5, 0, 0) lands at (7, 0, 0).
Mat44& BuildTransformMatrix(Mat44& out, const Vec4& scale, const Vec4& angles, const Vec4& position) {
  Mat44 m, r;
  Mat44SetScaling(m, scale);
  Mat44SetRotationX(r, angles.x);
  Mat44Multiply(m, m, r);
  Mat44SetRotationY(r, angles.y);
  Mat44Multiply(m, m, r);
  Mat44SetRotationZ(r, angles.z);
  Mat44Multiply(m, m, r);
  Mat44SetTranslation(r, position);
  return Mat44Multiply(out, m, r);
}

// Turns about X first, then Z, then Y; swapping factors changes the result whenever more than one
// angle is set.
Mat44& BuildRotationMatrixXZY(Mat44& out, float x, float y, float z) {
  Mat44 rx, ry, rz, m;
  Mat44SetRotationX(rx, x);
  Mat44SetRotationY(ry, y);
  Mat44SetRotationZ(rz, z);
  Mat44Multiply(m, rx, rz);
  return Mat44Multiply(out, m, ry);
}

// Turns about Z first, then X, then Y.
Mat44& BuildRotationMatrixZXY(Mat44& out, float x, float y, float z) {
  Mat44 rx, ry, rz, m;
  Mat44SetRotationX(rx, x);
  Mat44SetRotationY(ry, y);
  Mat44SetRotationZ(rz, z);
  Mat44Multiply(m, rz, rx);
  return Mat44Multiply(out, m, ry);
}
