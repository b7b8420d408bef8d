/*
 * Turns, scales and places the four corners of a quad element by one of 25 orientation modes.
 * FxKindCSelectOrientationMode turns the record and the header flags into a mode number, which
 * indexes both kBuilders and the channel table, so the three must keep the same order. A builder
 * copies its inputs into QuadInputs, composes a basis from the helper frames and passes it to
 * Finish, which overwrites the context's basis and corners. Vectors are rows, so the leftmost
 * matrix of a product acts first. The motion modes also share 24 bytes of stream state, which
 * birth, update and apply must step over alike.
 */
#include "effect/nodes/fx_kind_c_orient.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effect/machinery/fx_element_loops.h"
#include "effect/machinery/fx_record.h"
#include "effect/nodes/fx_orient_basis.h"

using namespace fx_kind_c;

namespace {

using namespace fx_orient;

FxVec3 Times(const FxVec3& v, const Mat& a) { return FxRowTimes(v, a.m); }
// Holds a cosine inside [-1, 1] before std::acos. Rounding can give two unit vectors a dot product
// just above 1, and acos of that is NaN, which would spread through the whole basis.
float Clamp1(float v) { return std::min(1.0f, std::max(-1.0f, v)); }

// The inverse of a, or the identity when |det a| < 1e-6.
Mat InverseOrIdentity(const Mat& a) {
  // Stays uninitialised until Inverse succeeds, so it may be read on that branch only.
  Mat inverse;
  return Inverse(a, &inverse) ? inverse : kIdentity;
}

// What the quad builders read beyond the common inputs: the parent's
// rotation and the corners.
struct QuadInputs : Inputs {
  // Borrowed quaternion, replaced by a constant when there is no parent, so ParentRotation needs
  // no null test.
  const float* rotation;
  // Own copies, because Finish overwrites the context's corners.
  FxVec3 corners[4];  // with the pivot added
  QuadInputs(const FxApplyContext* c, const float pivot[3]) : Inputs(c) {
    rotation = c->parent_rotation ? c->parent_rotation : kFxZeroRotation;
    const FxVec3 v = FxV(pivot ? pivot : kFxZeroVec3);
    for (int i = 0; i < 4; ++i) corners[i] = FxV(c->corners[i]) + v;
  }
  // Built from the quaternion alone, hence without scale. Its user, FxKindCOrientEulerXyzQuat,
  // pairs it with kScaleFirst, which puts the scale on the corners instead.
  Mat ParentRotation() const {
    Mat g;
    FxQuaternionToMatrix(g.m, rotation);
    return g;
  }
};

// Where in.k and the parent act relative to the basis; the order matters once the scale is uneven.
// Take corner (1,0,0), k = (2,1,1) and a basis that turns X into Y: kScaleFirst gives (0,2,0),
// while kScaleAfter turns first, then scales along the world axes and gives (0,1,0). kTurn adds
// nothing, so its basis must already hold whatever scale and parent the mode wants.
enum class Corners { kTurn, kScaleFirst, kParentAfter, kScaleAfter };

// Stores the basis and moves the corners through it by the mode's rule.
void Finish(FxApplyContext* c, const QuadInputs& in, const Mat& m, Corners rule) {
  // The stored basis is m alone: under the other three rules the scale or the parent reaches the
  // corners but not quad_basis.
  std::memcpy(c->quad_basis, m.m, sizeof c->quad_basis);
  for (int i = 0; i < 4; ++i) {
    FxVec3 v = in.corners[i];
    switch (rule) {
      case Corners::kTurn: v = Times(v, m); break;
      case Corners::kScaleFirst: v = Times(FxMul(v, in.k), m); break;
      case Corners::kParentAfter: v = Times(Times(v, m), in.parent); break;
      case Corners::kScaleAfter: v = FxMul(Times(v, m), in.k); break;
    }
    FxPut(c->corners[i], v);
  }
}

// Facing with the camera's up axis: Tk x [r; u; f], f from `from` through the element.
Mat FaceWithCameraUp(const QuadInputs& in, const FxVec3& from) {
  // f runs from the viewpoint to the element, not back. r is f x up and u is r x f, which is
  // already of unit length because r and f are perpendicular units. An element lying exactly along
  // the camera's up axis makes the first cross product zero, so no side direction exists there.
  const FxVec3 f = FxNormalise(in.position - from);
  const FxVec3 r = FxNormalise(FxCross(f, Row(in.camera_axes, 1)));
  const FxVec3 u = FxCross(r, f);
  // The scale sits between the roll and the frame, so it stretches the rolled quad along r, u and
  // f.
  return Mul(ScaleColumns(in.Roll(), in.k), Rows(r, u, f));
}

// Facing with the world's up axis: T x L^-1, L the look-at matrix of columns
// r, u, f; T alone when L is singular.
Mat FaceWithWorldUp(const QuadInputs& in, const FxVec3& from) {
  // r is the world Y axis crossed with f, written out, so it is horizontal. For f = (0,0,1) it
  // gives r = (1,0,0) and u = (0,1,0), and the look-at matrix is the identity. For a vertical f
  // both parts of r are zero, the determinant is zero and InverseOrIdentity supplies the identity.
  const FxVec3 f = FxNormalise(in.position - from);
  const FxVec3 r = FxNormalise({f.z, 0.0f, -f.x});
  const FxVec3 u = FxCross(f, r);
  const Mat look = {{r.x, u.x, f.x, r.y, u.y, f.y, r.z, u.z, f.z}};
  return Mul(in.Roll(), InverseOrIdentity(look));
}

// Keeps row 1 of b and turns rows 0 and 2 about it toward the camera, each
// keeping its length.
Mat TurnAboutUp(const QuadInputs& in, const Mat& b) {
  // up keeps its own length, since only the directions of the cross products are used. With f =
  // (0,0,1) and up = (0,2,0), x points along (-1,0,0) and z along (0,0,-1), back to the camera.
  // The lengths of the old rows 0 and 2 are multiplied in again so that the scale held in b
  // survives.
  const FxVec3 up = Row(b, 1);
  const FxVec3 f = FxNormalise(in.position - in.eye);
  const FxVec3 x = FxNormalise(FxCross(f, up)) * FxLength(Row(b, 0));
  const FxVec3 z = FxNormalise(FxCross(x, up)) * FxLength(Row(b, 2));
  return Rows(x, up, z);
}

// The axis of modes 17-19: from the midpoint of the bottom edge to that of the
// top edge of the turned corners e, and the basis turned about it toward the camera.
Mat AxisFromCorners(const QuadInputs& in, const FxVec3 e[4]) {
  // The turned corners serve only to find this axis; Finish later moves the unturned ones. The
  // basis therefore has to carry the scale itself, which the last line puts on its rows.
  const FxVec3 a = FxNormalise((e[0] + e[3]) * 0.5f - (e[1] + e[2]) * 0.5f);
  const FxVec3 f = FxNormalise(in.position - in.eye);
  const FxVec3 r = FxNormalise(FxCross(f, a));
  return Rows(r * in.scale.x, a * in.scale.y, FxCross(r, a) * in.scale.z);
}

// The direction of motion at the cursor (the last world position comes first);
// false, after writing a collapsed quad, when the element did not move.
bool MotionDirection(FxApplyContext* c, FxVec3* d) {
  *d = FxLoadV(FxStreamAt(c->head) + 12);
  c->head.cursor += 24;
  if (std::fabs(d->x) < kFxNearZero && std::fabs(d->y) < kFxNearZero && std::fabs(d->z) < kFxNearZero) {
    // With zero corner offsets the four vertices coincide and the quad covers no area. The caller
    // must return at once on false, or Finish would overwrite these zeros.
    std::memset(c->quad_basis, 0, sizeof c->quad_basis);
    std::memset(c->corners, 0, sizeof c->corners);
    return false;
  }
  return true;
}

// The world axes turned so that Y points along d.
Mat WorldToward(const FxVec3& d) {
  // This is Y x d, the axis that carries Y to d by the shorter way; d must be a unit vector for
  // the acos. For d = (1,0,0) the axis is (0,0,-1) and the angle 90 degrees. For d along plus or
  // minus Y the cross product is zero, and Z stands in: the angle is then 0 or 180 degrees, for
  // which any horizontal axis will do.
  FxVec3 axis{d.z, 0.0f, -d.x};
  axis = FxDot(axis, axis) > 0.0f ? FxNormalise(axis) : FxVec3{0, 0, 1};
  return AxisAngle(axis, std::acos(Clamp1(d.y)));
}

// The parent basis turned so that its up axis points along d.
Mat ParentToward(const QuadInputs& in, const FxVec3& d) {
  const FxVec3 up = FxNormalise(Row(in.parent, 1));
  const FxVec3 axis = FxCross(up, d);
  const float dot = FxDot(up, d);
  // The squared length is the squared sine of the angle, so this catches directions within about
  // 0.001 radian of the up axis or its opposite, where the cross product is too short to give a
  // reliable axis.
  if (FxDot(axis, axis) <= 1e-6f) {
    if (dot >= 0.0f) return in.parent;
    Mat b = in.parent;
    // Negating rows 0 and 1 is a half turn about row 2: up is reversed while the handedness and
    // the row lengths stay as they were.
    for (int i = 0; i < 6; ++i) b.m[i] = -b.m[i];
    return b;
  }
  // The turn stands on the right, so it acts in world space after the parent.
  return Mul(in.parent, AxisAngle(FxNormalise(axis), std::acos(Clamp1(dot))));
}

// b turned about d so that its Z row, projected onto the plane at right
// angles to d, points at the camera.
Mat TurnAboutMotion(const QuadInputs& in, const Mat& b, const FxVec3& d) {
  // Both the Z row and the direction to the camera lose their part along d, so the angle between
  // them is a pure turn about d and leaves the motion axis in place.
  const FxVec3 b2 = FxNormalise(Row(b, 2));
  const FxVec3 z = FxNormalise(b2 - d * FxDot(b2, d));
  const FxVec3 toward = FxNormalise(in.eye - in.position);
  const FxVec3 g = FxNormalise(toward - d * FxDot(toward, d));
  float phi = std::acos(Clamp1(FxDot(g, z)));
  // acos yields no sign, so the side is read from the cross product. With d = (0,1,0), z = (0,0,1)
  // and g = (1,0,0), g x z is (0,-1,0), the test fails and phi stays at +90 degrees, which carries
  // Z to X.
  if (FxDot(d, FxCross(g, z)) > 0.0f) phi = -phi;
  return Mul(b, AxisAngle(d, phi));
}

// Adapts a builder to the one-argument apply handler that the channel table stores. The builder is
// a template argument, so each instantiation is a plain function that needs no extra state.
template <FxQuadOrientBuilder B>
void ApplyWithPivot(FxApplyContext* c) {
  const FxVec3 v = FxRecVec3(c->head.record, kPivot);
  const float pivot[3] = {v.x, v.y, v.z};
  B(c, pivot);
}

}  // namespace

// Row is the orientation, column the variant. Type 2 owns two rows, split by the option word,
// which shifts types 3 to 5 down by one. Type 2 with option 0, the second flag set and
// inherit-scale 0 lands in row 3, column 3, mode 15. Rows that repeat their last number have no
// separate variant without the parent.
std::uint32_t FxKindCSelectOrientationMode(const FxInstallCursor& cursor) {
  static constexpr std::uint8_t kModes[7][4] = {
      {5, 6, 7, 7},     {1, 2, 3, 4},     {8, 9, 10, 11},   {12, 13, 14, 15},
      {16, 17, 18, 19}, {20, 21, 22, 22}, {23, 24, 25, 25},
  };
  const std::uint32_t type = FxRecU32(cursor.record, kOrientationType);
  // Must precede the table lookup, since type 6 would index row 7 of seven.
  if (type > 5) return 0;
  int row = static_cast<int>(type);
  if (type == 2 && FxRecU32(cursor.record, kOrientationOption) != 1) row = 3;
  if (type > 2) row = static_cast<int>(type) + 1;
  int column = 0;
  if (cursor.euler_order) {
    column = 1;
  } else if (cursor.second_flag) {
    column = FxRecU32(cursor.record, kInheritScale) != 0 ? 2 : 3;
  }
  return kModes[row][column];
}

// The parent is part of the stored basis here, unlike in the three variants that follow.
void FxKindCOrientEuler(FxApplyContext* c, const float pivot[3]) {
  const QuadInputs in(c, pivot);
  Finish(c, in, Mul(in.Euler(), in.parent), Corners::kTurn);
}
void FxKindCOrientEulerXyzQuat(FxApplyContext* c, const float pivot[3]) {
  const QuadInputs in(c, pivot);
  Finish(c, in, Mul(in.EulerXyz(), in.ParentRotation()), Corners::kScaleFirst);
}
void FxKindCOrientEulerParentAfter(FxApplyContext* c, const float pivot[3]) {
  const QuadInputs in(c, pivot);
  Finish(c, in, in.Euler(), Corners::kParentAfter);
}
void FxKindCOrientEulerNoParent(FxApplyContext* c, const float pivot[3]) {
  const QuadInputs in(c, pivot);
  Finish(c, in, in.Euler(), Corners::kTurn);
}

// The element position does not enter, so elements with equal roll and scale share one plane. Here
// the scale acts after the roll, along the camera axes.
void FxKindCOrientScreen(FxApplyContext* c, const float pivot[3]) {
  const QuadInputs in(c, pivot);
  Finish(c, in, Mul(ScaleColumns(in.Roll(), in.k), in.camera_axes), Corners::kTurn);
}
// Scaling before the roll keeps a stretched quad's proportions while it rolls.
void FxKindCOrientScreenScaleFirst(FxApplyContext* c, const float pivot[3]) {
  const QuadInputs in(c, pivot);
  Finish(c, in, Mul(in.Roll(), in.camera_axes), Corners::kScaleFirst);
}
void FxKindCOrientScreenScaleAfter(FxApplyContext* c, const float pivot[3]) {
  const QuadInputs in(c, pivot);
  Finish(c, in, Mul(in.Roll(), in.camera_axes), Corners::kScaleAfter);
}

// The facing builders differ from the point builders below only in the viewpoint they pass, the
// eye or the reference point.
void FxKindCOrientFaceCamera(FxApplyContext* c, const float pivot[3]) {
  const QuadInputs in(c, pivot);
  Finish(c, in, FaceWithCameraUp(in, in.eye), Corners::kTurn);
}
void FxKindCOrientFaceCameraWorldUp(FxApplyContext* c, const float pivot[3]) {
  const QuadInputs in(c, pivot);
  Finish(c, in, FaceWithWorldUp(in, in.eye), Corners::kScaleFirst);
}
void FxKindCOrientFaceCameraWorldUpParentAfter(FxApplyContext* c, const float pivot[3]) {
  const QuadInputs in(c, pivot);
  Finish(c, in, FaceWithWorldUp(in, in.eye), Corners::kParentAfter);
}
void FxKindCOrientFaceCameraWorldUpNoParent(FxApplyContext* c, const float pivot[3]) {
  const QuadInputs in(c, pivot);
  Finish(c, in, FaceWithWorldUp(in, in.eye), Corners::kTurn);
}

void FxKindCOrientFacePoint(FxApplyContext* c, const float pivot[3]) {
  const QuadInputs in(c, pivot);
  Finish(c, in, FaceWithCameraUp(in, in.reference), Corners::kTurn);
}
void FxKindCOrientFacePointWorldUp(FxApplyContext* c, const float pivot[3]) {
  const QuadInputs in(c, pivot);
  Finish(c, in, FaceWithWorldUp(in, in.reference), Corners::kScaleFirst);
}
void FxKindCOrientFacePointWorldUpParentAfter(FxApplyContext* c, const float pivot[3]) {
  const QuadInputs in(c, pivot);
  Finish(c, in, FaceWithWorldUp(in, in.reference), Corners::kParentAfter);
}
void FxKindCOrientFacePointWorldUpNoParent(FxApplyContext* c, const float pivot[3]) {
  const QuadInputs in(c, pivot);
  Finish(c, in, FaceWithWorldUp(in, in.reference), Corners::kTurn);
}

void FxKindCOrientAxial(FxApplyContext* c, const float pivot[3]) {
  const QuadInputs in(c, pivot);
  Finish(c, in, TurnAboutUp(in, Mul(in.Euler(), in.parent)), Corners::kTurn);
}
// The corners are scaled before the turn, as kScaleFirst will do, so that an uneven scale tilts
// the axis the same way as the quad.
void FxKindCOrientAxialCornersXyz(FxApplyContext* c, const float pivot[3]) {
  const QuadInputs in(c, pivot);
  const Mat e = in.EulerXyz();
  FxVec3 turned[4];
  for (int i = 0; i < 4; ++i) turned[i] = Times(FxMul(in.corners[i], in.k), e);
  Finish(c, in, AxisFromCorners(in, turned), Corners::kScaleFirst);
}
void FxKindCOrientAxialCornersParentAfter(FxApplyContext* c, const float pivot[3]) {
  const QuadInputs in(c, pivot);
  const Mat e = Mul(in.Euler(), in.parent);
  FxVec3 turned[4];
  for (int i = 0; i < 4; ++i) turned[i] = Times(in.corners[i], e);
  Finish(c, in, AxisFromCorners(in, turned), Corners::kParentAfter);
}
void FxKindCOrientAxialCorners(FxApplyContext* c, const float pivot[3]) {
  const QuadInputs in(c, pivot);
  const Mat e = in.Euler();
  FxVec3 turned[4];
  for (int i = 0; i < 4; ++i) turned[i] = Times(in.corners[i], e);
  Finish(c, in, AxisFromCorners(in, turned), Corners::kTurn);
}

// MotionDirection comes first, since it consumes the stream state even when the builder then
// leaves early.
void FxKindCOrientMotion(FxApplyContext* c, const float pivot[3]) {
  FxVec3 d;
  if (!MotionDirection(c, &d)) return;
  const QuadInputs in(c, pivot);
  Finish(c, in, Mul(in.Euler(), ParentToward(in, d)), Corners::kTurn);
}
void FxKindCOrientMotionWorldXyz(FxApplyContext* c, const float pivot[3]) {
  FxVec3 d;
  if (!MotionDirection(c, &d)) return;
  const QuadInputs in(c, pivot);
  Finish(c, in, Mul(in.EulerXyz(), WorldToward(d)), Corners::kScaleFirst);
}
void FxKindCOrientMotionWorld(FxApplyContext* c, const float pivot[3]) {
  FxVec3 d;
  if (!MotionDirection(c, &d)) return;
  const QuadInputs in(c, pivot);
  Finish(c, in, Mul(in.Euler(), WorldToward(d)), Corners::kScaleAfter);
}
// The parent is aimed along d and turned to the camera before the Euler angles go in front, so
// these act inside the finished frame.
void FxKindCOrientMotionFacing(FxApplyContext* c, const float pivot[3]) {
  FxVec3 d;
  if (!MotionDirection(c, &d)) return;
  const QuadInputs in(c, pivot);
  Finish(c, in, Mul(in.Euler(), TurnAboutUp(in, ParentToward(in, d))), Corners::kTurn);
}
// Here the camera turn comes last, over the Euler angles, and is made about d rather than about
// the basis's up row.
void FxKindCOrientMotionFacingWorldXyz(FxApplyContext* c, const float pivot[3]) {
  FxVec3 d;
  if (!MotionDirection(c, &d)) return;
  const QuadInputs in(c, pivot);
  Finish(c, in, TurnAboutMotion(in, Mul(in.EulerXyz(), WorldToward(d)), d), Corners::kScaleFirst);
}
void FxKindCOrientMotionFacingWorld(FxApplyContext* c, const float pivot[3]) {
  FxVec3 d;
  if (!MotionDirection(c, &d)) return;
  const QuadInputs in(c, pivot);
  Finish(c, in, TurnAboutMotion(in, Mul(in.Euler(), WorldToward(d)), d), Corners::kScaleAfter);
}

namespace {
// The index is the mode number. Keep the order equal to that of kFxKindCOrientationModes and to
// the numbers in kModes.
constexpr FxQuadOrientBuilder kBuilders[kFxKindCOrientationModeCount] = {
    nullptr,
    &FxKindCOrientEuler,
    &FxKindCOrientEulerXyzQuat,
    &FxKindCOrientEulerParentAfter,
    &FxKindCOrientEulerNoParent,
    &FxKindCOrientScreen,
    &FxKindCOrientScreenScaleFirst,
    &FxKindCOrientScreenScaleAfter,
    &FxKindCOrientFaceCamera,
    &FxKindCOrientFaceCameraWorldUp,
    &FxKindCOrientFaceCameraWorldUpParentAfter,
    &FxKindCOrientFaceCameraWorldUpNoParent,
    &FxKindCOrientFacePoint,
    &FxKindCOrientFacePointWorldUp,
    &FxKindCOrientFacePointWorldUpParentAfter,
    &FxKindCOrientFacePointWorldUpNoParent,
    &FxKindCOrientAxial,
    &FxKindCOrientAxialCornersXyz,
    &FxKindCOrientAxialCornersParentAfter,
    &FxKindCOrientAxialCorners,
    &FxKindCOrientMotion,
    &FxKindCOrientMotionWorldXyz,
    &FxKindCOrientMotionWorld,
    &FxKindCOrientMotionFacing,
    &FxKindCOrientMotionFacingWorldXyz,
    &FxKindCOrientMotionFacingWorld,
};
}  // namespace

FxQuadOrientBuilder FxKindCOrientationBuilder(std::uint32_t mode) {
  return mode < kFxKindCOrientationModeCount ? kBuilders[mode] : nullptr;
}

// Carries the start position into the world by scale, rotation, then translation, with neutral
// values for an absent parent. The zero direction makes MotionDirection collapse the quad until an
// update has recorded a move.
void FxInitMotionDirection(FxBirthContext* c) {
  const FxVec3 s = FxV(c->parent_scale ? c->parent_scale : kOne);
  Mat g;
  FxQuaternionToMatrix(g.m, c->parent_rotation ? c->parent_rotation : kFxZeroRotation);
  const FxVec3 t0 = FxV(c->parent_translate ? c->parent_translate : kFxZeroVec3);
  std::uint8_t* s_out = FxStreamAt(c->head);
  FxStoreV(s_out, Times(FxMul(FxV(c->start_translate), s), g) + t0);
  FxStoreV(s_out + 12, {0, 0, 0});
  c->head.cursor += 24;
}

void FxUpdateMotionDirection(FxElementContext* c) {
  std::uint8_t* s = FxStreamAt(c->head);
  const FxVec3 w = FxV(c->element_position);
  // The direction has to be taken before the position is overwritten. From (1,0,0) to (1,3,0) it
  // stores (0,1,0); with the two stores swapped the difference would be zero in every frame.
  FxStoreV(s + 12, FxNormalise(w - FxLoadV(s)));
  FxStoreV(s, w);
  c->head.cursor += 24;
}

#define FX_ORIENT_ENTRY(B) \
  { 0, nullptr, nullptr, &ApplyWithPivot<&B> }
// The 24 bytes must equal the cursor steps in FxInitMotionDirection, FxUpdateMotionDirection and
// MotionDirection.
#define FX_MOTION_ENTRY(B) \
  { 24, &FxInitMotionDirection, &FxUpdateMotionDirection, &ApplyWithPivot<&B> }
const FxChannelMode kFxKindCOrientationModes[kFxKindCOrientationModeCount] = {
    {0, nullptr, nullptr, nullptr},
    FX_ORIENT_ENTRY(FxKindCOrientEuler),
    FX_ORIENT_ENTRY(FxKindCOrientEulerXyzQuat),
    FX_ORIENT_ENTRY(FxKindCOrientEulerParentAfter),
    FX_ORIENT_ENTRY(FxKindCOrientEulerNoParent),
    FX_ORIENT_ENTRY(FxKindCOrientScreen),
    FX_ORIENT_ENTRY(FxKindCOrientScreenScaleFirst),
    FX_ORIENT_ENTRY(FxKindCOrientScreenScaleAfter),
    FX_ORIENT_ENTRY(FxKindCOrientFaceCamera),
    FX_ORIENT_ENTRY(FxKindCOrientFaceCameraWorldUp),
    FX_ORIENT_ENTRY(FxKindCOrientFaceCameraWorldUpParentAfter),
    FX_ORIENT_ENTRY(FxKindCOrientFaceCameraWorldUpNoParent),
    FX_ORIENT_ENTRY(FxKindCOrientFacePoint),
    FX_ORIENT_ENTRY(FxKindCOrientFacePointWorldUp),
    FX_ORIENT_ENTRY(FxKindCOrientFacePointWorldUpParentAfter),
    FX_ORIENT_ENTRY(FxKindCOrientFacePointWorldUpNoParent),
    FX_ORIENT_ENTRY(FxKindCOrientAxial),
    FX_ORIENT_ENTRY(FxKindCOrientAxialCornersXyz),
    FX_ORIENT_ENTRY(FxKindCOrientAxialCornersParentAfter),
    FX_ORIENT_ENTRY(FxKindCOrientAxialCorners),
    FX_MOTION_ENTRY(FxKindCOrientMotion),
    FX_MOTION_ENTRY(FxKindCOrientMotionWorldXyz),
    FX_MOTION_ENTRY(FxKindCOrientMotionWorld),
    FX_MOTION_ENTRY(FxKindCOrientMotionFacing),
    FX_MOTION_ENTRY(FxKindCOrientMotionFacingWorldXyz),
    FX_MOTION_ENTRY(FxKindCOrientMotionFacingWorld),
};
#undef FX_ORIENT_ENTRY
#undef FX_MOTION_ENTRY
