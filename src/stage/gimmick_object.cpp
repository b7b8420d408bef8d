/*
 * Runs one placed object from its record to its end. Init clears it, Create finds the model and
 * copies the placement, conditions and effects, and Appear switches it on. While it is active,
 * Step moves its animations and applies the damage that ReceiveHit has only added up. Break and
 * EndByEvent clear active_ but leave visible_ set, so the out animation can still be drawn.
 * ResetToPlacement clears both and restores the durability, so the object can come out again.
 */
#include "stage/gimmick_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "core/random.h"
#include "core/timer.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/ccamera.h"
#include "graphics/kmd/ckmd_base.h"
#include "graphics/model_object.h"
#include "graphics/render_state_cache.h"
#include "graphics/shader_selection.h"
#include "sound/positional_sound.h"
#include "stage/attack.h"
#include "stage/cast_list.h"
#include "stage/event_ctrl.h"
#include "stage/event_hooks.h"
#include "stage/stage_scene_hooks.h"

namespace {

constexpr int kGimmickShaderVariant = 3;

const CatSlot* ActionCommonPack() {
  const StageFlowHooks& h = GetStageFlowHooks();
  // The hook may be unset; FindGimmickModel skips a null pack.
  return h.actionCommonCat ? h.actionCommonCat() : nullptr;
}
const CatSlot* CommonPack() {
  const StageFlowHooks& h = GetStageFlowHooks();
  return h.commonCat ? h.commonCat() : nullptr;
}

// The kind's model: its name, else "<name>_a", in the action cat, then in
// the common pack. The pack it was found in serves every other lookup.
CatModelObject* FindGimmickModel(const char* kind, const CatSlot** pack) {
  char alt[96];
  std::snprintf(alt, sizeof alt, "%s_a", kind);
  for (const CatSlot* p : {ActionCommonPack(), CommonPack()}) {
    if (!p) continue;
    // Both names are tried in one pack before the next, so "<name>_a" in the first pack wins over
    // the plain name in the second.
    CatModelObject* m = CatFindModel(p, kind, 0);
    if (!m) m = CatFindModel(p, alt, 0);
    if (m) {
      *pack = p;
      return m;
    }
  }
  return nullptr;
}

const NameKey kBarrierKey = NameHash("barrier");

}  // namespace

CObjectBase::CObjectBase() { SetKind(kCastGimmick); }

CObjectBase::~CObjectBase() { damage_.Release(); }

void CObjectBase::ClearObjectState() {
  appeared_ = active_ = visible_ = breakable_ = hasBreakEffect_ = hasOutColumn_ = noFade_ = false;
  breakEffect_ = outColumn_ = 0;
  durability_ = durabilityMax_ = 1.0f;
  pendingDamage_ = 0;
  hitFlag_ = false;
  kindHash_ = 0;
  animState_ = kGimmickAnimNone;
  animIn_ = animLoop_ = animOut_ = nullptr;
  animInSize_ = animLoopSize_ = animOutSize_ = 0;
  motion_ = nullptr;
  effectHandle_ = -1;
  placedPosition_ = placedRotation_ = Vec4(0, 0, 0, 0);
  placedScale_ = Vec4(1, 1, 1, 1);
  for (Vec4& c : footprint_) c = Vec4(0, 0, 0, 0);
  std::memset(&appear_, 0, sizeof appear_);
  std::memset(&appear2_, 0, sizeof appear2_);
  std::memset(&end_, 0, sizeof end_);
  // Zero is a real kind (an end of kind 0 is timed), so the cleared records must be marked -1
  // afterwards.
  appear_.kind = appear2_.kind = end_.kind = -1;
  grid_ = -1;
  for (int i = 0; i < 3; ++i) {
    meshes_[i] = -1;
    meshCamera_[i] = false;
  }
  gridCamera_ = false;
  camera_ = nullptr;
  step_ = 1.0f;
}

void CObjectBase::Init() {
  CCast::Init();
  ClearObjectState();
  SetKind(kCastGimmick);
  SetStateBit(kCastRigid);
  ClearStateBit(kCastPushable);
  SetShapeKind(kGimmickShapeCapsule);
  // The record works on an array inside this object, which is why the destructor and Release both
  // let go of it.
  damage_.Init(kDamageCapacity, damageItems_);
}

void CObjectBase::Release() {
  // Has to come before the clearing, which sets the handle to -1 and would leave a running effect
  // with nothing to stop it.
  KillEffect();
  ClearObjectState();
  damage_.Release();
  CCast::Release();
}

bool CObjectBase::IsBarrier() const { return kindHash_ == kBarrierKey; }

// Call it after Init, which gives the fields not set here their defaults. When CreateModel fails,
// the motion and animation pointers are already stored, but the placement and the kind hash are
// not.
const CatSlot* CObjectBase::Create(const GimmickRecord& r, const GimmickShapeParams& p, const char* kind) {
  const CatSlot* pack = nullptr;
  CatModelObject* model = FindGimmickModel(kind, &pack);
  if (!model) return nullptr;
  KmdDataSetShadeKind(model, 5);

  char name[96];
  bool breakable = p.breakable;
  float durability = p.durability;
  int breakRow = p.breakEffectRow;
  int outColumn = p.outEffectColumn;
  bool noFade = false;
  // The first texture found decides more than the look, as its suffix can set how the object
  // behaves. A kind "crate" with just "crate_b2" and no ObjectOut section becomes breakable, with
  // durability 1 and break row 2.
  const CTexture* texture = CatFindTexture(pack, kind, 0);
  for (int d = 0; !texture && d < 4; ++d) {
    std::snprintf(name, sizeof name, "%s_b%d", kind, d);
    texture = CatFindTexture(pack, name, 0);
    // An ObjectOut section in the data wins over the texture's name, even when its breakable byte
    // is 0.
    if (texture && !r.hasObjectOut) {
      breakable = true;
      durability = 1.0f;
      breakRow = d;
    }
  }
  if (!texture) {
    std::snprintf(name, sizeof name, "%s_e%d", kind, 0);
    texture = CatFindTexture(pack, name, 0);
    if (texture && !r.hasEffectOut) outColumn = 0;
  }
  if (!texture) {
    std::snprintf(name, sizeof name, "%s_d", kind);
    texture = CatFindTexture(pack, name, 0);
    if (texture) noFade = true;
  }

  motion_ = CatFindMotion(pack, kind, 0);
  const char* suffix[3] = {"in", "loop", "out"};
  const void** anim[3] = {&animIn_, &animLoop_, &animOut_};
  std::int32_t* animSize[3] = {&animInSize_, &animLoopSize_, &animOutSize_};
  const void* initial = nullptr;
  std::int32_t initialSize = 0;
  for (int i = 0; i < 3; ++i) {
    std::snprintf(name, sizeof name, "%s_%s", kind, suffix[i]);
    std::int32_t size = 0;
    // The pointers are kept and played later, so the pack's data must outlive the object.
    const void* block = CatFindRawData(pack, name, 0, &size);
    *anim[i] = block && size > 0 ? block : nullptr;
    *animSize[i] = block && size > 0 ? size : 0;
    // The model starts with the first block there is, in the order in, loop, out; a kind without
    // an "in" block is set up with its "loop".
    if (!initial && *anim[i]) {
      initial = *anim[i];
      initialSize = *animSize[i];
    }
  }

  ModelSetup setup;
  InitModelSetup(&setup);
  setup.slot = 0;
  setup.model = model;
  setup.textures = texture;
  setup.motion = static_cast<CKmo*>(motion_);
  setup.materialMotion = initial;
  setup.materialMotionSize = static_cast<std::size_t>(initialSize);
  if (!CreateModel(setup)) return nullptr;
  // Nothing plays before the object comes out.
  if (ModelObject* m = GetModel(0, -1)) m->SetMatAnimState(-1);

  placedPosition_ = r.position;
  placedRotation_ = r.rotation;
  placedScale_ = r.scale;
  SetScale(r.scale);
  SetRotation(r.rotation);
  SetPosition(r.position);
  SetHomePosition(r.position);

  kindHash_ = NameHash(kind);
  breakable_ = breakable;
  // A negative durability counts as broken, as 0 does; it would also turn
  // the bounds of the hit handling's clamp around.
  if (!(durability >= 0.0f)) {
    LOG_WARN("stage", "gimmick %s: durability %g counts as broken", kind, static_cast<double>(durability));
    durability = 0.0f;
  }
  durability_ = durabilityMax_ = durability;
  // Rows and columns outside the tables name no effect.
  hasBreakEffect_ = breakRow >= 0 && breakRow < 4;
  breakEffect_ = static_cast<std::int16_t>(hasBreakEffect_ ? kGimmickBreakEffects[breakRow] : 0);
  hasOutColumn_ = outColumn >= 0;
  // Kept whole: cut to 16 bits, a column far out of range would wrap onto
  // one inside the table.
  outColumn_ = outColumn;
  noFade_ = noFade;

  SetShapeKind(p.shapeKind);
  SetBodyRadius(p.radius);
  SetBodyHeight(p.capsuleHeight);
  SetBoxHalfExtents(p.boxHalf);
  SetPushStrength(p.pushStrength);
  // The reader sets a strength of 50 with a shape section and leaves 0 without one, so an object
  // with no shape of its own loses this bit.
  if (p.pushStrength <= 1.0f) ClearStateBit(kCastContacts);
  // The capsule follows the new body size.
  SetPosition(r.position);

  appear_ = r.appear;
  appear2_ = r.appear2;
  end_ = r.end;
  animState_ = kGimmickAnimNone;
  effectHandle_ = -1;

  // Half the width and half the depth are turned by the yaw and added to the centre, giving four
  // corners in order round the box. Low and high alternate, so the four points span the height
  // too. At the origin with no yaw and half sizes 100, 50, 30 they are (100, -50, 30), (100, 50,
  // -30), (-100, -50, -30) and (-100, 50, 30).
  Vec4 o, v;
  Vec3RotateY(o, Vec4(p.boxHalf.x, 0, 0, 0), rotation_.y);
  Vec3RotateY(v, Vec4(0, 0, p.boxHalf.z, 0), rotation_.y);
  const Vec4& c = position_;
  const float low = c.y - p.boxHalf.y, high = c.y + p.boxHalf.y;
  footprint_[0] = Vec4(c.x + o.x + v.x, low, c.z + o.z + v.z, 0);
  footprint_[1] = Vec4(c.x + o.x - v.x, high, c.z + o.z - v.z, 0);
  footprint_[2] = Vec4(c.x - o.x - v.x, low, c.z - o.z - v.z, 0);
  footprint_[3] = Vec4(c.x - o.x + v.x, high, c.z - o.z + v.z, 0);
  // Must follow the copies of the conditions above, which would overwrite these corners.
  for (int i = 0; i < 4; ++i) appear_.corners[i] = appear2_.corners[i] = footprint_[i];

  // The queries read the matrix and the sweep box before the first frame.
  UpdateWorldMatrix();
  UpdateSweepBox();
  return pack;
}

void CObjectBase::SetKindData(std::int32_t grid, bool gridCamera, const std::int32_t (&meshes)[3],
                              const bool (&meshCamera)[3]) {
  grid_ = grid;
  gridCamera_ = gridCamera;
  for (int i = 0; i < 3; ++i) {
    meshes_[i] = meshes[i];
    meshCamera_[i] = meshCamera[i];
  }
}

void CObjectBase::KillEffect() {
  if (effectHandle_ >= 0) StopStageEffect(effectHandle_);
  // With the handle at -1 a second call does nothing; 0 is a valid handle.
  effectHandle_ = -1;
}

void CObjectBase::SpawnOutEffect(int row) {
  if (!hasOutColumn_) return;
  // A column outside the table names no effect.
  const std::int32_t effect = outColumn_ >= 0 && outColumn_ < 2 ? kGimmickOutEffects[row][outColumn_] : -1;
  // The old effect stops even when no new one follows. Column 1 starts effect 68 on appearing and
  // has -1 for vanishing, so the end just stops 68.
  KillEffect();
  if (effect < 0) return;
  EffectSpawnRequest request;
  request.effect = effect;
  request.position = position_;
  request.rotation = rotation_;
  request.scale = scale_;
  effectHandle_ = SpawnStageEffect(request);
}

void CObjectBase::PlayAnimation(const void* block, std::int32_t size, std::int16_t state) {
  ModelObject* m = GetModel(0, -1);
  // Without a model or a block the state stays as it was, so it does not claim an animation that
  // never started.
  if (!m || !block) return;
  m->PlayMatAnim(block, static_cast<std::size_t>(size), 1.0f, 0.0f, -1.0f);
  animState_ = state;
}

void CObjectBase::Appear() {
  appeared_ = active_ = visible_ = true;
  if (ModelObject* m = GetModel(0, -1); m && motion_) {
    m->PlayMotion(static_cast<CKmo*>(motion_), true);
    // A random start frame keeps objects that come out together from moving in step.
    m->SetMotionFrame(GetRandomGen().RangeF(0.0f, 10.0f));
  }
  if (animIn_)
    PlayAnimation(animIn_, animInSize_, kGimmickAnimIn);
  else if (animLoop_)
    PlayAnimation(animLoop_, animLoopSize_, kGimmickAnimLoop);
  SpawnOutEffect(0);
  end_.timer = 0.0f;
}

bool CObjectBase::CheckAppear(const Vec4* position, CEventCtrl& events) {
  const int a = events.EvaluateCondition(appear_, position);
  if (appear2_.kind == -1) return a > 0;
  const int b = events.EvaluateCondition(appear2_, position);
  // With combine 0 both results must be positive, otherwise one is enough: for a = 0 and b = 1,
  // combine 0 gives false and combine 1 gives true. Both conditions are evaluated even when the
  // first would settle it.
  if (b <= 0) return a > 0 && appear2_.combine != 0;
  return appear2_.combine != 0 ? true : a > 0;
}

bool CObjectBase::CheckEnd(const Vec4* const* positions, int count, CEventCtrl& events) {
  for (int i = 0; i < count; ++i) {
    if (!positions[i]) continue;
    if (events.EvaluateEnd(end_, positions[i])) return true;
    // A timed end (kind 0) counts the frame at its evaluation: asked again
    // for the next player it would count the same frame twice.
    if (end_.kind == 0) return false;
  }
  return false;
}

void CObjectBase::EndByEvent() {
  // Break has the same guard, so whichever of the two comes first ends the object and the other
  // does nothing.
  if (!active_) return;
  active_ = false;
  if (animOut_) PlayAnimation(animOut_, animOutSize_, kGimmickAnimOut);
  SpawnOutEffect(1);
  if (IsBarrier()) {
    // A barrier without a column is treated as column 0, whose vanish effect is 69, so the sound
    // and the notice come. Column 1 has no vanish effect and ends without them.
    const int column = hasOutColumn_ ? outColumn_ : 0;
    const std::int32_t vanish = column >= 0 && column < 2 ? kGimmickOutEffects[1][column] : -1;
    if (vanish >= 0) {
      PlaySe3D(0, 1, nullptr, nullptr);
      const StageHudHooks& hud = GetStageHudHooks();
      if (hud.showQuestNotice) hud.showQuestNotice();
    }
  }
}

void CObjectBase::Break() {
  if (!active_) return;
  active_ = false;
  if (hasBreakEffect_) {
    EffectSpawnRequest request;
    request.effect = breakEffect_;
    request.position = position_;
    request.rotation = rotation_;
    request.scale = scale_;
    // The handle is not kept, so the KillEffect inside SpawnOutEffect below cannot cut the break
    // effect short.
    SpawnStageEffect(request);
  }
  if (IsBarrier()) PlaySe3D(0, 1, nullptr, nullptr);
  if (animOut_) PlayAnimation(animOut_, animOutSize_, kGimmickAnimOut);
  SpawnOutEffect(1);
}

bool CObjectBase::ReceiveHit(CCast* attack, const Vec4&, std::int32_t) {
  // The kind test has to pass before the cast to CAtkObj below.
  if (!attack || attack->GetKind() != kCastAttack || !breakable_) return false;
  auto* a = static_cast<CAtkObj*>(attack);
  if (damage_.WasHitBy(*a)) return false;
  // An attack without an owner still counts. One refused here is not entered in the damage record.
  if (const CCast* owner = a->GetOwner(); owner && owner->GetKind() == kCastEnemy) return false;
  // The record lists the attack without taking it over: its id stays.
  const std::int32_t id = a->GetId();
  damage_.Add(a);
  a->SetId(id);
  hitFlag_ = true;
  // Several attacks may land before the next step, so their power is summed; ApplyPendingHit takes
  // the sum off once and clears it.
  pendingDamage_ += a->GetPower();
  return true;
}

void CObjectBase::ApplyPendingHit() {
  if (!IsBroken()) {
    // Durability 30 with 50 pending gives -20, held at 0, and the object breaks. The clamp needs a
    // maximum of at least 0, which Create sees to.
    durability_ = std::clamp(durability_ - pendingDamage_, 0.0f, durabilityMax_);
    if (IsBroken()) Break();
  }
  if (!IsBroken()) {
    // An object that survives the hit is put back on its placed spot.
    SetPosition(placedPosition_);
    SetHomePosition(placedPosition_);
  }
  hitFlag_ = false;
  pendingDamage_ = 0;
}

void CObjectBase::Step(float step) {
  if (!active_) {
    // An ended or broken object takes no steps, but its out animation plays
    // on to its end: held at its first frame it would stand there forever.
    if (animState_ == kGimmickAnimOut)
      for (int i = 0; i < slotCount_; ++i)
        if (ModelObject* m = GetModel(i, -1)) m->AdvanceMatAnim(step);
    return;
  }
  StoreHome();
  step_ = step;
  for (int i = 0; i < slotCount_; ++i)
    if (ModelObject* m = GetModel(i, -1)) m->AdvanceMatAnim(step);
  EvaluateMotions(1);
  ApplyPoses();
  // Comes before the animation check: if the hit breaks an object that has an out animation, the
  // state is no longer "in" and the loop cannot replace it.
  if (hitFlag_) ApplyPendingHit();
  if (animState_ == kGimmickAnimIn) {
    ModelObject* m = GetModel(0, -1);
    if (m && m->IsMatAnimFinished()) {
      if (animLoop_) PlayAnimation(animLoop_, animLoopSize_, kGimmickAnimLoop);
      // Set even when there is no loop block, so that the finished "in" animation is not tested
      // again at each step.
      animState_ = kGimmickAnimLoop;
    }
  }
  UpdateSweepBox();
}

void CObjectBase::Animate() {
  for (int i = 0; i < slotCount_; ++i)
    if (ModelObject* m = GetModel(i, -1)) m->StoreMatAnimFrame();
  UpdateWorldMatrix();
  UpdateColorFade(GetFrameStep());
  damage_.Update();
  // The work above also runs for an object that has ended; the marker is for an active barrier
  // alone.
  if (active_ && IsBarrier()) {
    const StageEventHooks& h = GetStageEventHooks();
    if (h.addMarker) h.addMarker(3, position_);
  }
}

bool CObjectBase::IsDrawnFrom(const Vec4& eye) const {
  if (!visible_) return false;
  auto distanceSq = [&](float lift) {
    const float dx = eye.x - position_.x, dy = eye.y - (position_.y + lift), dz = eye.z - position_.z;
    return dx * dx + dy * dy + dz * dz;
  };
  if (distanceSq(0.0f) > kGimmickDrawRangeSq) return false;
  if (!gridCamera_) {
    const float h = GetBodyHeight();
    // Nearness is measured to the foot, the middle and the top, so a tall object also hides when
    // the camera is close to its upper part. With a height of 200 and the eye level with the top,
    // 50 to the side, the squares are 42500, 12500 and 2500; the last is under 10000, so it is not
    // drawn.
    if (distanceSq(0.0f) < kGimmickNearSq || distanceSq(h * 0.5f) < kGimmickNearSq || distanceSq(h) < kGimmickNearSq)
      return false;
  }
  return true;
}

void CObjectBase::Draw(const Mat44& view, const Mat44& projection) {
  if (!visible_) return;
  // The draw's copy of the active camera: the live one moves in update pass
  // 1 while the draw runs.
  const CCastCtrl* list = GetCastList(1);
  const CCamera* camera = list && list->GetCamera() ? list->GetCamera() : nullptr;
  if (!camera && camera_) camera = camera_->GetActiveCamera();
  // Without a camera there is no distance to judge by, so nothing is drawn.
  if (!camera) return;
  Vec4 eye;
  camera->GetEye(eye);
  if (!IsDrawnFrom(eye)) return;
  // The returns above all come before the variant changes, so none of them can leave it set for
  // the next draw.
  const int saved = GetShaderVariant();
  SetShaderVariant(kGimmickShaderVariant);
  if (noFade_)
    DrawNoFade(view, projection);
  else
    CCast::Draw(view, projection);
  SetShaderVariant(saved);
}

void CObjectBase::DrawNoFade(const Mat44& view, const Mat44& projection) {
  const bool tinted = TestStateBit(kCastFadingTo) || TestStateBit(kCastFadingBack);
  if (tinted) SetCurrentTint(colour_);
  // With depth writes off, the object does not hide what is drawn behind it later. They must be
  // turned on again after the loop, or the following draws would leave no depth either.
  SetZWrite(0);
  for (int i = 0; i < slotCount_; ++i) {
    ModelObject* m = GetModel(i, -1);
    if (!m) continue;
    ModelObject::DrawArgs a;
    a.view = &view;
    a.projection = &projection;
    a.world = &world_;
    m->DrawIgnoringFade(a);
  }
  SetZWrite(1);
  // Set back to white whether or not a tint was used, so this colour does not carry over to later
  // draws.
  SetCurrentTint(ColorRGBA(1, 1, 1, 1));
}

void CObjectBase::ResetToPlacement() {
  // The maximum is the value last given by Create or SetDurability.
  durability_ = durabilityMax_;
  end_.timer = 0.0f;
  appeared_ = active_ = visible_ = false;
  hitFlag_ = false;
  pendingDamage_ = 0;
  SetRotation(placedRotation_);
  SetScale(placedScale_);
  SetPosition(placedPosition_);
  SetHomePosition(placedPosition_);
  KillEffect();
  if (animState_ != kGimmickAnimNone) {
    // As in Create, the material animation is held at -1 until Appear plays one.
    if (ModelObject* m = GetModel(0, -1)) m->SetMatAnimState(-1);
    animState_ = kGimmickAnimNone;
  }
}
