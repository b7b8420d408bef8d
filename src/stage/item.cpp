/*
 * Moves a pickup from its drop to the player and pays it out. A spawn call fills the item through
 * Setup and picks the state that Update starts from: resting, popping up or bouncing. Update then
 * steps that state; coming near the player or ending the last bounce leads into the flight, and
 * the flight ends in the collected state. GiveReward is called from outside after that, while the
 * item still holds its kind, id and amount. SetItemLookModels must have filled the shared key
 * table before a spawn, or the item gets no models.
 */
#include "stage/item.h"

#include <cmath>
#include <new>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "core/name_hash.h"
#include "core/timer.h"
#include "gamedata/inventory.h"
#include "graphics/kmd/ckmd_base.h"
#include "graphics/model_object.h"
#include "sound/positional_sound.h"
#include "stage/cast_list.h"
#include "stage/event_ctrl.h"
#include "stage/event_hooks.h"
#include "stage/field_collision.h"
#include "stage/quest_state.h"
#include "stage/stage_scene_hooks.h"

namespace {

ItemLookModels g_looks;

constexpr float kSpinPerFrame = 0.034906585f;  // 2 degrees
constexpr float kGravity = 1.025f;
constexpr float kBounceKeep = 0.45f;
constexpr float kThrowSpeed = 30.5f;
constexpr float kFallFloor = -5000.0f;
constexpr float kLaunchSpeed = 17.75f;
constexpr float kAcceleration = 3.75f;
constexpr float kPopUpGrowth = 0.066f;

CCast* LocalPlayer() {
  const StagePartyHooks& h = GetStagePartyHooks();
  return h.localPlayer ? h.localPlayer() : nullptr;
}

}  // namespace

void SetItemLookModels() {
  g_looks.slot[0][0] = NameHash("DROP_C");
  g_looks.slot[0][1] = NameHash("DROP_C_A");
  g_looks.slot[1][0] = NameHash("DROP_R");
  g_looks.slot[1][1] = NameHash("DROP_R_A");
}

const ItemLookModels& GetItemLookModels() { return g_looks; }

CItemBase::CItemBase() { SetKind(kCastItem); }

void CItemBase::ClearItemPart() {
  state_ = kItemFree;
  speed_ = life_ = blinkCounter_ = restHeight_ = 0;
  blinkInterval_ = 0;
  serial_ = 0;
  bouncesLeft_ = 0;
  velocity_ = Vec4(0, 0, 0, 0);
  slotLoaded_[0] = slotLoaded_[1] = 0;
  visible_ = autoCollect_ = noTimeout_ = popUp_ = false;
  look_ = 0;
  kind_ = itemId_ = amount_ = 0;
}

void CItemBase::Init() {
  CCast::Init();
  ClearItemPart();
  CreateModelSlots(2, nullptr, 0, nullptr);
  SetKind(kCastItem);
  ClearStateBit(kCastContacts);
  ClearStateBit(kCastOutline);
}

void CItemBase::Release() {
  ClearItemPart();
  workBuffer_ = nullptr;
  workBufferSize_ = 0;
  CCast::Release();
}

void CItemBase::Clear() {
  ClearItemPart();
  // The cleared kind is 0, the same as a counter pickup, so the look of -1 is what keeps Animate
  // from adding a marker.
  look_ = -1;
}

void CItemBase::Setup(const ItemDrop& drop) {
  autoCollect_ = drop.kind == kItemCounter && drop.amount == 2;
  look_ = drop.lookB ? 1 : 0;
  // The models are created again for every spawn: their buffers live in the
  // item's own work block, which the previous spawn's models used.
  ReleaseModelObjects();
  const StageFlowHooks& flow = GetStageFlowHooks();
  const CatSlot* cat = flow.actionItemCat ? flow.actionItemCat() : nullptr;
  std::size_t used = 0;
  for (int slot = 0; slot < 2; ++slot) {
    slotLoaded_[slot] = 0;
    const NameKey key = g_looks.slot[look_][slot];
    if (key == 0) continue;
    CatModelObject* model = CatFindModelByHash(cat, key, 0);
    // A missing model ends the loading: the following slot stays empty too.
    if (!model) break;
    // The model data is shared by every item of the look, and other items
    // may be drawing it now: it is written only the first time.
    if (model->ShadeKind() != 5) KmdDataSetShadeKind(model, 5);
    ModelSetup setup;
    InitModelSetup(&setup);
    setup.slot = slot;
    setup.model = model;
    setup.textures = CatFindTextureByHash(cat, key, 0);
    setup.motion = CatFindMotionByHash(cat, key, 0);
    setup.materialMotion = CatFindRawDataByHash(cat, key, 0);
    setup.tag = 0;
    // The two slots share the work block, the second behind the first.
    if (workBuffer_ && used < workBufferSize_) {
      setup.workBuffer = static_cast<std::uint8_t*>(workBuffer_) + used;
      setup.workSize = workBufferSize_ - used;
    }
    std::size_t took = 0;
    if (!CreateSlotModel(setup, -1, &took)) break;
    // Rounded up to a multiple of 16, so the second model starts 16-aligned within the block: 100
    // bytes taken put it at 112 and leave it 912 of 1024.
    used += (took + 15) & ~std::size_t(15);
    slotLoaded_[slot] = 1;
  }
  // An auto-collected item gets no life here, so its expiry must not be tested. At a target of 60
  // frames per second the others start with 7200.
  if (!autoCollect_) life_ = GetTargetFpsF() * 120.0f;
  noTimeout_ = drop.noTimeout;
  popUp_ = drop.popUp;
  kind_ = drop.kind;
  itemId_ = drop.itemId;
  amount_ = drop.amount;
  state_ = kItemFree;
}

void CItemBase::SpawnAt(const ItemDrop& drop, const Vec4& p, int) {
  Setup(drop);
  const float ground = StageQueryGroundHeight(p, nullptr, false, false);
  const float y = ground > kNoFloorHeight ? ground + kRestLift : p.y;
  SetPosition(Vec4(p.x, y, p.z, 0.0f));
  state_ = kItemResting;
  visible_ = true;
  // The pop-up climbs from this height to kRestLift above it: over ground at 100 the item starts
  // at 130 and settles at 160.
  restHeight_ = y;
  if (drop.popUp) {
    SetScale(Vec4(0, 0, 0, 1));
    state_ = kItemPoppingUp;
  }
}

void CItemBase::SpawnScatter(const ItemDrop& drop, const Vec4& p, const Vec4& direction) {
  // Places the item and sets it resting or popping up; the lines below replace that state and the
  // scale, so a thrown drop ignores its pop-up flag.
  SpawnAt(drop, p, 0);
  Vec4 d(direction.x, direction.y, direction.z, 0.0f);
  Vec3Normalize(d, d);
  velocity_ = Vec4(d.x * kThrowSpeed, d.y * kThrowSpeed, d.z * kThrowSpeed, 1.0f);
  SetScale(Vec4(1, 1, 1, 1));
  visible_ = true;
  state_ = kItemBouncing;
  bouncesLeft_ = 2;
}

void CItemBase::StartFlying() {
  state_ = kItemFlying;
  speed_ = 0;
  // The flight can start in the hidden half of a blink.
  visible_ = true;
  velocity_ = Vec4(0, kLaunchSpeed, 0, 1);
}

bool CItemBase::Fly(float s) {
  const StagePartyHooks& h = GetStagePartyHooks();
  Vec4 target;
  if (!h.pickupPoint || !h.pickupPoint(&target)) return false;
  Vec4 to(target.x - position_.x, target.y - position_.y, target.z - position_.z, 0.0f);
  // Anything within one full-speed step, 60 units at a step of 1, counts as arrived; otherwise the
  // item could jump past the target and turn back.
  if (Vec3Length(to) <= kMaxSpeed * s) {
    speed_ = 0;
    return true;
  }
  Vec4 dir;
  Vec3Normalize(dir, to);
  const float advance = speed_ * s;
  // The launch velocity only bends the direction: the sum is normalised and the move is `advance`
  // long again. With speed_ at 3.75 and about 16.7 of upward velocity left, the item moves 3.75,
  // mostly up. On the first call `advance` is 0 and the item stays put.
  Vec4 m(dir.x * advance + velocity_.x * s, dir.y * advance + velocity_.y * s, dir.z * advance + velocity_.z * s, 1.0f);
  Vec4 md;
  Vec3Normalize(md, m);
  SetPosition(Vec4(position_.x + md.x * advance, position_.y + md.y * advance, position_.z + md.z * advance, 0.0f));
  if (velocity_.y > 0) {
    velocity_.y -= kGravity * s;
    if (velocity_.y < 0) velocity_.y = 0;
  }
  if (speed_ < kMaxSpeed)
    speed_ += kAcceleration * s;
  else
    speed_ = kMaxSpeed;
  return false;
}

void CItemBase::Bounce(float s) {
  Vec4 next(position_.x + velocity_.x * s, position_.y + velocity_.y * s, position_.z + velocity_.z * s, 0.0f);
  velocity_.y -= kGravity * s;
  SweepQuery q;
  InitSweepQuery(&q);
  SetSweepQuery(&q, position_, next, this, kRestLift, 0, 1, 0, GetHalfBodyHeight());
  Vec4 contact;
  if (StageWallSweep(q, &contact, nullptr, nullptr, 0, false, false) & kFieldHitWall) {
    next.x = contact.x;
    next.z = contact.z;
    // The item drops straight down beside the wall from here on, and the ground is looked up under
    // the corrected point.
    velocity_.x = velocity_.z = 0;
  }
  // Below this height the throw is given up: the item is lifted to the floor height and flies to
  // the player at once, whatever bounces are left.
  const bool fell = next.y < kFallFloor;
  const float ground = StageQueryGroundHeight(next, nullptr, false, false);
  const float floor = ground > kNoFloorHeight ? ground + kRestLift : kFallFloor;
  if (next.y < floor || fell) {
    next.y = floor;
    --bouncesLeft_;
    velocity_.y = -velocity_.y * kBounceKeep;
    // Of the two bounces, a first landing at -20 rebounds at 9 and leaves one; the second landing
    // leaves none and starts the flight, which also replaces the velocity set above. A rebound of
    // 1 or less starts it earlier.
    if (velocity_.y <= 1.0f || bouncesLeft_ <= 0 || fell) StartFlying();
  }
  SetPosition(next);
}

void CItemBase::Rest(float) {
  CCast* player = LocalPlayer();
  if (!player) return;
  const Vec4& pp = *player->GetPosition();
  const Vec4 playerPoint(pp.x, pp.y + player->GetHalfBodyHeight(), pp.z, 0.0f);
  const Vec4 itemPoint(position_.x, position_.y + GetHalfBodyHeight(), position_.z, 0.0f);
  Vec4 d;
  Vec4Sub(d, playerPoint, itemPoint);
  const float distance = Vec3Length(d);
  if (autoCollect_) {
    if (distance <= kAutoCollectRange) state_ = kItemCollected;
    return;
  }
  if (distance <= kAttractRange) {
    StartFlying();
    return;
  }
  if (noTimeout_) return;
  life_ -= GetStageFrameTime();
  // Blinking items come through here as well; the state test keeps them from restarting their
  // blink on each call. At 60 frames per second blinking covers the last 180 of life_.
  if (life_ <= GetTargetFpsF() * 3.0f && state_ == kItemResting) {
    state_ = kItemBlinking;
    blinkCounter_ = 0;
    blinkInterval_ = 2;
  }
  // IsExpired compares with exactly 0, so a life that has gone below it must be brought back.
  if (life_ < 0) life_ = 0;
}

void CItemBase::Update(float s) {
  if (!IsInUse() || !LocalPlayer()) return;
  rotation_.y += kSpinPerFrame * s * (state_ == kItemBouncing || state_ == kItemFlying ? 9.0f : 1.0f);
  switch (state_) {
    case kItemPoppingUp: {
      scale_.x += kPopUpGrowth;
      scale_.y += kPopUpGrowth;
      scale_.z += kPopUpGrowth;
      Vec4 p = position_;
      // The rise does not use the step: at a target of 60 frames per second it is 1 per update, so
      // the 30 units take 30 updates; at 30 it is 2, for 15 updates.
      p.y += 30.0f / GetTargetFpsF() * 2.0f;
      if (p.y >= restHeight_ + kRestLift) {
        scale_ = Vec4(1, 1, 1, scale_.w);
        p.y = restHeight_ + kRestLift;
        state_ = kItemResting;
      }
      SetPosition(p);
      break;
    }
    case kItemBouncing: Bounce(s); break;
    case kItemFlying:
      if (Fly(s)) {
        state_ = kItemCollected;
        return;
      }
      break;
    case kItemBlinking: {
      if (blinkInterval_ < 1) blinkInterval_ = 1;
      const int counter = static_cast<int>(blinkCounter_);
      if (counter % blinkInterval_ == 0) {
        visible_ = !visible_;
        // The interval is 2 for the first second of blinking and 1 after it: at 60 frames per
        // second, counter 60 gives 2 - 1. It is not computed again once it is 1, because counter
        // 120 would give 0 and the remainder above needs a divisor of at least 1.
        if (blinkInterval_ > 1) blinkInterval_ = 2 - static_cast<int>(blinkCounter_ / GetTargetFpsF());
      }
      blinkCounter_ += 1.0f;
      Rest(s);
      break;
    }
    case kItemResting: Rest(s); break;
    default: break;
  }
  RegisterLiveCast(this);
}

void CItemBase::Animate() {
  if (kind_ == kItemCounter && look_ >= 0) {
    const StageEventHooks& h = GetStageEventHooks();
    if (h.addMarker) h.addMarker(look_ == 1 ? 7 : 2, position_);
  }
  CCast::Animate();
  drawnVisible_ = visible_;
}

void CItemBase::DrawSlot(int slot, const Mat44& view, const Mat44& projection) {
  if (!drawnVisible_ || !IsSlotLoaded(slot)) return;
  ModelObject* m = GetModel(slot, -1);
  if (!m) return;
  ModelObject::DrawArgs a;
  a.view = &view;
  a.projection = &projection;
  a.world = &world_;
  m->Draw(a);
}

void CItemBase::Draw(const Mat44& view, const Mat44& projection) { DrawSlot(0, view, projection); }
void CItemBase::DrawPass2(const Mat44& view, const Mat44& projection) { DrawSlot(1, view, projection); }

void CItemBase::GiveReward() {
  CCast* player = LocalPlayer();
  const StagePartyHooks& h = GetStagePartyHooks();
  // Effect, sound and voice come before the counter check, so a pickup that names an unknown
  // counter is still seen and heard.
  if (player && h.playCommonEffect) h.playCommonEffect(player, look_ == 1 ? 4 : 3);
  PlayPickupSe();
  if (player && h.playActionVoice) h.playActionVoice(player, 11, 10);
  if (kind_ == kItemCounter) {
    // Only three counters exist; another index counts nothing.
    if (amount_ < 0 || amount_ >= CEventCtrl::kIndexCounters) {
      LOG_WARN("stage", "a pickup names event counter %d, which does not exist: nothing counted", amount_);
      return;
    }
    GetEventCtrl().AddIndexCounter(amount_);
  } else {
    GrantByPickup(itemId_, amount_);
  }
}

// The block needs the size and alignment of a CItemBase, and its owner must run the destructor
// before reusing the memory.
void ConstructItemInPlace(void* block) {
  if (block) new (block) CItemBase();
}
