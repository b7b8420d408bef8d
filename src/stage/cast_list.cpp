/*
 * Keeps two per-frame registries of casts and runs the frame's passes over them. Casts and attack
 * objects register in list 0, where they are sorted, animated, pushed apart, committed and tested
 * for hits; MakeDrawCopy then hands the casts to list 1 and empties list 0, and the draw,
 * countdown and target search functions read list 1. The registered pointers are borrowed, so a
 * cast must outlive its stay on both lists. Entries sit packed from index 0 with entryCount_ as
 * the loop bound, and sorting by depth needs a camera set beforehand.
 */
#include "stage/cast_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/region.h"
#include "gamedata/runtime_area.h"
#include "graphics/ccamera.h"
#include "graphics/field_effects.h"
#include "stage/attack.h"
#include "stage/stage_hooks.h"

namespace {
constexpr MemoryRegionId kListRegion = 4;

CCastCtrl g_lists[2];
// Borrowed pointer that FindTargetInCone reads through; it has to be replaced or set to null
// before that cast is destroyed.
CCast* g_coneOrigin = nullptr;
}  // namespace

CCastCtrl::~CCastCtrl() { Release(); }

// Releasing first keeps a repeated Init from leaking the attack array. The list ends up without
// attack slots until InitWithAttacks adds them.
bool CCastCtrl::Init(int capacity, CCast** buffer, int ignored) {
  Release();
  entryCount_ = attackCapacity_ = attackCount_ = 0;
  camera_ = nullptr;
  attacks_ = nullptr;
  return CCasts::Init(capacity, buffer, ignored);
}

void CCastCtrl::Release() {
  // The entries are registrations, not owned casts: their ids stay with the
  // managers that own them.
  if (items_) std::memset(items_, 0, sizeof(CCast*) * static_cast<std::size_t>(capacity_));
  liveCount_ = 0;
  CCasts::Release();
  if (attacks_) RegionFree(kListRegion, attacks_);
  attacks_ = nullptr;
  entryCount_ = attackCapacity_ = attackCount_ = 0;
  camera_ = nullptr;
}

// attackCapacity_ is set after the array exists, so a failed allocation leaves it 0 and
// FindFreeAttackSlot never touches the null array.
bool CCastCtrl::InitWithAttacks(int capacity, int attackCapacity) {
  if (!Init(capacity)) return false;
  if (attackCapacity <= 0) return true;
  attacks_ = static_cast<CAtkObj**>(
      RegionAlloc(kListRegion, static_cast<std::int32_t>(sizeof(CAtkObj*) * attackCapacity), alignof(CAtkObj*)));
  if (!attacks_) return false;
  std::memset(attacks_, 0, sizeof(CAtkObj*) * static_cast<std::size_t>(attackCapacity));
  attackCapacity_ = attackCapacity;
  return true;
}

// Zeroes the full capacity because free slots are recognised by being null. Both arrays stay
// allocated for the next frame's registrations.
void CCastCtrl::Clear() {
  // A cast registered here keeps the id its owning manager gave it.
  if (items_) std::memset(items_, 0, sizeof(CCast*) * static_cast<std::size_t>(capacity_));
  liveCount_ = 0;
  entryCount_ = 0;
  if (attacks_) std::memset(attacks_, 0, sizeof(CAtkObj*) * static_cast<std::size_t>(attackCapacity_));
  attackCount_ = 0;
}

// Does not check whether the cast is already listed; RunContactPass copes with such duplicates.
void CCastCtrl::AddCast(CCast* cast) {
  if (!cast) return;
  const int i = FindFree();
  if (i < 0 || i >= capacity_) return;
  items_[i] = cast;
  ++entryCount_;
}

int CCastCtrl::FindFreeAttackSlot() const {
  for (int i = 0; i < attackCapacity_; ++i)
    if (!attacks_[i]) return i;
  return -1;
}

// Unlike a cast, an attack object takes its slot index as its id. When the array is full it is
// dropped and keeps its old id.
void CCastCtrl::AddAttack(CAtkObj* attack) {
  if (!attack) return;
  const int i = FindFreeAttackSlot();
  if (i < 0) return;
  attacks_[i] = attack;
  attack->SetId(i);
  ++attackCount_;
}

// A null camera is ignored, so the last one set stays in use.
void CCastCtrl::SetCamera(const CCamera* camera) {
  if (!camera) return;
  CCasts::SetCamera(camera);
  StoreSceneCameraMatrices(camera);
  camera_ = camera;
}

// Without a camera the order stays as registered and just the sort indices are renewed.
void CCastCtrl::SortByDepth() {
  if (camera_) {
    Mat44 view;
    camera_->GetViewMatrix(view);
    const Vec4 r = view.r[3];
    for (int i = 0; i < entryCount_; ++i) {
      CCast* c = items_[i];
      if (!c) continue;
      const Vec4& p = *c->GetPosition();
      c->SetSortDepth(r.x * p.x + r.y * p.y + r.z * p.z + r.w);
      c->SetSortIndex(i);
      c->SetModelsCamera(camera_);
    }
    // Stable: casts of equal depth keep their registration order, so the
    // draw order is the same on every run.
    std::stable_sort(items_, items_ + entryCount_, [](const CCast* a, const CCast* b) {
      // Nulls go first and two nulls compare equal, which keeps this a valid strict ordering.
      // Depths 5, 2, 5 become 2, first 5, second 5.
      if (a == b || !b) return false;
      if (!a) return true;
      return a->GetSortDepth() < b->GetSortDepth();
    });
  }
  for (int i = 0; i < entryCount_; ++i)
    if (items_[i]) items_[i]->SetSortIndex(i);
}

void CCastCtrl::SortAndAnimate() {
  SortByDepth();
  for (int i = 0; i < entryCount_; ++i)
    if (items_[i]) items_[i]->Animate();
}

void CCastCtrl::SortAndRefresh() {
  SortByDepth();
  for (int i = 0; i < entryCount_; ++i)
    if (items_[i]) items_[i]->OnListRefresh();
}

void CCastCtrl::DrawCasts() {
  Mat44 view, projection;
  GetSceneViewMatrix(view);
  GetSceneProjectionMatrix(projection);
  SetCastPassFlag(1);
  for (int i = 0; i < entryCount_; ++i)
    if (items_[i] && items_[i]->IsDrawable()) items_[i]->Draw(view, projection);
  SetCastPassFlag(0);
}

// Runs from the last entry to the first, so after a sort the greatest depth is drawn first.
void CCastCtrl::DrawPass2() {
  for (int i = entryCount_ - 1; i >= 0; --i)
    if (items_[i] && items_[i]->IsDrawable()) items_[i]->DrawPass2(view_, projection_);
}

void CCastCtrl::DrawPass3() {
  for (int i = entryCount_ - 1; i >= 0; --i)
    if (items_[i] && items_[i]->IsCountdownOver()) items_[i]->DrawPass3(view_, projection_);
}

void CCastCtrl::DrawPass4() {
  for (int i = 0; i < entryCount_; ++i)
    if (items_[i] && items_[i]->IsCountdownOver()) items_[i]->DrawPass4(view_, projection_);
}

// Stops at 0, where IsCountdownOver turns true: a countdown of 3 is over after three passes.
// Inactive casts keep theirs.
void CCastCtrl::CountdownPass() {
  for (int i = 0; i < entryCount_; ++i) {
    CCast* c = items_[i];
    if (c && c->TestStateBit(kCastActive) && c->GetCountdown() > 0) c->DecCountdown();
  }
}

void CCastCtrl::ContactPass() { RunContactPass(true); }
void CCastCtrl::ContactPassAllPairs() { RunContactPass(false); }

void CCastCtrl::RefreshContactBounds(int entry, const CCast* cast) {
  // A push moves the cast under every entry that lists it.
  if (!listedTwice_) {
    contactBounds_[static_cast<std::size_t>(entry)] = CastContactBound(*cast);
    return;
  }
  const ContactBound bound = CastContactBound(*cast);
  for (int k = 0; k < entryCount_; ++k)
    if (items_[k] == cast) contactBounds_[static_cast<std::size_t>(k)] = bound;
}

// Pairs are ordered, so two characters are tested twice, once from each side. Later pairs see the
// positions earlier pushes left, which makes list order part of the result.
void CCastCtrl::RunContactPass(bool broadPhase) {
  const auto takesPart = [](const CCast* c) {
    return c && c->TestStateBit(kCastActive) && c->TestStateBit(kCastContacts);
  };
  if (broadPhase) {
    contactBounds_.assign(static_cast<std::size_t>(entryCount_), ContactBound{});
    for (int i = 0; i < entryCount_; ++i)
      if (takesPart(items_[i])) contactBounds_[static_cast<std::size_t>(i)] = CastContactBound(*items_[i]);
    // Sorting a copy of the pointers brings duplicates side by side; items_ itself must keep its
    // order.
    std::vector<const CCast*> sorted(items_, items_ + entryCount_);
    std::sort(sorted.begin(), sorted.end());
    listedTwice_ = std::adjacent_find(sorted.begin(), sorted.end(),
                                      [](const CCast* x, const CCast* y) { return x && x == y; }) != sorted.end();
  }
  for (int i = 0; i < entryCount_; ++i) {
    CCast* a = items_[i];
    // A gimmick never starts a test, and players and enemies skip it as a partner, so it meets the
    // remaining kinds only.
    if (!takesPart(a) || a->GetKind() == kCastGimmick) continue;
    const bool body = a->GetKind() == kCastPlayer || a->GetKind() == kCastEnemy;
    for (int j = 0; j < entryCount_; ++j) {
      CCast* b = items_[j];
      // A cast listed twice does not push itself.
      if (j == i || !b || b == a) continue;
      if (!takesPart(b)) continue;
      if (body && b->GetKind() == kCastGimmick) continue;
      // Only a push between the two changes anything here (an attack's hits
      // are not taken in this pass), and only overlapping shapes push.
      if (broadPhase &&
          ContactBoundsApart(contactBounds_[static_cast<std::size_t>(i)], contactBounds_[static_cast<std::size_t>(j)]))
        continue;
      a->ContactTest(*b);
      if (broadPhase) {
        // Either cast may have moved, and a stale sphere could make a later pair look apart when
        // it now overlaps.
        RefreshContactBounds(i, a);
        RefreshContactBounds(j, b);
      }
    }
  }
}

// Two loops, so that all positions are committed before the first PostPass hook runs and may look
// at other casts.
void CCastCtrl::PostPass() {
  for (int i = 0; i < entryCount_; ++i)
    if (items_[i]) items_[i]->CommitPendingPosition();
  for (int i = 0; i < entryCount_; ++i)
    if (items_[i]) items_[i]->PostPass();
}

// Offers each living attack object to the listed casts. The scan ends early once attackCount_
// objects have been found, dead ones included.
void CCastCtrl::AttackPass() {
  if (!attacks_) return;
  const StageCharacterHooks& hooks = GetStageCharacterHooks();
  int found = 0;
  for (int s = 0; s < attackCapacity_ && found < attackCount_; ++s) {
    CAtkObj* o = attacks_[s];
    if (!o) continue;
    ++found;
    // An object whose life ran out in this frame's update is still listed,
    // but its targets' damage records may already have let it go: offered
    // again, it would land a second time.
    if (!o->IsAlive()) continue;
    CCast* owner = o->GetOwner();
    for (int i = 0; i < entryCount_; ++i) {
      CCast* t = items_[i];
      // Kinds above 9, such as attacks and items, are no targets, nor is the owner or a cast of
      // the owner's kind. An attack without an owner skips the kind comparison.
      if (!t || t == owner || t->GetKind() > 9) continue;
      if (owner && t->GetKind() == owner->GetKind()) continue;
      if (o->GetOwnerCharacter() && o->GetConditionTable() && o->GetConditionIndex() >= 0 &&
          hooks.hitConditionAccepts &&
          !hooks.hitConditionAccepts(o->GetOwnerCharacter(), o->GetConditionTable(), o->GetConditionIndex(),
                                     StageFilterCharacter(t)))
        continue;
      Vec4 point(0, 0, 0, 0);
      const std::int32_t r = t->AttackTest(*o, &point);
      // Bit value 4 reports a hit and the upper half carries the hit bits: 0x00030004 calls OnHit
      // with 3.
      if (r & 4) o->OnHit(*t, point, r >> 16);
    }
  }
  // Fewer objects than counted means the whole array was scanned, so the count is lowered to the
  // real number.
  if (found < attackCount_) attackCount_ = found;
}

CCastCtrl* GetCastList(int i) { return i >= 0 && i < 2 ? &g_lists[i] : nullptr; }
void RegisterLiveCast(CCast* cast) { g_lists[0].AddCast(cast); }
void RegisterAttackObject(CAtkObj* attack) { g_lists[0].AddAttack(attack); }

bool InitCastLists(int capacity, int attackCapacity) {
  // Kept in a variable so that list 1 is initialised even when list 0 fails.
  const bool live = g_lists[0].InitWithAttacks(capacity, attackCapacity);
  return g_lists[1].Init(capacity) && live;
}

void ReleaseCastLists() {
  g_lists[0].Release();
  g_lists[1].Release();
}

void SetCastListsCamera(const CCamera* camera) {
  g_lists[0].SetCamera(camera);
  g_lists[1].SetCamera(camera);
}

void AnimateLiveList() { g_lists[0].SortAndAnimate(); }

// List 0 loses its attack objects too, and they are not copied. Null entries are dropped on the
// way, which closes gaps.
void MakeDrawCopy() {
  g_lists[1].Clear();
  for (int i = 0; i < g_lists[0].GetListCount(); ++i) g_lists[1].AddCast(g_lists[0].GetEntry(i));
  g_lists[0].Clear();
}

bool IsOnDrawList(const CCast* cast) {
  const CCastCtrl& list = g_lists[1];
  for (int i = 0; cast && i < list.GetListCount(); ++i)
    if (list.GetEntry(i) == cast) return true;
  return false;
}

// The camera must come first, since the sort reads it.
void RefreshFrozenLists(const CCamera* camera) {
  SetCastListsCamera(camera);
  g_lists[1].SortAndRefresh();
}

void DrawCastList() { g_lists[1].DrawCasts(); }
void DrawCastListPass2() { g_lists[1].DrawPass2(); }
void DrawCastListPass3() { g_lists[1].DrawPass3(); }
void CountdownCastList() { g_lists[1].CountdownPass(); }

void CommitCast(int i) {
  if (CCast* c = g_lists[0].GetEntry(i)) c->CommitPendingPosition();
}

void SetConeSearchOrigin(CCast* cast) { g_coneOrigin = cast; }
CCast* GetConeSearchOrigin() { return g_coneOrigin; }

CCast* FindTargetInCone(float range, float angle, bool flag) {
  const CCast* origin = g_coneOrigin;
  if (!origin) return nullptr;
  const StageCharacterHooks& hooks = GetStageCharacterHooks();
  const CCastCtrl& list = g_lists[1];
  const std::int32_t k = origin->GetKind();
  const float yaw = origin->GetRotation()->y;
  // The limit falls linearly with the angle: 0 gives 1, 90 gives 0.5, 180 gives 0 and 360 gives
  // -1.
  const float threshold = 1.0f - 2.0f * angle / 360.0f;
  float best = range * range;
  const float fx = std::sin(yaw), fz = std::cos(yaw);
  const Vec4& o = *origin->GetPosition();
  CCast* result = nullptr;
  for (int i = 0; i < list.GetListCount(); ++i) {
    CCast* c = StageFilterCharacter(list.GetEntry(i));
    // An origin that is itself an enemy therefore finds nothing.
    if (!c || c->GetKind() == k || c->GetKind() != kCastEnemy) continue;
    if (flag && hooks.autoTargetAnswer && hooks.autoTargetAnswer(c) == -1) continue;
    const Vec4& p = *c->GetPosition();
    float dx = p.x - o.x, dz = p.z - o.z;
    const float len = std::sqrt(dx * dx + dz * dz);
    // An enemy straight above or below keeps a zero direction and a dot product of 0, so it passes
    // only from 180 degrees up.
    if (len > 0) dx /= len, dz /= len;
    if (threshold > dx * fx + dz * fz) continue;
    const bool defeated = hooks.isDefeated && hooks.isDefeated(c);
    const float dy = p.y - o.y;
    // With range 10 a defeated enemy keys at 99.9, so a living one 3 away (key 9) wins. Equal keys
    // keep the earlier entry.
    const float key = defeated ? range * range - 0.1f : len * len + dy * dy;
    if (best > key) {
      best = key;
      result = c;
    }
  }
  return result;
}
