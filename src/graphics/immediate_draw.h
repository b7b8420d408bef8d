#pragma once
// Immediate draw: short vertex lists in one of seven fixed layouts, converted
// into the frame's vertex ring and drawn at once with the layout's program and
// the immediate world, view and projection matrices (which become the current
// matrices of the scene constants). Also the transform builders shared by
// cameras, widgets and effects.
#include <cstdint>

#include "core/math.h"
#include "graphics/cshader_bank.h"

inline constexpr int kImmediateFormatCount = 7;

// One immediate layout: what the caller writes and what the ring holds.
struct ImmediateVertexFormat {
  int input_stride;
  int output_stride;
  int declaration;  // index in the shader bank's declaration table
  int program_id;
};
extern const ImmediateVertexFormat kImmediateFormats[kImmediateFormatCount];

// Converts n caller vertices of `format` into `out` (n x output stride bytes),
// with texture coordinates as half floats at the given scale and normals as
// bytes (n + 1) x 127. False for an unknown format.
bool ConvertImmediateVertices(int format, const void* vertices, int n, float uv_scale, std::uint8_t* out);
// A normal component as its byte.
std::uint8_t NormalByte(float n);

// Called once the shader programs exist: looks up the seven programs and
// resets the state (format 0, kind 1, parameter 0.1, world identity, scale 1024).
void InitImmediateDraw();
void SetDrawShaderSlot(int format);
void SetDrawPrimitiveKind(int kind);  // 0 list, 1 strip, 2 fan, 3 quads
void SetDrawWorldMatrix(const Mat44& m);
void SetDrawViewMatrix(const Mat44& m);
void SetDrawProjectionMatrix(const Mat44& m);
void SetDrawParameter(float value);
int GetDrawShaderSlot();
int GetDrawPrimitiveKind();

// Draws with the current layout's program. A layout without a program, an
// empty list or a list beyond the ring or index buffers is skipped (false).
bool DrawPrimitiveList(const void* vertices, int n);
bool DrawPrimitiveBatch(const void* vertices, int n, ShaderProgram* program);

// out = S(scale) x Rx x Ry x Rz x T(position), row vectors.
Mat44& BuildTransformMatrix(Mat44& out, const Vec4& scale, const Vec4& angles, const Vec4& position);
// Rx(x) x Rz(z) x Ry(y) and Rz(z) x Rx(x) x Ry(y).
Mat44& BuildRotationMatrixXZY(Mat44& out, float x, float y, float z);
Mat44& BuildRotationMatrixZXY(Mat44& out, float x, float y, float z);
