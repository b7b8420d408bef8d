/*
 * Implements a placed, animated and drawable stage object, and the fixed-capacity list that drives
 * a group of them. A CCast keeps two positions: position_ feeds the world matrix, while pending_
 * moves with the capsule and the sweep box as pushes are applied. Its models sit in slots with
 * variants, all carved from one block, so CreateModelSlots has to run before CreateModel can fill
 * a slot. Animate advances the models, rebuilds the world matrix and steps the colour fade, and
 * Draw then reads those results. CCasts holds borrowed pointers, writes each index into its cast's
 * id and forwards Update, Animate and Draw.
 */
#include "stage/cast.h"

#include <cmath>
#include <initializer_list>
#include <cstring>
#include <new>

#include "base/log.h"
#include "core/region.h"
#include "core/timer.h"
#include "graphics/ccamera.h"
#include "graphics/model_object.h"
#include "graphics/shader_selection.h"
#include "stage/hit_test.h"

namespace {

constexpr MemoryRegionId kCastRegion = 4;

// Rounds up to the next multiple of 16, so blocks laid end to end stay 16-byte aligned: 20 gives
// 32, and 32 stays 32.
std::size_t Pad16(std::size_t n) { return (n + 15u) & ~static_cast<std::size_t>(15u); }

// A null table means one variant in every slot. Otherwise only the low 16 bits count, read as
// signed: 0x10002 gives 2, and 0xffff reads as -1 and becomes 0.
int VariantsOf(const std::int32_t* counts, int slot) {
  if (!counts) return 1;
  const int n = static_cast<std::int16_t>(counts[slot] & 0xffff);
  return n < 0 ? 0 : n;
}

// The size of one slot's share of the model buffer: its models, then the
// five pointer arrays (node remap, node flags A and B, draw buffers A and B).
std::size_t SlotShare(int n) { return Pad16(sizeof(ModelObject) * n) + 5 * Pad16(sizeof(void*) * n); }

}  // namespace

CCast::CCast() { InitFields(); }

CCast::~CCast() { ReleaseModels(); }

// Sets the data fields only; slots_, slotCount_ and ownsSlots_ are left alone, which lets Init run
// on a cast that already has its models.
void CCast::InitFields() {
  Mat44SetIdentity(world_);
  home_ = homeRotation_ = pending_ = capsuleBottom_ = capsuleTop_ = boxHalf_ = Vec4(0, 0, 0, 0);
  sweepMin_ = sweepMax_ = spawn_ = Vec4(0, 0, 0, 0);
  fadeDuration_ = fadeElapsed_ = fanAngle_ = sortDepth_ = 0;
  sortIndex_ = kind_ = modelSetWord_ = referenceNode_ = countdown_ = 0;
  state_ = 0;
  id_ = -1;
  subframe_ = true;
  scale_ = Vec4(1, 1, 1, 1);
  rotation_ = Vec4(0, 0, 0, 1);
  bodyRadius_ = kDefaultBodyRadius;
  bodyHeight_ = kDefaultBodyHeight;
  Vec4 p(0, 0, 0, 1);
  // SetPosition derives the capsule from scale_, bodyRadius_ and bodyHeight_, so those are set
  // first. It also clears the w of p, and home_ then copies the finished position.
  SetPosition(p);
  home_ = position_;
  homeRotation_ = rotation_;
  fadeStep_ = Vec4(0, 0, 0, 1);
  fadeTarget_ = Vec4(1, 1, 1, 1);
  colour_ = ColorRGBA(1, 1, 1, 1);
  unitFactor_ = 1.0f;
  pushStrength_ = 50.0f;
  pushWeight_ = 55.0f;
  for (int bit : {1, 2, 3, 5, 0, 9, 10, 11}) SetStateBit(bit);
  shapeKind_ = 1;
}

void CCast::Init() {
  // The model slots are the owner's; Init only resets the data fields.
  InitFields();
}

// Unlike Init, this drops the models and leaves the cast inert: no state bit is set, so it builds
// no matrix, fails the contact and attack tests and is skipped by CCasts::Draw. Scale and body
// size are zero too, so Init must run before the cast is used again. InitFields comes first
// because it clears fields not named below, such as the sweep box and the fade timers.
void CCast::Release() {
  ReleaseModels();
  InitFields();
  // Every data field zeroed: nothing of Init's defaults survives a release.
  world_ = Mat44{};
  position_ = rotation_ = scale_ = pending_ = capsuleBottom_ = capsuleTop_ = Vec4(0, 0, 0, 0);
  home_ = homeRotation_ = fadeStep_ = fadeTarget_ = Vec4(0, 0, 0, 0);
  colour_ = ColorRGBA(0, 0, 0, 0);
  unitFactor_ = bodyHeight_ = bodyRadius_ = pushStrength_ = pushWeight_ = 0;
  state_ = 0;
  shapeKind_ = 0;
  id_ = 0;
  subframe_ = false;
}

void CCast::Update(float) {}

// Runs on the current variant of each slot. The hook is called straight after a slot's motion is
// evaluated, before the next slot is touched, and slots without a model get no hook call.
void CCast::EvaluateMotions(int frameOption) {
  for (int i = 0; i < slotCount_; ++i) {
    ModelObject* m = GetModel(i, -1);
    if (!m) continue;
    m->EvaluateMotion(GetFrameStep());
    OnSlotEvaluated(i, frameOption);
  }
}

void CCast::ApplyPoses() {
  for (int i = 0; i < slotCount_; ++i)
    if (ModelObject* m = GetModel(i, -1)) m->ApplyPose();
}

void CCast::Animate() {
  const float s = GetFrameStep();
  for (int i = 0; i < slotCount_; ++i) {
    ModelObject* m = GetModel(i, -1);
    if (!m) continue;
    m->StoreMatAnimFrame();
    m->AdvanceMatAnim(s);
    m->ResetLocalMatrices();
  }
  UpdateWorldMatrix();
  UpdateColorFade(s);
}

namespace {
void DrawSlots(CCast& cast, const Mat44& view, const Mat44& projection, bool alternate, bool outline) {
  const Mat44& world = cast.GetWorldMatrix();
  for (int i = 0; i < cast.GetModelSlotCount(); ++i) {
    ModelObject* m = cast.GetModel(i, -1);
    if (!m) continue;
    ModelObject::DrawArgs a;
    a.view = &view;
    a.projection = &projection;
    a.world = &world;
    a.alternate = alternate;
    a.cull = true;
    if (outline)
      m->DrawOutline(a);
    else
      m->Draw(a);
  }
}
}  // namespace

void CCast::Draw(const Mat44& view, const Mat44& projection) {
  // The fade bits stay set after a fade has run its length, so the cast keeps its final colour
  // until ResetColor clears them.
  const bool tinted = TestStateBit(kCastFadingTo) || TestStateBit(kCastFadingBack);
  if (tinted) SetCurrentTint(colour_);
  DrawSlots(*this, view, projection, false, false);
  // The tint is shared drawing state, so it goes back to white here. Otherwise later casts would
  // inherit this colour, and so would the outline pass below.
  if (tinted) SetCurrentTint(ColorRGBA(1, 1, 1, 1));
  if (TestStateBit(kCastOutline)) DrawOutline(view, projection);
}

void CCast::DrawAlternate(const Mat44& view, const Mat44& projection) {
  const bool tinted = TestStateBit(kCastFadingTo) || TestStateBit(kCastFadingBack);
  if (tinted) SetCurrentTint(colour_);
  DrawSlots(*this, view, projection, true, false);
  if (tinted) SetCurrentTint(ColorRGBA(1, 1, 1, 1));
}

void CCast::DrawOutline(const Mat44& view, const Mat44& projection) { DrawSlots(*this, view, projection, false, true); }

// Restarts the sweep: UpdateSweepBox spans the path from home_ to pending_, so the box keeps
// growing with movement until home_ is stored again.
void CCast::StoreHome() {
  home_ = position_;
  homeRotation_ = rotation_;
}

// Must add up exactly what CreateModelSlots carves out, in the same padded pieces, because a
// caller may size its own buffer with it. A slot with no variants adds only its CastModelSlot
// entry.
std::size_t CCast::ModelBufferSize(int count, const std::int32_t* variantCounts) const {
  if (count <= 0) return 0;
  std::size_t size = Pad16(sizeof(CastModelSlot) * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) size += SlotShare(VariantsOf(variantCounts, i));
  return size;
}

// Replaces any earlier slots, and a count of zero or less just leaves the cast without any. A
// buffer passed in must hold ModelBufferSize bytes, be aligned to 16 and outlive the slots; it
// stays the caller's, since ownsSlots_ is set only for a block allocated here.
bool CCast::CreateModelSlots(int count, void* buffer, int, const std::int32_t* variantCounts) {
  ReleaseModels();
  if (count <= 0) return true;
  const std::size_t size = ModelBufferSize(count, variantCounts);
  auto* base = static_cast<std::uint8_t*>(buffer);
  if (!base) {
    base = static_cast<std::uint8_t*>(RegionAlloc(kCastRegion, static_cast<std::int32_t>(size), 16));
    if (!base) {
      LOG_ERROR("stage", "no memory for %d model slots", count);
      return false;
    }
    ownsSlots_ = true;
  }
  // No constructor runs over the five pointer arrays, so this zeroing is what makes their entries
  // start as null.
  std::memset(base, 0, size);
  slots_ = reinterpret_cast<CastModelSlot*>(base);
  slotCount_ = count;
  std::uint8_t* p = base + Pad16(sizeof(CastModelSlot) * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    CastModelSlot* s = new (&slots_[i]) CastModelSlot();
    const int n = VariantsOf(variantCounts, i);
    s->variantCount = static_cast<std::int16_t>(n);
    if (n <= 0) continue;
    s->models = reinterpret_cast<ModelObject*>(p);
    for (int v = 0; v < n; ++v) new (&s->models[v]) ModelObject();
    p += Pad16(sizeof(ModelObject) * n);
    const std::size_t arr = Pad16(sizeof(void*) * n);
    s->nodeRemap = reinterpret_cast<std::int32_t**>(p), p += arr;
    s->nodeFlagsA = reinterpret_cast<std::uint8_t**>(p), p += arr;
    s->nodeFlagsB = reinterpret_cast<std::uint8_t**>(p), p += arr;
    s->drawBufferA = reinterpret_cast<void**>(p), p += arr;
    s->drawBufferB = reinterpret_cast<void**>(p), p += arr;
  }
  return true;
}

// Empties a slot but keeps its place in the block: the models are released, not destroyed, so
// CreateSlotModel can fill the slot again.
void CCast::ReleaseModelSlot(int slot) {
  if (!slots_ || slot < 0 || slot >= slotCount_) return;
  CastModelSlot& s = slots_[slot];
  for (int v = 0; v < s.variantCount; ++v) {
    if (s.ownsNodeTables) {
      RegionFree(kCastRegion, s.nodeRemap[v]);
      RegionFree(kCastRegion, s.nodeFlagsA[v]);
      RegionFree(kCastRegion, s.nodeFlagsB[v]);
    }
    if (s.ownsA) RegionFree(s.regionA, s.drawBufferA[v]);
    if (s.ownsB) RegionFree(s.regionB, s.drawBufferB[v]);
    s.nodeRemap[v] = nullptr;
    s.nodeFlagsA[v] = s.nodeFlagsB[v] = nullptr;
    s.drawBufferA[v] = s.drawBufferB[v] = nullptr;
    s.models[v].Release();
  }
  s.ownsNodeTables = s.ownsA = s.ownsB = false;
}

void CCast::ReleaseModels() {
  if (!slots_) return;
  for (int i = 0; i < slotCount_; ++i) {
    ReleaseModelSlot(i);
    CastModelSlot& s = slots_[i];
    // The models were built with placement new inside the block, so their destructors have to be
    // called by hand before the block is freed.
    for (int v = 0; v < s.variantCount; ++v) s.models[v].~ModelObject();
  }
  if (ownsSlots_) RegionFree(kCastRegion, slots_);
  slots_ = nullptr;
  slotCount_ = 0;
  ownsSlots_ = false;
}

// A slot without a model counts as ending, so code waiting for a motion to finish is not held up
// by an empty slot.
bool CCast::IsMotionEnding(int slot, float lookahead, int) const {
  const ModelObject* m = GetModel(slot, -1);
  return !m || m->IsMotionEnding(0, lookahead);
}

// Scale is applied first, then rotation, then translation. It reads position_, not pending_, so
// pushes do not show in the matrix until they reach position_. If either state bit is missing,
// world_ keeps its last value.
void CCast::UpdateWorldMatrix() {
  if (!TestStateBit(kCastActive) || !TestStateBit(kCastBuildsMatrix)) return;
  Mat44 s, r, t, sr;
  Mat44SetScaling(s, scale_);
  Mat44SetRotationXYZ(r, rotation_);
  Mat44SetTranslation(t, position_);
  Mat44Multiply(sr, s, r);
  Mat44Multiply(world_, sr, t);
}

// Moves the cast by exactly `distance` on the ground plane, straight away from the point; height
// plays no part. With pending_ at x 3, z 4, the point at the origin and a distance of 10, the
// length is 5, k is 2 and the shift is x 6, z 8. The result is true when the fixed direction had
// to be used, and giving the two casts opposite flags sends them opposite ways.
bool CCast::PushAwayFromPoint(const Vec4& point, float distance, bool flag) {
  Vec4 v(pending_.x - point.x, 0.0f, pending_.z - point.z, 0.0f);
  bool degenerate = false;
  float len2 = v.x * v.x + v.z * v.z;
  if (len2 <= 0.0f) {
    // Two casts on the same spot: a fixed direction separates them.
    v = flag ? Vec4(-0.1f, 0, -0.1f, 0) : Vec4(0.1f, 0, 0.1f, 0);
    len2 = v.x * v.x + v.z * v.z;
    degenerate = true;
  }
  const float k = distance / std::sqrt(len2);
  Translate(Vec4(v.x * k, 0.0f, v.z * k, 0.0f));
  return degenerate;
}

bool CCast::PushAwayFromCast(const CCast& other, float distance, bool flag) {
  return PushAwayFromPoint(other.pending_, distance, flag);
}

// Shifts pending_ and both capsule points by the same amount so that they stay in step, and leaves
// position_ as it was. The vector is taken by value, so clearing w does not reach the caller.
void CCast::Translate(Vec4 d) {
  d.w = 0;
  for (Vec4* v : {&pending_, &capsuleBottom_, &capsuleTop_}) v->x += d.x, v->y += d.y, v->z += d.z;
  UpdateSweepBox();
}

void CCast::SetPositionWithCollision(const Vec4& position) {
  SetPosition(position);
  UpdateSweepBox();
}

bool CCast::ReceiveHit(CCast*, const Vec4&, std::int32_t) { return true; }

void CCast::StartColorFade(const ColorRGBA& c, float frames) {
  fadeTarget_ = c;
  const Vec4 diff(1.0f - c.x, 1.0f - c.y, 1.0f - c.z, 1.0f - c.w);
  if (std::fabs(frames) > 0.0f) {
    fadeStep_ = Vec4(diff.x / frames, diff.y / frames, diff.z / frames, diff.w / frames);
    colour_ = ColorRGBA(1, 1, 1, 1);
  } else {
    fadeStep_ = diff;
    colour_ = ColorRGBA(c.x, c.y, c.z, c.w);
  }
  fadeDuration_ = frames;
  fadeElapsed_ = 0;
  SetStateBit(kCastFadingTo);
  ClearStateBit(kCastFadingBack);
}

// Starts from the current colour instead of white. For a brighter target the step is negative, so
// the same subtraction raises the channel: from 0.2 to 1 in 40 frames the step is -0.02.
void CCast::StartColorFadeBack(const ColorRGBA& c, float frames) {
  fadeTarget_ = c;
  const Vec4 diff(colour_.x - c.x, colour_.y - c.y, colour_.z - c.z, colour_.w - c.w);
  if (std::fabs(frames) > 0.0f) {
    fadeStep_ = Vec4(diff.x / frames, diff.y / frames, diff.z / frames, diff.w / frames);
  } else {
    // A fade of no frames would never run: take the colour at once, as the
    // forward fade does.
    fadeStep_ = diff;
    colour_ = ColorRGBA(c.x, c.y, c.z, c.w);
  }
  fadeDuration_ = frames;
  fadeElapsed_ = 0;
  SetStateBit(kCastFadingBack);
  ClearStateBit(kCastFadingTo);
}

void CCast::ResetColor() {
  colour_ = ColorRGBA(1, 1, 1, 1);
  ClearStateBit(kCastFadingTo);
  ClearStateBit(kCastFadingBack);
}

// Runs only while the elapsed frames are below the duration; the state bits are not cleared at the
// end, which keeps the tint in use.
void CCast::UpdateColorFade(float s) {
  const bool to = TestStateBit(kCastFadingTo);
  const bool back = TestStateBit(kCastFadingBack);
  if (!TestStateBit(kCastActive) || !(to || back) || !(fadeDuration_ > fadeElapsed_)) return;
  colour_.x -= fadeStep_.x * s;
  colour_.y -= fadeStep_.y * s;
  colour_.z -= fadeStep_.z * s;
  colour_.w = 1.0f;
  fadeElapsed_ += s;
  float* c[3] = {&colour_.x, &colour_.y, &colour_.z};
  const float t[3] = {fadeTarget_.x, fadeTarget_.y, fadeTarget_.z};
  // The last update can overshoot, so the channels are held at the target. A fade of 10 frames in
  // steps of 0.75 stands at 9.75 after 13 updates and still runs a 14th, to 10.5. A forward fade
  // falls and is held from below; a fade back rises and is held from above.
  for (int i = 0; i < 3; ++i) {
    if (to && *c[i] < t[i]) *c[i] = t[i];
    if (back && *c[i] > t[i]) *c[i] = t[i];
  }
}

// Releases only the current variant of each slot. The slots, the other variants and the node
// tables stay.
void CCast::ReleaseModelObjects() {
  for (int i = 0; i < slotCount_; ++i)
    if (ModelObject* m = GetModel(i, -1)) m->Release();
}

// The common guard for slot access: a negative variant selects the slot's current one, and a bad
// slot, an empty slot or a variant out of range gives null. Most methods here rely on that null to
// skip a slot.
ModelObject* CCast::GetModel(int slot, int variant) const {
  if (!slots_ || slot < 0 || slot >= slotCount_) return nullptr;
  const CastModelSlot& s = slots_[slot];
  if (s.variantCount <= 0 || !s.models) return nullptr;
  const int v = variant < 0 ? s.currentVariant : variant;
  return v >= 0 && v < s.variantCount ? &s.models[v] : nullptr;
}

// Combines the node's matrix with world_ as last built, so a move made since then is not included.
// The result is identity if the model is not loaded or the node cannot be copied.
void CCast::GetModelNodeMatrix(Mat44& out, int model, int node) const {
  const ModelObject* m = GetModel(model, -1);
  Mat44 nodeWorld;
  if (!m || !m->IsLoaded() || !m->CopyNodeWorldMatrix(node, &nodeWorld)) {
    Mat44SetIdentity(out);
    return;
  }
  Mat44Multiply(out, nodeWorld, world_);
}

void CCast::TestInView(const CCamera& camera, float range, bool* nearOut, bool* behindOut, float* distance) const {
  if (nearOut) *nearOut = false;
  if (behindOut) *behindOut = false;
  Vec4 e, t;
  camera.GetEye(e);
  camera.GetTarget(t);
  Vec4 f(t.x - e.x, t.y - e.y, t.z - e.z, 0);
  const float fl = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
  if (fl > 0) f = Vec4(f.x / fl, f.y / fl, f.z / fl, 0);
  const Vec4 v(position_.x - e.x, position_.y - e.y, position_.z - e.z, 0);
  const float d2 = v.x * v.x + v.y * v.y + v.z * v.z;
  if (distance) *distance = std::sqrt(d2);
  // Depth of the cast along the view direction. Below 0.5 the cast counts as near whatever the
  // range, and below 0.15 it also counts as behind: a depth of 0.3 is near but not behind. If eye
  // and target coincide, f is zero, so the depth is 0 and both are reported.
  const float p = f.x * v.x + f.y * v.y + f.z * v.z;
  if (p < 0.15f && behindOut) *behindOut = true;
  if (p < 0.5f) {
    if (nearOut) *nearOut = true;
    return;
  }
  if (d2 < range * range && nearOut) *nearOut = true;
}

void CCast::SetModelOption(int a, int b) {
  // The model layer has no option words of its own; the request is kept on
  // the motion option switch every model does have.
  for (int i = 0; i < slotCount_; ++i)
    if (ModelObject* m = GetModel(i, -1)) m->SetMotionOption(a != 0 || b != 0);
}

int CCast::GetModelOption(int, int) const {
  const ModelObject* m = GetModel(0, -1);
  return m ? static_cast<int>(m->IsVisible()) : 0;
}

float CCast::GetGauge(int) const { return 0.0f; }

// Places the cast outright: pending_ is overwritten, so earlier pushes are lost, and the w of the
// caller's vector is cleared. Radius and height both scale by scale_.y. The capsule points are the
// centres of the end spheres: at y 0 with radius 0.5 and height 2 they lie at 0.5 and 1.5. The
// sweep box is not updated here.
void CCast::SetPosition(Vec4& p) {
  p.w = 0;
  position_ = p;
  pending_ = p;
  const float r = bodyRadius_ * scale_.y;
  const float h = bodyHeight_ * scale_.y;
  capsuleBottom_ = Vec4(p.x, p.y + r, p.z, p.w);
  capsuleTop_ = Vec4(p.x, p.y + h - r, p.z, p.w);
}

// Uses the yaw alone; pitch, roll and scale are ignored. A point is turned and then moved to the
// cast, a direction is only turned, and either pointer may be null. With a yaw of 90 degrees,
// local (0, 0, 1) becomes (1, 0, 0).
void CCast::LocalToWorld(Vec4* point, Vec4* direction) const {
  const float c = std::cos(rotation_.y), s = std::sin(rotation_.y);
  // Rotation about y by the yaw (x' = x cos + z sin, z' = -x sin + z cos).
  auto turn = [&](const Vec4& v) { return Vec4(v.x * c + v.z * s, v.y, -v.x * s + v.z * c, v.w); };
  if (point) {
    const Vec4 r = turn(*point);
    *point = Vec4(position_.x + r.x, position_.y + r.y, position_.z + r.z, point->w);
  }
  if (direction) *direction = turn(*direction);
}

// Builds the ground-plane bounds of the move from home_ to pending_; the y and w of both corners
// are left alone. For a leaning capsule, the horizontal distance between its end points is added
// to the radius.
void CCast::UpdateSweepBox() {
  float r;
  if (shapeKind_ == 1) {
    const float dx = capsuleTop_.x - capsuleBottom_.x, dz = capsuleTop_.z - capsuleBottom_.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    r = d < 1e-7f ? bodyRadius_ : d + bodyRadius_;
  } else if (shapeKind_ == 3 || shapeKind_ == 4) {
    r = boxHalf_.x > boxHalf_.z ? boxHalf_.x : boxHalf_.z;
  } else {
    r = bodyRadius_;
  }
  // The margin of half again also takes in the corners of a box turned about y: half sizes of 1
  // and 1 reach about 1.41 from the centre. For a move in x from 0 to 4 with r 1, the bounds run
  // from -1.5 to 5.5.
  const float w = 1.5f * r;
  const float dx = pending_.x - home_.x, dy = pending_.y - home_.y, dz = pending_.z - home_.z;
  if (dx * dx + dy * dy + dz * dz <= 1e-7f) {
    sweepMin_ = Vec4(pending_.x - w, sweepMin_.y, pending_.z - w, sweepMin_.w);
    sweepMax_ = Vec4(pending_.x + w, sweepMax_.y, pending_.z + w, sweepMax_.w);
    return;
  }
  sweepMin_.x = std::fmin(home_.x, pending_.x) - w;
  sweepMin_.z = std::fmin(home_.z, pending_.z) - w;
  sweepMax_.x = std::fmax(home_.x, pending_.x) + w;
  sweepMax_.z = std::fmax(home_.z, pending_.z) + w;
}

// Gives this cast's strength as a fraction of itself plus the other's weight; with the InitFields
// values that is 50 / (50 + 55), about 0.48. If either cast is rigid, the share is 1 for whichever
// side asks. The fallback avoids dividing by a sum near zero.
float CCast::GetPushShare(const CCast& other) const {
  if (TestStateBit(kCastRigid) || other.TestStateBit(kCastRigid)) return 1.0f;
  const float s = pushStrength_;
  const float t = s + other.pushWeight_;
  return std::fabs(t) <= 1e-7f ? s / 100.0f : s / t;
}

std::int32_t CCast::ContactTest(CCast& other) {
  if (!TestStateBit(kCastContactTest) || !other.TestStateBit(kCastContactTest)) return 0;
  Vec4 contact;
  return CastShapeTest(*this, other, &contact);
}

// The attack goes into the shape test first and this cast second. When this cast is not hittable,
// *point is left unwritten, so callers should read it only after a nonzero result.
std::int32_t CCast::AttackTest(CCast& attack, Vec4* point) {
  if (!TestStateBit(kCastHittable)) return 0;
  Vec4 contact(0, 0, 0, 0);
  const std::int32_t r = CastShapeTest(attack, *this, &contact);
  if (point) *point = contact;
  return r;
}

int CCast::GetModelVariantCount(int slot) const {
  if (!slots_ || slot < 0 || slot >= slotCount_) return 0;
  return slots_[slot].variantCount;
}

bool CCast::CreateModel(const ModelSetup& setup) { return CreateSlotModel(setup, -1, nullptr); }

namespace {

std::uint8_t* AlignUp16(std::uint8_t* p) {
  return reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(p) + 15u) & ~std::uintptr_t(15u));
}

// Where the three node tables of n nodes go behind `used` bytes of a work
// block, and the block's bytes up to the end of the last table.
struct NodeTablePlace {
  std::uint8_t* remap;
  std::uint8_t* flagsA;
  std::uint8_t* flagsB;
  std::size_t end;
};

// Aligns the actual addresses, not the offsets, so the padding depends on where work starts. With
// work on a 16-byte boundary, 100 bytes used and 20 nodes, the tables start at 112, 192 and 224
// and the end is 256.
NodeTablePlace PlaceNodeTables(std::uint8_t* work, std::size_t used, int nodes) {
  const std::size_t n = static_cast<std::size_t>(nodes);
  NodeTablePlace p;
  p.remap = AlignUp16(work + used);
  p.flagsA = AlignUp16(p.remap + 4 * n);
  p.flagsB = AlignUp16(p.flagsA + n);
  p.end = static_cast<std::size_t>(AlignUp16(p.flagsB + n) - work);
  return p;
}

}  // namespace

// Fills one variant of an existing slot; a negative variant means the current one. On return *used
// holds the bytes taken from the work block, node tables included, so a caller can place more data
// behind them; it is 0 on failure.
bool CCast::CreateSlotModel(const ModelSetup& setup, int variant, std::size_t* used, bool noNodeTables) {
  if (used) *used = 0;
  if (!setup.model) return false;
  ModelObject* m = GetModel(setup.slot, variant);
  if (!m) return false;
  CastModelSlot& s = slots_[setup.slot];
  const int v = static_cast<int>(m - s.models);
  auto* work = static_cast<std::uint8_t*>(setup.workBuffer);
  const int capacity = setup.EffectiveNodeCount();
  if (work) {
    // The model writes its buffers into the block unchecked, so the whole
    // need (its buffers at their largest, then the tables) is checked first.
    const int modelNodes = setup.model->GetNodeCount();
    // The larger of the model's own node count and the requested capacity is used, so that the
    // check covers the biggest buffers Create may write.
    const int count = modelNodes > capacity ? modelNodes : capacity;
    const std::size_t modelBytes = count > 0 ? ModelObject::NodeBufferSize(count) : 0;
    const int tableNodes = noNodeTables ? 0 : modelNodes;
    const std::size_t need = tableNodes > 0 ? PlaceNodeTables(work, modelBytes, tableNodes).end : modelBytes;
    if (need > setup.workSize) {
      LOG_ERROR("stage", "model slot %d variant %d needs %zu work bytes, %zu given: no model", setup.slot, v, need,
                setup.workSize);
      return false;
    }
  }
  const std::size_t modelUsed = m->Create(setup.model, setup.textures, capacity, setup.outline != 0, nullptr, work);
  if (used) *used = modelUsed;
  m->BindMatAnim();
  if (setup.materialMotion) m->PlayMatAnim(setup.materialMotion, setup.materialMotionSize, 1.0f, 0.0f, -1.0f);
  // A new model takes over the setting last given to SetSubframeMotion, which could only reach the
  // models that existed then.
  m->SetMotionOption(subframe_);
  modelSetWord_ = setup.tag;
  const int nodes = m->GetNodeCount();
  if (nodes < 1 || noNodeTables) return true;

  const std::size_t n = static_cast<std::size_t>(nodes);
  if (s.ownsNodeTables) {
    RegionFree(kCastRegion, s.nodeRemap[v]);
    RegionFree(kCastRegion, s.nodeFlagsA[v]);
    RegionFree(kCastRegion, s.nodeFlagsB[v]);
  }
  s.nodeRemap[v] = nullptr;
  s.nodeFlagsA[v] = s.nodeFlagsB[v] = nullptr;
  if (work) {
    const NodeTablePlace p = PlaceNodeTables(work, modelUsed, nodes);
    s.nodeRemap[v] = reinterpret_cast<std::int32_t*>(p.remap);
    s.nodeFlagsA[v] = p.flagsA;
    s.nodeFlagsB[v] = p.flagsB;
    if (used) *used = p.end;
  } else {
    s.nodeRemap[v] = static_cast<std::int32_t*>(RegionAlloc(kCastRegion, static_cast<std::int32_t>(4 * n), 16));
    s.nodeFlagsA[v] = static_cast<std::uint8_t*>(RegionAlloc(kCastRegion, static_cast<std::int32_t>(n), 16));
    s.nodeFlagsB[v] = static_cast<std::uint8_t*>(RegionAlloc(kCastRegion, static_cast<std::int32_t>(n), 16));
    s.ownsNodeTables = true;
    // The three tables exist together or not at all, so one failed allocation drops the other two.
    // The model itself is already built, so the call still reports success, and users of the
    // tables must allow for null.
    if (!s.nodeRemap[v] || !s.nodeFlagsA[v] || !s.nodeFlagsB[v]) {
      LOG_ERROR("stage", "no memory for the node tables of model slot %d variant %d", setup.slot, v);
      RegionFree(kCastRegion, s.nodeRemap[v]);
      RegionFree(kCastRegion, s.nodeFlagsA[v]);
      RegionFree(kCastRegion, s.nodeFlagsB[v]);
      s.nodeRemap[v] = nullptr;
      s.nodeFlagsA[v] = s.nodeFlagsB[v] = nullptr;
      return true;
    }
  }
  // Starting state: each node maps to itself and both flag tables are on for every node.
  for (int i = 0; i < nodes; ++i) s.nodeRemap[v][i] = i;
  std::memset(s.nodeFlagsA[v], 1, n);
  std::memset(s.nodeFlagsB[v], 1, n);
  return true;
}

// Reaches every variant, not just the current one, so that switching variants later keeps the
// camera.
void CCast::SetModelsCamera(const CCamera* camera) {
  for (int i = 0; i < slotCount_; ++i)
    for (int v = 0; v < slots_[i].variantCount; ++v) slots_[i].models[v].SetCullCamera(camera);
}

void CCast::SetSubframeMotion(bool on) {
  subframe_ = on;
  for (int i = 0; i < slotCount_; ++i)
    for (int v = 0; v < slots_[i].variantCount; ++v) slots_[i].models[v].SetMotionOption(on);
}

int CCast::FindBone(int slot, std::uint32_t nameKey) const {
  const ModelObject* m = GetModel(slot, -1);
  return m ? m->FindNodeByHash(nameKey) : -1;
}

int CCast::FindBoneByName(int slot, const char* name) const {
  const ModelObject* m = GetModel(slot, -1);
  return m && name ? m->FindNode(name) : -1;
}

void CCast::SetModelVisible(int slot, bool visible) {
  if (ModelObject* m = GetModel(slot, -1)) m->SetVisible(visible);
}

// referenceNode_ changes only if the slot has a model, so it does not record a request that was
// never applied.
void CCast::SetReferenceNode(int slot, int node) {
  ModelObject* m = GetModel(slot, -1);
  if (!m) return;
  m->SetRootNode(node);
  referenceNode_ = node;
}

// --- CCasts ---

CCasts::~CCasts() { Release(); }

// A negative capacity is taken as 0, and an empty list is a success. A buffer passed in must hold
// `capacity` pointers, and its old contents are wiped. Release is virtual, so when a subclass
// calls this from its own Init, its own Release runs here; anything that Release undoes has to be
// set up after this call.
bool CCasts::Init(int capacity, CCast** buffer, int) {
  Release();
  capacity_ = capacity < 0 ? 0 : capacity;
  liveCount_ = 0;
  if (capacity_ == 0) return true;
  if (buffer) {
    items_ = buffer;
  } else {
    items_ = static_cast<CCast**>(
        RegionAlloc(kCastRegion, static_cast<std::int32_t>(sizeof(CCast*) * capacity_), alignof(CCast*)));
    if (!items_) {
      capacity_ = 0;
      return false;
    }
    ownsItems_ = true;
  }
  // Must come before Clear, which calls SetId through every non-null entry and would follow
  // leftover pointers in a fresh buffer.
  std::memset(items_, 0, sizeof(CCast*) * static_cast<std::size_t>(capacity_));
  Clear();
  return true;
}

std::int32_t CCasts::BufferSize(int capacity) const { return static_cast<std::int32_t>(Pad16(capacity * 4u)); }

// Clear writes to the casts still listed, so they must be alive at this point; call Forget first
// if they may be gone. The casts themselves are not freed. Calling it twice does no harm.
void CCasts::Release() {
  if (items_) Clear();
  if (ownsItems_ && items_) RegionFree(kCastRegion, items_);
  items_ = nullptr;
  ownsItems_ = false;
  capacity_ = liveCount_ = 0;
}

namespace {
// Visits entries in index order and stops once the live count of non-null
// entries has been seen.
template <typename F>
void ForLive(CCast** items, int capacity, int live, F f) {
  // `live` is the count at the start of the pass. With entries 0 and 3 filled, the scan stops
  // after 3 whatever the capacity. A callback may remove casts, because emptied entries are
  // skipped and the scan simply runs on, at most to the capacity.
  int seen = 0;
  for (int i = 0; i < capacity && seen < live; ++i) {
    if (!items[i]) continue;
    ++seen;
    f(*items[i]);
  }
}
}  // namespace

void CCasts::Update(float step) {
  ForLive(items_, capacity_, liveCount_, [&](CCast& c) { c.Update(step); });
}

void CCasts::Animate() {
  ForLive(items_, capacity_, liveCount_, [](CCast& c) { c.Animate(); });
}

void CCasts::Draw() {
  ForLive(items_, capacity_, liveCount_, [&](CCast& c) {
    // Only drawing checks the active bit here; Update and Animate are forwarded to inactive casts
    // as well.
    if (c.TestStateBit(kCastActive)) c.Draw(view_, projection_);
  });
}

// Takes copies of the matrices, so it has to be called again whenever the camera changes, before
// Draw. A null camera keeps the previous view.
void CCasts::SetCamera(const CCamera* camera) {
  if (!camera) return;
  camera->GetViewMatrix(view_);
  camera->GetProjectionMatrix(projection_);
}

void CCasts::Clear() {
  for (int i = 0; i < capacity_; ++i) {
    if (!items_[i]) continue;
    items_[i]->SetId(-1);
    items_[i] = nullptr;
  }
  liveCount_ = 0;
}

// Empties the list without touching the casts, for when they may already be destroyed. Unlike
// Clear, it leaves their ids at the old values.
void CCasts::Forget() {
  for (int i = 0; i < capacity_; ++i) items_[i] = nullptr;
  liveCount_ = 0;
}

// The lowest empty index wins, so an index freed by RemoveAt is soon used again and an old id may
// come to mean another cast.
int CCasts::FindFree() const {
  for (int i = 0; i < capacity_; ++i)
    if (!items_[i]) return i;
  return -1;
}

// Returns the index, which is also the cast's new id, or -1 for a null cast or a full list.
// Duplicates are not checked: a cast added twice takes two entries and carries the id of the
// second.
int CCasts::Add(CCast* cast) {
  if (!cast) return -1;
  const int i = FindFree();
  if (i < 0) return -1;
  items_[i] = cast;
  cast->SetId(i);
  ++liveCount_;
  return i;
}

// Refuses an occupied index rather than replacing its cast, so the caller has to remove the old
// one first.
bool CCasts::AddAt(CCast* cast, int index) {
  if (!cast || index < 0 || index >= capacity_ || items_[index]) return false;
  items_[index] = cast;
  cast->SetId(index);
  ++liveCount_;
  return true;
}

// The other entries do not shift, so their ids stay valid. An empty index returns early, which
// keeps liveCount_ equal to the number of filled entries, as the passes over the list require.
void CCasts::RemoveAt(int index) {
  if (index < 0 || index >= capacity_ || !items_[index]) return;
  items_[index]->SetId(-1);
  items_[index] = nullptr;
  --liveCount_;
}

CCast* CCasts::Get(int index) const { return index >= 0 && index < capacity_ ? items_[index] : nullptr; }
