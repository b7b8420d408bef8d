/*
 * Turns device state into the plain data the built-in program is fed: stage states become uniform
 * arrays, a vertex format code becomes an element list, and transforms are multiplied together.
 * The functions keep no changing state; the element lists are constant tables.
 */
#include "platform/gfx/fixed_function.h"

#include <cstring>

namespace gfx {

FixedStages ReadFixedStages(const std::uint32_t (&ts)[kTextureStageCount][kTextureStageStateCount]) {
  FixedStages out{};
  out.count = static_cast<int>(kFixedFunctionStageCount);
  for (std::uint32_t i = 0; i < kFixedFunctionStageCount; ++i) {
    const std::uint32_t* t = ts[i];
    auto at = [&](TextureStageState s) { return static_cast<int>(t[static_cast<std::uint32_t>(s)]); };
    // Only the first disabled stage sets the count, because afterwards it no longer equals the
    // full 4. With stages Modulate, Disable, Modulate the count is 1; the later stages are still
    // copied, but the shader stops before them.
    if (at(TextureStageState::ColorOp) == static_cast<int>(TextureOp::Disable) &&
        out.count == static_cast<int>(kFixedFunctionStageCount))
      out.count = static_cast<int>(i);
    out.colour[i * 3 + 0] = at(TextureStageState::ColorOp);
    out.colour[i * 3 + 1] = at(TextureStageState::ColorArg1);
    out.colour[i * 3 + 2] = at(TextureStageState::ColorArg2);
    out.alpha[i * 3 + 0] = at(TextureStageState::AlphaOp);
    out.alpha[i * 3 + 1] = at(TextureStageState::AlphaArg1);
    out.alpha[i * 3 + 2] = at(TextureStageState::AlphaArg2);
    // The constant is packed as ARGB: 0xFF800000 becomes r 0.502, g 0, b 0, a 1.
    const std::uint32_t c = t[static_cast<std::uint32_t>(TextureStageState::Constant)];
    out.constant[i * 4 + 0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    out.constant[i * 4 + 1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out.constant[i * 4 + 2] = static_cast<float>(c & 0xFF) / 255.0f;
    out.constant[i * 4 + 3] = static_cast<float>((c >> 24) & 0xFF) / 255.0f;
  }
  return out;
}

// The returned reference stays valid for the whole run. The offsets must agree with the sizes in
// FvfStride.
const std::vector<VertexElement>& FvfElements(std::uint32_t fvf) {
  static const std::vector<VertexElement> kColoured = {
      {0, 0, DeclType::Float3, 0, DeclUsage::Position, 0},
      {0, 12, DeclType::Color, 0, DeclUsage::Color, 0},
      {0, 16, DeclType::Float2, 0, DeclUsage::TexCoord, 0},
  };
  static const std::vector<VertexElement> kPlain = {
      {0, 0, DeclType::Float3, 0, DeclUsage::Position, 0},
      {0, 12, DeclType::Float2, 0, DeclUsage::TexCoord, 0},
  };
  static const std::vector<VertexElement> kNone;
  switch (fvf) {
    case kFvfXyzDiffuseTex1: return kColoured;
    case kFvfXyzTex1: return kPlain;
    default: return kNone;
  }
}

void SetIdentity(float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// The product is built in a local array, so out may be the same matrix as a or b.
void MultiplyRowMajor(const float* a, const float* b, float* out) {
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] +
                     a[i * 4 + 3] * b[3 * 4 + j];
  std::memcpy(out, r, sizeof r);
}

}  // namespace gfx
