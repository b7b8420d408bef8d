#pragma once
// Kind E, the strips (record type 7). Its elements are points; the live
// points of one parent slot, oldest first, form one ribbon, each point giving
// the pair (position + side offset, position - side offset), and all ribbons
// of a node are one triangle strip joined by repeated vertices. The side
// offset is computed when the node is drawn, from the point's rotation, along
// the camera's right axis, or facing the camera or a reference point. Each
// point has two colours, one per edge. With a joint angle above 0 the
// segmented loop smooths every bend that reaches it with up to 99 extra pairs
// on a Catmull-Rom curve. Each strip also runs its own texture programs (the
// strip programs, fx_kind_f.h).
#include <cstdint>

#include "effect/machinery/fx_fields.h"
#include "effect/machinery/fx_program.h"
#include "effect/machinery/fx_strip_loops.h"
#include "effect/machinery/fx_tex_layers.h"

// Record fields of type 7 that the node kind reads.
namespace fx_kind_e {
inline constexpr std::uint32_t kLayer0Name = 64, kLayer1Name = 80, kColourBaseA = 104, kColourRangeA = 120,
                               kColourBaseB = 136, kColourRangeB = 152, kEnabled = 248, kPointLoop = 249,
                               kDirectionFlag = 253, kAlphaTestOn = 258, kCull = 259, kDepthWrite = 260,
                               kRendererFlag = 263, kLife = 280, kLifeRange = 284, kParentLinkMode = 288,
                               kShapeMode = 320, kTranslateMode = 324, kRotateMode = 328, kSizeMode = 332,
                               kColourMode = 336, kAlphaMode = 340, kAlphaTimeRange = 344, kLayer0Params = 348,
                               kDrawOrder = 440, kAlphaInherit = 444, kColourInherit = 448, kShapeScalars = 456,
                               kSize = 476, kAlphaBase = 500, kAlphaRange = 504, kAlphaReference = 508,
                               kJointAngle = 536, kWidthFactor = 540, kAlphaInheritMode = 580, kSizeCurve = 608,
                               kSizeVelocityCurve = 624, kAlphaCurve = 640, kShapeVector1 = 696, kShapeVector2 = 708,
                               kModelScale = 720, kTranslate = 732, kRotate = 804, kTranslateCurve = 1352,
                               kTranslateVelocityCurve = 1368, kRotateCurve = 1384, kRotateVelocityCurve = 1400,
                               kColourCurveA = 1624, kColourCurveB = 1640, kBlend = 1688, kAlphaFunction = 1696,
                               kDepthTest = 1700, kCombine = 1704, kAddress0 = 1708, kAddress1 = 1712, kFilter0 = 1716,
                               kFilter1 = 1720, kSideAxis = 1840, kFacingReference = 1844;
// The renderer parameters in the order the material keeps them.
inline constexpr std::uint32_t kRendererParams[9] = {512, 168, 172, 176, 516, 544, 876, 880, 884};
inline constexpr FxTexLayerFields kLayers{348, 1768, 888, 1416, 184, 1656, 520, 656};
}  // namespace fx_kind_e

// The channel table of the point programs, in program order, and the record fields.
extern const FxKindChannels kFxKindEChannels;
extern const FxRecordFields kFxKindEFields;

void FxKindECountHandlers(std::uint32_t counts[3], const FxInstallCursor& cursor);
std::uint32_t FxKindEElementBytes(const FxInstallCursor& cursor);
void FxKindEInstallHandlers(FxHandlerProgram* programs[3], const FxInstallCursor& cursor);

// Side mode 1-8 from the side axis (+1840), the facing reference (+1844) and
// the two header flags of the cursor.
std::uint32_t FxKindEStripSideMode(const FxInstallCursor& cursor);

struct FxBuildContext;
struct FxDrawNode;
struct FxTextureBinding;

// 0 without a layer-0 name; 1 with combine mode 0; else 2 when layer 1 is
// named too, 0 when it is not.
std::uint32_t FxKindETextureCount(const FxBuildContext* build, const std::uint8_t* record);
// 16 + 24 per texture, 36 more with combine mode 5.
std::uint32_t FxKindEVertexBytes(const FxBuildContext* build, const std::uint8_t* record);
bool FxKindEHasSegments(const std::uint8_t* record);

// Vertices `strips` strips of `points` points in all may need: two per point
// and two per join, and with smoothing up to 198 per segment of full strips.
// Never wraps: no strips and no points need none.
std::uint32_t FxKindEVertexBudget(std::uint32_t strips, std::uint32_t points, bool smoothed);

// Counting pass: adds the node's needs to the build's totals; answers the
// first-work-area bytes of the strip state, streams and strip programs.
std::uint32_t FxKindEReserve(FxBuildContext* build, const std::uint8_t* record, std::uint32_t slot_count,
                             std::uint32_t capacity);
// Fills the node's material, files its program request and takes the strip
// state; false when the request cannot be filed or the state does not fit.
bool FxKindECreate(FxBuildContext* build, const std::uint8_t* record, FxDrawNode* node, std::uint32_t capacity);
void FxKindEBindTextures(FxTextureBinding bindings[2], const FxBuildContext* build, const std::uint8_t* record);
std::uint32_t FxKindEWorkSize(const FxDrawNode* node, std::uint32_t strips, std::uint32_t points);
FxDrawBuilder FxKindEPickDrawRecord(const FxBuildContext* build, const std::uint8_t* record);

// One point's vertex pair: plus edge (position + side, colour A, layer u at
// the rectangle's right) then minus edge (position - side, colour B, u at its
// left); v runs from the rectangle's top at the strip's first point to its
// bottom at the last. With combine mode 5 each vertex also carries the
// ribbon's frame (normal toward the camera, tangent across, binormal).
std::uint8_t* FxKindEDrawRecordNoTex(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride);
std::uint8_t* FxKindEDrawRecordOneTex(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride);
std::uint8_t* FxKindEDrawRecordTwoTex(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride);
// A join vertex at position + side (Head) or - side (HeadAlt), all else zero.
std::uint8_t* FxKindEDrawRecordHead(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride);
std::uint8_t* FxKindEDrawRecordHeadAlt(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride);

// Smoothing.
// The bend angle between two directions in radians: 0 when either is shorter
// than 0.001 or they are at right angles (|cos| below 1e-6).
float FxKindEBendAngle(const FxVec3& e1, const FxVec3& e2);
// Pairs inserted for a bend: ceil(bend / joint) - 1, at most 99; none below
// the joint, below 1e-6 or for a bend that is not a number.
std::uint32_t FxKindEInsertCount(float bend, float joint);
// Inserts the pairs of segment p1 -> p2 (control pairs p0..p3, vertex pairs
// of `stride` bytes each) at *out. With `end_tangent` the second tangent is
// (p2 - p1) / 2 instead of (p3 - p1) / 2. Answers the pairs inserted.
std::uint32_t FxKindESmoothSegment(float joint, float bend, const std::uint8_t* p0, const std::uint8_t* p1,
                                   const std::uint8_t* p2, const std::uint8_t* p3, std::uint8_t** out,
                                   std::uint32_t textures, std::uint32_t stride, bool end_tangent);
std::uint8_t* FxKindEDrawRecordSegNoTex(FxApplyContext* c, float joint, std::uint8_t** window_cursor,
                                        std::uint8_t** out, std::uint8_t* const window[kFxStripWindowSlots],
                                        std::uint32_t k, std::uint32_t stride, bool first_point);
std::uint8_t* FxKindEDrawRecordSegOneTex(FxApplyContext* c, float joint, std::uint8_t** window_cursor,
                                         std::uint8_t** out, std::uint8_t* const window[kFxStripWindowSlots],
                                         std::uint32_t k, std::uint32_t stride, bool first_point);
std::uint8_t* FxKindEDrawRecordSegTwoTex(FxApplyContext* c, float joint, std::uint8_t** window_cursor,
                                         std::uint8_t** out, std::uint8_t* const window[kFxStripWindowSlots],
                                         std::uint32_t k, std::uint32_t stride, bool first_point);
void FxKindEBuildStrip(float joint, const std::uint8_t* last, std::uint8_t** out,
                       std::uint8_t* const window[kFxStripWindowSlots], std::uint32_t textures, std::uint32_t stride);

// Side handlers (apply, no stream bytes): the side offset into strip_side.
void FxApplyStripSideEulerZxy(FxApplyContext* c);
void FxApplyStripSideEulerXyz(FxApplyContext* c);
void FxApplyStripSideCameraRightScaled(FxApplyContext* c);
void FxApplyStripSideCameraRight(FxApplyContext* c);
void FxApplyStripSideFacingCameraScaled(FxApplyContext* c);
void FxApplyStripSideFacingCamera(FxApplyContext* c);
void FxApplyStripSideFacingPointScaled(FxApplyContext* c);
void FxApplyStripSideFacingPoint(FxApplyContext* c);
// rotate(q, d o s k) x factor with d the x axis turned by the angles in the
// order Z, X, Y (Zxy) or X, Y, Z (Xyz).
FxVec3 FxStripSideEulerZxy(const FxApplyContext* c, float factor);
FxVec3 FxStripSideEulerXyz(const FxApplyContext* c, float factor);
inline constexpr std::uint32_t kFxStripSideModeCount = 9;
extern const FxChannelMode kFxStripSideModes[kFxStripSideModeCount];
