// Kind G's transform builders and element loops.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "effect/machinery/fx_apply_loop.h"
#include "effect/machinery/fx_record.h"
#include "effect/nodes/fx_kind_c_orient.h"
#include "effect/nodes/fx_kind_g.h"
#include "effect/nodes/fx_orient_basis.h"

using namespace fx_kind_g;

namespace {

using namespace fx_orient;

// Stored by the motion builders when there is no direction: the three basis rows become zero, so
// the mesh shrinks to a point at its element's position.
constexpr Mat kZero = {{0, 0, 0, 0, 0, 0, 0, 0, 0}};

// Clamps first because the dot product of two unit vectors can round to just past 1, and acos
// would then return NaN.
float SafeAcos(float v) { return std::acos(std::min(1.0f, std::max(-1.0f, v))); }

void Store(FxApplyContext* c, const Mat& m) { std::memcpy(c->quad_basis, m.m, sizeof c->quad_basis); }

// Facing with the camera's up axis: Tk [r; u; f], f from `from` toward the element.
Mat FaceCameraUp(const Inputs& in, const FxVec3& from) {
  // f points from the element to `from`. With the element at the origin, `from` at (0, 0, 5) and
  // camera up (0, 1, 0), f is (0, 0, 1), r is (1, 0, 0) and u is (0, 1, 0).
  const FxVec3 f = FxNormalise(from - in.position);
  const FxVec3 r = FxNormalise(FxCross(Row(in.camera_axes, 1), f));
  const FxVec3 u = FxCross(f, r);
  // The parent's scale multiplies the columns before the turn, so it stretches along r, u and f
  // and not along the rolled axes of the mesh.
  return Mul(ScaleColumns(in.Roll(), in.k), Rows(r, u, f));
}

// Facing away with the world's up axis: T L^-1, L the 3x3 of columns r, u, f;
// T alone when L is singular.
Mat FaceWorldUp(const Inputs& in, const FxVec3& from) {
  const FxVec3 f = FxNormalise(in.position - from);
  // This is (0, 1, 0) x f, which keeps r level. For f = (0, 1, 0) it is a zero vector; Inverse
  // then refuses L, since its determinant test fails for zero and for NaN alike.
  const FxVec3 r = FxNormalise(FxVec3{f.z, 0.0f, -f.x});
  const FxVec3 u = FxCross(f, r);
  const Mat columns = {{r.x, u.x, f.x, r.y, u.y, f.y, r.z, u.z, f.z}};
  Mat inverse;
  if (!Inverse(columns, &inverse)) return in.Roll();
  return Mul(in.Roll(), inverse);
}

// The parent basis turned so that its Y row runs along d.
Mat AlongMotionUnderParent(const Inputs& in, const FxVec3& d) {
  const FxVec3 y = FxNormalise(Row(in.parent, 1));
  const FxVec3 axis = FxCross(y, d);
  // For unit vectors this is the squared sine of the angle, so the branch takes y and d within
  // about 0.001 radian of parallel, where the axis is too short to give a dependable direction.
  if (FxDot(axis, axis) <= 1e-6f) {
    if (FxDot(y, d) >= 0.0f) return in.parent;
    Mat b = in.parent;
    // Negating the X and Y rows is a half turn about the Z row: Y now runs along d and the basis
    // is not mirrored.
    for (int j = 0; j < 6; ++j) b.m[j] = -b.m[j];
    return b;
  }
  // The turn stands on the right, so it acts on the three parent rows in world space. The angle
  // holds for a unit d; nothing here normalises it.
  return Mul(in.parent, AxisAngle(FxNormalise(axis), SafeAcos(FxDot(y, d))));
}

// Rd: the world Y axis turned onto d.
Mat AlongMotionWorld(const FxVec3& d) {
  // The axis is world Y x d. For d = (1, 0, 0) it is (0, 0, -1) with an angle of 90 degrees, which
  // carries (0, 1, 0) onto (1, 0, 0). For a vertical d it vanishes, and Z stands in: the angle is
  // then 0 for up and 180 degrees for down.
  FxVec3 a{d.z, 0.0f, -d.x};
  a = FxDot(a, a) > 0.0f ? FxNormalise(a) : FxVec3{0, 0, 1};
  return AxisAngle(a, SafeAcos(d.y));
}

// b turned about d until its Z row, in the plane at right angles to d, points
// toward the camera.
Mat TurnTowardCamera(const Inputs& in, const Mat& b, const FxVec3& d) {
  const FxVec3 bz = FxNormalise(Row(b, 2));
  // Taking out the part along d leaves the Z row's direction in the plane of the turn; c below
  // gets the same treatment, so phi is measured about d alone.
  const FxVec3 z = FxNormalise(bz - d * FxDot(bz, d));
  const FxVec3 ch = FxNormalise(in.eye - in.position);
  const FxVec3 c = FxNormalise(ch - d * FxDot(ch, d));
  float phi = SafeAcos(FxDot(c, z));
  // acos gives no sign. With d = (0, 1, 0), z = (0, 0, 1) and c = (1, 0, 0), c x z is (0, -1, 0),
  // so phi stays +90 degrees and takes z onto c; the opposite side needs the negative angle.
  if (FxDot(d, FxCross(c, z)) > 0.0f) phi = -phi;
  return Mul(b, AxisAngle(d, phi));
}

// The motion direction of modes 10-15: the stored direction after the stored
// position; false (the basis collapses) when it is zero.
bool Direction(FxApplyContext* c, FxVec3* d) {
  *d = FxLoadV(FxStreamAt(c->head) + 12);
  // Steps over both stored vectors, 12 bytes each, before the zero test, so a collapsed element
  // leaves the cursor in the same place as a moving one.
  c->head.cursor += 24;
  return !(std::fabs(d->x) < 1e-6f && std::fabs(d->y) < 1e-6f && std::fabs(d->z) < 1e-6f);
}

}  // namespace

// Rows are multiplied from the left, so the element's own scale and angles act first and the
// parent basis after them.
void FxKindGTransformEuler(FxApplyContext* c) {
  const Inputs in(c);
  Store(c, Mul(in.Euler(), in.parent));
}

// Uses the camera axes themselves as the basis, so the element's position plays no part and
// elements with equal roll and scale lie parallel on screen.
void FxKindGTransformScreen(FxApplyContext* c) {
  const Inputs in(c);
  Store(c, Mul(ScaleColumns(in.Roll(), in.k), in.camera_axes));
}

void FxKindGTransformFaceCamera(FxApplyContext* c) {
  const Inputs in(c);
  Store(c, FaceCameraUp(in, in.eye));
}

// Unlike the camera-up form, this path leaves the parent's scale out.
void FxKindGTransformFaceCameraWorldUp(FxApplyContext* c) {
  const Inputs in(c);
  Store(c, FaceWorldUp(in, in.eye));
}

void FxKindGTransformFacePoint(FxApplyContext* c) {
  const Inputs in(c);
  Store(c, FaceCameraUp(in, in.reference));
}

void FxKindGTransformFacePointWorldUp(FxApplyContext* c) {
  const Inputs in(c);
  Store(c, FaceWorldUp(in, in.reference));
}

// Keeps the rolled and scaled Y row as a fixed axis and swings X and Z about it to face the eye.
// With no roll, unit scales and the element straight ahead along +Z, y is (0, 1, 0), x is (-1, 0,
// 0) and z is (0, 0, -1), back toward the eye.
void FxKindGTransformAxial(FxApplyContext* c) {
  const Inputs in(c);
  const Mat tk = ScaleColumns(in.Roll(), in.k);
  const FxVec3 y = Row(tk, 1);
  const FxVec3 v = FxNormalise(in.position - in.eye);
  const FxVec3 x = FxNormalise(FxCross(v, y)) * FxLength(Row(tk, 0));
  const FxVec3 z = FxNormalise(FxCross(x, y)) * std::fabs(in.scale.z * in.k.z);
  Store(c, Rows(x, y, z));
}

// Direction must run even if its result is zero, because it also moves the stream cursor.
void FxKindGTransformMotion(FxApplyContext* c) {
  const Inputs in(c);
  FxVec3 d;
  if (!Direction(c, &d)) return Store(c, kZero);
  Store(c, Mul(in.Euler(), AlongMotionUnderParent(in, d)));
}

// Differs from FxKindGTransformMotionWorld in the order of the element's own rotations; neither
// reads the parent basis.
void FxKindGTransformMotionWorldXyz(FxApplyContext* c) {
  const Inputs in(c);
  FxVec3 d;
  if (!Direction(c, &d)) return Store(c, kZero);
  Store(c, Mul(in.EulerXyz(), AlongMotionWorld(d)));
}

void FxKindGTransformMotionWorld(FxApplyContext* c) {
  const Inputs in(c);
  FxVec3 d;
  if (!Direction(c, &d)) return Store(c, kZero);
  Store(c, Mul(in.Euler(), AlongMotionWorld(d)));
}

// The Y row stays on the motion while X and Z are rebuilt around it from the view direction. They
// take their lengths from the old rows, so scale held in the parent basis survives, and the
// element's own angles are applied within the result.
void FxKindGTransformMotionFacing(FxApplyContext* c) {
  const Inputs in(c);
  FxVec3 d;
  if (!Direction(c, &d)) return Store(c, kZero);
  const Mat b = AlongMotionUnderParent(in, d);
  const FxVec3 y = Row(b, 1);
  const FxVec3 v = FxNormalise(in.position - in.eye);
  const FxVec3 x = FxNormalise(FxCross(v, y)) * FxLength(Row(b, 0));
  const FxVec3 z = FxNormalise(FxCross(x, y)) * FxLength(Row(b, 2));
  Store(c, Mul(in.Euler(), Rows(x, y, z)));
}

// Here the own rotation comes before the turn to the camera, so it is the Z row of the finished
// matrix that ends up facing the eye.
void FxKindGTransformMotionFacingWorldXyz(FxApplyContext* c) {
  const Inputs in(c);
  FxVec3 d;
  if (!Direction(c, &d)) return Store(c, kZero);
  Store(c, TurnTowardCamera(in, Mul(in.EulerXyz(), AlongMotionWorld(d)), d));
}

void FxKindGTransformMotionFacingWorld(FxApplyContext* c) {
  const Inputs in(c);
  FxVec3 d;
  if (!Direction(c, &d)) return Store(c, kZero);
  Store(c, TurnTowardCamera(in, Mul(in.Euler(), AlongMotionWorld(d)), d));
}

#define FX_TRANSFORM_ENTRY(fn) \
  { 0, nullptr, nullptr, &fn }
// The 24 must equal the number of bytes Direction steps over.
#define FX_MOTION_ENTRY(fn) \
  { 24, &FxInitMotionDirection, &FxUpdateMotionDirection, &fn }
// Indexed by mode number, so the empty entries 0, 2 and 4 have to stay in place. Modes 10 to 15
// keep motion state in the stream.
const FxChannelMode kFxKindGTransformModes[kFxKindGTransformModeCount] = {
    {0, nullptr, nullptr, nullptr},
    FX_TRANSFORM_ENTRY(FxKindGTransformEuler),
    {0, nullptr, nullptr, nullptr},
    FX_TRANSFORM_ENTRY(FxKindGTransformScreen),
    {0, nullptr, nullptr, nullptr},
    FX_TRANSFORM_ENTRY(FxKindGTransformFaceCamera),
    FX_TRANSFORM_ENTRY(FxKindGTransformFaceCameraWorldUp),
    FX_TRANSFORM_ENTRY(FxKindGTransformFacePoint),
    FX_TRANSFORM_ENTRY(FxKindGTransformFacePointWorldUp),
    FX_TRANSFORM_ENTRY(FxKindGTransformAxial),
    FX_MOTION_ENTRY(FxKindGTransformMotion),
    FX_MOTION_ENTRY(FxKindGTransformMotionWorldXyz),
    FX_MOTION_ENTRY(FxKindGTransformMotionWorld),
    FX_MOTION_ENTRY(FxKindGTransformMotionFacing),
    FX_MOTION_ENTRY(FxKindGTransformMotionFacingWorldXyz),
    FX_MOTION_ENTRY(FxKindGTransformMotionFacingWorld),
};
#undef FX_TRANSFORM_ENTRY
#undef FX_MOTION_ENTRY

// Element loops.

namespace {

// Runs the elements of a node and emits one mesh request. Start must succeed first, Parent must
// precede the Element calls that rely on it, and Finish comes last. Instance records are indexed
// by element, while the index list holds the drawing order. Spawned is passed on to the parent
// setup.
template <bool Spawned>
class MeshLoop {
 public:
  MeshLoop(FxDrawPass* pass, FxDrawNode* node) : pass_(pass), node_(node) {}

  // Relies on node->live being grouped by slot: slots with live counts 2, 0 and 3 take entries
  // 0-1, none and 2-4. The test on k stops the walk if the slot counts add up to more than
  // live_count.
  static void Plain(FxDrawPass* pass, FxDrawNode* node) {
    MeshLoop l(pass, node);
    if (!l.Start(0)) return;
    std::uint32_t k = 0;
    for (std::int32_t s = 0; s < node->slots_in_use && std::uint32_t(s) < node->slot_capacity; ++s) {
      const FxParentSlot& slot = node->slots[s];
      if (slot.live == 0) continue;
      l.Parent(slot);
      for (std::uint32_t n = 0; n < slot.live && k < node->live_count; ++n, ++k) l.Element(node->live[k], k);
    }
    l.Finish(l.list_, k, FxRecF32(node->record, kOrderKey));
  }

  // Depth keys are stored by element index, not by place, so they stay valid while the sort moves
  // the indices.
  static void Sorted(FxDrawPass* pass, FxDrawNode* node) {
    if (!node->depth_keys || !node->sort_index) return;
    MeshLoop l(pass, node);
    if (!l.Start(0)) return;
    const std::uint32_t live = std::min(node->live_count, node->element_capacity);
    for (std::uint32_t k = 0; k < live; ++k) {
      const std::int32_t i = node->live[k];
      node->depth_keys[i] = FxViewDepthKey(pass->view, node->elements[i].position);
    }
    std::memcpy(node->sort_index, node->live, sizeof(std::int32_t) * node->element_capacity);
    FxCombSortIndices(node->sort_index, live, node->depth_keys);
    for (std::uint32_t k = 0; k < live; ++k) {
      const std::int32_t i = node->sort_index[k];
      // Neighbours in depth order can belong to different slots, so the parent is loaded anew for
      // each element.
      l.Parent(node->slots[FxElementSlot(std::uint32_t(i), node->element_capacity, node->slot_capacity)]);
      l.Element(i, k);
    }
    l.Finish(l.list_, live, FxRecF32(node->record, kOrderKey));
  }

  // The element index serves as packet number and list place too, so single draws of different
  // elements do not overwrite one another: element 7 fills packet 7 and list_[7], and its order
  // starts at list_ + 7 with a count of 1.
  static void Single(FxDrawPass* pass, FxDrawNode* node) {
    const std::uint32_t i = pass->element_index;
    if (i >= node->element_capacity) return;
    MeshLoop l(pass, node);
    if (!l.Start(i)) return;
    l.Parent(node->slots[FxElementSlot(i, node->element_capacity, node->slot_capacity)]);
    l.Element(std::int32_t(i), i);
    l.Finish(l.list_ + i, 1, 0.0f);
  }

 private:
  // The buffer's arrays and the pass of `packet`; false when nothing may be
  // written (no request room, an empty node, a packet past the counted ones).
  bool Start(std::uint32_t packet) {
    if (!pass_->commands || pass_->commands >= pass_->commands_end) return false;
    if (!node_->record || !node_->slots || !node_->elements || !node_->live || !node_->extra) return false;
    work_ = static_cast<FxModelWorkBlock*>(node_->extra);
    const std::uint32_t buffer = pass_->buffer_index < work_->buffer_count ? pass_->buffer_index : 0;
    if (packet >= work_->pass_count) return false;
    instances_ = work_->instances[buffer];
    list_ = work_->index_lists[buffer];
    // Packets lie buffer after buffer: with a pass_count of 4, packet 2 of buffer 1 is entry 6.
    mesh_pass_ = &work_->passes[std::size_t(buffer) * work_->pass_count + packet];
    a_.Start(pass_, node_);
    Reset();
    return true;
  }

  // Runs in Start and after each element, so a program begins without the last one's transform or
  // texture layers. Plain loads a parent once per slot, so this must leave the parent values
  // alone.
  void Reset() {
    a_.ResetTransform();
    FxResetTexLayers(&a_.c);
  }

  void Parent(const FxParentSlot& slot) {
    a_.Parent<Spawned>(pass_, node_, slot, {kColourInherit, kAlphaInherit, kAlphaInheritMode});
  }

  // Runs the apply program of element i and fills its instance record; k is
  // its place in the index list.
  void Element(std::int32_t i, std::uint32_t k) {
    FxApplyContext& c = a_.c;
    std::memset(c.quad_basis, 0, sizeof c.quad_basis);
    a_.RunElement(node_, i);
    const FxElementRecord& e = node_->elements[i];
    list_[k] = std::uint32_t(i);
    FxMeshElement& r = instances_[i];
    // Widens the 3x3 basis to a row-major 4x4 matrix: the fourth column is 0, 0, 0, 1 and the
    // position is the last row.
    for (int row = 0; row < 3; ++row) {
      std::memcpy(&r.world[4 * row], &c.quad_basis[3 * row], 12);
      r.world[4 * row + 3] = 0.0f;
    }
    std::memcpy(&r.world[12], e.position, 12);
    r.world[15] = 1.0f;
    std::memcpy(r.colour, c.colour[0], 12);
    r.colour[3] = c.alpha;
    const float* m0 = c.layers[0].matrix;
    const float* m1 = c.layers[1].matrix;
    const float offsets[4] = {m0[12], m0[13], m1[12], m1[13]};
    // Packs the upper 2x2 of the layer matrix by columns, the first pair giving the new u and the
    // second the new v; the translation travels in offsets.
    const float uv0[4] = {m0[0], m0[4], m0[1], m0[5]};
    const float uv1[4] = {m1[0], m1[4], m1[1], m1[5]};
    std::memcpy(r.registers[0], offsets, 16);
    std::memcpy(r.registers[1], uv0, 16);
    std::memcpy(r.registers[2], uv1, 16);
    std::memcpy(r.registers[3], c.layer_colour_scale[0], 16);
    std::memcpy(r.registers[4], c.layer_colour_scale[1], 16);
    Reset();
  }

  // Stores pointers and not copies, so the instances, the order list and the node's material must
  // stay in place until the request has been used.
  void Finish(const std::uint32_t* order, std::uint32_t count, float order_key) {
    FxMeshPass& p = *mesh_pass_;
    p.model = work_->model;
    p.material = &node_->material;
    p.vertex_buffers = work_->vertex_buffers;
    p.index_buffers = work_->index_buffers;
    p.elements = instances_;
    p.order = order;
    p.element_count = count;
    p.programs = work_->programs;
    p.parameters = &node_->material;
    p.falloff = work_->shader_words;
    p.bindings[0] = work_->bindings[0];
    p.bindings[1] = work_->bindings[1];
    p.element_capacity = node_->element_capacity;
    FxDrawRequest& r = *pass_->commands++;
    r.kind = kFxRequestMesh;
    r.word = static_cast<std::uint32_t>(node_->record - node_->blob);
    r.payload = &p;
    r.word2 = pass_->command_word;
    r.sort_key = order_key;
    r.offset = 0;
    r.vertex_count = count;
  }

  FxDrawPass* pass_;
  FxDrawNode* node_;
  FxModelWorkBlock* work_ = nullptr;
  FxMeshElement* instances_ = nullptr;
  std::uint32_t* list_ = nullptr;
  FxMeshPass* mesh_pass_ = nullptr;
  FxApplyLoopContext a_;
};

// The per-element flag wins over the record's sort flag; a missing node or record falls back to
// the plain loop.
FxElementLoop Select(const FxDrawNode* node, std::uint8_t per_element, const FxElementLoop (&loops)[3]) {
  if (per_element) return loops[2];
  if (node && node->record && node->record[kSorted]) return loops[1];
  return loops[0];
}

}  // namespace

void FxElementLoopGSpawnPlain(FxDrawPass* p, FxDrawNode* n) { MeshLoop<true>::Plain(p, n); }
void FxElementLoopGSpawnSorted(FxDrawPass* p, FxDrawNode* n) { MeshLoop<true>::Sorted(p, n); }
void FxElementLoopGSpawnSingle(FxDrawPass* p, FxDrawNode* n) { MeshLoop<true>::Single(p, n); }
void FxElementLoopGBuildPlain(FxDrawPass* p, FxDrawNode* n) { MeshLoop<false>::Plain(p, n); }
void FxElementLoopGBuildSorted(FxDrawPass* p, FxDrawNode* n) { MeshLoop<false>::Sorted(p, n); }
void FxElementLoopGBuildSingle(FxDrawPass* p, FxDrawNode* n) { MeshLoop<false>::Single(p, n); }

namespace {
// The order plain, sorted, single is what Select's indices 0, 1 and 2 expect.
constexpr FxElementLoop kSpawn[3] = {&FxElementLoopGSpawnPlain, &FxElementLoopGSpawnSorted, &FxElementLoopGSpawnSingle};
constexpr FxElementLoop kBuild[3] = {&FxElementLoopGBuildPlain, &FxElementLoopGBuildSorted, &FxElementLoopGBuildSingle};
}  // namespace

FxElementLoop FxSelectSpawnElementLoopG(const FxDrawNode* n, std::uint8_t f) { return Select(n, f, kSpawn); }
FxElementLoop FxSelectBuildElementLoopG(const FxDrawNode* n, std::uint8_t f) { return Select(n, f, kBuild); }
