/*
 * Turns the stage's object data into gimmicks, lets gimmicks of one name share a kind entry with
 * its meshes and height grid, and then steps, lists and queries them. Build puts each made object
 * into objects_ and into the inherited cast list at the same index, and offered_ uses that index
 * too. Within a frame Step comes before Animate: it lists the breakable objects early and leaves a
 * flag that Animate uses up. The floor and sweep queries go through the same list and pass over
 * inactive objects and those whose box does not hold the point.
 */
#include "stage/field_object_ctrl.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "stage/cast_list.h"
#include "stage/event_ctrl.h"
#include "stage/field_collision.h"
#include "stage/stage_scene_hooks.h"

namespace {

// Indexed by sweep kind, so the order must stay wall, ceiling, floor as in FieldSweepKind and
// GimmickKind::meshes.
const char* const kMeshSuffix[3] = {"w", "r", "g"};

const char* Named(const char* stageName) { return stageName ? stageName : "(stage)"; }

const void* FindParam(const CatSlot* pack, const char* name, std::int32_t* size) {
  *size = 0;
  return pack ? CatFindParamData(pack, name, 0, size) : nullptr;
}

}  // namespace

CFieldObjectCtrl::~CFieldObjectCtrl() { Release(); }

// Frees the arrays without calling Release on the objects; Release does that first, while
// objectCount_ still tells how many there are.
void CFieldObjectCtrl::ClearState() {
  objects_.reset();
  offered_.reset();
  objectCount_ = 0;
  kinds_.reset();
  kindCount_ = 0;
  grids_.reset();
  data_ = nullptr;
  camera_ = nullptr;
}

bool CFieldObjectCtrl::Init(int capacity, CCast** buffer, int ignored) {
  const bool ok = CCasts::Init(capacity, buffer, ignored);
  ClearState();
  return ok;
}

void CFieldObjectCtrl::Release() {
  // The list lets go of the objects before they go.
  CCasts::Release();
  // Covers all built slots, including those no record filled. A second Release finds a count of 0
  // and skips the loop.
  for (int i = 0; i < objectCount_; ++i) objects_[static_cast<std::size_t>(i)].Release();
  ClearState();
}

CObjectBase* CFieldObjectCtrl::GetObject(int i) const {
  return objects_ && i >= 0 && i < objectCount_ ? &objects_[static_cast<std::size_t>(i)] : nullptr;
}

const GimmickKind* CFieldObjectCtrl::GetGimmickKind(int i) const {
  return kinds_ && i >= 0 && i < kindCount_ ? &kinds_[static_cast<std::size_t>(i)] : nullptr;
}

const HeightGridRef* CFieldObjectCtrl::GetGridBinding(int i) const {
  return grids_ && i >= 0 && i < kindCount_ ? &grids_[static_cast<std::size_t>(i)] : nullptr;
}

int CFieldObjectCtrl::FindKind(const char* name) const {
  for (int i = 0; i < kindCount_; ++i)
    if (std::strcmp(kinds_[static_cast<std::size_t>(i)].name, name) == 0) return i;
  return -1;
}

// Looks up each piece of collision data under its plain name first and then under the camera name:
// for a kind "box" the wall is "box_w", else "box_wc". Data found under the camera name is marked
// for the camera unless cameraOut is set. Later objects of the kind reuse this entry, so the first
// record's cameraOut decides for all of them.
int CFieldObjectCtrl::RegisterKind(const char* name, const CatSlot* pack, bool cameraOut, const char* stageName) {
  if (kindCount_ >= kGimmickKindMax) {
    LOG_ERROR("stage", "%s: more than %d object kinds; \"%s\" is not made", Named(stageName), kGimmickKindMax, name);
    return -1;
  }
  GimmickKind& k = kinds_[static_cast<std::size_t>(kindCount_)];
  std::snprintf(k.name, sizeof k.name, "%s", name);
  k.pack = pack;
  char entry[32];
  std::int32_t size = 0;
  std::snprintf(entry, sizeof entry, "%s_i", name);
  const bool plainGrid = FindParam(pack, entry, &size) != nullptr;
  std::snprintf(entry, sizeof entry, "%s_ic", name);
  k.gridCamera = !plainGrid && FindParam(pack, entry, &size) != nullptr && !cameraOut;
  for (int m = 0; m < 3; ++m) {
    std::snprintf(entry, sizeof entry, "%s_%s", name, kMeshSuffix[m]);
    const void* file = FindParam(pack, entry, &size);
    k.meshCamera[m] = false;
    if (!file) {
      std::snprintf(entry, sizeof entry, "%s_%sc", name, kMeshSuffix[m]);
      file = FindParam(pack, entry, &size);
      k.meshCamera[m] = file && !cameraOut;
    }
    // Here entry and size belong to the lookup that succeeded last, so the mesh is registered
    // under the name it was found by.
    k.meshes[m] = file ? GetCollisionMeshSet().Register(file, static_cast<std::size_t>(size), entry) : -1;
  }
  // The count rises only once the slot is filled; the value returned is the index of that slot.
  return kindCount_++;
}

// Finds each kind's height grid in the two common packs, the action pack first, and within a pack
// "_i" before "_ic". The first entry found ends the search for that kind. A kind without one keeps
// an unbound grid, which GroundHeight skips; without memory for the array GetGridBinding returns
// null and the floors are skipped too.
void CFieldObjectCtrl::BindGrids() {
  grids_.reset(new (std::nothrow) HeightGridRef[static_cast<std::size_t>(kindCount_ > 0 ? kindCount_ : 1)]);
  if (!grids_) return;
  const StageFlowHooks& flow = GetStageFlowHooks();
  const CatSlot* packs[2] = {flow.actionCommonCat ? flow.actionCommonCat() : nullptr,
                             flow.commonCat ? flow.commonCat() : nullptr};
  for (int h = 0; h < kindCount_; ++h) {
    const char* name = kinds_[static_cast<std::size_t>(h)].name;
    char entry[32];
    for (const CatSlot* pack : packs) {
      bool bound = false;
      for (const char* suffix : {"_i", "_ic"}) {
        std::snprintf(entry, sizeof entry, "%s%s", name, suffix);
        std::int32_t size = 0;
        if (const void* file = FindParam(pack, entry, &size)) {
          grids_[static_cast<std::size_t>(h)].Bind(file, static_cast<std::size_t>(size), entry);
          bound = true;
          break;
        }
      }
      if (bound) break;
    }
  }
}

void CFieldObjectCtrl::Build(const void* objectData, int size, CameraManager* camera, const char* stageName) {
  if (!objectData || size <= 0) return;
  EventCursor cursor(objectData, static_cast<std::size_t>(size));
  std::int32_t count = 0;
  if (!ReadGimmickCount(cursor, &count, stageName) || count == 0) return;
  // Each record takes at least its name's length byte and nine floats, so
  // a count the data cannot hold is cut to what it can.
  const std::int32_t most = static_cast<std::int32_t>(cursor.Left() / (1 + 9 * 4));
  // A record takes at least 37 bytes, so 100 bytes left hold at most 2 records and a count of 5
  // becomes 2.
  if (count > most) {
    LOG_ERROR("stage", "%s: the object data counts %d records but holds room for %d", Named(stageName), count, most);
    count = most;
  }
  if (!CCasts::Init(count)) {
    LOG_ERROR("stage", "%s: no memory for the list of %d objects", Named(stageName), count);
    return;
  }
  const std::size_t n = static_cast<std::size_t>(count);
  objects_.reset(new (std::nothrow) CObjectBase[n]);
  offered_.reset(new (std::nothrow) bool[n]());
  kinds_.reset(new (std::nothrow) GimmickKind[kGimmickKindMax]());
  // All three arrays are needed together, so one failed allocation drops the others and the list
  // as well.
  if (!objects_ || !offered_ || !kinds_) {
    LOG_ERROR("stage", "%s: no memory for %d objects", Named(stageName), count);
    CCasts::Release();
    ClearState();
    return;
  }
  objectCount_ = count;
  // Every slot is initialised before reading, because refused records leave slots at the end
  // unused and Release and ResetAll still visit them.
  for (std::size_t i = 0; i < n; ++i) objects_[i].Init();
  kindCount_ = 0;

  // k is the next free slot and moves only when an object is made. If the second of 4 records is
  // refused, the others land in slots 0, 1 and 2 and slot 3 stays unused.
  int k = 0;
  for (std::int32_t r = 0; r < count; ++r) {
    CObjectBase& object = objects_[static_cast<std::size_t>(k)];
    GimmickRecord record;
    GimmickShapeParams shape;
    const GimmickReadResult read = ReadGimmickRecord(cursor, &record, &shape, stageName);
    // Bad data ends the loop but not the build: the objects made so far still get their grids
    // below.
    if (read == GimmickReadResult::kBad) break;
    if (read == GimmickReadResult::kRefused) continue;
    object.CreateModelSlots(1, nullptr, 0, nullptr);
    const CatSlot* pack = object.Create(record, shape, record.kindName);
    if (!pack) {
      LOG_WARN("stage", "%s: object kind \"%s\" has no model: the object is not made", Named(stageName),
               record.kindName);
      // Brings the slot back to its fresh state, since the next record is built in the same one.
      object.Release();
      object.Init();
      continue;
    }
    int kind = FindKind(record.kindName);
    // The kind is registered only after Create has succeeded, as its data is looked up in the pack
    // Create returned.
    if (kind < 0) kind = RegisterKind(record.kindName, pack, record.hasCameraOut, stageName);
    if (kind < 0) {
      object.Release();
      object.Init();
      continue;
    }
    object.SetCameraManager(camera);
    AddAt(&object, k);
    const GimmickKind& g = kinds_[static_cast<std::size_t>(kind)];
    object.SetKindData(kind, g.gridCamera, g.meshes, g.meshCamera);
    ++k;
  }
  // Must follow the loop: the grid array is sized by the final number of kinds.
  BindGrids();
  data_ = objectData;
  camera_ = camera;
}

void CFieldObjectCtrl::Step(float step) {
  if (liveCount_ < 1) return;
  for (int i = 0; i < capacity_; ++i) {
    auto* o = static_cast<CObjectBase*>(Get(i));
    // Cleared before the null test, so an old flag cannot make Animate skip an object.
    offered_[static_cast<std::size_t>(i)] = false;
    if (!o) continue;
    o->Step(step);
    // Tested after the object's own step, so the choice rests on its state in this frame.
    if (o->IsActive() && o->IsBreakable() && !o->IsBroken()) {
      RegisterLiveCast(o);
      offered_[static_cast<std::size_t>(i)] = true;
    }
  }
}

void CFieldObjectCtrl::Animate() {
  for (int i = 0; i < capacity_; ++i) {
    auto* o = static_cast<CObjectBase*>(Get(i));
    if (!o) continue;
    bool& offered = offered_[static_cast<std::size_t>(i)];
    // Listed in the step: the live list has animated it and draws it.
    if (offered) {
      // Used up here: another Animate without a Step between would animate and list the object
      // itself.
      offered = false;
      continue;
    }
    o->Animate();
    // A broken object is still animated but no longer listed for the draw.
    if (o->IsBroken()) continue;
    // Listed after the live list's sort, which hands its entries the draw
    // camera they are culled with.
    if (const CCastCtrl* live = GetCastList(0)) o->SetModelsCamera(live->GetCamera());
    RegisterLiveCast(o);
  }
}

void CFieldObjectCtrl::ResetAll() {
  // Walks the object array and not the list, so an object is put back whatever its list slot
  // holds.
  for (int i = 0; i < objectCount_; ++i) objects_[static_cast<std::size_t>(i)].ResetToPlacement();
}

void CFieldObjectCtrl::CheckAppear(const Vec4* position, CEventCtrl& events) {
  for (int i = 0; i < capacity_; ++i) {
    auto* o = static_cast<CObjectBase*>(Get(i));
    // The event check is not made for objects that are already out.
    if (o && !o->IsAppeared() && o->CheckAppear(position, events)) o->Appear();
  }
}

void CFieldObjectCtrl::CheckEnd(const Vec4* const* positions, int count, CEventCtrl& events) {
  for (int i = 0; i < capacity_; ++i) {
    auto* o = static_cast<CObjectBase*>(Get(i));
    if (o && o->CheckEnd(positions, count, events)) o->EndByEvent();
  }
}

float CFieldObjectCtrl::GroundHeight(const Vec4& point, int* attribute, const Vec4*, bool cameraOnly) {
  float best = kNoFloorHeight;
  for (int i = 0; i < capacity_; ++i) {
    auto* o = static_cast<CObjectBase*>(Get(i));
    if (!o || !o->IsActive() || o->GetGridNumber() < 0) continue;
    if (cameraOnly && !o->IsGridCameraMarked()) continue;
    const Vec4& lo = *o->GetSweepBoxMin();
    const Vec4& hi = *o->GetSweepBoxMax();
    // The upper edges are outside: a box from 0 to 100 in x holds 0 but not 100. Height is not
    // tested, and a NaN coordinate fails the test and skips the object.
    if (!(lo.x <= point.x && point.x < hi.x && lo.z <= point.z && point.z < hi.z)) continue;
    const HeightGridRef* grid = GetGridBinding(o->GetGridNumber());
    if (!grid || !grid->IsBound()) continue;
    const float h = grid->GroundHeight(point, attribute, &o->GetWorldMatrix());
    // Values under the no-floor limit are dropped; of floors at 80 and 120 the result is 120.
    if (h >= kFieldNoGroundLimit && h > best) best = h;
  }
  return best;
}

void CFieldObjectCtrl::Sweep(CollisionResult* out, const Vec4& start, const Vec4& end, const Vec4& probe, int kind,
                             const SweepQuery* query, std::uint32_t excludeMask, const Vec4*, bool cameraOnly) {
  if (!out) return;
  // Cleared before the kind is checked, so an unknown kind reads as no hit.
  out->hit = 0;
  if (kind < 0 || kind > 2) return;
  // Without a query the radius and probe setting equal the SweepQuery defaults.
  const float radius = query ? query->radius : 50.0f;
  const bool single = query ? query->singleProbe != 0 : false;
  CollisionMeshSet& set = GetCollisionMeshSet();
  for (int i = 0; i < capacity_; ++i) {
    auto* o = static_cast<CObjectBase*>(Get(i));
    if (!o || !o->IsActive()) continue;
    const int mesh = o->GetMeshNumber(kind);
    if (mesh < 0 || (cameraOnly && !o->IsMeshCameraMarked(kind))) continue;
    const Vec4& lo = *o->GetSweepBoxMin();
    const Vec4& hi = *o->GetSweepBoxMax();
    if (!(lo.x <= probe.x && probe.x < hi.x && lo.z <= probe.z && probe.z < hi.z)) continue;
    // Objects of one kind share the mesh, so its transform is set right before each sweep;
    // otherwise the mesh would be tested where another object stands.
    set.SetTransform(mesh, o->GetWorldMatrix());
    CollisionResult r;
    switch (kind) {
      case kFieldSweepWall: r = set.WallSweep(start, end, radius, mesh, excludeMask, single); break;
      case kFieldSweepCeiling: r = set.CeilingSweep(start, end, mesh); break;
      default: r = set.FloorSweep(start, end, mesh); break;
    }
    if (!r.hit) continue;
    auto distanceSq = [&](const Vec4& p) {
      const float dx = p.x - probe.x, dy = p.y - probe.y, dz = p.z - probe.z;
      return dx * dx + dy * dy + dz * dz;
    };
    // Squared distances give the same order without a root: contacts 3 and 5 away compare as 9 and
    // 25. On a tie the object in the lower slot stays.
    if (!out->hit || distanceSq(r.point) < distanceSq(out->point)) *out = r;
  }
}

CFieldObjectCtrl& GetStageFieldObjectCtrl() {
  static CFieldObjectCtrl objects;
  return objects;
}

void GimmicksCheckAppear(const Vec4* const* positions, int count, CEventCtrl& events) {
  // Uses the manager the stage registered, which may be null, and not the static one above.
  CFieldObjectCtrl* objects = GetFieldObjectCtrl();
  if (!objects || !positions) return;
  for (int i = 0; i < count; ++i)
    if (positions[i]) objects->CheckAppear(positions[i], events);
}

void GimmicksCheckEnd(const Vec4* const* positions, int count, CEventCtrl& events) {
  CFieldObjectCtrl* objects = GetFieldObjectCtrl();
  if (!objects || !positions) return;
  // Passes all positions in one call, unlike the appear check, so each object is asked once per
  // call.
  objects->CheckEnd(positions, count, events);
}
