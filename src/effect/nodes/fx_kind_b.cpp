/*
 * Builds and draws camera-facing quads, one per element, with zero, one or two texture layers. A
 * joined channel table drives the handler programs, as in kind A, and a field table describes the
 * record. On the build side, FxKindBReserve counts vertex and sort storage, FxKindBCreate fills
 * the material and requests a shader program, and FxKindBBindResources takes the sort arrays. At
 * draw time the builder chosen by FxKindBPickDrawRecord writes six vertices per element through
 * Quad. The texture slots decide layer count and vertex stride together, so build and draw have to
 * use the same record and build context.
 */
#include "effect/nodes/fx_kind_b.h"

#include <cmath>
#include <cstring>

#include "effect/fx_build_context.h"
#include "effect/machinery/fx_element_loops.h"
#include "effect/nodes/fx_draw_node.h"

#include "effect/machinery/fx_colour_channels.h"
#include "effect/machinery/fx_parent_link.h"
#include "effect/machinery/fx_shapes.h"
#include "effect/machinery/fx_transform_channels.h"

using namespace fx_kind_b;

// Indexed by FxAlphaInheritMode. The handlers sit in the last slot, unlike the birth and update
// handlers in kind A's mode tables.
const FxChannelMode kFxAlphaInheritModes[kFxAlphaInheritModeCount] = {
    {0, nullptr, nullptr, nullptr},
    {0, nullptr, nullptr, &FxApplyAlphaBlend},
    {0, nullptr, nullptr, &FxApplyAlphaModulate},
};

// A ratio near zero installs no handler, whatever the mode word says. Otherwise word 1 selects
// modulate, which is row 2, and other words select blend, which is row 1: ratio 0.5 with word 0
// gives 1, and with word 1 gives 2.
std::uint32_t FxAlphaInheritMode(float ratio, std::uint32_t mode_word) {
  if (std::fabs(ratio) < 1e-6f) return 0;
  return mode_word == 1 ? 2 : 1;
}

namespace {

using Shape = FxShapeChannel<FxShapeFields{kShapeScalars, kShapeSize, kShapeAngles, kModelScale, kDirectionFlag}>;
using Translate = FxTranslateChannel<FxChannelFields{kTranslate, kTranslateCurve, kTranslateCurve + 16}>;
using Rotate = FxRotateChannel<FxChannelFields{kRotate, kRotateCurve, kRotateCurve + 16}>;
using Scale = FxScaleChannel<FxChannelFields{kScale, kScaleCurve, kScaleCurve + 16}>;
using Alpha = FxAlphaChannel<FxAlphaFields{kAlphaBase, kAlphaRange, kAlphaCurve, kAlphaTimeRange, kLife}>;
using Colour = FxColourChannel<FxColourFields{kColourBase, kColourRange, kColourCurve}>;

using S = FxChannelSource;
// The same joined table serves counting, sizing and installing, so a row added or moved here
// affects the three together. Modifiers stand between the transform rows and the texture layer
// rows.
constexpr auto kChannels = FxJoinChannels(
    FxTransformChannelRows<Shape, Scale, Rotate, Translate,
                           FxTransformRowFields{kParentLinkMode, kShapeMode, kScaleMode, kRotateMode,
                                                kTranslateMode}>(),
    std::to_array<FxChannel>({
        {"modifiers", 0, S::kModifiers, nullptr, 0, nullptr},
    }),
    FxTexLayerChannelRows<kLayers, false>(),
    FxInheritChannelRows<Alpha, Colour,
                         FxInheritRowFields{kAlphaMode, kAlphaInherit, kAlphaInheritMode, kColourMode, kColourInherit,
                                            kBlendMode}>());

using K = FxFieldKind;
// The layout repeats in fixed steps. Transform blocks are 72 bytes, so 636 leads to 708 and 780. A
// texture layer's pivot and three transform blocks take 12 + 3 * 72 = 228 bytes, which puts
// uv_pivot1 at 864 + 228 = 1092. Each velocity curve lies 16 bytes after its value curve, as the +
// 16 in the channel types expects.
constexpr FxRecordField kFields[] = {
    {"colour_base", 104, K::kVec3},
    {"colour_range", 120, K::kVec3},
    {"render_param1", 136, K::kFloat},
    {"render_param2", 140, K::kFloat},
    {"render_param3", 144, K::kFloat},
    {"rgb_scale_base0", 152, K::kVec3},
    {"rgb_scale_range0", 168, K::kVec3},
    {"rgb_scale_base1", 184, K::kVec3},
    {"rgb_scale_range1", 200, K::kVec3},
    {"enabled", 216, K::kByte},
    {"sorted", 218, K::kByte},
    {"direction_flag", 222, K::kByte},
    {"alpha_test", 225, K::kByte},
    {"cull", 226, K::kByte},
    {"depth_write", 227, K::kByte},
    {"renderer_flag", 230, K::kByte},
    {"life", 248, K::kInt},
    {"life_range", 252, K::kInt},
    {"seed", 260, K::kWord},
    {"alpha_time_range", 312, K::kWord},
    {"uv_period0", 324, K::kInt},
    {"uv_start_limit0", 328, K::kInt},
    {"uv_frames0", 336, K::kInt},
    {"uv_period1", 368, K::kInt},
    {"uv_start_limit1", 372, K::kInt},
    {"uv_frames1", 380, K::kInt},
    {"order_key", 408, K::kFloat},
    {"alpha_inherit", 412, K::kFloat},
    {"colour_inherit", 416, K::kFloat},
    {"shape_a", 424, K::kFloat},
    {"shape_b", 428, K::kFloat},
    {"shape_c", 432, K::kFloat},
    {"shape_d", 436, K::kFloat},
    {"shape_e", 440, K::kFloat},
    {"alpha_base", 444, K::kFloat},
    {"alpha_range", 448, K::kFloat},
    {"alpha_reference", 452, K::kFloat},
    {"render_param0", 456, K::kFloat},
    {"render_param4", 460, K::kFloat},
    {"alpha_scale_base0", 464, K::kFloat},
    {"alpha_scale_range0", 468, K::kFloat},
    {"alpha_scale_base1", 472, K::kFloat},
    {"alpha_scale_range1", 476, K::kFloat},
    {"render_param5", 480, K::kFloat},
    {"inherit_translate", 504, K::kWord},
    {"inherit_rotation", 508, K::kWord},
    {"inherit_scale", 512, K::kWord},
    {"alpha_inherit_mode", 516, K::kWord},
    {"use_keys", 520, K::kWord},
    {"seed_switch", 524, K::kWord},
    {"alpha_curve", 544, K::kCurve},
    {"alpha_scale_curve0", 560, K::kCurve},
    {"alpha_scale_curve1", 576, K::kCurve},
    {"model_source", 592, K::kWord},
    {"shape_size", 600, K::kVec3},
    {"shape_angles", 612, K::kVec3},
    {"model_scale", 624, K::kVec3},
    {"translate_base", 636, K::kVec3},
    {"translate_range", 648, K::kVec3},
    {"translate_velocity", 660, K::kVec3},
    {"translate_velocity_range", 672, K::kVec3},
    {"translate_accel", 684, K::kVec3},
    {"translate_accel_range", 696, K::kVec3},
    {"rotate_base", 708, K::kVec3},
    {"rotate_range", 720, K::kVec3},
    {"rotate_velocity", 732, K::kVec3},
    {"rotate_velocity_range", 744, K::kVec3},
    {"rotate_accel", 756, K::kVec3},
    {"rotate_accel_range", 768, K::kVec3},
    {"scale_base", 780, K::kVec3},
    {"scale_range", 792, K::kVec3},
    {"scale_velocity", 804, K::kVec3},
    {"scale_velocity_range", 816, K::kVec3},
    {"scale_accel", 828, K::kVec3},
    {"scale_accel_range", 840, K::kVec3},
    {"render_param6", 852, K::kFloat},
    {"render_param7", 856, K::kFloat},
    {"render_param8", 860, K::kFloat},
    {"uv_pivot0", 864, K::kVec3},
    {"uv_offset_base0", 876, K::kVec3},
    {"uv_offset_range0", 888, K::kVec3},
    {"uv_offset_velocity0", 900, K::kVec3},
    {"uv_offset_velocity_range0", 912, K::kVec3},
    {"uv_offset_accel0", 924, K::kVec3},
    {"uv_offset_accel_range0", 936, K::kVec3},
    {"uv_rotate_base0", 948, K::kVec3},
    {"uv_rotate_range0", 960, K::kVec3},
    {"uv_rotate_velocity0", 972, K::kVec3},
    {"uv_rotate_velocity_range0", 984, K::kVec3},
    {"uv_rotate_accel0", 996, K::kVec3},
    {"uv_rotate_accel_range0", 1008, K::kVec3},
    {"uv_scale_base0", 1020, K::kVec3},
    {"uv_scale_range0", 1032, K::kVec3},
    {"uv_scale_velocity0", 1044, K::kVec3},
    {"uv_scale_velocity_range0", 1056, K::kVec3},
    {"uv_scale_accel0", 1068, K::kVec3},
    {"uv_scale_accel_range0", 1080, K::kVec3},
    {"uv_pivot1", 1092, K::kVec3},
    {"uv_offset_base1", 1104, K::kVec3},
    {"uv_offset_range1", 1116, K::kVec3},
    {"uv_offset_velocity1", 1128, K::kVec3},
    {"uv_offset_velocity_range1", 1140, K::kVec3},
    {"uv_offset_accel1", 1152, K::kVec3},
    {"uv_offset_accel_range1", 1164, K::kVec3},
    {"uv_rotate_base1", 1176, K::kVec3},
    {"uv_rotate_range1", 1188, K::kVec3},
    {"uv_rotate_velocity1", 1200, K::kVec3},
    {"uv_rotate_velocity_range1", 1212, K::kVec3},
    {"uv_rotate_accel1", 1224, K::kVec3},
    {"uv_rotate_accel_range1", 1236, K::kVec3},
    {"uv_scale_base1", 1248, K::kVec3},
    {"uv_scale_range1", 1260, K::kVec3},
    {"uv_scale_velocity1", 1272, K::kVec3},
    {"uv_scale_velocity_range1", 1284, K::kVec3},
    {"uv_scale_accel1", 1296, K::kVec3},
    {"uv_scale_accel_range1", 1308, K::kVec3},
    {"translate_curve", 1328, K::kCurve3},
    {"translate_velocity_curve", 1344, K::kCurve3},
    {"rotate_curve", 1360, K::kCurve3},
    {"rotate_velocity_curve", 1376, K::kCurve3},
    {"scale_curve", 1392, K::kCurve3},
    {"scale_velocity_curve", 1408, K::kCurve3},
    {"uv_offset_curve0", 1424, K::kCurve3},
    {"uv_offset_velocity_curve0", 1440, K::kCurve3},
    {"uv_rotate_curve0", 1456, K::kCurve3},
    {"uv_rotate_velocity_curve0", 1472, K::kCurve3},
    {"uv_scale_curve0", 1488, K::kCurve3},
    {"uv_scale_velocity_curve0", 1504, K::kCurve3},
    {"uv_offset_curve1", 1520, K::kCurve3},
    {"uv_offset_velocity_curve1", 1536, K::kCurve3},
    {"uv_rotate_curve1", 1552, K::kCurve3},
    {"uv_rotate_velocity_curve1", 1568, K::kCurve3},
    {"uv_scale_curve1", 1584, K::kCurve3},
    {"uv_scale_velocity_curve1", 1600, K::kCurve3},
    {"colour_curve", 1632, K::kCurve3},
    {"rgb_scale_curve0", 1648, K::kCurve3},
    {"rgb_scale_curve1", 1664, K::kCurve3},
    {"blend_mode", 1680, K::kWord},
    {"alpha_function", 1688, K::kWord},
    {"depth_test", 1692, K::kInt},
    {"combine_mode", 1696, K::kWord},
    {"address0", 1700, K::kWord},
    {"address1", 1704, K::kWord},
    {"filter0", 1708, K::kWord},
    {"filter1", 1712, K::kWord},
    {"variant_flag0", 1716, K::kWord},
    {"variant_flag1", 1720, K::kWord},
};

// Adds the layer count to the shared layer check, so that it fits the check slot of
// FxRecordFields.
bool Check(const std::uint8_t* blob, std::size_t size, const std::uint8_t* record, FxRecordFault* fault) {
  return FxCheckTexLayers(blob, size, record, kLayers, fault);
}

}  // namespace

const FxKindChannels kFxKindBChannels = FxKindChannelsOf(kChannels);
// The last member is this kind's extra record check, a slot that kind A leaves null.
const FxRecordFields kFxKindBFields = {3, kFields, static_cast<int>(sizeof kFields / sizeof kFields[0]),
                                       &kFxKindBChannels, &Check};

void FxKindBCountHandlers(std::uint32_t counts[3], const FxInstallCursor& cursor) {
  FxChannelsCountHandlers(counts, kFxKindBChannels, cursor);
}
std::uint32_t FxKindBElementBytes(const FxInstallCursor& cursor) {
  return FxChannelsElementBytes(kFxKindBChannels, cursor);
}
void FxKindBInstallHandlers(FxHandlerProgram* programs[3], const FxInstallCursor& cursor) {
  FxChannelsInstallHandlers(programs, kFxKindBChannels, cursor);
}

namespace {
// Counting, stride and binding share this one description of the slots, which keeps the number of
// textures bound in step with the vertex layout.
constexpr FxTextureSlots kTextureSlots{kLayer0Name, kLayer1Name, kCombineMode, kAddress0, kFilter0};
}  // namespace

std::uint32_t FxKindBTextureCount(const FxBuildContext* build, const std::uint8_t* record) {
  return FxTextureCount(build, record, kTextureSlots);
}

std::uint32_t FxKindBVertexStride(const FxBuildContext* build, const std::uint8_t* record) {
  return FxTexturedVertexBytes(build, record, kTextureSlots);
}

std::uint32_t FxKindBReserve(FxBuildContext* build, const std::uint8_t* record, std::uint32_t, std::uint32_t capacity) {
  // The stride is widened to 64 bits before multiplying, so a large capacity cannot wrap the
  // product at 32 bits. One layer without a frame has a 40-byte stride, so 100 elements take 40 *
  // 6 * 100 = 24000 bytes.
  FxCountDrawNode(build, capacity, std::uint64_t{FxKindBVertexStride(build, record)} * 6 * capacity);
  // Sort storage is counted under the same kSorted test that FxKindBBindResources uses to take it.
  // The two tests must stay alike.
  return record[kSorted] ? static_cast<std::uint32_t>(FxSortArrayBytes(capacity)) : 0;
}

void FxKindBBindTextures(FxTextureBinding b[2], const FxBuildContext* build, const std::uint8_t* record) {
  FxBindLayerTextures(b, build, record, kTextureSlots);
}

constexpr FxRenderStateFields kRenderStates{kBlendMode,     kDepthTest,      kAlphaTest,
                                            kAlphaFunction, kAlphaReference, kDepthWrite};

bool FxKindBCreate(FxBuildContext* build, const std::uint8_t* record, FxDrawNode* node, std::uint32_t) {
  FxMaterial& m = node->material;
  m.primitive = 1;
  m.vertex_stride = FxKindBVertexStride(build, record);
  m.unused_word = 0;
  // Has to match the six vertices that Quad writes and the factor 6 in FxKindBReserve.
  node->vertices_per_element = 6;
  FxFillRenderStates(m, record, kRenderStates);
  m.cull = record[kCull];
  FxFillRendererParams(m, record, kRendererParams);
  m.depth_texture = record[kRendererFlag];
  // Cleared before the request, so a failed request leaves a null program in the material. In that
  // case the function returns false before textures are bound.
  m.program = nullptr;
  node->shader = FxTakeProgramRequest(build, record, kFxProgramQuad, 0);
  if (!node->shader) return false;
  // Points into the shader object held by the node, so that object must outlive the material's use
  // of it.
  m.program = &node->shader->program;
  FxKindBBindTextures(m.texture, build, record);
  return true;
}

bool FxKindBBindResources(FxBuildContext* build, const std::uint8_t* record, FxDrawNode* node, std::uint32_t capacity) {
  // An unsorted node needs no arrays, which counts as success.
  if (!record[kSorted]) return true;
  return FxTakeSortArrays(build, node, capacity);
}

// Chooses the Quad instance whose layer count fits the stride from FxKindBVertexStride, as both
// come from kTextureSlots. Counts above one use the two-layer builder.
FxDrawBuilder FxKindBPickDrawRecord(const FxBuildContext* build, const std::uint8_t* record) {
  switch (FxKindBTextureCount(build, record)) {
    case 0: return &FxKindBDrawRecordNoTexAlt;
    case 1: return &FxKindBDrawRecordOneTexAlt;
    default: return &FxKindBDrawRecordTwoTexAlt;
  }
}

namespace {

// n counts floats, not bytes. Copying with memcpy means the output address needs no float
// alignment.
void PutF(std::uint8_t* at, const float* v, std::size_t n) { std::memcpy(at, v, 4 * n); }

// Writes one element as two triangles and returns the address just past them. The stride comes
// from the caller and must be at least 16 + 24 * Layers bytes, or neighbouring vertices would
// overwrite each other.
template <int Layers>
std::uint8_t* Quad(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride) {
  const auto* pass = static_cast<const FxDrawPass*>(c->draw_pass);
  // These are half extents, because the corners lie at plus and minus a and b around the position:
  // a combined scale of 1 gives a quad 2 units wide. The z scale is not used.
  const float w = c->inherited_scale[0] * c->scale[0];
  const float h = c->inherited_scale[1] * c->scale[1];
  const FxVec3 right{pass->camera[0], pass->camera[1], pass->camera[2]};
  const FxVec3 up{pass->camera[4], pass->camera[5], pass->camera[6]};
  const float roll = c->rotation[2];
  FxVec3 a, b;
  // Without roll the camera axes serve directly, which saves the sine and cosine.
  if (std::fabs(roll) < kFxNearZero) {
    a = right * w;
    b = up * h;
  } else {
    const float co = std::cos(roll), si = std::sin(roll);
    // Turns both edges by the same angle in the camera's plane. At a quarter turn a becomes w * up
    // and b becomes -h * right, so the edges stay perpendicular.
    a = right * (w * co) + up * (w * si);
    b = up * (h * co) - right * (h * si);
  }
  const FxVec3 p = FxV(c->element_position);
  // In order, seen along the camera's axes without roll: upper left, lower left, lower right,
  // upper right. The uv rows below use the same order.
  const FxVec3 corners[4] = {p - a + b, p - a - b, p + a - b, p + a + b};
  // Triangles 0-1-2 and 3-0-2 share the diagonal 0-2 and have the same winding, so culling treats
  // both halves alike.
  static constexpr int kCorner[6] = {0, 1, 2, 3, 0, 2};
  // Changes the context as well as the output: the first colour's alpha slot now holds the
  // element's alpha, the value packed below.
  c->colour[0][3] = c->alpha;
  const std::uint32_t colour = FxPackVertexColour(c->colour[0][0], c->colour[0][1], c->colour[0][2], c->alpha);
  // Texture coordinates of the four corners per layer: origin, +V, +U+V, +U.
  float uv[2][4][2];
  for (int l = 0; l < Layers; ++l) {
    const float* m = c->layers[l].uv;
    // The six values are an origin, a U edge and a V edge. With (0, 0), (1, 0) and (0, 1), the
    // corners get (0, 0), (0, 1), (1, 1) and (1, 0), so V grows from the upper edge down.
    const float tx = m[0], ty = m[1], ux = m[2], uy = m[3], vx = m[4], vy = m[5];
    const float at[4][2] = {{tx, ty}, {tx + vx, ty + vy}, {tx + ux + vx, ty + uy + vy}, {tx + ux, ty + uy}};
    std::memcpy(uv[l], at, sizeof at);
  }
  // Position takes 12 bytes and packed colour 4; a layer adds 8 for its coordinates and 16 for its
  // colour scale. The base is therefore 16, 40 or 64 bytes.
  const std::uint32_t base = 16 + 24 * Layers;
  // The stride alone signals that the vertex has room for nine more floats: 76 bytes or more with
  // one layer, 100 or more with two.
  const bool frame = stride >= base + 36;
  float axes[9];
  if (frame) {
    // The quad's own frame for the combine mode that lights the layers.
    const FxVec3 tangent = FxNormalise(a), binormal = FxNormalise(b);
    // Taken from the rolled and scaled edges, so the tangent follows the roll while the normal
    // keeps the direction of right x up for positive scales.
    const FxVec3 normal = FxNormalise(FxCross(a, b));
    const float f[9] = {normal.x,  normal.y,   normal.z,   tangent.x, tangent.y,
                        tangent.z, binormal.x, binormal.y, binormal.z};
    std::memcpy(axes, f, sizeof f);
  }
  // The shared corners 0 and 2 are written twice, since the output carries no index list. Bytes
  // beyond the written fields are left as they were when the stride is larger.
  for (int v = 0; v < 6; ++v) {
    std::uint8_t* o = out + std::size_t(v) * stride;
    const FxVec3& q = corners[kCorner[v]];
    const float pos[3] = {q.x, q.y, q.z};
    PutF(o, pos, 3);
    std::memcpy(o + 12, &colour, 4);
    for (int l = 0; l < Layers; ++l) {
      PutF(o + 16 + 24 * l, uv[l][kCorner[v]], 2);
      PutF(o + 24 + 24 * l, c->layer_colour_scale[l], 4);
    }
    // The three axes are the same for the six vertices, as the quad is flat, and follow the last
    // layer in the order normal, tangent, binormal.
    if (frame) PutF(o + base, axes, 9);
  }
  return out + 6 * std::size_t(stride);
}

}  // namespace

// The three wrappers give the template instances plain names with the signature that FxDrawBuilder
// pointers need.
std::uint8_t* FxKindBDrawRecordNoTexAlt(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride) {
  return Quad<0>(c, out, stride);
}
std::uint8_t* FxKindBDrawRecordOneTexAlt(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride) {
  return Quad<1>(c, out, stride);
}
std::uint8_t* FxKindBDrawRecordTwoTexAlt(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride) {
  return Quad<2>(c, out, stride);
}
